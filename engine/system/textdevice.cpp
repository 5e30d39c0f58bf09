/*
 * Filters log messages by level and passes finished texts to the device's virtual Serialize. The
 * member Logf functions go through LogfV, which holds m_Mutex while it formats and writes. Log and
 * the free FtLogf do not take that mutex, so Serialize can be entered by several threads at once
 * and has to guard its own output.
 */
#include "engine/system/textdevice.h"

#include <cstdarg>

#include "engine/system/core.h"
#include "engine/system/str.h"

// With this threshold levels 1 to 7 pass, and FORMAT_DEV (8) is dropped until SetThreshold raises
// it.
FTextDevice::FTextDevice() : m_Threshold(FORMAT_DEFAULT), m_Mutex() { OSInitMutex(&m_Mutex); }

FTextDevice::~FTextDevice() { OSDestroyMutex(&m_Mutex); }

void FTextDevice::Log(const wchar_t* text) {
    if (Shows(FORMAT_DEFAULT)) Serialize(FORMAT_DEFAULT, text);
}

void FTextDevice::Log(FORMAT level, const wchar_t* text) {
    if (Shows(level)) Serialize(level, text);
}

void FTextDevice::Logf(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogfV(FORMAT_DEFAULT, format, args);
    va_end(args);
}

void FTextDevice::Logf(FORMAT level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogfV(level, format, args);
    va_end(args);
}

void FTextDevice::LogfV(FORMAT level, const wchar_t* format, va_list args) {
    // Whole messages are serialised; the text is formatted even when filtered out.
    OSLockMutex(&m_Mutex);
    FString text;
    text.FormatV(format, args);
    if (Shows(level)) Serialize(level, text);
    OSUnlockMutex(&m_Mutex);
}

void FtLogf(FTextDevice::FORMAT level, const wchar_t* format, ...) {
    FTextDevice* device = FtGetTextDevice();
    if (!device) return;
    va_list args;
    va_start(args, format);
    FString text;
    text.FormatV(format, args);
    va_end(args);
    // Log applies the level filter and takes a finished text, so percent signs in it are not
    // interpreted again.
    device->Log(level, text);
}
