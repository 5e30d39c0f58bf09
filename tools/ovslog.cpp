#include "tools/ovslog.h"

FOvsLog::FOvsLog(FILE* errors) : m_pErrors(errors), m_ErrorCount(0) { SetThreshold(FORMAT_WARNING); }

void FOvsLog::Serialize(FORMAT level, const wchar_t* text) {
    if (!text || level > FORMAT_WARNING) return;
    if (level <= FORMAT_ERROR) m_ErrorCount++;
    for (unsigned char c : m_Context) m_Text += static_cast<wchar_t>(c);
    m_Text += text;
    if (!m_pErrors) return;
    // Texts are 8-bit at heart: one byte per character, as the engine converts them.
    std::string line = "ovstool: " + m_Context;
    for (const wchar_t* c = text; *c; c++) line += static_cast<char>(*c);
    fputs(line.c_str(), m_pErrors);
    fflush(m_pErrors);
}

void FOvsLog::Clear() {
    m_Text.clear();
    m_ErrorCount = 0;
}
