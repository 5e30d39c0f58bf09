/*
 * Builds and drives one tip box for each of four players, plus the A and B button hints. Init
 * hands a background job the addresses of its member slots, and EventJobDone checks what arrived,
 * builds the hints and hidden boxes, and marks the job done, which Tick waits for. Callers set a
 * player's text and then enable the box. Tick takes the player's record through the delay, the
 * placing and the showing, and hides the box when the pointer leaves. Placement runs in a fixed
 * order: FollowPointer writes the pointer into the frame's layout transform, and CheckToolTipPos
 * reads it back from there.
 */
#include "game/ui/zbwiiuicontexttooltip.h"

#include <algorithm>
#include <cmath>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/matrix4.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/font.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiwindow.h"
#include "game/parts/zbwiiuserdata.h"

namespace zbwiiuicontexttooltip {
// What the screen looks up: the storages, the sprite set and its cells, the
// layout (both twins) and its four hint elements.
constexpr const char* kStorage = "UI";
constexpr const char* kTextStorage = "Intro";
constexpr const char* kSpriteSet = "UISpriteSet";
constexpr const char* kLayout = "Tooltip";  // "TooltipCanvasPanel", "Tooltip169CanvasPanel"
constexpr const char* kATextKey = "UITooltipAButtonText";
constexpr const char* kBTextKey = "UITooltipBButtonText";
constexpr const char* kBoxCell = "Tooltip0";
constexpr const char* kACell = "ButtonA0";
constexpr const char* kBCell = "ButtonB0";
// Must equal the length of kNames. EventJobDone passes both to EndLoading, and its find lambda
// picks the kind of lookup by index.
constexpr int kNameCount = 8;
const char* const* const kNameTable = ZBWiiUIContextToolTip::kNames;
constexpr const char* kLayoutName = "TooltipCanvasPanel";

constexpr uint32_t kTextFormatVCenter = 0x100;
constexpr uint32_t kTextFormatRight = 0x10;
constexpr uint32_t kTextFormatWordBreak = 0x200;
constexpr uint32_t kTextFormatLeft = 0x8;
constexpr int kSmallFont = 0;
constexpr int kLargeFont = 2;

const FVector4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The caller gets one reference and has to release it after handing the text to a label. Null
// comes back when the construction fails.
FText* MakeText(const wchar_t* string) {
    FObject* object = FObject::StaticConstructObject(FText::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0);
    if (!object) return nullptr;
    FText* text = static_cast<FText*>(object);
    *static_cast<FString*>(text) = string;
    return text;
}

// A null element is skipped, which lets SetButtonHintMask run before the hints are loaded.
// SetVisibility is called on a real change alone, so hiding a box that is already hidden sets
// nothing.
void SetVisible(FUIElement* element, bool visible) {
    if (!element) return;
    const int32_t wanted = visible ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN;
    if (element->Visibility != wanted) element->SetVisibility(wanted);
}

void SetFontOf(FControl* control, ZBWiiGame* game, int index) {
    if (!control) return;
    // Without a game the control gets a null font. SetToolTipText allows for that and counts the
    // text's width as 0.
    FFont* font = game ? game->GetFont(index) : nullptr;
    control->SetFont(font);
}

// The motion cursor of a user with the game's record, else null.
ZBWiiMotionCursor* CursorOf(FUser* user) {
    // User data may be absent or of another class, so the kind is checked before the cast.
    FObject* data = user ? user->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return nullptr;
    return static_cast<ZBWiiUserData*>(data)->GetMotionCursor();
}

// The player's cursor when it is shown (type not 0), read under the user
// manager's lock; false otherwise.
bool VisibleCursorAt(int32_t player, FVector2& position) {
    FUserManager* users = FtGetUserManager();
    if (!users) return false;
    // The lock is held to the end of the function, so it covers the search for the user and the
    // reading of the cursor's type and position. On false, position is left as it was.
    FLocked locked(users);
    ZBWiiMotionCursor* cursor = CursorOf(users->FindUser(player));
    if (!cursor || cursor->GetMotionCursorType() == ZBWiiMotionCursor::TYPE_NONE) return false;
    position = cursor->GetPosition();
    return true;
}

bool HasContent(const FLabel* label) { return label && label->Content; }
}  // namespace zbwiiuicontexttooltip

// The order matters: the find lambda in EventJobDone takes index 0 as the sprite set, 1 to 4 as
// labels of the layout and 5 to 7 as cells of the set.
FIMPLEMENT_CLASS(ZBWiiUIContextToolTip, ZBWiiUIContext)

const char* const ZBWiiUIContextToolTip::kNames[8] = {
    zbwiiuicontexttooltip::kSpriteSet,  ZBWiiToolTips::kHintElements[0], ZBWiiToolTips::kHintElements[1],
    ZBWiiToolTips::kHintElements[2],    ZBWiiToolTips::kHintElements[3], zbwiiuicontexttooltip::kBoxCell,
    zbwiiuicontexttooltip::kACell,      zbwiiuicontexttooltip::kBCell};

// The box starts 20 units right of and 40 below the pointer and grows to at most 250 by 125, so a
// frame measures 270 by 165. The two offsets are repeated as constants in StaticPlaceBox, and both
// places have to change together.
ZBWiiUIContextToolTip::ZBWiiUIContextToolTip(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_ShowDelay(1.0f),
      m_BoxOffsetX(20.0f),
      m_BoxOffsetY(40.0f),
      m_MaxBoxWidth(250.0f),
      m_MaxBoxHeight(125.0f),
      m_pSpriteSet(nullptr),
      m_pLoadedPanel(nullptr),
      m_pATextLoaded(nullptr),
      m_pBTextLoaded(nullptr),
      m_apHints{nullptr, nullptr, nullptr, nullptr},
      m_HintMask(0) {
    State = DISPLAY_SHOWN;
}

ZBWiiUIContextToolTip::~ZBWiiUIContextToolTip() { ReleaseBuilt(); }

// Called by Exit and again by the destructor, which also covers a screen that is destroyed without
// Exit. It has to cope with a half-finished load, where some slots are still null.
void ZBWiiUIContextToolTip::ReleaseBuilt() {
    for (Record& record : m_Records) {
        FtSafeRelease(record.Title);
        FtSafeRelease(record.Text);
        FtSafeRelease(record.Box);
        FtSafeRelease(record.Frame);
        // Back to the defaults: null pointers, hidden state and zero timer. A second call then
        // finds nothing to release in the records.
        record = Record();
    }
    for (FLabel*& hint : m_apHints) FtSafeRelease(hint);
    FtSafeRelease(m_pATextLoaded);
    FtSafeRelease(m_pBTextLoaded);
    FtSafeRelease(m_pLoadedPanel);
    FtSafeRelease(m_pSpriteSet);
}

void ZBWiiUIContextToolTip::StaticEnterWindow(ZBWiiGame* game) {
    ZBWiiUIContext* screen = game ? game->GetUIContext(kScreenId) : nullptr;
    ZBWiiWindow* window = game ? game->GetWindow() : nullptr;
    // A screen that already stands in the window is left alone, so a second call adds nothing.
    if (!screen || !window || screen->IsInWindow()) return;
    window->AddUIContext(screen, nullptr, 0, 0);
    screen->RaiseUIContextFlags(kWindowFlags);
}

// Returns 0 when no loader job can be had, and then no boxes get built. A 1 means that the job was
// handed over, not that the resources were found; EventJobDone judges that.
int ZBWiiUIContextToolTip::Init(ZBWiiGame* game) {
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return 0;
    const FName panel = GetLayoutPanelName(zbwiiuicontexttooltip::kLayout);
    job->SetOuter(this);
    // The loader is given addresses of members, not of locals, because a background job may fill
    // them after Init has returned.
    job->LoadResource(zbwiiuicontexttooltip::kStorage, zbwiiuicontexttooltip::kSpriteSet,
                      reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->LoadResource(zbwiiuicontexttooltip::kStorage, static_cast<const char*>(panel),
                      reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->LoadText(FName(zbwiiuicontexttooltip::kTextStorage), FName(zbwiiuicontexttooltip::kATextKey),
                  reinterpret_cast<FObject**>(&m_pATextLoaded));
    job->LoadText(FName(zbwiiuicontexttooltip::kTextStorage), FName(zbwiiuicontexttooltip::kBTextKey),
                  reinterpret_cast<FObject**>(&m_pBTextLoaded));
    // The callback is registered before ProcessJob, so that it is in place however soon the job
    // finishes.
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextToolTip::EventJobDone));
    loader->ProcessJob(job);
    // Gives up Init's own reference; from here on the job is the loader's concern.
    job->Release();
    return 1;
}

void ZBWiiUIContextToolTip::Exit() {
    ReleaseBuilt();
    ZBWiiUIContext::Exit();
}

// The slots were filled through FObject pointers, so their declared types prove nothing until the
// kind checks have run. After those come the check of the names, the root panel, the hints and the
// boxes. SetJobDone stands last because Tick leaves the records alone until then.
void ZBWiiUIContextToolTip::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontexttooltip;
    // Whatever the slots hold that is not what was asked for is let go.
    if (m_pSpriteSet && !m_pSpriteSet->IsKindOf(FSpriteSet::StaticGetClass())) FtSafeRelease(m_pSpriteSet);
    if (m_pLoadedPanel && !m_pLoadedPanel->IsKindOf(FCanvasPanel::StaticGetClass())) FtSafeRelease(m_pLoadedPanel);
    FCanvasPanel* root = m_pLoadedPanel;
    // Answers for one index of kNameTable. A hint must exist in the layout and be a label, since
    // the code further down casts it without another check. A cell counts as found when FindCell
    // gives an index of 0 or more.
    auto find = [&](int i) -> bool {
        if (i == 0) return m_pSpriteSet != nullptr;
        if (i <= 4) {
            FUIElement* element = root ? root->FindChild(FName(kNameTable[i])) : nullptr;
            return element && element->IsKindOf(FLabel::StaticGetClass());
        }
        return m_pSpriteSet && m_pSpriteSet->FindCell(FName(kNameTable[i])) >= 0;
    };
    // The layout's own name heads the list when it is missing.
    if (!root) {
        const char* names[1] = {static_cast<const char*>(GetLayoutPanelName(kLayout))};
        // The finder answers false outright, because the one name in this list is already known to
        // be missing. Returning here skips SetJobDone, and no box is built.
        EndLoading(kStorage, names, 1, [](int) { return false; });
        return;
    }
    // Everything below uses the hints and the sprite set without null checks, so it depends on
    // this return.
    if (!EndLoading(kStorage, kNameTable, kNameCount, find)) return;

    // The root panel: attached, not focusable, in the game's render transform.
    ShowCanvasPanel(root);
    root->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    if (m_pGame) root->RenderTransform = m_pGame->GetRenderTransform();

    // The hint elements.
    for (int i = 0; i < 4; i++) {
        FUIElement* element = root->FindChild(FName(kHintElements[i]));
        // The screen holds its own reference to each hint beside the layout's, and ReleaseBuilt
        // gives it back.
        FtReplaceCounted(m_apHints[i], static_cast<FLabel*>(element));
    }
    const char* iconCells[2] = {kACell, kBCell};
    for (int k = 0; k < 2; k++) {
        // Icons sit at the even indices and their texts at the odd ones: k = 1 gives the B icon at
        // 2 here and the B text at 3 in the next loop.
        FLabel* icon = m_apHints[2 * k];
        FSpriteBrush* brush = new (icon, FName::NONE, FName::NONE, 0) FSpriteBrush(m_pSpriteSet, FName(iconCells[k]), kWhite);
        icon->SetBackgroundBrush(brush);
        // The icon has the brush by now, so the reference from the construction is given up.
        brush->Release();
    }
    FText* hintTexts[2] = {m_pATextLoaded, m_pBTextLoaded};
    const uint32_t hintFormats[2] = {kTextFormatVCenter, kTextFormatVCenter | kTextFormatRight};
    for (int k = 0; k < 2; k++) {
        FLabel* label = m_apHints[2 * k + 1];
        SetFontOf(label, m_pGame, kLargeFont);
        label->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
        label->SetTextFormat(hintFormats[k]);
        // The two hint texts are not in kNames, so a missing one does not stop the build; its
        // label then gets null content.
        label->SetContent(hintTexts[k]);
    }
    // A mask may have been set while the hints were still null and was merely stored. Applying it
    // again brings the new elements in line with it.
    SetButtonHintMask(m_HintMask);

    // The four boxes, hidden.
    for (Record& record : m_Records) {
        FCanvasPanel* frame = new (this, FName::NONE, FName::NONE, 0) FCanvasPanel(this);
        frame->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        // The frame's corner stands at the pointer itself. Frame, box and labels stay out of hit
        // tests, or the tip could become the element under the pointer and disturb the hover test
        // in Tick.
        frame->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        frame->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
        FCanvasPanel* box = new (this, FName::NONE, FName::NONE, 0) FCanvasPanel(this);
        box->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        box->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        box->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
        FSpriteBrush* brush = new (box, FName::NONE, FName::NONE, 0) FSpriteBrush(m_pSpriteSet, FName(kBoxCell), kWhite);
        box->SetBackgroundBrush(brush);
        brush->Release();
        // Index 0 is the text and index 1 the title, in the samples as in the labels. The
        // rectangles and the record below rely on that order.
        FLabel* labels[2] = {nullptr, nullptr};
        const wchar_t* samples[2] = {L"This is a tool-tip text!", L"Tool-tip title!"};
        for (int k = 0; k < 2; k++) {
            FLabel* label = new (this, FName::NONE, FName::NONE, 0) FLabel(this);
            label->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
            SetFontOf(label, m_pGame, kSmallFont);
            label->TextColor = FColorVec4(0.0f, 0.0f, 0.0f, 1.0f);
            label->SetTextFormat(kTextFormatWordBreak | kTextFormatLeft);
            if (FText* sample = MakeText(samples[k])) {
                label->SetContent(sample);
                sample->Release();
            }
            labels[k] = label;
        }
        const float frameWidth = m_BoxOffsetX + m_MaxBoxWidth, frameHeight = m_BoxOffsetY + m_MaxBoxHeight;
        // With the constructor's values the frame is 270 by 165, enough for the largest box at its
        // default place. A mirrored box has negative coordinates and lies outside this rectangle.
        root->AddPanelElement(FRect(0.0f, 0.0f, frameWidth, frameHeight), frame);
        frame->AddPanelElement(FRect(m_BoxOffsetX, m_BoxOffsetY, frameWidth, frameHeight), box);
        // Starting rectangles for both labels; SetToolTipText replaces them with ones that fit the
        // measured text.
        box->AddPanelElement(FRect(0.0f, 25.0f, 200.0f, 40.0f), labels[0]);
        box->AddPanelElement(FRect(0.0f, 0.0f, 200.0f, 20.0f), labels[1]);
        // The references from the constructions move into the record here, unlike the brush's,
        // which was released. ReleaseBuilt gives them back.
        record.Frame = frame;
        record.Box = box;
        record.Text = labels[0];
        record.Title = labels[1];
    }
    SetJobDone(1);
}

// The mask is stored first, so it survives a call made before the hints exist. One bit governs an
// icon and its text together: with HINT_A alone, elements 0 and 1 show and 2 and 3 hide.
void ZBWiiUIContextToolTip::SetButtonHintMask(uint32_t mask) {
    m_HintMask = mask;
    for (int i = 0; i < 4; i++) {
        const uint32_t bit = i < 2 ? HINT_A : HINT_B;
        zbwiiuicontexttooltip::SetVisible(m_apHints[i], (mask & bit) != 0);
    }
}

// Measures both texts, sizes the box and places it at the pointer without showing it. When the box
// is not built or the player has no visible cursor, nothing changes and the old text and size
// stay. Either text may be null: a null heading takes no height, and the text then starts at the
// top.
void ZBWiiUIContextToolTip::SetToolTipText(FText* heading, FText* text, int32_t player) {
    using namespace zbwiiuicontexttooltip;
    if (player < 0 || player >= kRecords) return;
    Record& record = m_Records[player];
    FVector2 pointer;
    if (!record.Frame || !VisibleCursorAt(player, pointer)) return;
    FFont* titleFont = record.Title->Font;
    FFont* textFont = record.Text->Font;
    const float titleWidth = heading && titleFont ? titleFont->GetTextLength(heading) : 0.0f;
    const float textWidth = text && textFont ? textFont->GetTextLength(text) : 0.0f;
    // Line counts are estimated from the unbroken width. A title 100 wide needs ceil(100 / 225) =
    // 1 line and a text 300 wide needs ceil(300 / 215) = 2, so the height is 25 + 50 = 75. The
    // width is the larger of min(250, 140) and min(250, 340), which is 250.
    const float titleLines = std::ceil(titleWidth / (m_MaxBoxWidth - kTitleMargin));
    const float textLines = std::ceil(textWidth / (m_MaxBoxWidth - kTextMargin));
    const float titleHeight = heading ? kLineHeight * titleLines : 0.0f;
    // The height is capped at 125, which is five lines of title and text together.
    const float h = std::min(m_MaxBoxHeight, textLines * kLineHeight + titleHeight);
    const float titleBox = std::min(m_MaxBoxWidth, kBoxPadding + titleWidth);
    const float w = text ? std::max(std::min(m_MaxBoxWidth, kBoxPadding + textWidth), titleBox) : titleBox;

    // The box goes back to its default place at the new size. CheckToolTipPos then starts from
    // there and not from where the last text left it.
    record.Frame->SetRect(record.Box, FRect(m_BoxOffsetX, m_BoxOffsetY, m_BoxOffsetX + w, m_BoxOffsetY + h));
    record.Box->SetRect(record.Title, FRect(5.0f, 0.0f, w - 5.0f, kLineHeight * titleLines));
    record.Box->SetRect(record.Text, FRect(5.0f, titleHeight, w - 5.0f, h));
    record.Title->SetContent(heading);
    record.Text->SetContent(text);
    // Width, Height and Pointer have to be stored before the two calls below, which read them from
    // the record.
    record.Width = w;
    record.Height = h;
    record.Pointer = pointer;
    FollowPointer(player);
    CheckToolTipPos(player);
    record.Frame->InvalidateMeasure();
    // The pointer may move on during the delay, so Tick is told to place the box afresh before it
    // shows it.
    record.Reposition = 1;
}

void ZBWiiUIContextToolTip::FollowPointer(int player) {
    Record& record = m_Records[player];
    FCanvasPanel* root = GetCanvasPanel();
    if (!record.Frame || !root) return;
    // The frame's place in the root panel is the pointer: the panel's
    // arrangement makes it the frame's layout transform.
    const FVector2 p = record.Pointer;
    root->SetRect(record.Frame,
                  FRect(p.x, p.y, p.x + m_BoxOffsetX + m_MaxBoxWidth, p.y + m_BoxOffsetY + m_MaxBoxHeight));
    // Set by hand as well, because CheckToolTipPos reads this transform right after FollowPointer
    // and cannot wait for the panel to be arranged.
    FtMatrixTranslation(&record.Frame->LayoutTransform, p.x, p.y, 0.0f);
    root->InvalidateArrange();
}

void ZBWiiUIContextToolTip::GetSafeLimits(uint32_t& right, uint32_t& bottom) const {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    if (!viewport) {
        // Without a viewport the whole 640 by 480 area counts as safe; factors of 1 give limits of
        // exactly 640 and 480.
        StaticSafeLimits(640, 480, 1.0f, 1.0f, right, bottom);
        return;
    }
    StaticSafeLimits(viewport->GetWidth(), viewport->GetHeight(), viewport->GetSafeAreaFactorX(),
                     viewport->GetSafeAreaFactorY(), right, bottom);
}

void ZBWiiUIContextToolTip::StaticSafeLimits(uint32_t width, uint32_t height, float fx, float fy, uint32_t& right,
                                             uint32_t& bottom) {
    // Half of what lies outside the safe area is added to its size, which gives the far edge of a
    // centred area. For 640 by 480 at 0.75, right is 480 + 80 = 560 and bottom is 360 + 60 = 420.
    // Factors must not exceed 1, because the subtraction below is unsigned.
    const uint32_t safeWidth = uint32_t(float(width) * fx);
    const uint32_t safeHeight = uint32_t(float(height) * fy);
    right = safeWidth + uint32_t(float(width - safeWidth) * 0.5f);
    bottom = safeHeight + uint32_t(float(height - safeHeight) * 0.5f);
}

// Works in the frame's own coordinates, where the pointer is the origin. With limits 560 and 420,
// a box of 200 by 50 and the pointer at (400, 100), the corner falls at (620, 190). The x axis
// does not fit and the y axis does, so the box runs from -220 to -20 across and from 40 to 90
// down.
bool ZBWiiUIContextToolTip::StaticPlaceBox(const FRect& current, float w, float h, const FVector2& pointer,
                                           uint32_t right, uint32_t bottom, FRect& placed) {
    constexpr float kOffsetX = 20.0f, kOffsetY = 40.0f;
    // The box's bottom-right corner at its default place, in screen units.
    const int64_t cx = int64_t(pointer.x + kOffsetX + w), cy = int64_t(pointer.y + kOffsetY + h);
    // The corner was cut to whole units and the comparison is strict: with a limit of 560, a
    // corner at 559.9 fits and one at 560.0 does not.
    const bool fitsX = cx < int64_t(right), fitsY = cy < int64_t(bottom);
    placed = current;
    if (fitsX && fitsY) {
        // A negative left or top marks an axis that was mirrored earlier, as the default place is
        // positive on both. With neither negative the box is already where it belongs.
        if (current.l >= 0.0f && current.t >= 0.0f) return false;
        // The sides that were moved go back.
        if (current.l < 0.0f) {
            placed.l = kOffsetX;
            placed.r = kOffsetX + w;
        }
        if (current.t < 0.0f) {
            placed.t = kOffsetY;
            placed.b = kOffsetY + h;
        }
        return true;
    }
    // Each axis by itself: left of the pointer, or just above it.
    placed.l = fitsX ? kOffsetX : -kOffsetX - w;
    placed.r = fitsX ? kOffsetX + w : -kOffsetX;
    // Above the pointer the gap is 1 unit and not 40: a box 50 high runs from -51 to -1.
    placed.t = fitsY ? kOffsetY : -1.0f - h;
    placed.b = fitsY ? kOffsetY + h : -1.0f;
    return true;
}

// Relies on FollowPointer having set the frame's transform and on the Width and Height of the last
// SetToolTipText. It moves the box within the frame and leaves the frame itself in place.
void ZBWiiUIContextToolTip::CheckToolTipPos(int32_t player) {
    if (player < 0 || player >= kRecords) return;
    Record& record = m_Records[player];
    if (!record.Frame || !record.Box) return;
    // The frame's layout transform carries the pointer.
    FVector2 origin(0.0f, 0.0f), pointer;
    FtVec2TransformCoord(&pointer, &origin, &record.Frame->LayoutTransform);
    uint32_t right = 0, bottom = 0;
    GetSafeLimits(right, bottom);
    FRect placed;
    // An unchanged place returns here, which spares the layout a new measure and arrange pass
    // while the pointer moves.
    if (!StaticPlaceBox(record.Frame->GetRect(record.Box), record.Width, record.Height, pointer, right, bottom, placed)) {
        return;
    }
    record.Frame->SetRect(record.Box, placed);
    record.Frame->InvalidateMeasure();
    record.Frame->InvalidateArrange();
}

// Hiding takes effect at once, and the state left behind lets the next Tick clear the timer.
// Showing is a request: the box appears after Tick has run the delay. The request is dropped when
// both labels are empty or the player's cursor is not visible.
void ZBWiiUIContextToolTip::Enable(int32_t player, int32_t on) {
    if (player < 0 || player >= kRecords) return;
    Record& record = m_Records[player];
    if (!on) {
        record.State = RECORD_HIDE;
        HideBox(record);
        return;
    }
    FVector2 pointer;
    if (!zbwiiuicontexttooltip::HasContent(record.Title) && !zbwiiuicontexttooltip::HasContent(record.Text)) return;
    if (!zbwiiuicontexttooltip::VisibleCursorAt(player, pointer)) return;
    record.State = RECORD_SHOW;
}

void ZBWiiUIContextToolTip::HideBox(Record& record) {
    zbwiiuicontexttooltip::SetVisible(record.Frame, false);
    zbwiiuicontexttooltip::SetVisible(record.Box, false);
}

// Title and text are switched separately, so a tip with one of them empty does not show the empty
// label.
void ZBWiiUIContextToolTip::ShowBox(Record& record) {
    zbwiiuicontexttooltip::SetVisible(record.Title, zbwiiuicontexttooltip::HasContent(record.Title));
    zbwiiuicontexttooltip::SetVisible(record.Text, zbwiiuicontexttooltip::HasContent(record.Text));
    zbwiiuicontexttooltip::SetVisible(record.Frame, true);
    zbwiiuicontexttooltip::SetVisible(record.Box, true);
}

void ZBWiiUIContextToolTip::UserStateChanged(FObject* sender, void* arguments) {
    ZBWiiUIContext::UserStateChanged(sender, arguments);
    const auto* change = static_cast<const FUserManager::StateChange*>(arguments);
    // Acts on the change into state 1 alone; a report that repeats state 1 is passed over.
    if (!change || change->NewState != 1 || change->OldState == 1) return;
    // The player is sought in three steps: the index of the reported user, then that of the user
    // found on the channel, then the channel number itself. The range check below guards the array
    // whichever of them supplied the value.
    int player = change->User ? change->User->GetUserIndex() : -1;
    if (player < 0) {
        FUserManager* users = FtGetUserManager();
        FUser* user = users ? users->FindUser(change->Channel) : nullptr;
        player = user ? user->GetUserIndex() : change->Channel;
    }
    if (player < 0 || player >= kRecords) return;
    m_Records[player].State = RECORD_HIDE;
    HideBox(m_Records[player]);
}

// With a delay of 1 second, a zero timer and ticks of 0.25, the first tick after Enable starts the
// wait and the next four bring the timer to 1.0. The sixth ends the delay, the seventh places the
// box and the eighth shows it, provided the pointer is over an element in the last two.
void ZBWiiUIContextToolTip::Tick(float dt) {
    ZBWiiUIContext::Tick(dt);
    if (!IsJobDone() || !IsBuilt()) return;
    FUserManager* users = FtGetUserManager();
    for (int i = 0; i < kRecords; i++) {
        Record& record = m_Records[i];
        FUser* user = users ? users->FindUser(i) : nullptr;
        // A record that reaches 4 in this tick is placed at the next one.
        const int32_t state = record.State;
        switch (state) {
            case RECORD_SHOW:
                record.State = RECORD_WAITING;
                break;
            case RECORD_HIDE:
                HideBox(record);
                // Cleared on hiding, so the next request waits the full delay again.
                record.Timer = 0.0f;
                record.State = RECORD_HIDDEN;
                break;
            case RECORD_WAITING:
                if (record.Timer >= m_ShowDelay) {
                    record.State = RECORD_DELAY_OVER;
                    record.Timer = 0.0f;
                } else {
                    record.Timer += dt;
                }
                break;
            default:
                break;
        }
        // Tests the state as it was at the start of the tick, so a record whose delay has just
        // ended stops here.
        if (state != RECORD_DELAY_OVER && state != RECORD_SHOWN) continue;
        // A record without its user points at nothing.
        ZBWiiMotionCursor* cursor = zbwiiuicontexttooltip::CursorOf(user);
        if (!user || !cursor) {
            record.State = RECORD_HIDE;
            HideBox(record);
            continue;
        }
        if (record.State == RECORD_DELAY_OVER) {
            // A new text is placed in one tick and shown in the next. The flag has to be cleared
            // after placing, or the record would stay at this step.
            if (record.Reposition) {
                record.Pointer = cursor->GetPosition();
                FollowPointer(i);
                CheckToolTipPos(i);
                record.Reposition = 0;
            } else {
                ShowBox(record);
                record.State = RECORD_SHOWN;
            }
        }
        // The shown step, also in the tick that placed or showed the box.
        if (user->GetHoverElement()) {
            record.Pointer = cursor->GetPosition();
            FollowPointer(i);
            CheckToolTipPos(i);
        } else {
            // Hides at once and leaves the hide state, so that the next tick resets the timer. A
            // box shown a few lines above goes away again in the same tick if the pointer is over
            // nothing.
            record.State = RECORD_HIDE;
            HideBox(record);
        }
    }
}
