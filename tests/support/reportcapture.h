// Captures the OS report channel (where the console log device writes) while it lives.
#pragma once

#include <string>

class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    const std::string& Text() const;
    void Clear();
};
