// The game's one modal on-screen keyboard: a text typed with the remotes'
// pointers. Init requests the keyboard's layout archive "sofkeybd" and font
// "wbf1" of the storage "SoftwareKeyboard" with one loader job; EventJobDone
// (on the loader's thread) builds the text-input library's memo front end on
// them. A screen then calls Open, LimitStringLength and SetText, subscribes
// to "CloseEvent" and gets the typed text with result 2 (confirmed) or 1
// (cancelled). While the keyboard is open the game ticks and draws it in
// place of its screens, mode and level.
//
// A keyboard that could not be built (its resources missing or refused by
// the library) still opens: the next Tick cancels it, raising "CloseEvent"
// with result 1 and the text SetText gave (or the empty text), so the asking
// screen sees a cancel.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/core/object.h"
#include "platform/kpad/kpad.h"
#include "platform/swkbd/swkbd.h"

class FBlob;
class ZBWiiGame;

class ZBWiiSKManager : public FObject {
    FDECLARE_CLASS(ZBWiiSKManager, FObject)

public:
    // The keyboard's frame: 608 x 456 for 4:3, 832 x 456 for 16:9.
    static constexpr float FRAMEBUFFER_WIDTH_4x3 = 608.0f;
    static constexpr float FRAMEBUFFER_WIDTH_16x9 = 832.0f;
    static constexpr float FRAMEBUFFER_HEIGHT = 456.0f;
    // The frame's width for the console's aspect ratio.
    static float GetFramebufferWidth();

    // Results of "CloseEvent".
    enum RESULT : int32_t { RESULT_CANCELLED = 1, RESULT_CONFIRMED = 2 };
    // The argument block of "CloseEvent": the front end's text and the result.
    struct CloseEventArgs {
        const wchar_t* Text;
        int32_t Result;
    };

    // The library's notifications the manager answers: key sounds are
    // ignored, OK and cancel close the keyboard.
    class ZBWiiEventObserver : public textinput::EventObserver {
    public:
        void onSE(int se) override;
        void onOK() override;
        void onCancel() override;
        ZBWiiSKManager* m_pManager = nullptr;
    };

    // Registers "CloseEvent" (the first manager) and clears the remotes' last statuses.
    ZBWiiSKManager();
    ~ZBWiiSKManager() override;

    // Keeps the game (not counted: the game owns the manager) and requests the resources; 1.
    virtual int Init(ZBWiiGame* game);
    // The loader's callback: builds the keyboard on the loaded resources.
    void EventJobDone(FObject* sender, void* arguments);
    // Takes the keyboard, its font and its resources down.
    virtual void Exit();
    // Opens the keyboard with the empty text when it is idle; sets the open flag in every case.
    void Open();
    // The text shown (cut to the limit).
    void SetText(const wchar_t* text);
    // The most characters accepted.
    void LimitStringLength(int count);
    // One frame of the open keyboard: the remotes' pointers and buttons, then the library's frame.
    virtual void Tick(float dt, uint32_t step);
    // Draws the open keyboard.
    virtual void Render();

    // Non-zero while the keyboard is open.
    int32_t IsKeyboardOpen() const { return m_KeyboardOpen; }
    // Sets or clears the open flag alone (tests use it): an unbuilt keyboard
    // opened so stays open without cancelling.
    void SetKeyboardOpen(int32_t open) { m_KeyboardOpen = open ? 1 : 0; }
    ZBWiiGame* GetGame() const { return m_pGame; }
    // The front end, once built (null before, and for good when building failed).
    textinput::extend::memo::Manager* GetFrontEnd() const { return m_pFrontEnd.load(); }
    // The front end's state type (0 idle, 1 appearing, 2 editing, 3 disappearing); 0 while unbuilt.
    int32_t GetStateType() const;

    static int32_t EventIDCloseEvent;
    HandlerList CloseEventHandlers;

    // The last valid status of each remote.
    static KPADStatus m_grKpadLast[4];

private:
    // Raises "CloseEvent" with the text and result.
    void RaiseClose(const wchar_t* text, int32_t result);
    // Frees what EventJobDone built, in the reverse order.
    void TearDown();

    ZBWiiEventObserver m_Observer;
    std::atomic<textinput::extend::memo::Manager*> m_pFrontEnd{nullptr};
    FBlob* m_pFontResource = nullptr;
    void* m_pGlyphBuffer = nullptr;
    nw4r::lyt::FontRefLink* m_pFontRefLink = nullptr;
    FBlob* m_pLayoutResource = nullptr;
    nw4r::lyt::MultiArcResourceAccessor* m_pAccessor = nullptr;
    ZBWiiGame* m_pGame = nullptr;
    int32_t m_KeyboardOpen = 0;

    // Host: the archive link and font objects themselves; for an unbuilt
    // keyboard, whether Open asked for it and what SetText gave.
    nw4r::lyt::ArcResourceLink* m_pArcLink = nullptr;
    nw4r::ut::ArchiveFont* m_pFont = nullptr;
    int32_t m_CancelPending = 0;
    std::wstring m_UnbuiltText;
};
