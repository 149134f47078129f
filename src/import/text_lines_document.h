// Plain text of any size read in place: a document store whose lines are
// views into the text (a mapped file, or the bytes read from a pipe or a
// decompressor), never copied. The line index is sparse: the offset of about
// every kIndexStep-th line only, so that a gigabyte of text costs well under
// a megabyte of index; a line is found from the nearest indexed one, and the
// last line handed out is remembered, so that reading on, screen by screen
// or line by line for a search, costs no more than the bytes read. A large
// text is indexed by several threads at once, each over its own part.
//
// A large text may open with only its start indexed (first_bytes): enough
// for a first screen. Its line count is then the count so far and not final
// (LineCountFinal); the index of the rest is built apart, on another thread
// (RestIndexJob, which reads only the text), and taken over on the thread
// that reads the document (AdoptRestIndex), whereupon the count is final.
//
// A line longer than the piece length (16 MB) is shown in pieces of that
// length, each a line of its own: the info window says so. A line holding
// SGR sequences or overstrike is read as terminal text (its colours and
// styles as runs, the sequences left out), each such line on its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/document.h"

namespace quire::import {

inline constexpr uint64_t kLinePieceBytes = 16u << 20;

// The bytes that make plain text styled or paged, and so imported whole
// rather than read in place: form feed (pages), escape (SGR colours and
// styles) and backspace (overstrike).
inline constexpr std::string_view kStyleBytes{"\f\x1b\b", 3};

class TextLinesDocument final : public store::DocumentStore {
 public:
  static constexpr uint64_t kIndexStep = 256;

  // text stays valid while `keep` lives (the source that holds it). name is
  // the info window's first line, kind its format ("plain text"); notes are
  // added to the info window after the line count.
  // With first_bytes > 0 and a longer text, only the lines that start in
  // its first first_bytes are indexed now (and one more where no line
  // starts there); the rest waits for AdoptRestIndex.
  TextLinesDocument(std::span<const uint8_t> text, std::shared_ptr<const void> keep,
                    std::string_view name, std::string_view kind,
                    std::vector<std::string> notes = {}, uint64_t piece = kLinePieceBytes,
                    uint64_t first_bytes = 0);

  uint64_t LineCount() const override { return line_count_; }
  bool LineCountFinal() const override { return rest_from_ == kNoRest; }
  uint64_t LineCountGuess() const override;
  double ShareOfBytesAfter(uint64_t n) override;
  store::LineView Line(uint64_t n) override;
  std::string_view Title() const override { return title_; }
  uint64_t InfoLineCount() const override { return info_.size(); }
  std::string_view InfoLine(uint64_t k) const override { return info_[k]; }
  uint64_t SectionCount() const override { return 0; }
  store::SectionView SectionAt(uint64_t) const override { return {}; }
  uint64_t LinkCount() const override { return 0; }
  std::string_view LinkTarget(uint64_t) const override { return {}; }

  // Lines longer than the piece length, shown in pieces.
  uint64_t LongLines() const { return long_lines_; }

  struct Mark {
    uint64_t line = 1;   // a line's number
    uint64_t start = 0;  // and the offset it starts at
  };
  // The index of the text from a line's start on, its lines numbered from
  // 1 there.
  struct RestIndex {
    std::vector<Mark> marks;  // ordered by line, the first line's first
    uint64_t lines = 0;
    uint64_t long_lines = 0;
    bool first_long = false;  // the line at the start is longer than a piece
    bool cancelled = false;  // stopped early: nothing to adopt
    // With LookForStylesInRest: a form feed, escape or backspace was found
    // in the text indexed (it reads as styled or paged text).
    bool styled = false;
  };
  // While the count is not final: the bytes of the text left to index, and
  // the job that indexes them. The job may run on any thread while this
  // document is read on another: it holds the text alive and touches
  // nothing of the document; *done counts the bytes it has scanned, and it
  // stops soon after *cancel is set.
  uint64_t RestBytes() const { return LineCountFinal() ? 0 : text_.size() - rest_from_; }
  std::function<RestIndex(std::atomic<uint64_t>* done, const std::atomic<bool>* cancel)>
  RestIndexJob() const;
  // Takes over what the job built (on the thread that reads the document):
  // the count is final from then on. A cancelled index is not taken.
  void AdoptRestIndex(RestIndex rest);
  // The job also tells whether the rest holds a form feed, an escape or a
  // backspace (RestIndex::styled), read in the same pass as its line ends:
  // the opener looked only at the start, to show the first screen sooner.
  void LookForStylesInRest() { styles_in_rest_ = true; }

  // A text that is still coming (a pipe): the document owns its bytes and
  // grows by Append; `coming` says whether more may follow (the info window
  // says so). Views handed out before are invalid after Append.
  static std::unique_ptr<TextLinesDocument> Growing(std::vector<uint8_t> first,
                                                    std::string_view name, bool coming,
                                                    std::vector<std::string> notes = {});
  void Append(std::span<const uint8_t> more, bool coming);
  bool Coming() const { return coming_; }
  // A line for the info window, after those it opened with (why its input
  // ended early, say).
  void AddNote(std::string note);
  // The bytes of the text as it stood when it was read (a byte order mark
  // counted), where following it goes on from.
  uint64_t TextSize() const { return text_.size() + (bom_ ? 3 : 0); }

  // Read-only, for searches over many lines at once: the text every line is
  // a view into (after a byte order mark), with the piece length; it keeps
  // the promise of store::DocumentStore::ContiguousLines. Valid until Append.
  store::ContiguousText ContiguousLines() const override {
    return {std::string_view(reinterpret_cast<const char*>(text_.data()), text_.size()), piece_};
  }

 private:
  // The end of the line that starts at `at`: its LF, the end of the text,
  // or the end of its piece, never past bound. *next is where the line
  // after it starts.
  uint64_t LineEnd(uint64_t at, uint64_t* next, uint64_t bound = UINT64_MAX) const;

  std::span<const uint8_t> text_;
  std::shared_ptr<const void> keep_;
  uint64_t piece_;
  uint64_t line_count_ = 0;
  uint64_t long_lines_ = 0;
  static constexpr uint64_t kNoRest = UINT64_MAX;
  uint64_t rest_from_ = kNoRest;  // where the lines not indexed yet start
  bool rest_mid_line_ = false;    // there, inside a line cut in pieces
  bool styles_in_rest_ = false;   // the rest's job looks for styled text too
  void BuildIndex();
  void IndexStart(uint64_t first_bytes);  // the lines that start in the first bytes
  void IndexOnFrom(uint64_t at);  // the lines from `at`, one after another
  void Describe();
  std::vector<Mark> index_;  // ordered by line, index_[0] is line 1
  uint64_t cached_line_ = 0;     // a line found before (0: none) and its start
  uint64_t cached_start_ = 0;
  // The line handed out last (0: none) and its view, handed out again as it
  // is when asked for again (a search's marking asks once for each match).
  store::LineView FindLine(uint64_t n);
  uint64_t given_line_ = 0;
  store::LineView given_;
  std::shared_ptr<std::vector<uint8_t>> owned_;  // a growing text's bytes
  uint64_t last_start_ = 0;   // where the last line starts
  bool last_open_ = false;    // the last line has no line end yet
  bool coming_ = false;
  bool bom_ = false;
  std::string name_, kind_;
  std::vector<std::string> notes_;
  std::string title_;
  std::vector<std::string> info_;
  store::DocumentLine decoded_;  // a line read as terminal text
};

}  // namespace quire::import
