/*
 * Shows a coin beside the active profile's total score as an overlay. Init queues one background
 * job for the panel and the sprite set; EventJobDone checks what arrived, takes the two labels
 * from the panel and raises m_RefreshPending. From then on Tick writes the number when that flag
 * is up and the display is shown, and WriteNumber lowers it again, so a changed score appears
 * after the next SetRefreshPending. PreDraw ends the intro, while the outro is stepped by
 * whichever of Tick and PreDraw comes first. ReleaseBuilt drops the loaded objects and labels.
 */
#include "game/ui/zbwiiuicontextscore.h"

#include <cwchar>

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/ui/zbwiitooltips.h"

FIMPLEMENT_CLASS(ZBWiiUIContextScore, ZBWiiUIContext)

namespace zbwiiuicontextscore {
// What the screen looks up: the storage, the layout (both twins), the
// sprite set, its two labels and the coin's cell.
constexpr const char* kStorage = "UI";
constexpr const char* kLayout = "CoinAccount";  // "CoinAccountCanvasPanel", "CoinAccount169CanvasPanel"
constexpr const char* kSpriteSet = "UISpriteSet";
constexpr const char* kIconLabel = "AccountIconLabel";
constexpr const char* kNumberLabel = "AccountNumberLabel";
constexpr const char* kCoinCell = "CoinIcon1";
// Has to equal the length of kNames, because EndLoading gets that array together with this count.
constexpr int kNameCount = 4;
const char* const* const kNameTable = ZBWiiUIContextScore::kNames;

constexpr uint32_t kScreenToolTip = 59;
// VCenter | SingleLine | Right.
constexpr uint32_t kNumberFormat = 0x100 | 0x40 | 0x10;
constexpr int kLargeFont = 2;
constexpr uint32_t kOverlayFlag = 0x40;

// Takes a FindChild result as it comes: a missing element and one of another class both give null.
FLabel* LabelOf(FUIElement* element) {
    return element && element->IsKindOf(FLabel::StaticGetClass()) ? static_cast<FLabel*>(element) : nullptr;
}

// An event without arguments or without a user gives -1, and the tool tip calls receive that as
// the player.
int32_t PlayerOf(const FUIElement::EventArgs* arguments) {
    return arguments && arguments->User ? arguments->User->GetUserIndex() : -1;
}
}  // namespace zbwiiuicontextscore

// The order is fixed by the lookup in EventJobDone, which tests entry 0 as the sprite set, entry 3
// as a cell and the two between as labels.
const char* const ZBWiiUIContextScore::kNames[4] = {zbwiiuicontextscore::kSpriteSet, zbwiiuicontextscore::kIconLabel,
                                                    zbwiiuicontextscore::kNumberLabel, zbwiiuicontextscore::kCoinCell};

ZBWiiUIContextScore::ZBWiiUIContextScore(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_RefreshPending(0),
      m_pSpriteSet(nullptr),
      m_pIconLabel(nullptr),
      m_pNumberLabel(nullptr),
      m_pLoadedPanel(nullptr),
      m_Writes(0) {}

ZBWiiUIContextScore::~ZBWiiUIContextScore() { ReleaseBuilt(); }

// Exit and the destructor both come here, so it may run twice for one object and has to cope with
// slots that are already empty.
void ZBWiiUIContextScore::ReleaseBuilt() {
    FtSafeRelease(m_pIconLabel);
    FtSafeRelease(m_pNumberLabel);
    FtSafeRelease(m_pLoadedPanel);
    FtSafeRelease(m_pSpriteSet);
}

// Returns 0 when there is no loader or job; the labels then stay null and WriteNumber returns at
// once. A 1 means that the job was handed over, not that the display is ready.
int ZBWiiUIContextScore::Init(ZBWiiGame* game) {
    ZBWiiUIContext::Init(game);
    RaiseUIContextFlags(zbwiiuicontextscore::kOverlayFlag);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return 0;
    const FName panel = GetLayoutPanelName(zbwiiuicontextscore::kLayout);
    job->SetOuter(this);
    // The slots are passed as FObject**, so nothing checks the class of what lands in them until
    // EventJobDone does.
    job->LoadResource(zbwiiuicontextscore::kStorage, static_cast<const char*>(panel),
                      reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->LoadResource(zbwiiuicontextscore::kStorage, zbwiiuicontextscore::kSpriteSet,
                      reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextScore::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextScore::Exit() {
    ReleaseBuilt();
    ZBWiiUIContext::Exit();
}

void ZBWiiUIContextScore::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextscore;
    // An object of the wrong class is released and from here on treated like one that did not
    // load, so a null check is enough below.
    if (m_pSpriteSet && !m_pSpriteSet->IsKindOf(FSpriteSet::StaticGetClass())) FtSafeRelease(m_pSpriteSet);
    if (m_pLoadedPanel && !m_pLoadedPanel->IsKindOf(FCanvasPanel::StaticGetClass())) FtSafeRelease(m_pLoadedPanel);
    FCanvasPanel* root = m_pLoadedPanel;
    // Without the panel no child can be looked up, so the loading is ended under the panel's own
    // name with a test that fails. The local FName has to outlive the call, as names points into
    // it.
    if (!root) {
        const FName name = GetLayoutPanelName(kLayout);
        const char* names[1] = {static_cast<const char*>(name)};
        EndLoading(kStorage, names, 1, [](int) { return false; });
        return;
    }
    // Answers for one entry of kNames. FindCell gives a negative number for an unknown cell and 0
    // is a real cell, hence the comparison with >= 0.
    auto find = [&](int i) -> bool {
        if (i == 0) return m_pSpriteSet != nullptr;
        if (i == 3) return m_pSpriteSet && m_pSpriteSet->FindCell(FName(kCoinCell)) >= 0;
        return LabelOf(root->FindChild(FName(kNameTable[i]))) != nullptr;
    };
    // Past this line the sprite set and both labels are known to exist, which is why they are used
    // below without null checks.
    if (!EndLoading(kStorage, kNameTable, kNameCount, find)) return;

    ShowCanvasPanel(root);
    root->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    if (m_pGame) root->RenderTransform = m_pGame->GetRenderTransform();
    FtReplaceCounted(m_pIconLabel, LabelOf(root->FindChild(FName(kIconLabel))));
    FtReplaceCounted(m_pNumberLabel, LabelOf(root->FindChild(FName(kNumberLabel))));

    // The label is the outer of the brush and takes a reference in SetBackgroundBrush; the one
    // from new is given up after that, not before.
    FSpriteBrush* coin = new (m_pIconLabel, FName::NONE, FName::NONE, 0)
        FSpriteBrush(m_pSpriteSet, FName(kCoinCell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
    m_pIconLabel->SetBackgroundBrush(coin);
    coin->Release();

    m_pNumberLabel->SetTextFormat(kNumberFormat);
    m_pNumberLabel->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
    FFont* font = m_pGame ? m_pGame->GetFont(kLargeFont) : nullptr;
    m_pNumberLabel->SetFont(font);

    // Pointer entry and leave reach the overrides below (no hover effect:
    // the labels carry no element data).
    BindButtonEvents(m_pIconLabel);
    BindButtonEvents(m_pNumberLabel);
    // Raised here so that the first shown tick writes the score even if nobody has asked for a
    // refresh.
    m_RefreshPending = 1;
    SetJobDone(1);
}

void ZBWiiUIContextScore::WriteNumber() {
    if (!m_pNumberLabel) return;
    // A profile deleted while the display stands leaves nothing to show.
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    // The request counts as served here too, so the empty label is not set again on each tick. A
    // profile that becomes active later shows up after a new refresh request.
    if (!profile) {
        m_pNumberLabel->SetContent(nullptr);
        m_RefreshPending = 0;
        return;
    }
    // The longest 32-bit number, -2147483648, takes 11 characters and a terminator, so 32 leaves
    // ample room.
    wchar_t digits[32];
    std::swprintf(digits, 32, L"%d", profile->GetTotalScore());
    FObject* made = FObject::StaticConstructObject(FText::StaticGetClass(), m_pNumberLabel, FName::NONE, FName::NONE, 0);
    if (made) {
        FText* text = static_cast<FText*>(made);
        *static_cast<FString*>(text) = digits;
        m_pNumberLabel->SetContent(text);
        text->Release();
    }
    m_RefreshPending = 0;
    m_Writes++;
}

// The else makes one call take one step: after PlayOutro a first tick gives DISPLAY_OUTRO_DONE and
// a second DISPLAY_HIDDEN. If PreDraw came between PlayOutro and the tick, it has taken the first
// step and that tick hides the display.
void ZBWiiUIContextScore::Tick(float dt) {
    ZBWiiUIContext::Tick(dt);
    if (State == DISPLAY_SHOWN && IsJobDone() && IsBuilt() && m_RefreshPending) WriteNumber();
    if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
    else if (State == DISPLAY_OUTRO_DONE) SetState(DISPLAY_HIDDEN);
}

// Within this class the intro ends only here, so a display that is not drawn does not reach
// DISPLAY_SHOWN and its number stays unwritten.
void ZBWiiUIContextScore::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (State == DISPLAY_INTRO) SetState(DISPLAY_SHOWN);
    else if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
}

void ZBWiiUIContextScore::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextScore::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    SetState(DISPLAY_OUTRO);
}

// Gives (0, 0) until the number label has been found.
FVector2 ZBWiiUIContextScore::GetAccountPosition() {
    if (!m_pNumberLabel) return FVector2(0.0f, 0.0f);
    const FRect rect = m_pNumberLabel->GetRect();
    return FVector2(rect.r, rect.t);
}

// The sender has to be an FControl because the two tool tip texts are read from that class.
void ZBWiiUIContextScore::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (!sender || !sender->IsKindOf(FControl::StaticGetClass()) || State != DISPLAY_SHOWN) return;
    ZBWiiToolTips* tips = m_pGame ? ZBWiiToolTips::StaticOf(m_pGame->GetUIContext(zbwiiuicontextscore::kScreenToolTip))
                                  : nullptr;
    if (!tips) return;
    FControl* control = static_cast<FControl*>(sender);
    const int32_t player = zbwiiuicontextscore::PlayerOf(arguments);
    tips->SetToolTipText(control->ToolTipHead, control->ToolTipText, player);
    tips->Enable(player, 1);
}

// Unlike the entry, this does not look at State, so a tip opened while the display was shown still
// goes away if the pointer leaves during the outro.
void ZBWiiUIContextScore::ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (!sender || !sender->IsKindOf(FUIElement::StaticGetClass())) return;
    ZBWiiToolTips* tips = m_pGame ? ZBWiiToolTips::StaticOf(m_pGame->GetUIContext(zbwiiuicontextscore::kScreenToolTip))
                                  : nullptr;
    if (tips) tips->Enable(zbwiiuicontextscore::PlayerOf(arguments), 0);
}
