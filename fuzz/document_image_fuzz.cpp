// Fuzz target: the stored document image reader. The input patches a
// well-formed image that the binder writes once (every style and colour,
// sections, info lines, links, a line over several blocks, small blocks so
// that the index has many entries): a run of patches, each a 2-byte offset
// (little-endian, modulo the image size), a count and that many bytes. When
// the first byte is 0 the rest of the input is the image itself. Opening
// either refuses with a message or gives a reader whose every line, section
// and link stays in bounds and keeps the model's rules; the check and the
// dump run on it too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bind/document_check.h"
#include "bind/document_dump.h"
#include "bind/document_image_writer.h"
#include "store/document_image.h"

namespace {

using namespace quire;

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::vector<uint8_t>& BaseImage() {
  static const std::vector<uint8_t> image = [] {
    store::Document d;
    d.title = "Fuzzing base \xD0\x96";
    d.info_lines = {"one", "two ~"};
    d.links = {"https://example.org/", "#two"};
    for (int n = 0; n < 40; ++n) {
      store::DocumentLine line;
      line.text = "Line " + std::to_string(n) + " \xCE\xB1\xCE\xB2 ~ \xFF\xE4\xB8\xAD\xE6\x96\x87";
      const uint16_t flag = static_cast<uint16_t>(1u << (n % 8));
      store::StyleRun r{0, 4, flag, 0, 0, store::Colour::Basic(static_cast<uint8_t>(n % 16)),
                        store::Colour::Rgb(1, 2, 3)};
      if (flag == store::kHeading) r.heading_level = 2;
      if (flag == store::kLink) r.link = 1;
      line.runs.push_back(r);
      line.runs.push_back({6, 0, store::kHidden, 0, 0, {}, {}});
      line.runs.push_back({7, 2, store::kCode, 0, 0, store::Colour::Indexed(200), {}});
      d.lines.push_back(line);
      if (n == 20) d.lines.push_back({std::string(300, 'x'), {}});
    }
    d.sections = {{1, "First", 1}, {10, "", 2}, {30, "Third", 1}};
    bind::DocumentImageOptions o;
    o.level = 3;
    o.block_plain = 96;
    o.dictionary = bind::DictionaryChoice::kNever;
    return bind::WriteDocumentImage(d, o, nullptr);
  }();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image;
  if (size > 0 && data[0] == 0) {
    image.assign(data + 1, data + size);
  } else {
    image = BaseImage();
    for (size_t at = size > 0 ? 1 : 0; at + 3 <= size;) {
      const size_t offset = (data[at] | data[at + 1] << 8) % image.size();
      const size_t count = data[at + 2];
      at += 3;
      for (size_t k = 0; k < count && at < size && offset + k < image.size(); ++k, ++at)
        image[offset + k] = data[at];
    }
  }
  std::string error;
  auto r = store::DocumentImage::Open(image, &error);
  if (!r) {
    Check(!error.empty());
    return 0;
  }
  const uint64_t lines = r->LineCount();
  for (uint64_t n = 0; n <= lines + 1 && n <= 2000; ++n) {
    const store::LineView v = r->Line(n);
    Check(store::RunFault(v.runs, v.text.size(), r->LinkCount()).empty());
  }
  for (uint64_t n = lines; n > 0 && n + 50 > lines; --n) r->Line(n);
  for (uint64_t k = 0; k < r->SectionCount(); ++k) {
    const store::SectionView s = r->SectionAt(k);
    Check(s.first_line >= 1 && s.first_line <= lines);
    Check(k == 0 || r->SectionAt(k - 1).first_line <= s.first_line);
  }
  for (uint64_t k = 0; k < r->InfoLineCount(); ++k) r->InfoLine(k);
  for (uint64_t k = 0; k < r->LinkCount(); ++k) r->LinkTarget(k);
  if (lines <= 2000) {
    bind::CheckDocumentImage(image);
    bind::DumpDocumentImage(image, &error);
  }
  return 0;
}
