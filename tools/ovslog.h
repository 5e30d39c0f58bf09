// The storage tool's log device: the engine's warnings and errors (and the
// tool's own, logged the same way) go to an error stream, each line prefixed
// with "ovstool: "; everything below the warning level is dropped. The device
// also keeps the errors so that callers and tests can read them.
#pragma once

#include <cstdio>
#include <string>

#include "engine/system/textdevice.h"

class FOvsLog : public FTextDevice {
public:
    // errors may be null: lines are then only kept.
    explicit FOvsLog(FILE* errors);

    void Serialize(FORMAT level, const wchar_t* text) override;

    // Put before every line from now on (empty: nothing), so that what the
    // engine says while the tool works on a manifest's line names that line.
    void SetContext(const std::string& context) { m_Context = context; }

    // Errors and warnings logged so far, as written (without the prefix).
    const std::wstring& GetText() const { return m_Text; }
    int GetErrorCount() const { return m_ErrorCount; }
    void Clear();

private:
    FILE* m_pErrors;
    std::string m_Context;
    std::wstring m_Text;
    int m_ErrorCount;
};
