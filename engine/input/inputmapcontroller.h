// The controller's input map: buttons (12, 13), axes (14) and the cross pad
// (15). A slot with minimum user state 0 is never live here.
#pragma once

#include "engine/input/inputmap.h"

class FInputMapController : public FInputMap {
    FDECLARE_CLASS(FInputMapController, FInputMap)

public:
    FInputMapController();
    void Serialize(FArchive& archive) override { FInputMap::Serialize(archive); }
    void ProcessInputEvents() override;
    bool AddInputEvent(FInputDevice::Event* event) override;
    void GetEventArgValues(const InputEvent& input, int32_t id, EventArgs* arguments) override;
};

void _FtRegisterInputMapController();
void _FtUnregisterInputMapController();
