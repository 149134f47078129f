// Plain text of any size read in place: a document store whose lines are
// views into the text (a mapped file, or the bytes read from a pipe or a
// decompressor), never copied. The line index is sparse: the offset of about
// every kIndexStep-th line only, so that a gigabyte of text costs well under
// a megabyte of index; a line is found from the nearest indexed one, and the
// last line handed out is remembered, so that reading on, screen by screen
// or line by line for a search, costs no more than the bytes read. A large
// text is indexed by several threads at once, each over its own part.
//
// A line longer than the piece length (16 MB) is shown in pieces of that
// length, each a line of its own: the info window says so. A line holding
// SGR sequences or overstrike is read as terminal text (its colours and
// styles as runs, the sequences left out), each such line on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/document.h"

namespace quire::import {

inline constexpr uint64_t kLinePieceBytes = 16u << 20;

class TextLinesDocument final : public store::DocumentStore {
 public:
  static constexpr uint64_t kIndexStep = 256;

  // text stays valid while `keep` lives (the source that holds it). name is
  // the info window's first line, kind its format ("plain text"); notes are
  // added to the info window after the line count.
  TextLinesDocument(std::span<const uint8_t> text, std::shared_ptr<const void> keep,
                    std::string_view name, std::string_view kind,
                    std::vector<std::string> notes = {}, uint64_t piece = kLinePieceBytes);

  uint64_t LineCount() const override { return line_count_; }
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

  // A text that is still coming (a pipe): the document owns its bytes and
  // grows by Append; `coming` says whether more may follow (the info window
  // says so). Views handed out before are invalid after Append.
  static std::unique_ptr<TextLinesDocument> Growing(std::vector<uint8_t> first,
                                                    std::string_view name, bool coming);
  void Append(std::span<const uint8_t> more, bool coming);
  bool Coming() const { return coming_; }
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
  struct Mark {
    uint64_t line = 1;   // a line's number
    uint64_t start = 0;  // and the offset it starts at
  };
  void BuildIndex();
  void IndexOnFrom(uint64_t at);  // the lines from `at`, one after another
  void Describe();
  std::vector<Mark> index_;  // ordered by line, index_[0] is line 1
  uint64_t cached_line_ = 0;     // a line found before (0: none) and its start
  uint64_t cached_start_ = 0;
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
