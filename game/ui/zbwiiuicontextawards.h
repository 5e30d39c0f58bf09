// The awards screen (screen 62): the game's 24 awards as small models on a
// skeletal display, each at its own tag ("AwardTag00" to "AwardTag23").
// Won awards stand in their places, the others are not drawn; brand-new
// awards fly in from a point off the screen, one after another, once the
// screen is active, and each stops being brand new as its flight starts.
// Over the display lie 24 buttons of the panel, one per award: those of
// awards not won are disabled, and pointing at one shows the award's name
// and task in the pointing player's tool tip.
//
// The main menu opens it with 6, the pause menu with 11; back returns
// there. Opening and closing ask the professor to step in and out.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/matrix4.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FButton;
class FSkeletalAnimation;
class FSkeleton;
class ZBWiiAwards;

class ZBWiiUIContextAwards : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextAwards, ZBWiiUIContext)

public:
    static constexpr int kSlotCount = 24;
    // The professor's requests: entering (7, then 11) and leaving (8).
    static constexpr int32_t kProfessorEnter = 7;
    static constexpr int32_t kProfessorPresent = 11;
    static constexpr int32_t kProfessorLeave = 8;

    // One place of the display.
    struct Slot {
        int32_t TagIndex = -1;  // the tag "AwardTag<nn>" in the display model
        FMatrix4 DrawTransform = FMatrix4::IDENTITY;
        FMatrix4 TagTransform = FMatrix4::IDENTITY;  // the tag's matrix as the model stores it
        uint32_t Shown = 0;
    };

    ZBWiiUIContextAwards() : ZBWiiUIContextAwards(nullptr) {}
    explicit ZBWiiUIContextAwards(FInputDevice* device);
    ~ZBWiiUIContextAwards() override;

    // What the screen looks up in "Awards" (the 4:3 panel standing for the
    // layout); the display's tags are "AwardTag00" to "AwardTag23".
    static const ZBWiiScreenNames& StaticGetNames();
    // The award models the awards object loads from the same storage.
    static const ZBWiiScreenNames& StaticGetModelNames();

    // ---- screen ----
    void Tick(float dt) override;
    void Render(FScene* scene) override;
    void Reset() override;
    void PreDraw() override;
    // Loads the display, its two clips and the layout.
    int Init(ZBWiiGame* game) override;
    // Also releases the clips, so a second Init loads them afresh.
    void Exit() override;
    // The screen that opened this one; the places and buttons from the
    // award flags, brand-new awards queued (each once).
    void InitParameter(int parameter) override;
    void PlayIntro() override;
    void PlayOutro() override;
    void PreCacheUIContext() override;
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    // Active and built: the outro, back to the opener, the back sound.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;

    // The loader's call once the resources are in: builds the screen.
    void EventJobDone(FObject* sender, void* data);
    // The award buttons' pointer entry and leave: the award's tool tip.
    void MouseEnter(FObject* sender, void* arguments);
    void MouseLeave(FObject* sender, void* arguments);

    // ---- what the tests and the bench read ----
    const Slot& GetSlot(int index) const { return m_Slots[index]; }
    const std::vector<int32_t>& GetPendingAwards() const { return m_PendingAwards; }
    int32_t GetFlyingAward() const { return m_FlyingAward; }
    float GetAnimTime() const { return m_AnimTime; }
    int32_t GetCaller() const { return m_CallerUIContext; }
    int32_t GetNextScreen() const { return m_NextUIContext; }
    FMatrix4 GetFlyStartTransform() const;
    // The button of the award, or null.
    FButton* GetAwardButton(int index) const;
    // The skeleton that poses the display now (null before the build).
    FSkeleton* GetSkeleton() const;
    // The number of awards the screen shows: the smaller of 24 and the
    // awards object's count.
    int GetAwardSlotCount() const;

    const float m_FlyStart[3] = {10.0f, 10.0f, -20.0f};
    const float m_FlyDuration = 0.5f;

private:
    ZBWiiAwards* Awards() const;
    // The current transform of the display's bone 0 (identity without one).
    FMatrix4 RootBoneTransform() const;
    void BindInstance(FSkeletalAnimation* clip);
    void ShowHints();

    int32_t m_CallerUIContext = 0;
    int32_t m_NextUIContext = 0;
    FSkeletalAnimation* m_pIntroAnimation = nullptr;  // counted
    FSkeletalAnimation* m_pOutroAnimation = nullptr;  // counted
    Slot m_Slots[kSlotCount];
    std::vector<int32_t> m_PendingAwards;
    int32_t m_FlyingAward = -1;
    float m_AnimTime = 0.0f;
    // The loader's slots until the build takes them.
    FObject* m_pLoadedModel = nullptr;       // counted
    FCanvasPanel* m_pLoadedPanel = nullptr;  // counted
};
