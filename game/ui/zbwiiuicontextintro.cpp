/*
 * Plays the two start-up pictures as a strip of numbered phases under a white cover whose alpha
 * does the fading. Init builds the logo label and the cover, and Tick steps the phase while the
 * screen is shown. Even phases stand still and odd ones fade, so four stands of 2 seconds and four
 * fades of half a second take about 10 seconds without a skip. After the last fade Tick starts the
 * outro, opens the next two screens and hides this one.
 */
#include "game/ui/zbwiiuicontextintro.h"

#include <algorithm>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/user.h"
#include "engine/ui/brush.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiuicontextstrapusage.h"

FIMPLEMENT_CLASS(ZBWiiUIContextIntro, ZBWiiUIContext)

namespace zbwiiuicontextintro {
constexpr uint32_t kScreenWall = 2;
constexpr uint32_t kScreenTitle = 3;
// These values index kNames, so both must keep the same order.
enum NAME { NAME_MAKER, NAME_PARTNER, NAME_WHITE };
}  // namespace zbwiiuicontextintro

const char* const ZBWiiUIContextIntro::kNames[3] = {"LogoQARNBrush", "LogoHalvernBrush", "WhiteBrush"};

ZBWiiUIContextIntro::~ZBWiiUIContextIntro() {
    FtSafeRelease(m_pLogoLabel);
    FtSafeRelease(m_pWhiteBrush);
    FtSafeRelease(m_pMakerBrush);
    FtSafeRelease(m_pPartnerBrush);
}

int ZBWiiUIContextIntro::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextintro;
    ZBWiiUIContext::Init(game);
    // Built anew, the sequence starts from its first phase.
    SetPhase(0);
    FCanvasPanel* panel = new (nullptr, FName("ZBWiiUIContextMainCanvasPanel"), FName::NONE, 0) FCanvasPanel();
    if (!panel) return 0;
    panel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    ShowCanvasPanel(panel);
    panel->Release();
    // The brushes are loaded now but the logo label starts empty; Tick hands it each picture when
    // its turn comes.
    m_pMakerBrush = ZBWiiLoadIntroBrush(kNames[NAME_MAKER], "ZBWiiUIContextIntro");
    m_pPartnerBrush = ZBWiiLoadIntroBrush(kNames[NAME_PARTNER], "ZBWiiUIContextIntro");
    m_pWhiteBrush = ZBWiiLoadIntroBrush(kNames[NAME_WHITE], "ZBWiiUIContextIntro");

    FViewport* viewport = game ? game->GetMainViewport() : nullptr;
    const float w = viewport ? float(viewport->GetOutputWidth()) : 640.0f;
    const float h = viewport ? float(viewport->GetOutputHeight()) : 480.0f;
    // Centres the 640 x 480 area: an output 854 wide gives x0 = 0.5 * 214 = 107. Without a
    // viewport both offsets are 0.
    const float x0 = 0.5f * (w - 640.0f), y0 = 0.5f * (h - 480.0f);
    m_pLogoLabel = ZBWiiAddLabel(panel, x0, y0, x0 + 640.0f, y0 + 480.0f, nullptr);
    // The member keeps its own count on the label, given back in Exit or the destructor.
    if (m_pLogoLabel) m_pLogoLabel->AddRef();
    ZBWiiAddLabel(panel, x0, y0, x0 + 640.0f, y0 + 480.0f, m_pWhiteBrush);
    SetCoverAlpha(1.0f);
    // No loader job is started here, so the screen reports itself ready at once and Tick can leave
    // the intro state.
    SetJobDone(1);
    return 1;
}

void ZBWiiUIContextIntro::Exit() {
    FtSafeRelease(m_pLogoLabel);
    FtSafeRelease(m_pWhiteBrush);
    FtSafeRelease(m_pMakerBrush);
    FtSafeRelease(m_pPartnerBrush);
    ZBWiiUIContext::Exit();
}

void ZBWiiUIContextIntro::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    m_AnimationClock = 0.0f;
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextIntro::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    m_AnimationClock = 0.0f;
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextIntro::SetCoverAlpha(float alpha) { ZBWiiSetBrushColor(m_pWhiteBrush, 1.0f, 1.0f, 1.0f, alpha); }

// Clearing the skip with each phase change means a press made during a fade is dropped when the
// fade ends and does not shorten the next stand.
void ZBWiiUIContextIntro::SetPhase(uint32_t phase) {
    m_Phase = phase;
    m_PhaseClock = 0.0f;
    m_Skip = 0;
}

void ZBWiiUIContextIntro::Tick(float dt) {
    using namespace zbwiiuicontextintro;
    ZBWiiUIContext::Tick(dt);
    m_AnimationClock += dt;
    switch (State) {
        case DISPLAY_INTRO:
            if (IsJobDone()) {
                SetState(DISPLAY_SHOWN);
                m_AnimationClock = 0.0f;
                m_PhaseClock = 0.0f;
            }
            break;
        case DISPLAY_SHOWN: {
            m_PhaseClock += dt;
            const float t = m_PhaseClock;
            switch (m_Phase) {
                case 0:
                case 2:
                case 4:
                case 6:
                    // A stand: on white before a picture, on the picture after its fade in.
                    if (m_Skip || t >= kStandSeconds) {
                        // The picture is changed while the cover is still fully white, so the
                        // change itself is never seen.
                        if (m_Phase == 0 && m_pLogoLabel) m_pLogoLabel->SetBackgroundBrush(m_pPartnerBrush);
                        if (m_Phase == 4 && m_pLogoLabel) m_pLogoLabel->SetBackgroundBrush(m_pMakerBrush);
                        SetPhase(m_Phase + 1);
                    }
                    break;
                case 1:
                case 5:
                    // The cover thins out over the picture: at t = 0.125 alpha is 0.75, and from
                    // 0.5 on the clamp holds it at 0.
                    SetCoverAlpha(std::clamp(1.0f - t / kFadeSeconds, 0.0f, 1.0f));
                    if (t >= kFadeSeconds) SetPhase(m_Phase + 1);
                    break;
                case 3:
                case 7:
                    SetCoverAlpha(std::clamp(t / kFadeSeconds, 0.0f, 1.0f));
                    if (t >= kFadeSeconds) SetPhase(m_Phase + 1);
                    break;
                default:
                    // Phase 8 ends the sequence. The outro then takes two more ticks: one to reach
                    // DISPLAY_OUTRO_DONE, one to open the screens.
                    PlayOutro();
                    break;
            }
            break;
        }
        case DISPLAY_OUTRO:
            SetState(DISPLAY_OUTRO_DONE);
            break;
        case DISPLAY_OUTRO_DONE:
            // The wall first, so the title opens in front of it.
            if (CanOpenScreen(kScreenWall)) m_pGame->NextUIContext(1, kScreenWall, 0);
            if (CanOpenScreen(kScreenTitle)) m_pGame->NextUIContext(kScreenWall, kScreenTitle, 0);
            SetState(DISPLAY_HIDDEN);
            break;
        default: break;
    }
}

void ZBWiiUIContextIntro::EventSelect(FObject*, FInputMap::EventArgs* arguments) {
    FUser* user = arguments ? arguments->User : nullptr;
    if (!user || State != DISPLAY_SHOWN) return;
    if (!Users.Find(user->GetUserIndex()).IsValid()) return;
    m_Skip = 1;
}
