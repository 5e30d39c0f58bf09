// The logging device: filters messages by level and formats them; a concrete
// device only writes a finished text.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/os/os.h"

class FTextDevice {
public:
    enum FORMAT : uint32_t {
        FORMAT_CRITICAL = 1,
        FORMAT_ERROR = 2,
        FORMAT_WARNING = 3,
        FORMAT_PLAIN = 4,
        FORMAT_INIT = 5,
        FORMAT_EXIT = 6,
        FORMAT_DEFAULT = 7,
        FORMAT_DEV = 8,
        FORMAT_NEVER = 9,
    };

    FTextDevice();
    virtual ~FTextDevice();

    virtual void Exit() {}
    virtual void Serialize(FORMAT level, const wchar_t* text) = 0;

    void Log(const wchar_t* text);
    void Log(FORMAT level, const wchar_t* text);
    void Logf(const wchar_t* format, ...);
    void Logf(FORMAT level, const wchar_t* format, ...);

    uint32_t GetThreshold() const { return m_Threshold; }
    void SetThreshold(uint32_t threshold) { m_Threshold = threshold; }

protected:
    void LogfV(FORMAT level, const wchar_t* format, va_list args);
    bool Shows(FORMAT level) const { return level != FORMAT_NEVER && level <= m_Threshold; }

    uint32_t m_Threshold;
    OSMutex m_Mutex;
};

// Writes nothing.
class FTextDeviceNull : public FTextDevice {
public:
    void Serialize(FORMAT, const wchar_t*) override {}
};

// Logs through the installed text device when there is one (a no-op before
// FtInit and after FtExit).
void FtLogf(FTextDevice::FORMAT level, const wchar_t* format, ...);
