// The keyboard's input map: keys down (1) and up (2).
#pragma once

#include "engine/input/inputmap.h"

// Adds no state of its own: it decides which events are queued, how they match and what polling
// reads, while the queue, table and firing stay in FInputMap.
class FInputMapKeyboard : public FInputMap {
    FDECLARE_CLASS(FInputMapKeyboard, FInputMap)

public:
    FInputMapKeyboard();
    void Serialize(FArchive& archive) override { FInputMap::Serialize(archive); }
    void ProcessInputEvents() override;
    bool AddInputEvent(FInputDevice::Event* event) override;
    void GetEventArgValues(const InputEvent& input, int32_t id, EventArgs* arguments) override;
};

void _FtRegisterInputMapKeyboard();
void _FtUnregisterInputMapKeyboard();
