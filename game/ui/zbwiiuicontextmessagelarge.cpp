/*
 * Runs a large speech balloon that shows the task of a level, with icons for its wind and gravity,
 * while the professor explains it. Init starts a background job; its callback, EventJobDone, finds
 * the elements, dresses them and reports what is missing. The setters only store a value and raise
 * a change flag, which Tick turns into visible changes through Build. PlayIntro calls in the
 * professor and reads the level's conditions. A click on OK starts the outro, Tick waits until the
 * professor is hidden, and Close then raises the event, asks for the next screen and hides the
 * balloon.
 */
#include "game/ui/zbwiiuicontextmessagelarge.h"

#include <cmath>
#include <cstdio>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/textblock.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextmessagesmall.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextMessageLarge, ZBWiiUIContext)

namespace zbwiiuicontextmessagelarge {
constexpr const char* kStorage = "UI";
constexpr const char* kLayout = "ProfessorBalloonLarge";
constexpr uint32_t kScreenBalloon = 57;
constexpr uint32_t kScreenToolTip = 59;
constexpr int kSmallFont = 0;
constexpr const char* kWindPowerCell = "TaskWindPowerIcon%d";
constexpr const char* kGravityCell = "TaskGravityIcon%d";
constexpr const char* kBalloonCell = "TestBox0";
constexpr const char* kOkPanelCell = "DialogButton0";
constexpr const char* kOkButtonCell = "DialogButton1";
constexpr const char* kArrowBaseCell = "MenuEditorWindDirectionBase0";
constexpr const char* kArrowCell = "MenuEditorWindDirectionArrow0";

// These values index kNames, so both must keep the same order. NAME_SET is 9, which makes
// kRequired 10: the entries after it are cells, whose absence does not count as a failed loading.
enum NAME {
    NAME_PANEL,
    NAME_BALLOON,
    NAME_TEXT,
    NAME_OK_PANEL,
    NAME_OK,
    NAME_WIND_POWER,
    NAME_WIND_BASE,
    NAME_WIND_ARROW,
    NAME_GRAVITY,
    NAME_SET,
};

using N = ZBWiiScreenName;
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "ProfessorBalloonLargeCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "BalloonLargeCanvasPanel", "FCanvasPanel", "ProfessorBalloonLargeCanvasPanel"},
    {N::KIND_ELEMENT, "BalloonLargeTextBlock", "FTextBlock", "BalloonLargeCanvasPanel"},
    {N::KIND_ELEMENT, "BalloonOKCanvasPanel", "FCanvasPanel", "BalloonLargeCanvasPanel"},
    {N::KIND_ELEMENT, "BalloonOKButton", "FButton", "BalloonOKCanvasPanel"},
    {N::KIND_ELEMENT, "WindPowerLabel", "FControl", "BalloonLargeCanvasPanel"},
    {N::KIND_ELEMENT, "WindDirectionLabel", "FControl", "BalloonLargeCanvasPanel"},
    {N::KIND_ELEMENT, "WindDirectionArrowLabel", "FControl", "BalloonLargeCanvasPanel"},
    {N::KIND_ELEMENT, "GravityLabel", "FControl", "BalloonLargeCanvasPanel"},
    {N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
    {N::KIND_CELL, kBalloonCell, nullptr, "UISpriteSet"},
    {N::KIND_CELL, kOkPanelCell, nullptr, "UISpriteSet"},
    {N::KIND_CELL, kOkButtonCell, nullptr, "UISpriteSet"},
    {N::KIND_CELL, kArrowBaseCell, nullptr, "UISpriteSet"},
    {N::KIND_CELL, kArrowCell, nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskWindPowerIcon0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskWindPowerIcon1", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskWindPowerIcon2", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskWindPowerIcon3", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskWindPowerIcon4", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskGravityIcon0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskGravityIcon1", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskGravityIcon2", nullptr, "UISpriteSet"},
};
const ZBWiiScreenNames kTable = {"ZBWiiUIContextMessageLarge", kStorage, kNames,
                                 int32_t(sizeof(kNames) / sizeof(kNames[0]))};
// The gravity settings' names: Earth, Moon, Space.
const ZBWiiScreenName kTexts[] = {
    {N::KIND_TEXT, "UITooltipGravityEarthText", "FText", nullptr},
    {N::KIND_TEXT, "UITooltipGravityMoonText", "FText", nullptr},
    {N::KIND_TEXT, "UITooltipGravitySpaceText", "FText", nullptr},
};
// The place of a text in kTexts is the gravity value it names: UpdateUI uses that value directly
// as an index into the loaded texts.
const ZBWiiScreenNames kTextTable = {"ZBWiiUIContextMessageLarge", "Intro", kTexts,
                                     int32_t(sizeof(kTexts) / sizeof(kTexts[0]))};
// The loading needs the names up to the sprite set; the cells draw what they find.
constexpr int kRequired = NAME_SET + 1;

using zbwiiballoon::Find;

// The caller owns the returned brush and must release it. Null comes back when the set or the
// element is missing, so callers need not test either beforehand.
FSpriteBrush* MakeBrush(FSpriteSet* set, FUIElement* element, const char* cell) {
    if (!set || !element) return nullptr;
    return new (element, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName(cell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
}

// The cell as the background brush of a panel or a control.
void SetBrush(FSpriteSet* set, FUIElement* element, const char* cell) {
    FSpriteBrush* brush = MakeBrush(set, element, cell);
    if (!brush) return;
    // The two classes have separate setters, so the element's class is tested before the cast. An
    // element of neither kind keeps its look and the new brush is simply released.
    if (element->IsKindOf(FCanvasPanel::StaticGetClass())) {
        static_cast<FCanvasPanel*>(element)->SetBackgroundBrush(brush);
    } else if (element->IsKindOf(FControl::StaticGetClass())) {
        static_cast<FControl*>(element)->SetBackgroundBrush(brush);
    }
    // Drops the reference from creation; from here on the brush lives by whatever the element
    // holds.
    brush->Release();
}

void Show(FUIElement* element, bool shown) {
    if (element) element->SetVisibility(shown ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN);
}

// The first live level info of the level.
VURorAvuveDezi* LevelInfoOf(FLevel* level) {
    // The level is tested in the loop condition, so a null level gives no pass at all and the
    // result is null.
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        // Entities marked as destroyed are still in the list and must be passed over, as are those
        // with no flag set at all.
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) || !entity->GetEntityFlags()) continue;
        if (entity->IsKindOf(VURorAvuveDezi::StaticGetClass())) return static_cast<VURorAvuveDezi*>(entity);
    }
    return nullptr;
}

// Gives -1 when there are no arguments or no user in them, so the result must not be used as an
// index unchecked.
int32_t PlayerOf(const FUIElement::EventArgs* arguments) {
    return arguments && arguments->User ? arguments->User->GetUserIndex() : -1;
}
}  // namespace zbwiiuicontextmessagelarge

int32_t ZBWiiUIContextMessageLarge::EventIDOkButtonPressed = -1;

const ZBWiiScreenNames& ZBWiiUIContextMessageLarge::StaticGetNames() { return zbwiiuicontextmessagelarge::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextMessageLarge::StaticGetTextNames() {
    return zbwiiuicontextmessagelarge::kTextTable;
}

void ZBWiiUIContextMessageLarge::StaticIconCell(char* cell, size_t room, const char* format, int value) {
    // The format must take exactly one int: "TaskWindPowerIcon%d" with 3 gives
    // "TaskWindPowerIcon3". A longer result is cut to fit and still ends in a terminator, since
    // snprintf counts the terminator in the size it is given.
    if (!cell || room == 0) return;
    // At most 31 characters, as the cell names are.
    std::snprintf(cell, room < 32 ? room : 32, format ? format : "", value);
}

void ZBWiiUIContextMessageLarge::StaticTaskText(const wchar_t* name, const wchar_t* description, bool known,
                                                wchar_t* out, size_t room) {
    // With no buffer or no room even the terminator cannot be written, so the output is left
    // untouched.
    if (!out || room == 0) return;
    out[0] = L'\0';
    // The fixed text stands in when the level is not known. A known level with no name or
    // description still gets the blank line: name "A" and description "B" give "A", two line
    // breaks and "B".
    const wchar_t* parts[3] = {L"Level Description!", nullptr, nullptr};
    if (known) {
        parts[0] = name ? name : L"";
        parts[1] = L"\n\n";
        parts[2] = description ? description : L"";
    }
    size_t at = 0;
    for (const wchar_t* part : parts) {
        // Stopping at at + 1 < room keeps one place for the terminator: with room for 4, at most 3
        // characters are copied and at ends as 3. Null parts are skipped by the first test.
        for (; part && *part && at + 1 < room; part++) out[at++] = *part;
    }
    out[at] = L'\0';
}

void ZBWiiUIContextMessageLarge::StaticGiveTask(ZBWiiGame* game, ZBWiiUIContext* balloon) {
    // The cast gives null for a null balloon as well as for another kind of screen, so both are
    // ignored.
    ZBWiiUIContextMessageLarge* large = dynamic_cast<ZBWiiUIContextMessageLarge*>(balloon);
    if (!large) return;
    const ZBWiiLevelSlotInfo* info = game ? game->GetCurrentLevelSlotInfo() : nullptr;
    // Room is passed on in characters, not bytes, so a task text longer than 1023 characters is
    // cut there.
    wchar_t text[1024];
    StaticTaskText(info && info->GetLevelName() ? static_cast<const wchar_t*>(*info->GetLevelName()) : nullptr,
                   info && info->GetLevelDesc() ? static_cast<const wchar_t*>(*info->GetLevelDesc()) : nullptr,
                   info != nullptr, text, sizeof(text) / sizeof(text[0]));
    // Neither call touches the elements, so the task may be given while the layout is still
    // loading; Build applies both once it can.
    large->SetMessageText(text);
    large->SetOkPanel(1);
}

ZBWiiUIContextMessageLarge::ZBWiiUIContextMessageLarge(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {
    m_OkHandlers.SetGrow(8);
    RegisterEventOnce(EventIDOkButtonPressed, StaticGetClass(), "OkButtonPressed", m_OkHandlers, ROUTING_BUBBLE);
}

// Exit drops just the OK panel and the loaded layout, so the message, labels, texts and sprite set
// can live until here.
ZBWiiUIContextMessageLarge::~ZBWiiUIContextMessageLarge() {
    FtSafeRelease(m_pMessage);
    FtSafeRelease(m_pOkPanel);
    FtSafeRelease(m_pWindPowerLabel);
    FtSafeRelease(m_pWindArrowLabel);
    FtSafeRelease(m_pWindBaseLabel);
    FtSafeRelease(m_pGravityLabel);
    for (FText*& text : m_apGravityTexts) FtSafeRelease(text);
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pLoadedPanel);
    m_OkHandlers.Empty(0);
}

// Returns 1 at once, with or without a job, so the result says nothing about loading. The elements
// can be used only after EventJobDone has run.
int ZBWiiUIContextMessageLarge::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextmessagelarge;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return 1;
    job->SetOuter(this);
    // The job is given the address of this member and writes to it later, so the old object has to
    // be released first or its reference would be lost.
    FtSafeRelease(m_pLoadedPanel);
    // The name depends on the screen shape: the wide layout uses
    // ProfessorBalloonLarge169CanvasPanel, as the report in EventJobDone spells out.
    job->LoadResource(kStorage, GetLayoutPanelName(kLayout), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    FtSafeRelease(m_pSpriteSet);
    job->LoadResource(kStorage, "UISpriteSet", reinterpret_cast<FObject**>(&m_pSpriteSet));
    for (int i = 0; i < kGravityTexts; i++) {
        FtSafeRelease(m_apGravityTexts[i]);
        job->LoadText(FName("Intro"), FName(kTexts[i].Name), reinterpret_cast<FObject**>(&m_apGravityTexts[i]));
    }
    // Added before the job is processed, so that its completion cannot be missed.
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMessageLarge::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

// Works through every element even when some are missing: a piece not found stays null, the steps
// that need it are skipped, and EndLoading is told at the end.
void ZBWiiUIContextMessageLarge::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmessagelarge;
    zbwiiballoon::AdoptRoot(this, m_pLoadedPanel);
    // The loader filled the slot through an FObject pointer, so its class is unproven until now. A
    // wrong object is dropped and counts as missing, and SetBrush then does nothing.
    if (m_pSpriteSet && !m_pSpriteSet->IsKindOf(FSpriteSet::StaticGetClass())) FtSafeRelease(m_pSpriteSet);
    for (FText*& text : m_apGravityTexts) {
        if (text && !text->IsKindOf(FText::StaticGetClass())) FtSafeRelease(text);
    }

    FCanvasPanel* balloon = Find<FCanvasPanel>(m_pRootPanel, kNames[NAME_BALLOON].Name);
    SetBrush(m_pSpriteSet, balloon, kBalloonCell);
    // These pointers are kept for later calls, so each holds a reference; the balloon and the text
    // block are looked up again in Build instead.
    FtReplaceCounted(m_pOkPanel, Find<FCanvasPanel>(balloon, kNames[NAME_OK_PANEL].Name));
    FtReplaceCounted(m_pWindPowerLabel, static_cast<FUIElement*>(Find<FControl>(balloon, kNames[NAME_WIND_POWER].Name)));
    FtReplaceCounted(m_pWindBaseLabel, static_cast<FUIElement*>(Find<FControl>(balloon, kNames[NAME_WIND_BASE].Name)));
    FtReplaceCounted(m_pWindArrowLabel, static_cast<FUIElement*>(Find<FControl>(balloon, kNames[NAME_WIND_ARROW].Name)));
    FtReplaceCounted(m_pGravityLabel, static_cast<FUIElement*>(Find<FControl>(balloon, kNames[NAME_GRAVITY].Name)));
    SetBrush(m_pSpriteSet, m_pWindBaseLabel, kArrowBaseCell);
    SetBrush(m_pSpriteSet, m_pWindArrowLabel, kArrowCell);
    // The labels are not buttons, but they are bound like them so that ButtonMouseEnter can show
    // their tool tips.
    for (FUIElement* label : {m_pWindPowerLabel, m_pWindBaseLabel, m_pWindArrowLabel, m_pGravityLabel}) {
        if (label) BindButtonEvents(label);
    }
    SetBrush(m_pSpriteSet, m_pOkPanel, kOkPanelCell);
    FButton* ok = Find<FButton>(m_pOkPanel, kNames[NAME_OK].Name);
    if (ok) {
        SetBrush(m_pSpriteSet, ok, kOkButtonCell);
        // The index put on the button here is what ButtonClick compares, so the two must use the
        // same constant.
        ZBWiiUIElementData::StaticAttach(ok, kOkIndex);
        BindButtonEvents(ok);
        ok->AddEventHandler(FButtonBase::EventIDClick, this,
                            static_cast<HANDLER>(&ZBWiiUIContextMessageLarge::ButtonClick));
    }
    FTextBlock* text = Find<FTextBlock>(balloon, kNames[NAME_TEXT].Name);
    if (text) {
        text->TextFormat = 0x288;
        text->TextColor = FColorVec4(0.0f, 0.0f, 0.0f, 0.8f);
        if (m_pGame) FtReplaceCounted(text->Font, static_cast<FFont*>(m_pGame->GetFont(kSmallFont)));
        // The fields above are written directly, so the block has to be told to lay its text out
        // again.
        text->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
    }
    // A local copy of the names, so that the wide layout's panel name can be put in for the report
    // without changing the shared table.
    const char* required[kRequired];
    for (int i = 0; i < kRequired; i++) required[i] = kNames[i].Name;
    if (IsWideLayout()) required[NAME_PANEL] = "ProfessorBalloonLarge169CanvasPanel";
    // The function answers for entry i, in the order of NAME; the last one, NAME_SET, falls to the
    // default. It refers to locals of this method and so must not be kept after the call.
    EndLoading(kStorage, required, kRequired, [&](int i) -> bool {
        switch (i) {
            case NAME_PANEL: return m_pRootPanel != nullptr;
            case NAME_BALLOON: return balloon != nullptr;
            case NAME_TEXT: return text != nullptr;
            case NAME_OK_PANEL: return m_pOkPanel != nullptr;
            case NAME_OK: return ok != nullptr;
            case NAME_WIND_POWER: return m_pWindPowerLabel != nullptr;
            case NAME_WIND_BASE: return m_pWindBaseLabel != nullptr;
            case NAME_WIND_ARROW: return m_pWindArrowLabel != nullptr;
            case NAME_GRAVITY: return m_pGravityLabel != nullptr;
            default: return m_pSpriteSet != nullptr;
        }
    });
}

void ZBWiiUIContextMessageLarge::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    // The screen to go to when the balloon closes; 0 means none, as Close tests.
    m_NextUIContext = parameter;
}

void ZBWiiUIContextMessageLarge::Exit() {
    ZBWiiUIContext::Exit();
    FtSafeRelease(m_pOkPanel);
    FtSafeRelease(m_pLoadedPanel);
}

// The message is kept here as well as in the text block, so it can be set before the block exists.
void ZBWiiUIContextMessageLarge::SetMessageText(const wchar_t* text) {
    FtSafeRelease(m_pMessage);
    m_pMessage = zbwiiballoon::NewText(text);
    m_ChangeFlags |= CHANGE_TEXT;
}

void ZBWiiUIContextMessageLarge::SetOkPanel(int32_t shown) {
    // Sets or clears this one bit and leaves the other options alone. Any value but 0 counts as
    // shown.
    m_Option = shown ? (m_Option | OPTION_OK_PANEL) : (m_Option & ~uint32_t(OPTION_OK_PANEL));
    m_ChangeFlags |= CHANGE_OPTION;
}

void ZBWiiUIContextMessageLarge::UpdateUI() {
    using namespace zbwiiuicontextmessagelarge;
    VURorAvuveDezi* info = LevelInfoOf(m_pGame ? m_pGame->GetLevel() : nullptr);
    // Without a live level info the icons keep what they last showed.
    if (!info) return;
    char cell[32];
    // The level's force picks the cell by number: force 3 draws TaskWindPowerIcon3.
    const int force = int(info->GetWindForceLevel());
    StaticIconCell(cell, sizeof(cell), kWindPowerCell, force);
    SetBrush(m_pSpriteSet, m_pWindPowerLabel, cell);
    // With no wind there is no direction to show, so the arrow is hidden and the matrix is left
    // alone.
    if (force == 0) {
        Show(m_pWindArrowLabel, false);
    } else {
        // Steps are turned into degrees with the sign reversed, then into radians: step 3 at 45
        // degrees a step gives -135 degrees, about -2.356.
        const float degrees = -float(info->GetWindRotationStep()) * float(info->GetWindDegreesPerStep());
        FtMatrixRotationZ(&m_ArrowRotation, degrees * float(M_PI) / 180.0f);
        // The turn itself is left to PreDraw, which uses the label's size and layout transform and
        // also makes the arrow visible.
        m_ArrowDirty = 1;
    }
    // Only the three settings have a name; another keeps its numbered cell and no head.
    const uint32_t gravity = info->GetGravity();
    // Cell and tool tip head come from the same number: gravity 2 draws TaskGravityIcon2 and takes
    // the third text.
    StaticIconCell(cell, sizeof(cell), kGravityCell, int(gravity));
    SetBrush(m_pSpriteSet, m_pGravityLabel, cell);
    if (m_pGravityLabel && m_pGravityLabel->IsKindOf(FControl::StaticGetClass())) {
        static_cast<FControl*>(m_pGravityLabel)
            ->SetToolTipHead(gravity < uint32_t(kGravityTexts) ? m_apGravityTexts[gravity] : nullptr);
    }
}

void ZBWiiUIContextMessageLarge::Build() {
    using namespace zbwiiuicontextmessagelarge;
    // Leaving early keeps the flags, so text and options set before the layout is ready are not
    // lost; Tick calls again while they are set.
    if (!IsJobDone() || !IsBuilt() || !m_pRootPanel) return;
    if (m_ChangeFlags & CHANGE_OPTION) Show(m_pOkPanel, (m_Option & OPTION_OK_PANEL) != 0);
    if (m_ChangeFlags & CHANGE_TEXT) {
        FCanvasPanel* balloon = Find<FCanvasPanel>(m_pRootPanel, kNames[NAME_BALLOON].Name);
        if (FTextBlock* text = Find<FTextBlock>(balloon, kNames[NAME_TEXT].Name)) {
            // The block takes a reference of its own, so the text it shows stays valid when
            // SetMessageText releases the old message.
            FtReplaceCounted(text->Text, m_pMessage);
            text->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
        }
    }
    m_ChangeFlags = 0;
}

void ZBWiiUIContextMessageLarge::PlayIntro() {
    using namespace zbwiiuicontextmessagelarge;
    ZBWiiUIContext::PlayIntro();
    if (ZBWiiProfessorQueue* professor = ZBWiiProfessor::StaticFind(m_pGame)) {
        const int32_t state = professor->GetProfessorState();
        // A professor who is hidden or on his way out has to appear first; otherwise he is sent to
        // the field. The request to explain comes second in both cases.
        const bool out = state == kProfessorHidden || state == kProfessorWalkingOut;
        ZBWiiProfessor::StaticRequestState(m_pGame, out ? kProfessorAppear : kProfessorToField);
        ZBWiiProfessor::StaticRequestState(m_pGame, kProfessorExplain);
    }
    // ButtonClick hides the button when it is pressed, so it must be shown again each time the
    // balloon opens.
    if (FButton* ok = Find<FButton>(m_pOkPanel, kNames[NAME_OK].Name)) Show(ok, true);
    // Read at every opening, so the icons follow the level that is current then.
    UpdateUI();
    if (State != DISPLAY_INTRO) SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextMessageLarge::PlayOutro() {
    using namespace zbwiiuicontextmessagelarge;
    ZBWiiUIContext::PlayOutro();
    // Tick does not finish the outro until the professor is hidden, so this request is what lets
    // the balloon close.
    if (ZBWiiProfessorQueue* professor = ZBWiiProfessor::StaticFind(m_pGame)) professor->AppendRequest(kProfessorLeaveField);
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextMessageLarge::PreDraw() {
    using namespace zbwiiuicontextmessagelarge;
    ZBWiiUIContext::PreDraw();
    // The intro lasts until the first PreDraw; clicks and tool tips are ignored before that.
    if (State == DISPLAY_INTRO) SetState(DISPLAY_SHOWN);
    if (m_ArrowDirty && m_pWindArrowLabel) {
        // The arrow turns in its own frame, about the middle of its box (an
        // element's frame has its origin at the box's corner): into the
        // frame, turned, and back.
        FMatrix4 centred = m_ArrowRotation;
        const float cx = 0.5f * m_pWindArrowLabel->Width.Value;
        const float cy = 0.5f * m_pWindArrowLabel->Height.Value;
        // Chosen so that the middle maps to itself. In a box of 40 by 40, cx and cy are 20; for a
        // quarter turn with rows (0, -1) and (1, 0) the offsets are 20 + 20 = 40 and 20 - 20 = 0,
        // and (20, 20) goes to (-20 + 40, 20 + 0), which is (20, 20) again.
        centred.m[0][3] = cx - (centred.m[0][0] * cx + centred.m[0][1] * cy);
        centred.m[1][3] = cy - (centred.m[1][0] * cx + centred.m[1][1] * cy);
        FMatrix4 inverse;
        FMatrix4 turned;
        FtMatrixInverse(&inverse, &m_pWindArrowLabel->LayoutTransform);
        FtMatrixMultiply(&turned, &inverse, &centred);
        FtMatrixMultiply(&m_pWindArrowLabel->RenderTransform, &turned, &m_pWindArrowLabel->LayoutTransform);
        // Shown only after its transform is set, so the arrow is not seen pointing in an old
        // direction.
        Show(m_pWindArrowLabel, true);
        m_ArrowDirty = 0;
    }
}

// Handlers run first, then the next screen is asked for, and the state changes last. The hold
// keeps the balloon alive through all three, as a handler may release it.
void ZBWiiUIContextMessageLarge::Close() {
    using namespace zbwiiuicontextmessagelarge;
    FHold hold(this);
    FObject* found = FObject::StaticGetObject(EventIDOkButtonPressed);
    // The event carries null arguments, so handlers must not expect a user or a mouse position in
    // them.
    if (found && found->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(found), this, nullptr);
    if (m_NextUIContext != 0 && m_pGame) m_pGame->NextUIContext(kScreenBalloon, uint32_t(m_NextUIContext), 0);
    SetState(DISPLAY_HIDDEN);
}

void ZBWiiUIContextMessageLarge::Tick(float dt) {
    using namespace zbwiiuicontextmessagelarge;
    // A balloon that cannot show its task lets play go on at once.
    if (IsJobDone() && !IsBuilt() && State != DISPLAY_HIDDEN) {
        // Close leaves the state hidden, so this branch is not taken again on the next tick.
        Close();
        ZBWiiUIContext::Tick(dt);
        return;
    }
    ZBWiiUIContext::Tick(dt);
    // After the base class's tick, so changes made during it are built in the same tick.
    if (m_ChangeFlags) Build();
    if (State == DISPLAY_OUTRO && ZBWiiProfessor::StaticGetState(m_pGame) == kProfessorHidden) {
        SetState(DISPLAY_OUTRO_DONE);
    }
    // Tested after the step above, so a finished outro closes in the same tick.
    if (State == DISPLAY_OUTRO_DONE) Close();
}

void ZBWiiUIContextMessageLarge::ButtonClick(FObject*, void* arguments) {
    using namespace zbwiiuicontextmessagelarge;
    if (State != DISPLAY_SHOWN) return;
    ZBWiiUIContext* error = m_pGame ? m_pGame->GetUIContext(ZBWiiGame::SCREEN_MESSAGE_ERROR) : nullptr;
    // The error box lies above this one, so a click made while it is in the window is not meant
    // for the balloon.
    if (error && error->IsInWindow()) return;
    FUser* user = ZBWiiUIContextMessageParts::StaticClickUser(this, arguments);
    // The button is taken from the focus of the user who clicked, not from the sender, and must
    // carry the index given to OK in EventJobDone.
    FUIElement* focus = user ? GetFocusElement(user) : nullptr;
    if (!focus || !focus->IsKindOf(FButton::StaticGetClass())) return;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(focus);
    if (!data || data->GetUIElementIndex() != kOkIndex) return;
    // Hidden at once, while the balloon itself stays until the professor has gone.
    Show(focus, false);
    PlayOutro();
}

bool ZBWiiUIContextMessageLarge::IsConditionLabel(const FObject* element) const {
    // The null test comes first because a label that was not found is null too and would otherwise
    // match a null element.
    return element && (element == m_pWindPowerLabel || element == m_pWindBaseLabel || element == m_pWindArrowLabel ||
                       element == m_pGravityLabel);
}

void ZBWiiUIContextMessageLarge::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextmessagelarge;
    if (!sender || !sender->IsKindOf(FUIElement::StaticGetClass())) return;
    if (!IsConditionLabel(sender)) {
        ZBWiiUIContext::ButtonMouseEnter(sender, arguments);
        return;
    }
    // The icons show their tool tips but do not grow.
    if (State != DISPLAY_SHOWN || !sender->IsKindOf(FControl::StaticGetClass())) return;
    if (ZBWiiToolTips* tips = ZBWiiToolTips::StaticOf(m_pGame ? m_pGame->GetUIContext(kScreenToolTip) : nullptr)) {
        const FControl* control = static_cast<const FControl*>(sender);
        // The text is set before the tip is enabled, and both calls name the same player, so the
        // tip opens with this label's text for the one pointing at it.
        tips->SetToolTipText(control->ToolTipHead, control->ToolTipText, PlayerOf(arguments));
        tips->Enable(PlayerOf(arguments), 1);
    }
}

void ZBWiiUIContextMessageLarge::ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    // Labels and buttons are treated alike on leaving, unlike on entering.
    ZBWiiUIContext::ButtonMouseLeave(sender, arguments);
}
