// The lava theme (theme 3): a volcanic landscape whose rivers and lake flow
// by texture scrolling, a lava particle system, two twirls turning without
// end, a U-boat and a dragon that take turns after pauses of 5 to 14
// seconds (the U-boat's window flashes through the four quarters of its
// texture, the dragon trails three emitters from its bones), and six
// hieroglyph panels: the theme's puzzle. Pressing a panel lights it; the
// presses on the panels of the answer are recorded, and three of them in
// the answer's order find the gimmick; any other three flash the panels
// for two seconds and start the puzzle over.
#pragma once

#include "engine/core/array.h"
#include "game/themes/zbwiitheme.h"
#include "game/themes/zbwiithemeprops.h"

class FShader;

class ZBWiiLava : public ZBWiiTheme {
    FDECLARE_CLASS(ZBWiiLava, ZBWiiTheme)

public:
    enum PROP : int { PROP_TWIRL1, PROP_TWIRL2, PROP_UBOAT, PROP_DRAGON, PROP_HYROGLYPH1, PROP_COUNT = 10 };
    static constexpr int HYROGLYPH_COUNT = 6;
    enum PUZZLE : int32_t { PUZZLE_OPEN = 0, PUZZLE_FAILED = 1, PUZZLE_SOLVED = 2 };
    static constexpr uint32_t THEME = 3;
    static constexpr float FIRST_WAIT = 5.0f;
    static constexpr float FLASH_TIME = 2.0f;
    // The panels of the answer, in its order (numbers 1 to 6).
    static constexpr int SOLUTION[3] = {2, 5, 3};

    ZBWiiLava();
    explicit ZBWiiLava(FObjectLoader::Job* job);
    ~ZBWiiLava() override;

    ZBWII_DECLARE_PROP_THEME_SLOTS

    // A scene's clip has ended: its prop stops, and the next pause is drawn.
    void EventDead(FObject* sender, void* arguments);

    // ---- state for the tests ----
    const ModelPackage& GetProp(int index) const { return m_aPackages[index]; }
    float GetSceneWait() const { return m_fSceneWait; }
    int32_t GetSceneStep() const { return m_iSceneStep; }
    FSkeletalAnimation* GetUBoatAnimation(int i) const { return m_apUBoatAnimation[i]; }
    FSkeletalAnimation* GetDragonAnimation(int i) const { return m_apDragonAnimation[i]; }
    // Shaders of panel n (0 to 5): 0 plain, 1 lit, 2 fail, 3 winner.
    FShader* GetPanelShader(int panel, int kind) const;
    const FTArray<int32_t>& GetPickSequence() const { return m_aiPickSequence; }
    int32_t GetPuzzleState() const { return m_iPuzzleState; }
    float GetFlashTimer() const { return m_fFlashTimer; }
    int32_t GetRiverPart(int i) const { return i == 0 ? m_iVulcanRiverPart : i == 1 ? m_iLavaPart : m_iRiverLeftPart; }

    static void StaticInitClass() {}

private:
    int32_t m_iVulcanRiverPart;
    int32_t m_iLavaPart;
    int32_t m_iRiverLeftPart;
    ModelPackage m_aPackages[PROP_COUNT];
    float m_fSceneWait;
    FSkeletalAnimation* m_apUBoatAnimation[2];   // counted
    FSkeletalAnimation* m_apDragonAnimation[2];  // counted
    int32_t m_iSceneStep;
    FShader* m_apHyroglyphShader[HYROGLYPH_COUNT];  // counted
    FShader* m_apEmissiveShader[HYROGLYPH_COUNT];   // counted
    FShader* m_apFailShader[HYROGLYPH_COUNT];       // counted
    FShader* m_apWinnerShader[HYROGLYPH_COUNT];     // counted
    FTArray<int32_t> m_aiPickSequence;
    int32_t m_iPuzzleState;
    float m_fFlashTimer;
    FParticleSystem* m_pPSys;  // counted

    // Every panel's part 0 in one of its shader sets.
    void ShowPanels(FShader* const* shaders);
    // The dragon's first three emitters on its bones 1 to 3.
    void PlaceDragonFire();
    // The U-boat window's quarter for the clip time inside an open window.
    void FlashWindow(float t);
};
