/*
 * Writes each log text, narrowed to 8 bits, to the OS report channel and copies severe ones to an
 * optional stream. Serialize holds m_OutputMutex from the prefix to the last flush, so messages of
 * different threads do not mix. Exit depends on the engine timer, which must still exist when it
 * is called.
 */
#include "engine/system/textdevicewii.h"

#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"
#include "engine/system/timerwii.h"

FTextDeviceWii::FTextDeviceWii() : m_OutputMutex(), m_ExitWait(10.0), m_pErrorStream(nullptr) {
    OSInitMutex(&m_OutputMutex);
    OSReport("Can not set destination of OSReport.\n");
}

FTextDeviceWii::~FTextDeviceWii() { OSDestroyMutex(&m_OutputMutex); }

const wchar_t* FTextDeviceWii::GetPrefix(FORMAT level) {
    switch (level) {
        case FORMAT_CRITICAL: return L"[Critical] ";
        case FORMAT_ERROR: return L"[Error] ";
        case FORMAT_WARNING: return L"[Warning] ";
        case FORMAT_INIT: return L"[Init] ";
        case FORMAT_EXIT: return L"[Exit] ";
        case FORMAT_DEV: return L"[Dev] ";
        // Plain and default messages end up here and are written without a prefix.
        default: return nullptr;
    }
}

void FTextDeviceWii::Serialize(FORMAT level, const wchar_t* text) {
    // Converted texts go through a fixed scratch buffer: at most 1023
    // characters of a text reach the channel, always terminated.
    char scratch[1024];
    const wchar_t* prefix = GetPrefix(level);
    OSLockMutex(&m_OutputMutex);
    if (prefix) {
        FtMemZero(scratch, sizeof scratch);
        FtStrGenericToAnsi(scratch, prefix, sizeof scratch - 1);
        OSReport("%s", scratch);
    }
    // A text that fills all 1023 bytes gets no terminator from the conversion; the zero left in
    // the last byte ends it.
    FtMemZero(scratch, sizeof scratch);
    FtStrGenericToAnsi(scratch, text ? text : L"", sizeof scratch - 1);
    OSReport("%s", scratch);
    // Both levels have a prefix, so the loop below never sees the null that GetPrefix returns for
    // others.
    if (m_pErrorStream && (level == FORMAT_CRITICAL || level == FORMAT_ERROR)) {
        // The prefixes are plain ASCII.
        for (const wchar_t* c = prefix; *c; c++) fputc(static_cast<char>(*c), m_pErrorStream);
        fputs(scratch, m_pErrorStream);
        fflush(m_pErrorStream);
    }
    OSUnlockMutex(&m_OutputMutex);
}

void FTextDeviceWii::Exit() {
    FTimerWii* timer = FtGetTimer();
    int64_t start = timer->GetTime();
    // Elapsed microseconds are scaled to seconds: a wait of 10 ends once more than 10000000 have
    // passed. Even a wait of 0 spins until the timer moves.
    while ((timer->GetTime() - start) * 0.000001 <= m_ExitWait) {
    }
}
