// Printing: a range of the manuscript page by page on the printer channel.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/reader.h"

namespace quire::output {

void PrintRange(viewer::Reader& r);
bool PrinterReady(viewer::Reader& r);
void LoadPrinterCodes(viewer::Reader& r);
void SendPrinterCode(viewer::Reader& r, std::string_view sequence);
void PrintChar(viewer::Reader& r, uint8_t b);
void PrintPageHeader(viewer::Reader& r);
void ShowPrintingMessage(viewer::Reader& r);

}  // namespace quire::output
