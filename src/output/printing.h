// Printing: a range of the manuscript page by page on the printer channel.
#pragma once

#include <cstdint>
#include <string_view>

#include "output/output_state.h"
#include "viewer/viewer.h"

namespace quire::output {

void PrintRange(viewer::Viewer& vw, OutputState& out);
bool PrinterReady(viewer::Viewer& vw);
void LoadPrinterCodes(PrintState& p);
void SendPrinterCode(viewer::Viewer& vw, PrintState& p, std::string_view sequence);
void PrintChar(viewer::Viewer& vw, PrintState& p, uint8_t b);
void PrintPageHeader(viewer::Viewer& vw, PrintState& p);
void ShowPrintingMessage(viewer::Viewer& vw);

}  // namespace quire::output
