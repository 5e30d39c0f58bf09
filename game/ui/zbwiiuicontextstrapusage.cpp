/*
 * Shows a notice picture, chosen by the console language, under a white cover that fades away,
 * stands clear for a while and fades back before the logo screen is requested. Init builds the
 * picture and the cover; after that one clock and the display state drive everything. Tick
 * advances both, and Render turns them into the cover's opacity. A press from a registered user
 * can cut the standing time short. Whoever starts the outro must also rewind the clock, because
 * PlayOutro leaves it as it is.
 */
#include "game/ui/zbwiiuicontextstrapusage.h"

#include <algorithm>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/input/eventmanager.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/imagebrush.h"
#include "engine/ui/label.h"
#include "game/app/zbwiigame.h"
#include "platform/sc/sc.h"

FIMPLEMENT_CLASS(ZBWiiUIContextStrapUsage, ZBWiiUIContext)

namespace zbwiiuicontextstrapusage {
constexpr uint32_t kScreenLogos = 67;
constexpr uint32_t kScreenErrorBox = 55;
constexpr uint8_t kLanguageFrench = 3;
constexpr uint8_t kLanguageSpanish = 4;
// Indexes kNames, so both must keep the same order.
enum NAME { NAME_ENGLISH, NAME_FRENCH, NAME_SPANISH, NAME_WHITE };

}  // namespace zbwiiuicontextstrapusage

// The caller owns the reference it gets back. An object of another kind is released here and
// treated like a missing one: the error is logged and null returned.
FBrush* ZBWiiLoadIntroBrush(const char* name, const char* screen) {
    FObject* object = FStorage::StaticLoadObject("Intro", name, uint32_t(-1), 0);
    if (object && object->IsKindOf(FBrush::StaticGetClass())) return static_cast<FBrush*>(object);
    if (object) object->Release();
    FtLogf(FTextDevice::FORMAT_ERROR, L"%hs: the storage \"Intro\" lacks the brush \"%hs\"; its label stays empty\n",
           screen, name);
    return nullptr;
}

FLabel* ZBWiiAddLabel(FCanvasPanel* panel, float left, float top, float right, float bottom, FBrush* brush) {
    FLabel* label = new (nullptr, FName::NONE, FName::NONE, 0) FLabel();
    if (!label) return nullptr;
    label->Width = FLength(FLength::TYPE_UNITS, right - left);
    label->Height = FLength(FLength::TYPE_UNITS, bottom - top);
    if (brush) label->SetBackgroundBrush(brush);
    panel->AddPanelElement(FRect(left, top, right, bottom), label);
    // Gives up the creation reference, so the returned pointer is borrowed and relies on the panel
    // holding the label.
    label->Release();
    return label;
}

const char* const ZBWiiUIContextStrapUsage::kInputs[7] = {"GrabStart", "SpecialDown", "StartStop", "Menu",
                                                          "Plus",      "Minus",       "Steer"};
const char* const ZBWiiUIContextStrapUsage::kNames[4] = {"StrapUsageBrushEN", "StrapUsageBrushFR",
                                                         "StrapUsageBrushESP", "WhiteBrush"};

// Colour brushes and image brushes each have their own Color field, hence the two casts. A brush
// of any other kind, or null, is left alone, so a failed load needs no check by the caller.
void ZBWiiSetBrushColor(FBrush* brush, float r, float g, float b, float a) {
    if (!brush) return;
    if (brush->IsKindOf(FColorBrush::StaticGetClass())) {
        static_cast<FColorBrush*>(brush)->Color = FColorVec4(r, g, b, a);
    } else if (brush->IsKindOf(FImageBrush::StaticGetClass())) {
        static_cast<FImageBrush*>(brush)->Color = FColorVec4(r, g, b, a);
    }
}

ZBWiiUIContextStrapUsage::~ZBWiiUIContextStrapUsage() {
    FtSafeRelease(m_pWhiteBrush);
    FtSafeRelease(m_pNoticeBrush);
}

int ZBWiiUIContextStrapUsage::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextstrapusage;
    ZBWiiUIContext::Init(game);
    FCanvasPanel* panel = new (nullptr, FName("ZBWiiUIContextMainCanvasPanel"), FName::NONE, 0) FCanvasPanel();
    if (!panel) return 0;
    panel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    ShowCanvasPanel(panel);
    panel->Release();

    const uint8_t language = SCGetLanguage();
    // Any language other than French and Spanish gets the English picture.
    const int picture = language == kLanguageFrench    ? NAME_FRENCH
                        : language == kLanguageSpanish ? NAME_SPANISH
                                                       : NAME_ENGLISH;
    m_pNoticeBrush = ZBWiiLoadIntroBrush(kNames[picture], "ZBWiiUIContextStrapUsage");
    m_pWhiteBrush = ZBWiiLoadIntroBrush(kNames[NAME_WHITE], "ZBWiiUIContextStrapUsage");

    FViewport* viewport = game ? game->GetMainViewport() : nullptr;
    const float w = viewport ? float(viewport->GetOutputWidth()) : 640.0f;
    const float h = viewport ? float(viewport->GetOutputHeight()) : 480.0f;
    // Centres the 640 by 480 picture: an output 854 wide gives x0 = 107, so the picture runs from
    // 107 to 747. A smaller output gives negative offsets and crops both sides equally.
    const float x0 = 0.5f * (w - 640.0f), y0 = 0.5f * (h - 480.0f);
    ZBWiiAddLabel(panel, x0, y0, x0 + 640.0f, y0 + 480.0f, m_pNoticeBrush);
    // The cover spans the whole output, whatever part of it the picture leaves.
    m_pCover = ZBWiiAddLabel(panel, 0.0f, 0.0f, w, h, m_pWhiteBrush);
    SetCoverAlpha(1.0f);
    SetJobDone(1);
    return 1;
}

void ZBWiiUIContextStrapUsage::Exit() {
    // Borrowed from the panel, so it is cleared without a release.
    m_pCover = nullptr;
    FtSafeRelease(m_pWhiteBrush);
    FtSafeRelease(m_pNoticeBrush);
    ZBWiiUIContext::Exit();
}

void ZBWiiUIContextStrapUsage::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    m_AnimationClock = 0.0f;
    SetCoverAlpha(1.0f);
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextStrapUsage::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextStrapUsage::Tick(float dt) {
    ZBWiiUIContext::Tick(dt);
    ZBWiiUIContext* box = m_pGame ? m_pGame->GetUIContext(zbwiiuicontextstrapusage::kScreenErrorBox) : nullptr;
    // The clock stands still while the error box is in the window, so neither a fade nor the
    // standing time runs on behind it.
    if (!box || !box->IsInWindow()) m_AnimationClock += dt;
    switch (State) {
        case DISPLAY_INTRO:
            if (m_AnimationClock >= kFadeSeconds) {
                SetState(DISPLAY_SHOWN);
                // Carries the overshoot into the next phase: if a fade lasted 1 s and the clock
                // read 1.02, the standing time would begin at 0.02.
                m_AnimationClock -= kFadeSeconds;
                // The fade ends on its end value, whenever the next frame is drawn.
                SetCoverAlpha(0.0f);
            }
            break;
        case DISPLAY_SHOWN:
            if (m_AnimationClock >= kStandSeconds) {
                PlayOutro();
                m_AnimationClock -= kStandSeconds;
            }
            break;
        case DISPLAY_OUTRO:
            if (m_AnimationClock >= kFadeSeconds) {
                SetState(DISPLAY_OUTRO_DONE);
                SetCoverAlpha(1.0f);
            }
            break;
        // Handled one Tick after the fade has ended. The change to DISPLAY_HIDDEN keeps the
        // request from being repeated on later Ticks.
        case DISPLAY_OUTRO_DONE:
            if (CanOpenScreen(zbwiiuicontextstrapusage::kScreenLogos)) {
                m_pGame->NextUIContext(1, zbwiiuicontextstrapusage::kScreenLogos, 0);
            }
            SetState(DISPLAY_HIDDEN);
            break;
        default: break;
    }
}

// A quarter of the way through a fade the result is 0.75 in the intro and 0.25 in the outro. Other
// states hand back the current value, which keeps the cover clear while the notice stands and
// opaque once the outro is over.
float ZBWiiUIContextStrapUsage::StaticCoverAlpha(uint32_t state, float t, float current) {
    if (state == DISPLAY_INTRO) return std::clamp(1.0f - t / kFadeSeconds, 0.0f, 1.0f);
    if (state == DISPLAY_OUTRO) return std::clamp(t / kFadeSeconds, 0.0f, 1.0f);
    return current;
}

void ZBWiiUIContextStrapUsage::Render(FScene* scene) {
    SetCoverAlpha(StaticCoverAlpha(State, m_AnimationClock, m_CoverAlpha));
    ZBWiiUIContext::Render(scene);
}

void ZBWiiUIContextStrapUsage::SetCoverAlpha(float alpha) {
    // Remembered because Render passes it back as the value to hold outside the fades.
    m_CoverAlpha = alpha;
    ZBWiiSetBrushColor(m_pWhiteBrush, 1.0f, 1.0f, 1.0f, alpha);
}

void ZBWiiUIContextStrapUsage::ActivateEventHandler() {
    FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr;
    if (!events) return;
    for (const char* input : kInputs) {
        events->AddEventHandler(FName(input), this, static_cast<HANDLER>(&ZBWiiUIContextStrapUsage::OnInput));
    }
}

void ZBWiiUIContextStrapUsage::DeactivateEventHandler() {
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        // Removes by receiver, so one call covers all the inputs registered above.
        events->RemoveAllEventHandlerWithReceiver(this);
    }
}

void ZBWiiUIContextStrapUsage::OnInput(FObject* sender, void* arguments) {
    EventSelect(sender, static_cast<FInputMap::EventArgs*>(arguments));
}

void ZBWiiUIContextStrapUsage::EventSelect(FObject*, FInputMap::EventArgs* arguments) {
    FUser* user = arguments ? arguments->User : nullptr;
    // Presses during either fade are ignored, as are those made before the notice has stood for
    // kFirstPressSeconds.
    if (!user || State != DISPLAY_SHOWN || m_AnimationClock < kFirstPressSeconds) return;
    if (!Users.Find(user->GetUserIndex()).IsValid()) return;
    // Without the rewind the outro would count the time already stood as fade time, and the cover
    // would jump part or all of the way to white.
    m_AnimationClock = 0.0f;
    PlayOutro();
}
