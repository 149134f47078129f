// The section menu: the titles in one, two or three columns, chosen with the
// arrow keys or by typing the start of a title.
#pragma once

#include "viewer/reader.h"

namespace quire::viewer {

void SectionMenu(Reader& r);
void MenuDialog(Reader& r, uint8_t fg, uint8_t bg, uint8_t selection_attr);

}  // namespace quire::viewer
