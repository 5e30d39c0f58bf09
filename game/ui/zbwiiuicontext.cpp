#include "game/ui/zbwiiuicontext.h"

#include "engine/core/class.h"
#include "game/app/zbwiigame.h"

FIMPLEMENT_CLASS(ZBWiiUIContext, FUIContext)

ZBWiiUIContext::ZBWiiUIContext(FInputDevice* device) : FUIContext(640, 480, device), m_pGame(nullptr), m_Parameter(0) {
    State = DISPLAY_HIDDEN;
}

ZBWiiUIContext::~ZBWiiUIContext() {}

int ZBWiiUIContext::Init(ZBWiiGame* game) {
    m_pGame = game;
    return 1;
}

void ZBWiiUIContext::Exit() { m_pGame = nullptr; }

int ZBWiiUIContext::IsJobDone() { return (GetFlags() & FLAG_JOB_PENDING) ? 0 : 1; }

void ZBWiiUIContext::PlayIntro() { SetState(DISPLAY_INTRO); }

void ZBWiiUIContext::PlayOutro() {
    if (State != DISPLAY_HIDDEN) SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContext::Tick(float dt) {
    switch (State) {
        case DISPLAY_INTRO: SetState(DISPLAY_SHOWN); break;
        case DISPLAY_OUTRO: SetState(DISPLAY_OUTRO_DONE); break;
        case DISPLAY_OUTRO_DONE: SetState(DISPLAY_HIDDEN); break;
        default: break;
    }
    FUIContext::Tick(dt);
}
