#include "game/services/zbwiihomemenu.h"

#include "engine/core/class.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(ZBWiiHomeMenu, FObject)

int ZBWiiHomeMenu::Init(ZBWiiGame* game) {
    m_pGame = game;
    m_MenuOpen = 0;
    return 1;
}

void ZBWiiHomeMenu::Exit() {
    m_MenuOpen = 0;
    m_pGame = nullptr;
}

void ZBWiiHomeMenu::Tick(float, uint32_t) {}

void ZBWiiHomeMenu::Render() {}

void ZBWiiHomeMenu::CreateMenu() {
    if (m_MenuAskedLogged) return;
    m_MenuAskedLogged = 1;
    FtLogf(FTextDevice::FORMAT_DEV, L"HOME menu: the menu is not available in this build.\n");
}

void ZBWiiHomeMenu::StartBlackOut(int powerOff) {
    if (m_BlackOutCount < 8) m_BlackOuts[m_BlackOutCount] = powerOff ? 1 : 0;
    m_BlackOutCount++;
}
