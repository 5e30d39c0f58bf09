// The pointer's input map: buttons (3 to 5) and moves (6 to 8), the moves
// as fractions of the viewport's width or height (1/128 for the third axis)
// times the map's scale.
#pragma once

#include "engine/input/inputmap.h"

class FInputMapMouse : public FInputMap {
    FDECLARE_CLASS(FInputMapMouse, FInputMap)

public:
    FInputMapMouse();
    void Serialize(FArchive& archive) override { FInputMap::Serialize(archive); }
    void ProcessInputEvents() override;
    bool AddInputEvent(FInputDevice::Event* event) override;
    void GetEventArgValues(const InputEvent& input, int32_t id, EventArgs* arguments) override;

    float m_ScaleX;
    float m_ScaleY;
    float m_ScaleZ;
};

void _FtRegisterInputMapMouse();
void _FtUnregisterInputMapMouse();
