// The credits box (screen 58): a box in which the credits text scrolls
// upwards without end, 16 units a second, starting again from the top once
// its last line has come up; and a cancel button. The main menu opens it
// and then asks for its cancel panel (the show and pending flags, applied
// at the box's next tick). Select with the focus on the cancel button
// raises "OkButtonPressed" and closes the box, which returns to the screen
// that opened it; back does nothing. The professor is given his states 7
// and 12 as the box comes in and 8 as it goes, and a run 7, 12, 8 he has
// not started yet is withdrawn whole.
#pragma once

#include <cstdint>

#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FSpriteSet;
class FTextScroller;

class ZBWiiUIContextMessageCredits : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextMessageCredits, ZBWiiUIContext)

public:
    enum SHOW : uint32_t {
        SHOW_CANCEL = 0x1,  // the cancel panel
    };
    // Units the text rises a second.
    static constexpr float kScrollSpeed = 16.0f;
    // The professor's states as the box comes in and as it goes.
    static constexpr int32_t kProfessorIn[2] = {7, 12};
    static constexpr int32_t kProfessorOut = 8;

    ZBWiiUIContextMessageCredits() : ZBWiiUIContextMessageCredits(nullptr) {}
    explicit ZBWiiUIContextMessageCredits(FInputDevice* device);
    ~ZBWiiUIContextMessageCredits() override;

    // What the box looks up: its layout and elements in "UIMainMenu" (the
    // 4:3 panel standing for the layout), and its cells in "UI".
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetCellNames();

    // Starts the loading of the layout and the sprite set.
    int Init(ZBWiiGame* game) override;
    // The screen to return to (0: none).
    void InitParameter(int parameter) override;
    void Exit() override;
    // The professor's 7 and 12, the text from the top; state 1.
    void PlayIntro() override;
    // The professor's 8, a waiting run 7, 12, 8 withdrawn; state 2.
    void PlayOutro() override;
    // Intro and outro end at the next drawing.
    void PreDraw() override;
    void Tick(float dt) override;
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    void EventBack(FObject*, FInputMap::EventArgs*) override {}

    // The loader's call: the box, the cancel button and the scroller built.
    void EventJobDone(FObject* sender, void* data);

    FTextScroller* GetTextScroller() const { return m_pTextScroller; }
    FCanvasPanel* GetCancelPanel() const { return m_pCancelPanel; }
    float GetScrollPosition() const { return m_ScrollPosition; }
    uint32_t GetNextScreen() const { return m_NextUIContext; }

    static int32_t EventIDOkButtonPressed;
    HandlerList m_OkHandlers;
    // Written by the screen that opens the box.
    uint32_t m_ShowFlags = 0;
    uint32_t m_PendingFlags = 0;

private:
    uint32_t m_NextUIContext = 0;
    FSpriteSet* m_pSpriteSet = nullptr;        // counted
    FCanvasPanel* m_pCancelPanel = nullptr;    // counted
    FTextScroller* m_pTextScroller = nullptr;  // counted
    float m_ScrollPosition = 0.0f;
    // The loader's slot until the build takes it.
    FCanvasPanel* m_pLoadedPanel = nullptr;
};
