// Markdown to blocks through cmark-gfm and its extensions. The tree is walked
// with cmark's iterator and its own links, never the call stack, so that any
// depth the parser builds is read in time and memory linear in the document.
#include "import/markdown_blocks.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>
#include <unordered_map>

#include "import/markdown_input.h"

// The extensions' node types; their library defines them without a header.
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace quire::import {
namespace {

constexpr std::string_view kBullet = "\xE2\x88\x99 ";   // ∙
constexpr std::string_view kQuoteBar = "\xE2\x94\x82 ";  // │

struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterDeleter {
  void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};

std::string_view Literal(cmark_node* n) {
  const char* s = cmark_node_get_literal(n);
  return s ? std::string_view(s) : std::string_view();
}

std::string_view Url(cmark_node* n) {
  const char* s = cmark_node_get_url(n);
  return s ? std::string_view(s) : std::string_view();
}

uint64_t StartLine(cmark_node* n) {
  const int line = cmark_node_get_start_line(n);
  return line > 0 ? static_cast<uint64_t>(line) : 1;
}

struct Reader {
  MarkdownBlocks* out;
  std::unordered_map<std::string, uint64_t> link_index;

  uint64_t Link(std::string_view target) {
    const auto [it, added] = link_index.try_emplace(std::string(target), out->links.size());
    if (added) out->links.emplace_back(target);
    return it->second;
  }

  // Appends text in a style, joining the run before it when it is the same.
  static void Append(MarkdownInline* in, std::string_view text, uint16_t flags, uint8_t level,
                     uint64_t link) {
    if (text.empty()) return;
    if (flags != 0) {
      if (!in->runs.empty() && in->runs.back().end() == in->text.size() &&
          in->runs.back().flags == flags && in->runs.back().link == link) {
        in->runs.back().length += text.size();
      } else {
        store::StyleRun r;
        r.begin = in->text.size();
        r.length = text.size();
        r.flags = flags;
        r.heading_level = (flags & store::kHeading) ? level : 0;
        r.link = link;
        in->runs.push_back(r);
      }
    }
    in->text.append(text);
  }

  // The inlines of node n into *in, every byte in base's flags besides its own.
  void Inlines(cmark_node* n, MarkdownInline* in, uint16_t base, uint8_t level) {
    int italic = 0, bold = 0, strike = 0;
    std::vector<uint64_t> links;        // the open links' targets
    std::vector<size_t> link_starts;    // where their text begins
    std::vector<size_t> image_starts;   // where "[image: " begins
    std::unique_ptr<cmark_iter, IterDeleter> it(cmark_iter_new(n));
    for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
      cmark_node* c = cmark_iter_get_node(it.get());
      if (c == n) continue;
      const bool enter = ev == CMARK_EVENT_ENTER;
      uint16_t flags = base;
      if (italic > 0) flags |= store::kItalic;
      if (bold > 0) flags |= store::kBold;
      if (strike > 0) flags |= store::kStrikethrough;
      const uint64_t link = links.empty() ? 0 : links.back();
      if (!links.empty()) flags |= store::kLink;
      const cmark_node_type type = cmark_node_get_type(c);
      if (type == CMARK_NODE_STRIKETHROUGH) {
        strike += enter ? 1 : -1;
        continue;
      }
      switch (type) {
        case CMARK_NODE_TEXT: Append(in, Literal(c), flags, level, link); break;
        case CMARK_NODE_CODE: Append(in, Literal(c), flags | store::kCode, level, link); break;
        case CMARK_NODE_SOFTBREAK:
          in->breaks.push_back(in->text.size());
          Append(in, " ", flags, level, link);
          break;
        case CMARK_NODE_LINEBREAK:
          in->breaks.push_back(in->text.size());
          Append(in, "\n", flags & ~store::kLink, level, 0);
          break;
        case CMARK_NODE_EMPH: italic += enter ? 1 : -1; break;
        case CMARK_NODE_STRONG: bold += enter ? 1 : -1; break;
        case CMARK_NODE_FOOTNOTE_REFERENCE:
          if (enter) Append(in, "[" + std::string(Literal(c)) + "]", base, level, 0);
          break;
        case CMARK_NODE_LINK: {
          if (enter) {
            links.push_back(Link(Url(c)));
            link_starts.push_back(in->text.size());
            break;
          }
          links.pop_back();
          const size_t start = link_starts.back();
          link_starts.pop_back();
          // The target follows in brackets unless the text already says it
          // or it points inside the document.
          const std::string_view url = Url(c);
          const std::string_view text = std::string_view(in->text).substr(start);
          const auto says = [&](std::string_view scheme) {
            return url.size() == scheme.size() + text.size() && url.starts_with(scheme) &&
                   url.ends_with(text);
          };
          if (!url.empty() && url[0] != '#' && !says("") && !says("mailto:") &&
              !says("http://") && !says("https://")) {
            uint16_t outer = base;
            if (italic > 0) outer |= store::kItalic;
            if (bold > 0) outer |= store::kBold;
            Append(in, " [", outer, level, 0);
            Append(in, url, outer, level, 0);
            Append(in, "]", outer, level, 0);
          }
          break;
        }
        case CMARK_NODE_IMAGE:
          if (enter) {
            image_starts.push_back(in->text.size());
            Append(in, "[image: ", flags, level, link);
          } else {
            const size_t start = image_starts.back();
            image_starts.pop_back();
            if (in->text.size() == start + 8) {
              // No alternative text: "[image]".
              in->text.resize(start);
              while (!in->runs.empty() && in->runs.back().begin >= start) in->runs.pop_back();
              if (!in->runs.empty() && in->runs.back().end() > start)
                in->runs.back().length = start - in->runs.back().begin;
              Append(in, "[image]", flags, level, link);
            } else {
              Append(in, "]", flags, level, link);
            }
          }
          break;
        default: break;  // HTML inside text is left out
      }
    }
  }

  void Emit(MarkdownBlock block, uint32_t container, bool* gap) {
    block.container = container;
    block.gap_before = *gap && !out->blocks.empty();
    *gap = false;
    out->blocks.push_back(std::move(block));
  }
};

bool IsLeaf(cmark_node* n) {
  const cmark_node_type t = cmark_node_get_type(n);
  return t == CMARK_NODE_PARAGRAPH || t == CMARK_NODE_HEADING || t == CMARK_NODE_CODE_BLOCK ||
         t == CMARK_NODE_HTML_BLOCK || t == CMARK_NODE_THEMATIC_BREAK || t == CMARK_NODE_TABLE;
}

bool OpensContainer(cmark_node* n) {
  const cmark_node_type t = cmark_node_get_type(n);
  return t == CMARK_NODE_ITEM || t == CMARK_NODE_BLOCK_QUOTE ||
         t == CMARK_NODE_FOOTNOTE_DEFINITION;
}

// Whether a container's children go without blank lines between them: a
// tight list's items and the blocks inside them.
bool Tight(cmark_node* container) {
  if (cmark_node_get_type(container) == CMARK_NODE_ITEM) container = cmark_node_parent(container);
  return cmark_node_get_type(container) == CMARK_NODE_LIST &&
         cmark_node_get_list_tight(container) != 0;
}

// The title of a front matter block: its "title:" line's value, unquoted.
std::string FrontMatterTitle(std::string_view matter) {
  size_t pos = 0;
  while (pos < matter.size()) {
    size_t end = matter.find('\n', pos);
    if (end == std::string_view::npos) end = matter.size();
    std::string_view l = matter.substr(pos, end - pos);
    pos = end + 1;
    if (!l.starts_with("title:")) continue;
    l.remove_prefix(6);
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r'))
      l.remove_suffix(1);
    if (l.size() >= 2 && (l.front() == '"' || l.front() == '\'') && l.back() == l.front())
      l = l.substr(1, l.size() - 2);
    return std::string(l);
  }
  return {};
}

void Leaf(Reader& r, cmark_node* n, uint32_t container, bool* gap) {
  MarkdownBlocks& out = *r.out;
  MarkdownBlock b;
  b.source_line = StartLine(n);
  const cmark_node_type type = cmark_node_get_type(n);
  if (type == CMARK_NODE_PARAGRAPH) {
    r.Inlines(n, &b.content, 0, 0);
  } else if (type == CMARK_NODE_HEADING) {
    b.kind = MarkdownBlock::Kind::kHeading;
    const int level = cmark_node_get_heading_level(n);
    b.level = static_cast<uint8_t>(level < 1 ? 1 : level > 6 ? 6 : level);
    r.Inlines(n, &b.content, store::kHeading | store::kBold, b.level);
    if (out.title.empty()) {
      std::string title = b.content.text;
      for (char& ch : title)
        if (ch == '\n') ch = ' ';
      out.title = std::move(title);
    }
  } else if (type == CMARK_NODE_CODE_BLOCK) {
    b.kind = MarkdownBlock::Kind::kCode;
    b.content.text = Literal(n);
    int length = 0, offset = 0;
    char fence = 0;
    if (cmark_node_get_fenced(n, &length, &offset, &fence)) ++b.source_line;
  } else if (type == CMARK_NODE_HTML_BLOCK) {
    if (Literal(n).starts_with("<!--")) return;  // a comment shows nothing, not even a gap
    b.kind = MarkdownBlock::Kind::kHtml;
    b.content.text = Literal(n);
  } else if (type == CMARK_NODE_THEMATIC_BREAK) {
    b.kind = MarkdownBlock::Kind::kRule;
  } else if (type == CMARK_NODE_TABLE) {
    b.kind = MarkdownBlock::Kind::kTable;
    b.table = static_cast<uint32_t>(out.tables.size());
    MarkdownTable& t = out.tables.emplace_back();
    const uint16_t columns = cmark_gfm_extensions_get_table_columns(n);
    const uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(n);
    for (uint16_t k = 0; k < columns; ++k) t.alignments.push_back(alignments ? alignments[k] : 0);
    for (cmark_node* row = cmark_node_first_child(n); row; row = cmark_node_next(row)) {
      std::vector<MarkdownInline>& cells = t.rows.emplace_back();
      t.row_lines.push_back(StartLine(row));
      const bool header = cmark_gfm_extensions_get_table_row_is_header(row) != 0;
      for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
        r.Inlines(cell, &cells.emplace_back(), header ? store::kBold : 0, 0);
    }
  }
  r.Emit(std::move(b), container, gap);
}

// Whether the last blocks of the tree (the last child at every depth)
// include a fenced code block or an HTML block that ends on the last line.
bool OpenBlockRunsToEnd(cmark_node* root) {
  const int last_line = cmark_node_get_end_line(root);
  for (cmark_node* n = cmark_node_last_child(root); n != nullptr; n = cmark_node_last_child(n)) {
    const cmark_node_type t = cmark_node_get_type(n);
    int length = 0, offset = 0;
    char fence = 0;
    const bool fenced = t == CMARK_NODE_CODE_BLOCK && cmark_node_get_fenced(n, &length, &offset, &fence);
    if ((fenced || t == CMARK_NODE_HTML_BLOCK) && cmark_node_get_end_line(n) >= last_line)
      return true;
    if (IsLeaf(n)) break;
  }
  return false;
}

// The memory of a parse that can be stopped inside the parser's last step,
// the inline parse of the whole tree, which its library runs to the end in
// one call: every block the parser takes is linked into the arena of its
// thread, and once cancel is seen inside that step the allocation does not
// return but jumps back out of the parser (only the parser's C frames lie
// between), and the arena frees what the parser held. Blocks the parser
// frees itself leave the arena as they go.
struct alignas(16) ArenaBlock {
  ArenaBlock* prev;
  ArenaBlock* next;
};

struct StoppableArena {
  ArenaBlock head{&head, &head};
  const ImportControl* control = nullptr;
  std::jmp_buf* jump = nullptr;  // set while a step that can be stopped runs
  uint64_t calls = 0;
  StoppableArena* outer = nullptr;
  ~StoppableArena();
};
thread_local StoppableArena* t_arena = nullptr;

StoppableArena::~StoppableArena() {
  for (ArenaBlock* b = head.next; b != &head;) {
    ArenaBlock* next = b->next;
    std::free(b);
    b = next;
  }
}

void Link(StoppableArena* a, ArenaBlock* b) {
  b->prev = &a->head;
  b->next = a->head.next;
  a->head.next->prev = b;
  a->head.next = b;
}

void Unlink(ArenaBlock* b) {
  b->prev->next = b->next;
  b->next->prev = b->prev;
}

// Where cancel was asked for inside a step that can be stopped: back out
// of the parser (no frame between has anything to undo).
void MaybeStop(StoppableArena* a) {
  if (a->jump != nullptr && (++a->calls & 255) == 0 && a->control->Cancelled())
    std::longjmp(*a->jump, 1);
}

// The parser's allocator ends the program when memory runs out; so does
// this one.
[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "Markdown parser: %s\n", why);
  std::abort();
}

void* ArenaCalloc(size_t count, size_t size) {
  StoppableArena* a = t_arena;
  MaybeStop(a);
  if (size != 0 && count > (SIZE_MAX - sizeof(ArenaBlock)) / size) Fail("memory ran out");
  auto* b = static_cast<ArenaBlock*>(std::calloc(1, sizeof(ArenaBlock) + count * size));
  if (b == nullptr) Fail("memory ran out");
  Link(a, b);
  return b + 1;
}

void* ArenaRealloc(void* p, size_t size) {
  StoppableArena* a = t_arena;
  if (p == nullptr) return ArenaCalloc(1, size);
  MaybeStop(a);
  ArenaBlock* b = static_cast<ArenaBlock*>(p) - 1;
  Unlink(b);
  auto* grown = static_cast<ArenaBlock*>(std::realloc(b, sizeof(ArenaBlock) + size));
  if (grown == nullptr) Fail("memory ran out");
  Link(a, grown);
  return grown + 1;
}

void ArenaFree(void* p) {
  if (p == nullptr) return;
  ArenaBlock* b = static_cast<ArenaBlock*>(p) - 1;
  Unlink(b);
  std::free(b);
}

cmark_mem kArenaMem = {ArenaCalloc, ArenaRealloc, ArenaFree};

// The arena of this thread for as long as it lives.
struct ArenaScope {
  explicit ArenaScope(const ImportControl* control) {
    arena.control = control;
    arena.outer = t_arena;
    t_arena = &arena;
  }
  ~ArenaScope() { t_arena = arena.outer; }
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;
  StoppableArena arena;
};

// The parser's last step; null when cancel stopped it inside (the parser
// and its tree are then left to the arena, never to be touched again).
cmark_node* FinishUnlessStopped(cmark_parser* parser, StoppableArena* arena) {
  std::jmp_buf jump;
  if (setjmp(jump) != 0) {
    arena->jump = nullptr;
    return nullptr;
  }
  arena->jump = &jump;
  cmark_node* root = cmark_parser_finish(parser);
  arena->jump = nullptr;
  return root;
}

}  // namespace

std::mutex& ParserStepLock() {
  static std::mutex lock;
  return lock;
}

MarkdownBlocks ParseMarkdown(std::string_view text, bool* runs_to_end,
                             const ImportControl* control) {
  MarkdownBlocks out;
  out.title = FrontMatterTitle(FrontMatter(text));
  std::string blanked, defused;
  const std::string_view parsed = DefuseImageOpeners(WithoutFrontMatter(text, &blanked), &defused);

  {
    const std::lock_guard<std::mutex> step(ParserStepLock());
    cmark_gfm_core_extensions_ensure_registered();
  }
  const int options = CMARK_OPT_FOOTNOTES;
  // A parse that can be stopped takes its memory from an arena, declared
  // before the parser and the tree so that it outlives them.
  const bool stoppable = control != nullptr && control->CanStop() &&
                         parsed.size() >= control->stop_inside_from;
  std::optional<ArenaScope> arena;
  if (stoppable) arena.emplace(control);
  std::unique_ptr<cmark_parser, ParserDeleter> parser(
      stoppable ? cmark_parser_new_with_mem(options, &kArenaMem) : cmark_parser_new(options));
  for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
    if (cmark_syntax_extension* e = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), e);
  // Fed in pieces where the caller watches: the parser keeps a line cut
  // between two pieces (a CR LF too) for the next, so the tree is the
  // one of the text fed at once.
  const uint64_t size = parsed.size();
  if (control == nullptr || !control->Active()) {
    const std::lock_guard<std::mutex> step(ParserStepLock());
    cmark_parser_feed(parser.get(), parsed.data(), parsed.size());
  } else {
    const size_t piece = std::max<size_t>(control->piece_bytes, 1);
    for (size_t at = 0; at < parsed.size(); at += piece) {
      if (control->Cancelled()) return out;
      const size_t n = std::min(piece, parsed.size() - at);
      {
        const std::lock_guard<std::mutex> step(ParserStepLock());
        cmark_parser_feed(parser.get(), parsed.data() + at, n);
      }
      control->Done((at + n) * kFeedWeight);
    }
  }
  // The lock is held outside the step that may jump back out of the
  // parser, so that no jump passes it.
  std::unique_lock<std::mutex> finish_step(ParserStepLock());
  std::unique_ptr<cmark_node, NodeDeleter> root(
      stoppable ? FinishUnlessStopped(parser.get(), &arena->arena)
                : cmark_parser_finish(parser.get()));
  finish_step.unlock();
  if (!root) {
    // Stopped inside the last step: the parser is the arena's now.
    if (stoppable) parser.release();
    return out;
  }
  // The tree is read in steps of kTreeStep nodes, its progress told by the
  // source line reached.
  constexpr uint64_t kTreeStep = 1024;
  const uint64_t tree_from = size * (kFeedWeight + kFinishWeight);
  uint64_t lines = 1, steps = 0;
  if (control != nullptr && control->Active()) {
    control->Done(tree_from);
    lines = std::max<uint64_t>(
        static_cast<uint64_t>(std::count(parsed.begin(), parsed.end(), '\n')), 1);
  }
  if (runs_to_end != nullptr) *runs_to_end = OpenBlockRunsToEnd(root.get());

  Reader r{&out, {}};
  uint32_t container = kNoContainer;
  bool gap = false;
  uint64_t footnote = 0;
  cmark_node* n = cmark_node_first_child(root.get());
  while (n != nullptr) {
    if (control != nullptr && ++steps % kTreeStep == 0) {
      if (control->Cancelled()) return out;
      control->Done(tree_from +
                    size * kTreeWeight * std::min<uint64_t>(StartLine(n), lines) / lines);
    }
    cmark_node* parent = cmark_node_parent(n);
    if (cmark_node_previous(n) != nullptr && !Tight(parent)) gap = true;
    const cmark_node_type type = cmark_node_get_type(n);
    if (type == CMARK_NODE_LIST) {
      // The list keeps its next item's number as its user data.
      cmark_node_set_user_data(
          n, reinterpret_cast<void*>(static_cast<intptr_t>(cmark_node_get_list_start(n))));
    } else if (OpensContainer(n)) {
      MarkdownContainer c;
      c.parent = container;
      c.first_block = out.blocks.size();
      if (type == CMARK_NODE_BLOCK_QUOTE) {
        c.marker = kQuoteBar;
      } else if (type == CMARK_NODE_FOOTNOTE_DEFINITION) {
        c.kind = MarkdownContainer::Kind::kItem;
        c.marker = "[" + std::to_string(++footnote) + "] ";
        gap = !out.blocks.empty();
      } else {
        c.kind = MarkdownContainer::Kind::kItem;
        c.marker = kBullet;
        if (cmark_node_get_list_type(parent) == CMARK_ORDERED_LIST) {
          const intptr_t number = reinterpret_cast<intptr_t>(cmark_node_get_user_data(parent));
          cmark_node_set_user_data(parent, reinterpret_cast<void*>(number + 1));
          c.marker = std::to_string(number) +
                     (cmark_node_get_list_delim(parent) == CMARK_PAREN_DELIM ? ") " : ". ");
        }
        if (std::strcmp(cmark_node_get_type_string(n), "tasklist") == 0)
          c.marker += cmark_gfm_extensions_get_tasklist_item_checked(n) ? "[x] " : "[ ] ";
      }
      container = static_cast<uint32_t>(out.containers.size());
      out.containers.push_back(std::move(c));
      if (cmark_node_first_child(n) == nullptr) {
        // An empty item still shows its marker.
        MarkdownBlock b;
        b.source_line = StartLine(n);
        r.Emit(std::move(b), container, &gap);
      }
    } else if (IsLeaf(n)) {
      Leaf(r, n, container, &gap);
    }
    if (!IsLeaf(n) && cmark_node_first_child(n) != nullptr) {
      n = cmark_node_first_child(n);
      continue;
    }
    // Up to the next block: out of every container that ends here.
    for (;;) {
      if (OpensContainer(n)) container = out.containers[container].parent;
      if (cmark_node_next(n) != nullptr) {
        n = cmark_node_next(n);
        break;
      }
      n = cmark_node_parent(n);
      if (n == root.get()) {
        n = nullptr;
        break;
      }
    }
  }
  return out;
}

}  // namespace quire::import
