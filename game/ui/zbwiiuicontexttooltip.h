// The tool tips of the four players and the A and B button hints (screen
// 59). It stands in the window from the start of the run to its end, for no
// user, drawn in the window's late pass over every other screen. A
// player's box shows a title line and a text beside the pointer once the
// pointer has rested on a control for a second, and follows the pointer
// while it is over any element; boxes that would leave the title-safe area
// to the right or below are put on the other side of the pointer. The
// button hints are four elements of the layout that the menu screens show
// through the hint mask.
//
// Record states: 0 hidden, 1 show asked for, 2 hide asked for, 3 waiting
// for the delay, 4 delay over (placed, then shown), 5 shown.
#pragma once

#include <cstdint>

#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontext.h"

class FCanvasPanel;
class FLabel;
class FSpriteSet;
class FText;
class FUser;

class ZBWiiUIContextToolTip : public ZBWiiUIContext, public ZBWiiToolTips {
    FDECLARE_CLASS(ZBWiiUIContextToolTip, ZBWiiUIContext)

public:
    enum RECORD : int32_t {
        RECORD_HIDDEN = 0,
        RECORD_SHOW = 1,
        RECORD_HIDE = 2,
        RECORD_WAITING = 3,
        RECORD_DELAY_OVER = 4,
        RECORD_SHOWN = 5,
    };
    static constexpr uint32_t kScreenId = 59;
    // What the loading is held to, in the order it is looked up: the sprite
    // set, the layout's four hint elements and the three cells of the set.
    static const char* const kNames[8];
    static constexpr int kRecords = 4;
    // The context flags of its entry into the window: ticked, drawn,
    // activated and drawn late, after the overlays.
    static constexpr uint32_t kWindowFlags = 0x486;
    // Text widths per line: the box's largest width less the title's and
    // the text's margins; one line is 25 units high.
    static constexpr float kLineHeight = 25.0f;
    static constexpr float kTitleMargin = 25.0f;
    static constexpr float kTextMargin = 35.0f;
    static constexpr float kBoxPadding = 40.0f;

    // One player's box.
    struct Record {
        int32_t State = RECORD_HIDDEN;
        float Timer = 0.0f;        // seconds waited
        float Width = 0.0f;        // the box's size from the last SetToolTipText
        float Height = 0.0f;
        int32_t Reposition = 0;    // moved to the pointer before it is shown
        FVector2 Pointer = FVector2(0.0f, 0.0f);  // where the frame stands
        FCanvasPanel* Frame = nullptr;  // counted; its place in the root panel follows the pointer
        FCanvasPanel* Box = nullptr;    // counted; the box in the frame
        FLabel* Text = nullptr;         // counted
        FLabel* Title = nullptr;        // counted
    };

    ZBWiiUIContextToolTip() : ZBWiiUIContextToolTip(nullptr) {}
    // Active (state 5) from the start.
    explicit ZBWiiUIContextToolTip(FInputDevice* device);
    ~ZBWiiUIContextToolTip() override;

    // The base's tick, then, once built, each record's step.
    void Tick(float dt) override;
    // The base's, then one loader job: "UISpriteSet" and the layout from
    // "UI", the two hint texts from "Intro"; EventJobDone builds.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // A player whose remote is lost loses his box at once.
    void UserStateChanged(FObject* sender, void* arguments) override;

    // ---- the tool tips ----
    void SetToolTipText(FText* heading, FText* text, int32_t player) override;
    void Enable(int32_t player, int32_t on) override;
    void SetButtonHintMask(uint32_t mask) override;
    uint32_t GetButtonHintMask() const override { return m_HintMask; }

    // Puts the player's box on the side of the pointer where it fits.
    void CheckToolTipPos(int32_t player);
    // The right and bottom edges of the main viewport's title-safe area.
    void GetSafeLimits(uint32_t& right, uint32_t& bottom) const;
    // The right and bottom edges of the centred title-safe area of a
    // viewport of that size and those fractions, in whole units.
    static void StaticSafeLimits(uint32_t width, uint32_t height, float fx, float fy, uint32_t& right,
                                 uint32_t& bottom);
    // Where a box of w x h standing at current in its frame goes with the
    // frame at the pointer: at its default place (20, 40) to the pointer's
    // lower right when its corner lies inside the limits, else each axis
    // that does not fit mirrored (left of the pointer, or just above it).
    // False when the box stays where it is.
    static bool StaticPlaceBox(const FRect& current, float w, float h, const FVector2& pointer, uint32_t right,
                               uint32_t bottom, FRect& placed);

    // Puts the game's tool-tip screen into its window for no user, with the
    // context flags kWindowFlags; nothing when the game has none or it
    // stands there already. The title's end calls it, and the start-up of
    // runs without the title.
    static void StaticEnterWindow(ZBWiiGame* game);

    // The loader's callback: the hint elements and the four boxes.
    void EventJobDone(FObject* sender, void* arguments);

    // For the tests and the bench.
    const Record& GetRecord(int player) const { return m_Records[player]; }
    FLabel* GetHintElement(int index) const { return index >= 0 && index < 4 ? m_apHints[index] : nullptr; }

private:
    void HideBox(Record& record);
    void ShowBox(Record& record);
    // Moves the frame to the pointer of the player (its motion cursor).
    void FollowPointer(int player);
    void ReleaseBuilt();

    float m_ShowDelay;
    float m_BoxOffsetX;
    float m_BoxOffsetY;
    float m_MaxBoxWidth;
    float m_MaxBoxHeight;
    FSpriteSet* m_pSpriteSet;  // counted
    FCanvasPanel* m_pLoadedPanel;  // counted: the loader's slot
    FText* m_pATextLoaded;  // counted
    FText* m_pBTextLoaded;  // counted
    FLabel* m_apHints[4];   // counted: the A icon, the A text, the B icon, the B text
    uint32_t m_HintMask;
    Record m_Records[kRecords];
};
