// A log device for tests: keeps every line it is given with its level
// (threshold 8, so development lines are kept too). Lines may arrive from
// several threads; read them once those threads are done.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/system/textdevice.h"

class LogCapture : public FTextDevice {
public:
    struct Line {
        FORMAT level;
        std::wstring text;
    };

    LogCapture() { SetThreshold(FORMAT_DEV); }

    void Serialize(FORMAT level, const wchar_t* text) override {
        std::lock_guard<std::mutex> guard(m_Lock);
        lines.push_back({level, text});
    }

    // The lines of exactly that level that contain part.
    int Count(FORMAT level, const wchar_t* part) const { return CountIf(level, level, part); }
    // The lines of that level or a more severe one (errors are 2, warnings 3) that contain part.
    int CountUpTo(FORMAT worst, const wchar_t* part) const { return CountIf(FORMAT_CRITICAL, worst, part); }

    std::vector<Line> lines;

private:
    int CountIf(FORMAT from, FORMAT to, const wchar_t* part) const {
        std::lock_guard<std::mutex> guard(m_Lock);
        int n = 0;
        for (const Line& line : lines) {
            if (line.level >= from && line.level <= to && line.text.find(part) != std::wstring::npos) n++;
        }
        return n;
    }
    mutable std::mutex m_Lock;
};
