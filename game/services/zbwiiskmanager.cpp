#include "game/services/zbwiiskmanager.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiSKManager, FObject)

int ZBWiiSKManager::Init(ZBWiiGame* game) {
    m_pGame = game;
    m_KeyboardOpen = 0;
    return 1;
}

void ZBWiiSKManager::Exit() {
    m_KeyboardOpen = 0;
    m_pGame = nullptr;
}

void ZBWiiSKManager::Tick(float, uint32_t) {}

void ZBWiiSKManager::Render() {}
