// The console's log device: writes to the OS report channel with a prefix
// per level.
#pragma once

#include <cstdio>

#include "engine/system/textdevice.h"

class FTextDeviceWii : public FTextDevice {
public:
    FTextDeviceWii();
    ~FTextDeviceWii() override;

    void Serialize(FORMAT level, const wchar_t* text) override;
    // Waits until the report channel has drained: spins on the engine timer
    // until more than the exit wait has passed.
    void Exit() override;

    // Seconds Exit waits (10 unless the configuration says otherwise).
    double GetExitWait() const { return m_ExitWait; }
    void SetExitWait(double seconds) { m_ExitWait = seconds; }

    // Host addition: a non-null stream (the program's stderr) also receives
    // the critical and error texts, prefix included, so that they stand apart
    // from the rest of the log.
    void SetErrorStream(FILE* stream) { m_pErrorStream = stream; }

    static const wchar_t* GetPrefix(FORMAT level);

private:
    OSMutex m_OutputMutex;
    double m_ExitWait;
    FILE* m_pErrorStream;
};
