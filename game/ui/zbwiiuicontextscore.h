// The coin display (screen 66): a coin beside the active profile's total
// score, drawn over the other screens while the game shows it
// (ZBWiiGame::SetScoresVisible). The number is written anew at the first
// active tick after a refresh was asked for; pointing at the coin or the
// number shows their tool tip.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "game/ui/zbwiiscoredisplay.h"
#include "game/ui/zbwiiuicontext.h"

class FCanvasPanel;
class FLabel;
class FSpriteSet;

class ZBWiiUIContextScore : public ZBWiiUIContext, public ZBWiiScoreDisplay {
    FDECLARE_CLASS(ZBWiiUIContextScore, ZBWiiUIContext)

public:
    static constexpr uint32_t kScreenId = 66;
    // What the loading is held to, in the order it is looked up: the sprite
    // set, the layout's icon and number labels and the coin's cell.
    static const char* const kNames[4];

    ZBWiiUIContextScore() : ZBWiiUIContextScore(nullptr) {}
    explicit ZBWiiUIContextScore(FInputDevice* device);
    ~ZBWiiUIContextScore() override;

    // The base's tick; while active and built, a pending refresh writes
    // the number; the outro's end (4) closes the screen (0).
    void Tick(float dt) override;
    // The intro and the outro take no time: 1 becomes 5 and 2 becomes 4 here.
    void PreDraw() override;
    // The base's, context flag 0x40 (drawn late, over the other screens),
    // then one loader job: the layout by aspect and "UISpriteSet" from "UI".
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    void PlayIntro() override;
    void PlayOutro() override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject*, FInputMap::EventArgs*) override {}
    // The labels' tool tips, without the hover effect.
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    void SetRefreshPending(int32_t pending) override { m_RefreshPending = pending ? 1 : 0; }
    int32_t GetRefreshPending() const override { return m_RefreshPending; }

    // The right and the top edge of the number label on the screen.
    FVector2 GetAccountPosition();

    // The loader's callback.
    void EventJobDone(FObject* sender, void* arguments);

    FLabel* GetIconLabel() const { return m_pIconLabel; }
    FLabel* GetNumberLabel() const { return m_pNumberLabel; }
    // How many times the number was written.
    int32_t GetWriteCount() const { return m_Writes; }

private:
    // The active profile's total score into the number label; an empty
    // label without an active profile.
    void WriteNumber();
    void ReleaseBuilt();

    int32_t m_RefreshPending;
    FSpriteSet* m_pSpriteSet;     // counted
    FLabel* m_pIconLabel;         // counted
    FLabel* m_pNumberLabel;       // counted
    FCanvasPanel* m_pLoadedPanel;  // counted: the loader's slot
    int32_t m_Writes;
};
