#include "engine/system/time.h"

#include <ctime>
#include <cwchar>

#include "engine/system/str.h"
#include "engine/system/strfn.h"

namespace {

// Room the formatted text gets beyond the format's own length.
constexpr unsigned long kFormatSlack = 64;
// Buffer of the asctime form.
constexpr unsigned long kAscTimeLength = 512;

}  // namespace

// The value counts microseconds since the Unix epoch; the date is local time.
FString FTime::Format(const wchar_t* format) const {
    FString result;
    time_t seconds = static_cast<time_t>(m_Time / 1000000);
    struct tm local;
    if (!localtime_r(&seconds, &local)) return result;

    if (format) {
        unsigned long size = wcslen(format) + kFormatSlack;
        wchar_t* buffer = result.GetBuffer(size);
        if (!buffer) return result;
        // wcsftime leaves the buffer undefined when the text does not fit.
        if (wcsftime(buffer, size, format, &local) == 0) buffer[0] = 0;
        return result;
    }

    char text[64];
    if (!asctime_r(&local, text)) return result;
    wchar_t* buffer = result.GetBuffer(kAscTimeLength);
    if (!buffer) return result;
    FtStrAnsiToGeneric(buffer, text, kAscTimeLength);
    buffer[kAscTimeLength - 1] = 0;
    return result;
}
