/*
 * Report text gathers in one file-wide string that each new capture empties, so only one capture
 * should live at a time.
 */
#include "support/reportcapture.h"

#include "platform/os/os.h"

namespace {
std::string s_Text;
void Append(const char* text, void*) { s_Text += text; }
}  // namespace

ReportCapture::ReportCapture() {
    s_Text.clear();
    OSSetReportSink(Append, nullptr);
}

ReportCapture::~ReportCapture() { OSSetReportSink(nullptr, nullptr); }

const std::string& ReportCapture::Text() const { return s_Text; }

void ReportCapture::Clear() { s_Text.clear(); }
