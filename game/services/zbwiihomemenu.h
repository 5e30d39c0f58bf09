// The HOME-button menu over the running game. Init prepares the menu
// library's data once at start-up from the preloaded HOME-menu storages (the
// layout of the console's language, "SpeakerSe", "home", "config" and the
// sound "HomeButtonSe"); CreateMenu opens the menu when the player presses
// HOME and freezes the rest of the game (loader threads suspended, the
// devices in their system-menu state, sounds paused, the effect returns
// muted); Tick feeds the remotes to the library each frame and hands the
// player's choice to the game (console menu, reset, or power off after a
// black-out); DeleteMenu undoes everything CreateMenu did.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "platform/hbm/hbm.h"
#include "platform/kpad/kpad.h"

class ZBWiiGame;

class ZBWiiHomeMenu : public FObject {
    FDECLARE_CLASS(ZBWiiHomeMenu, FObject)

public:
    // The menu's sound work buffer and the library's work memory, in bytes.
    static constexpr uint32_t SOUND_BUFFER_SIZE = 100096;
    static constexpr uint32_t WORK_MEMORY_SIZE = 0x80000;
    // Horizontal adjustment of the drawing on a 16:9 console, and the frame
    // step of a PAL console (50 frames a second).
    static constexpr float WIDE_ADJUST = 1.3684211f;
    static constexpr float PAL_FRAME_STEP = 1.2f;

    // The resources Init loads, in this order.
    enum RESOURCE { RESOURCE_LAYOUT, RESOURCE_SPEAKER, RESOURCE_MESSAGES, RESOURCE_CONFIG, RESOURCE_SOUND, RESOURCE_COUNT };

    ZBWiiHomeMenu() {}
    // Releases the resources still held and frees what Exit did not.
    ~ZBWiiHomeMenu() override;

    // Keeps the game (not counted: the game owns the manager) and prepares
    // the library's data; 1, or 0 (with a logged error) when a resource is
    // missing or is not a blob, or memory is short.
    virtual int Init(ZBWiiGame* game);
    // Frees every buffer and forgets the game.
    virtual void Exit();
    // One frame of the open menu: the remotes' statuses to the library, and
    // the choice acted on once the menu has finished.
    virtual void Tick(float dt, uint32_t step);
    // Draws the open menu in its own 2D space over the frame.
    virtual void Render();
    // Opens the menu; refused (logged once) unless Init prepared its data.
    virtual void CreateMenu();
    // Closes the menu and resumes the game.
    virtual void DeleteMenu();
    // Starts the menu's black-out: 1 for a power-off, 0 for a restart.
    virtual void StartBlackOut(int powerOff);

    // Non-zero while the menu is open.
    int32_t IsMenuOpen() const { return m_MenuOpen; }
    // Raises or clears the open flag alone (tests).
    void SetMenuOpen(int32_t open) { m_MenuOpen = open ? 1 : 0; }
    // The black-outs started, in order (1 power-off, 0 restart); at most 8 kept.
    int GetBlackOutCount() const { return m_BlackOutCount; }
    int32_t GetBlackOut(int i) const { return i >= 0 && i < m_BlackOutCount && i < 8 ? m_BlackOuts[i] : -1; }
    // The reason of the last black-out (1 power-off, 0 restart).
    int32_t GetBlackOutReason() const { return m_BlackOutReason; }
    // 1 once Init has prepared every buffer.
    int32_t IsPrepared() const { return m_Prepared; }
    const void* GetSoundData() const { return m_pSoundData; }
    const void* GetSoundBuffer() const { return m_pSoundBuffer; }

    // The projection of Render for a console setting and a video size:
    // sx = video width / W, sy = video height / H, half width X; the bounds
    // of the orthographic projection (top, bottom, left, right).
    struct Projection {
        float Top, Bottom, Left, Right;
    };
    static Projection StaticProjection(bool wide, bool pal, float videoWidth, float videoHeight);

    // The library's data record, its controller record and each remote's
    // last status, shared with the library while the menu is open.
    static HBMDataInfo m_grHbmInfo;
    static HBMControllerData m_grHbmContData;
    static KPADStatus m_grKpadLast[4];

protected:
    // Frees the data record's buffers and the sound's.
    void FreeBuffers();
    void ReleaseResources();

    // The manager whose buffers the data record holds.
    static ZBWiiHomeMenu* ms_pRecordOwner;

    void* m_pSoundData = nullptr;
    void* m_pSoundBuffer = nullptr;
    FObject* m_apResources[RESOURCE_COUNT] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    ZBWiiGame* m_pGame = nullptr;
    int32_t m_MenuOpen = 0;
    int32_t m_BlackOutReason = 0;
    int32_t m_Prepared = 0;
    int32_t m_RefusalLogged = 0;
    int32_t m_BlackOuts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int m_BlackOutCount = 0;
};
