// The game's input vocabulary: its mappings in the controller map and the
// gesture map (the pointer map's two are made by Init), and the bindings of
// its event names to them. Every mapping listens on its first slot only; the
// second keeps the mapping defaults and never fires.
#include <cstdint>

#include "engine/core/name.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputmap.h"
#include "game/app/zbwiigame.h"

namespace zbwiigameinput {
// User states: a connected remote, a player taking part.
constexpr uint32_t kConnected = 2;
constexpr uint32_t kPlaying = 3;

// Remote buttons of the Wii device.
enum BUTTON : int32_t { A = 0, B = 1, ONE = 2, TWO = 3, PLUS = 4, MINUS = 5, HOME = 6 };

struct Row {
    const char* Name;
    uint32_t Type;
    int32_t ID;
    uint32_t MinUserState;
};

constexpr uint32_t kDown = FInputDevice::EVENT_CONTROLLER_BUTTON_DOWN;
constexpr uint32_t kUp = FInputDevice::EVENT_CONTROLLER_BUTTON_UP;

const Row kController[] = {
    {"IMCSpecialDown", kDown, B, kPlaying},
    {"IMCSpecialUp", kUp, B, kPlaying},
    {"IMCSpecialDirectDown", kDown, B, kPlaying},
    {"IMCSpecialDirectUp", kUp, B, kPlaying},
    {"IMCGrabStart", kDown, A, kPlaying},
    {"IMCGrabStop", kUp, A, kPlaying},
    {"IMCStartStop", kDown, ONE, kPlaying},
    {"IMCMenu", kDown, TWO, kPlaying},
    {"IMCPause", kDown, HOME, kConnected},
    {"IMCMinus", kDown, MINUS, kPlaying},
    {"IMCPlus", kDown, PLUS, kPlaying},
    {"IMCSteer", FInputDevice::EVENT_CONTROLLER_POV, 0, kPlaying},
};

// The gesture map reads the kind (the type) alone.
const char* const kGestures[] = {
    "IMWMMotionShake",        "IMWMMotionPump",  "IMWMMotionPunch",  "IMWMMotionCrankCursor", "IMWMMotionAcceleration",
    "IMWMMotionTilt",         "IMWMMotionPullY", "IMWMMotionPullZ",  "IMWMMotionStab",        "IMWMMotionScrew",
    "IMWMMotionSaw",          "IMWMMotionSwing", "IMWMMotionSmoothShake"};

// Slot 1 of the named mapping set to the input, mode and minimum user state;
// an existing mapping keeps everything else, a new one the defaults.
void SetMapping(FInputMap* map, const char* name, uint32_t type, int32_t id, uint32_t minUserState) {
    const FName key(name);
    FInputMap::InputMapping* mapping = map->FindMapping(key);
    if (!mapping) {
        map->GetMappings().Insert(key, FInputMap::InputMapping());
        mapping = map->FindMapping(key);
        if (!mapping) return;
    }
    mapping->Input1 = FInputMap::InputEvent{type, id, 0.0f};
    mapping->Mode1 = FInputMap::MODE_EVENT;
    mapping->MinUserState1 = minUserState;
}
}  // namespace zbwiigameinput

const char* const ZBWiiGame::kBindings[28][2] = {
    {"CursorChange", "IMMPointerPosition"},
    {"CursorChange", "IMMPointerRotation"},
    {"SpecialDown", "IMCSpecialDown"},
    {"SpecialUp", "IMCSpecialUp"},
    {"SpecialDirectDown", "IMCSpecialDirectDown"},
    {"SpecialDirectUp", "IMCSpecialDirectUp"},
    {"GrabStart", "IMCGrabStart"},
    {"GrabStop", "IMCGrabStop"},
    {"StartStop", "IMCStartStop"},
    {"Menu", "IMCMenu"},
    {"Pause", "IMCPause"},
    {"Minus", "IMCMinus"},
    {"Plus", "IMCPlus"},
    {"Steer", "IMCSteer"},
    // No map has this mapping: the event never fires.
    {"DpadLeft", "IMCDpadLeft"},
    {"Shake", "IMWMMotionShake"},
    {"Pump", "IMWMMotionPump"},
    {"Punch", "IMWMMotionPunch"},
    {"CrankCursor", "IMWMMotionCrankCursor"},
    {"Acceleration", "IMWMMotionAcceleration"},
    {"Tilt", "IMWMMotionTilt"},
    {"PullY", "IMWMMotionPullY"},
    {"PullZ", "IMWMMotionPullZ"},
    {"Stab", "IMWMMotionStab"},
    {"Screw", "IMWMMotionScrew"},
    {"Saw", "IMWMMotionSaw"},
    {"Swing", "IMWMMotionSwing"},
    {"SmoothShake", "IMWMMotionSmoothShake"},
};

void ZBWiiGame::InitInputMapController() {
    FInputMap* map = m_pEventManager ? m_pEventManager->GetInputMap(FName("ControllerMap1")) : nullptr;
    if (!map) return;
    for (const zbwiigameinput::Row& row : zbwiigameinput::kController) {
        zbwiigameinput::SetMapping(map, row.Name, row.Type, row.ID, row.MinUserState);
    }
    map->ProcessInputEvents();
}

void ZBWiiGame::InitInputMapWiiMotion() {
    FInputMap* map = m_pEventManager ? m_pEventManager->GetInputMap(FName("WiiMotionMap1")) : nullptr;
    if (!map) return;
    uint32_t kind = 0;
    for (const char* name : zbwiigameinput::kGestures) {
        zbwiigameinput::SetMapping(map, name, kind++, 0, zbwiigameinput::kPlaying);
    }
    map->ProcessInputEvents();
}

void ZBWiiGame::InitEventManager() {
    if (!m_pEventManager) return;
    for (const auto& binding : kBindings) m_pEventManager->AddBinding(FName(binding[0]), FName(binding[1]));
}
