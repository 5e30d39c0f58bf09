/*
 * Runs the page shown after a single-player level: a background job loads models, clips, texts and
 * a panel, EventJobDone checks and builds them, and Tick then drives everything from State. When
 * the page's intro clip ends, IntroDone fills in the title, name, time and score targets.
 * StepTally counts the rows up one after another, StepFlight sends the gain towards the coin
 * account, and StepBoard brings out the button board. A click chooses m_NextScreen and plays the
 * outro, after which OutroDone opens the next screen. State, m_BoardState, m_TallyStep and the
 * flight flags are shared by these steps, and InitParameter has to come before PlayIntro.
 */
#include "game/ui/zbwiiuicontextspsummary.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <functional>

#include "engine/app/application.h"
#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/vector4.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/stackpanel.h"
#include "engine/ui/textblock.h"
#include "engine/ui/window.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/app/zbwiisummarysp.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiiimportlevelslotinfooptions.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiinventory.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiiscoredisplay.h"
#include "game/ui/zbwiisummarysteps.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextscore.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextSPSummary, ZBWiiUIContext)

namespace zbwiiuicontextspsummary {
using S = ZBWiiUIContextSPSummary;
constexpr const char* kStorage = "UISummary";
constexpr const char* kUIStorage = "UI";
constexpr const char* kTextStorage = "Intro";
constexpr uint32_t kScreenMessageBox = 54;
constexpr uint32_t kScreenToolTip = 59;
constexpr uint32_t kScreenCurtain = 68;
constexpr uint32_t kScreenProfessor = 69;
// The screen the curtain is opened from on the way out of a level.
constexpr uint32_t kScreenLeft = 11;
// The request PlayOutro puts in the professor's queue when the page closes without going to the
// chapters, the shelf or another level.
constexpr int32_t kProfessorLeave = 6;
// The award PlayIntro asks about: once it is achieved, the chapter set's continue button stays
// hidden.
constexpr int32_t kAwardEverySolved = 1;
// Both are indices for the game's GetFont. The labels and the level name use the small font, the
// number flying to the coins the large one.
constexpr int kSmallFont = 0;
constexpr int kLargeFont = 2;
// Text formats: Top | Center, Top | Left, Top | Right, VCenter | Center.
constexpr uint32_t kFormatTitle = 0x82;
// The formats combine one vertical and one horizontal bit. Top is 0x80 and VCenter 0x100; Center
// is 0x02, Left 0x08 and Right 0x10, so Top | Left gives 0x88 here.
constexpr uint32_t kFormatLeft = 0x88;
constexpr uint32_t kFormatRight = 0x90;
constexpr uint32_t kFormatFailed = 0x102;
const FVector4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const FVector4 kGold(1.0f, 0.86f, 0.0f, 1.0f);

// Positions in kNames, so both have to change together. With three sets the board intros are
// entries 5 to 7, the outros 8 to 10, and the layout's elements begin at 11.
enum NAME {
    NAME_PANEL,
    NAME_PAGE_MODEL,
    NAME_BOARD_MODEL,
    NAME_PAGE_INTRO,
    NAME_PAGE_OUTRO,
    NAME_BOARD_INTRO,  // three intros, then three outros, by set
    NAME_BOARD_OUTRO = NAME_BOARD_INTRO + S::SET_COUNT,
    NAME_ELEMENTS = NAME_BOARD_OUTRO + S::SET_COUNT,
};

using N = ZBWiiScreenName;
// The first eleven entries follow the order of NAME. For an element the last field names the
// element it lies in, and that parent has to stand earlier in the table: the lookup in
// EventJobDone searches upwards only and would count a child listed before its parent as missing.
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "SPSummaryCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_OBJECT, "SummaryPageModel", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "SummaryButtonsModel", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "SummaryPageIntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "SummaryPageOutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "SummaryButtonsIntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "SummaryButtonsEditorTestIntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "SummaryButtonsEditorPlayIntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "SummaryButtonsOutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "SummaryButtonsEditorTestOutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "SummaryButtonsEditorPlayOutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_ELEMENT, "SPSummaryTitleChapterLabel", "FLabel", "SPSummaryCanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryLevelNameTextBlock", "FTextBlock", "SPSummaryCanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryTimeIconLabel", "FLabel", "SPSummaryCanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryTimeLabel", "FLabel", "SPSummaryCanvasPanel"},
    {N::KIND_ELEMENT, "SPSummarySeparator1Label", "FLabel", "SPSummaryCanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryStackPanel", "FStackPanel", "SPSummaryCanvasPanel"},
    {N::KIND_ELEMENT, "SPSummarySeparator2Label", "FLabel", "SPSummaryStackPanel"},
    {N::KIND_ELEMENT, "SPSummary0CanvasPanel", "FCanvasPanel", "SPSummaryStackPanel"},
    {N::KIND_ELEMENT, "SPSummary1CanvasPanel", "FCanvasPanel", "SPSummaryStackPanel"},
    {N::KIND_ELEMENT, "SPSummary2CanvasPanel", "FCanvasPanel", "SPSummaryStackPanel"},
    {N::KIND_ELEMENT, "SPSummary3CanvasPanel", "FCanvasPanel", "SPSummaryStackPanel"},
    {N::KIND_ELEMENT, "SPSummary4CanvasPanel", "FCanvasPanel", "SPSummaryStackPanel"},
    {N::KIND_ELEMENT, "SPSummary5CanvasPanel", "FCanvasPanel", "SPSummaryStackPanel"},
    {N::KIND_ELEMENT, "SPSummary6CanvasPanel", "FCanvasPanel", "SPSummaryStackPanel"},
    {N::KIND_ELEMENT, "SPSummary7CanvasPanel", "FCanvasPanel", "SPSummaryStackPanel"},
    {N::KIND_ELEMENT, "SPSummary6ScoreLabel", "FLabel", "SPSummary6CanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryLine1Label", "FLabel", "SPSummary6CanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryLine2Label", "FLabel", "SPSummary6CanvasPanel"},
    {N::KIND_ELEMENT, "SPSummary7Label", "FLabel", "SPSummary7CanvasPanel"},
    {N::KIND_ELEMENT, "SPSummary7IconLabel", "FLabel", "SPSummary7CanvasPanel"},
    {N::KIND_ELEMENT, "SPSummary7SeparatorLabel", "FLabel", "SPSummary7CanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryButtonsStackPanel", "FStackPanel", "SPSummaryCanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryButtons3CanvasPanel", "FCanvasPanel", "SPSummaryButtonsStackPanel"},
    {N::KIND_ELEMENT, "SPSummaryButtons1CanvasPanel", "FCanvasPanel", "SPSummaryButtonsStackPanel"},
    {N::KIND_ELEMENT, "SPSummaryButtons2CanvasPanel", "FCanvasPanel", "SPSummaryButtonsStackPanel"},
    {N::KIND_ELEMENT, "SPSummaryB3PlayAgainButton", "FButton", "SPSummaryButtons3CanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryB3ContinueButton", "FButton", "SPSummaryButtons3CanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryB3MenuButton", "FButton", "SPSummaryButtons3CanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryB1BackButton", "FButton", "SPSummaryButtons1CanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryB2PlayAgainButton", "FButton", "SPSummaryButtons2CanvasPanel"},
    {N::KIND_ELEMENT, "SPSummaryB2MenuButton", "FButton", "SPSummaryButtons2CanvasPanel"},
};
const ZBWiiScreenNames kTable = {"ZBWiiUIContextSPSummary", kStorage, kNames, int32_t(sizeof(kNames) / sizeof(kNames[0]))};

// The sprite set and the cells in it that BuildTree gives to SetBrush for the icons and separator
// lines.
const ZBWiiScreenName kCells[] = {
    {N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
    {N::KIND_CELL, "WinnerTime0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "Separator0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "CoinIcon1", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "SummaryFailedIcon0", nullptr, "UISpriteSet"},
};
const ZBWiiScreenNames kCellTable = {"ZBWiiUIContextSPSummary", kUIStorage, kCells,
                                     int32_t(sizeof(kCells) / sizeof(kCells[0]))};

// The row texts in row order, then the default level name.
const ZBWiiScreenName kTexts[] = {
    {N::KIND_TEXT, "UISummaryLevelSuccessfulText", "FText", nullptr},
    {N::KIND_TEXT, "UISummarySavedPartsText", "FText", nullptr},
    {N::KIND_TEXT, "UISummaryBonusText", "FText", nullptr},
    {N::KIND_TEXT, "UISummaryTimeBonusText", "FText", nullptr},
    {N::KIND_TEXT, "UISummaryTotalText", "FText", nullptr},
    {N::KIND_TEXT, "UISummaryTotalPrevText", "FText", nullptr},
    {N::KIND_TEXT, "UISummaryImprovedText", "FText", nullptr},
    {N::KIND_TEXT, "UISummaryLevelFailedText", "FText", nullptr},
    {N::KIND_TEXT, "UITaskNameDefaultText", "FText", nullptr},
};
const ZBWiiScreenNames kTextTable = {"ZBWiiUIContextSPSummary", kTextStorage, kTexts,
                                     int32_t(sizeof(kTexts) / sizeof(kTexts[0]))};

// The button sets: their canvases, and each button's name and index.
struct SetButton {
    // The stem of the button's names: BuildTree appends "Button" to find the element, and
    // GetBoneName's records carry the same stem with "Bone". A null name marks an unused place in
    // a set with fewer than three buttons, and the loops pass over it.
    const char* Name;
    // The action ButtonClick switches on, so buttons of different sets can share one action.
    int32_t Index;
};
// Indexed by button set. The digit in a canvas name is not the set's index but how many buttons it
// holds: set 0 uses canvas 3, set 1 canvas 1 and set 2 canvas 2.
const char* const kButtonCanvases[S::SET_COUNT] = {"SPSummaryButtons3CanvasPanel", "SPSummaryButtons1CanvasPanel",
                                                   "SPSummaryButtons2CanvasPanel"};
// The back button of the one-button set carries INDEX_PLAY_AGAIN, so it does just what play again
// does: it stops the play mode and closes the page without choosing another screen.
const SetButton kSetButtons[S::SET_COUNT][3] = {
    {{"SPSummaryB3PlayAgain", S::INDEX_PLAY_AGAIN}, {"SPSummaryB3Continue", S::INDEX_CONTINUE},
     {"SPSummaryB3Menu", S::INDEX_CHAPTERS}},
    {{"SPSummaryB1Back", S::INDEX_PLAY_AGAIN}, {nullptr, 0}, {nullptr, 0}},
    {{"SPSummaryB2PlayAgain", S::INDEX_PLAY_AGAIN}, {"SPSummaryB2Menu", S::INDEX_SHELF}, {nullptr, 0}},
};
// The parts of the board model that make up the retry and next buttons. ShowChapterButton shows or
// hides them along with the layout button lying over them.
const char* const kRetryParts[3] = {"ShadowRetry", "GearWheelRetry", "LabelRetry"};
const char* const kNextParts[3] = {"ShadowNext", "GearWheelNext", "LabelNext"};
// Row score formats.
const wchar_t* const kScoreFormats[S::ROW_COUNT] = {L"%d", L"%d", L"%d", L"%d", L"%d", L"%d", L"+%d", L""};

// Looks a child up by name and hands it out only when it is of class T. A null parent gives null,
// so a lookup can follow one that failed. The pointer is not counted for the caller; who keeps it
// takes a count with FtReplaceCounted.
template <typename T>
T* Find(FUIElement* parent, const char* name) {
    FUIElement* element = parent ? parent->FindChild(FName(name)) : nullptr;
    return element && element->IsKindOf(T::StaticGetClass()) ? static_cast<T*>(element) : nullptr;
}

// Moves a loaded object out of its slot. The loader fills the slots through FObject pointers, so
// the class is known only after the test here: an object of class T is returned with its count,
// any other is released and null returned. The slot is emptied first, which lets a caller assign
// the result back to the very same slot.
template <typename T, typename Slot>
T* Take(Slot*& slot) {
    FObject* object = slot;
    slot = nullptr;
    if (object && object->IsKindOf(T::StaticGetClass())) return static_cast<T*>(object);
    if (object) object->Release();
    return nullptr;
}

// Returns a new text with one count that belongs to the caller, or null when it could not be
// constructed. The string is assigned through the FString base of FText.
FText* MakeText(const wchar_t* string) {
    FObject* object = FObject::StaticConstructObject(FText::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0);
    if (!object) return nullptr;
    FText* text = static_cast<FText*>(object);
    *static_cast<FString*>(text) = string;
    return text;
}

// A label's content becomes a new text of the string.
void SetLabelText(FLabel* label, const wchar_t* string) {
    if (!label) return;
    FText* text = MakeText(string);
    label->SetContent(text);
    // Drops the count that came from MakeText, since this function keeps no text of its own.
    FtSafeRelease(text);
}

// A label's shown text changed in place: its content and the text block
// that shows it take the string and the label's colour and are laid out
// again at the next drawing, without a new arrangement (a label given new
// content each frame would show none).
void RewriteLabel(FLabel* label, const wchar_t* string) {
    if (!label) return;
    FObject* content = label->Content;
    // Content that is no text cannot be rewritten in place, so the label is given a new one; a
    // null string then becomes an empty text.
    if (!content || !content->IsKindOf(FText::StaticGetClass())) {
        SetLabelText(label, string ? string : L"");
        return;
    }
    // A null string keeps the present wording and refreshes only colour and drawing, which is how
    // ColorSingleSummary uses this function.
    if (string) *static_cast<FString*>(static_cast<FText*>(content)) = string;
    for (int i = 0; i < label->GetChildCount(); i++) {
        FUIElement* child = label->GetChild(i);
        if (!child || !child->IsKindOf(FTextBlock::StaticGetClass())) continue;
        FTextBlock* block = static_cast<FTextBlock*>(child);
        // The block may show the very object that is the label's content, and that one has just
        // been written; only a separate text needs the string as well.
        if (string && block->Text && block->Text != content) *static_cast<FString*>(block->Text) = string;
        block->TextColor = label->TextColor;
        block->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
    }
}

void DressLabel(FLabel* label, ZBWiiGame* game, uint32_t format) {
    if (!label) return;
    label->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
    label->SetTextFormat(format);
    label->SetFont(game ? game->GetFont(kSmallFont) : nullptr);
}

// Gives the control a background brush for one cell of the sprite set, tinted white. Without a
// control or a sprite set it does nothing, so a layout lacking an icon can still be dressed.
void SetBrush(FControl* control, FSpriteSet* sprites, const char* cell) {
    if (!control || !sprites) return;
    FSpriteBrush* brush = new (control, FName::NONE, FName::NONE, 0) FSpriteBrush(sprites, FName(cell), kWhite);
    control->SetBackgroundBrush(brush);
    // The local count goes once the control has been given the brush.
    brush->Release();
}

FButton* ButtonOf(FObject* object) {
    return object && object->IsKindOf(FButton::StaticGetClass()) ? static_cast<FButton*>(object) : nullptr;
}

// Null when there is no game, no current mode, or a mode of another kind; the callers test for it.
ZBWiiPlayMode* PlayModeOf(ZBWiiGame* game) {
    ZBWiiMode* mode = game ? game->GetCurrentMode() : nullptr;
    return mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass()) ? static_cast<ZBWiiPlayMode*>(mode) : nullptr;
}

// The current play mode's level slot index: -1 for a level of the disc.
int32_t LevelSlotOf(ZBWiiGame* game) {
    ZBWiiPlayMode* mode = PlayModeOf(game);
    VURorAvuveDezi* info = mode ? mode->GetLevelInfo() : nullptr;
    // Without a play mode or level info the answer is -1 too, so the page then titles and names
    // the level as one of the disc.
    return info ? info->GetLevelSlot() : -1;
}
}  // namespace zbwiiuicontextspsummary

const ZBWiiScreenNames& ZBWiiUIContextSPSummary::StaticGetNames() { return zbwiiuicontextspsummary::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextSPSummary::StaticGetCellNames() { return zbwiiuicontextspsummary::kCellTable; }
const ZBWiiScreenNames& ZBWiiUIContextSPSummary::StaticGetTextNames() { return zbwiiuicontextspsummary::kTextTable; }

ZBWiiUIContextSPSummary::ZBWiiUIContextSPSummary(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {}

// Exit leaves the summary record and the next level's slot info alone, so they are given up here.
ZBWiiUIContextSPSummary::~ZBWiiUIContextSPSummary() {
    ReleaseLoaded();
    FtSafeRelease(m_pSummary);
    FtSafeRelease(m_pNextSlotInfo);
}

// Used by both Exit and the destructor. FtSafeRelease leaves the pointer null, so a second call
// finds nothing to release.
void ZBWiiUIContextSPSummary::ReleaseLoaded() {
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pPageModel);
    FtSafeRelease(m_pBoardModel);
    FtSafeRelease(m_pPageInstance);
    FtSafeRelease(m_pBoardInstance);
    FtSafeRelease(m_pPageIntro);
    FtSafeRelease(m_pPageOutro);
    for (int i = 0; i < SET_COUNT; i++) {
        FtSafeRelease(m_apBoardIntro[i]);
        FtSafeRelease(m_apBoardOutro[i]);
        FtSafeRelease(m_apButtonPanels[i]);
    }
    FtSafeRelease(m_pTitleLabel);
    FtSafeRelease(m_pLevelNameBlock);
    FtSafeRelease(m_pTimeLabel);
    FtSafeRelease(m_pSeparator2);
    for (int i = 0; i < ROW_COUNT; i++) {
        FtSafeRelease(m_apRowPanels[i]);
        FtSafeRelease(m_apRowTexts[i]);
    }
    FtSafeRelease(m_pDefaultNameText);
    // Set only between the loader's delivery and EventJobDone, which moves the panel out of this
    // slot.
    FtSafeRelease(m_pLoadedPanel);
}

// ---- loading and building ----------------------------------------------------------------

int ZBWiiUIContextSPSummary::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextspsummary;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Without a loader or a job nothing is requested, and EventJobDone is never called for this
    // screen.
    if (!job) return 1;
    job->SetOuter(this);
    // The job writes into the members themselves, later and without a class check. Until
    // EventJobDone has gone over them they may hold objects of the wrong class, which is why
    // PreDraw and Render wait for IsJobDone.
    job->LoadResource(kUIStorage, "UISpriteSet", reinterpret_cast<FObject**>(&m_pSpriteSet));
    const FName panel = GetLayoutPanelName("SPSummary");
    // The panel gets a slot of its own because it is not kept there: EventJobDone hands it to
    // ShowCanvasPanel and works with m_pRootPanel from then on.
    job->LoadResource(kStorage, panel, reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->LoadResource(kStorage, kNames[NAME_PAGE_MODEL].Name, reinterpret_cast<FObject**>(&m_pPageModel));
    job->LoadResource(kStorage, kNames[NAME_BOARD_MODEL].Name, reinterpret_cast<FObject**>(&m_pBoardModel));
    job->LoadResource(kStorage, kNames[NAME_PAGE_INTRO].Name, reinterpret_cast<FObject**>(&m_pPageIntro));
    job->LoadResource(kStorage, kNames[NAME_PAGE_OUTRO].Name, reinterpret_cast<FObject**>(&m_pPageOutro));
    for (int set = 0; set < SET_COUNT; set++) {
        // Adding the set to the first index of each group picks the clip: for set 1 the names are
        // entries 6 and 9 of the table.
        job->LoadResource(kStorage, kNames[NAME_BOARD_INTRO + set].Name, reinterpret_cast<FObject**>(&m_apBoardIntro[set]));
        job->LoadResource(kStorage, kNames[NAME_BOARD_OUTRO + set].Name, reinterpret_cast<FObject**>(&m_apBoardOutro[set]));
    }
    for (int row = 0; row < ROW_COUNT; row++) {
        job->LoadText(FName(kTextStorage), FName(kTexts[row].Name), reinterpret_cast<FObject**>(&m_apRowTexts[row]));
    }
    // Index ROW_COUNT is the entry right after the row texts, the default level name.
    job->LoadText(FName(kTextStorage), FName(kTexts[ROW_COUNT].Name), reinterpret_cast<FObject**>(&m_pDefaultNameText));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextSPSummary::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextSPSummary::Exit() {
    using namespace zbwiiuicontextspsummary;
    // The menu buttons were added on the button canvases, so they go before ReleaseLoaded gives
    // the canvases up.
    RemoveAllMenuButtons();
    ReleaseLoaded();
    m_BoardState = BOARD_HIDDEN;
    // With no step chosen StepTally returns at once and ButtonClick takes no click.
    m_TallyStep = -1;
    ZBWiiUIContext::Exit();
}

// Builds an instance of the model and points each of its clips at the instance's skeleton, so that
// updating a clip moves the bones this instance is drawn with. A null model gives null, and a
// missing clip is passed over. The caller owns the returned count.
FSkeletalModelInstance* ZBWiiUIContextSPSummary::MakeInstance(FSkeletalModel* model, FSkeletalAnimation* const* clips,
                                                              int count) {
    if (!model) return nullptr;
    FSkeletalModelInstance* instance = new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FSkeletalModelInstance();
    if (!instance) return nullptr;
    instance->Init(model);
    FSkeleton* skeleton = instance->GetSkeleton();
    for (int i = 0; skeleton && i < count; i++) {
        if (clips[i]) clips[i]->SetSkeleton(skeleton);
    }
    // The palettes are sized to the skeleton's bone count, which is known only after Init.
    if (skeleton) FtSizeSkinPalettes(instance, uint32_t(skeleton->GetBoneCount()));
    return instance;
}

// Runs when the load job has ended and builds the page in a fixed order: first the class checks,
// then the root panel, then the element tree, which needs the checked texts and sprites, then the
// model instances with their clips. Only after that is everything required looked over and the job
// marked done.
void ZBWiiUIContextSPSummary::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextspsummary;
    // What came in is kept only when it is of its class.
    m_pSpriteSet = Take<FSpriteSet>(m_pSpriteSet);
    FCanvasPanel* panel = Take<FCanvasPanel>(m_pLoadedPanel);
    m_pPageModel = Take<FSkeletalModel>(m_pPageModel);
    m_pBoardModel = Take<FSkeletalModel>(m_pBoardModel);
    m_pPageIntro = Take<FSkeletalAnimation>(m_pPageIntro);
    m_pPageOutro = Take<FSkeletalAnimation>(m_pPageOutro);
    for (int set = 0; set < SET_COUNT; set++) {
        m_apBoardIntro[set] = Take<FSkeletalAnimation>(m_apBoardIntro[set]);
        m_apBoardOutro[set] = Take<FSkeletalAnimation>(m_apBoardOutro[set]);
    }
    for (int row = 0; row < ROW_COUNT; row++) m_apRowTexts[row] = Take<FText>(m_apRowTexts[row]);
    m_pDefaultNameText = Take<FText>(m_pDefaultNameText);

    if (panel) {
        // The code below relies on this call to set m_pRootPanel; the local count can then be
        // dropped.
        ShowCanvasPanel(panel);
        panel->Release();
        m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        if (m_pGame) m_pRootPanel->RenderTransform = m_pGame->GetRenderTransform();
    }
    const bool tree = BuildTree();
    FSkeletalAnimation* pageClips[2] = {m_pPageIntro, m_pPageOutro};
    // The three intros come first and the three outros after them, so set 1 has its intro at 1 and
    // its outro at 4. All six are tied to the one board instance.
    FSkeletalAnimation* boardClips[2 * SET_COUNT];
    for (int set = 0; set < SET_COUNT; set++) {
        boardClips[set] = m_apBoardIntro[set];
        boardClips[SET_COUNT + set] = m_apBoardOutro[set];
    }
    m_pPageInstance = MakeInstance(m_pPageModel, pageClips, 2);
    m_pBoardInstance = MakeInstance(m_pBoardModel, boardClips, 2 * SET_COUNT);
    // The page stays out of sight until its intro has ended.
    if (m_pRootPanel) Show(m_pRootPanel, false);

    // A layout that lacks an element, or an object of the table that did
    // not come, leaves the page unbuilt: shown, it closes at once. Each
    // element is looked up under the element its entry names.
    const char* required[sizeof(kNames) / sizeof(kNames[0])];
    for (int i = 0; i < kTable.Count; i++) required[i] = kNames[i].Name;
    // Finds an element through its chain of parents. For "SPSummaryB2MenuButton" it first resolves
    // "SPSummaryButtons2CanvasPanel", for that "SPSummaryButtonsStackPanel", and for that the root
    // panel. Each recursion searches only the entries above the one just found, so it must end.
    std::function<FUIElement*(const char*, int)> element = [&](const char* name, int before) -> FUIElement* {
        if (!name || !m_pRootPanel) return nullptr;
        if (std::strcmp(name, kNames[NAME_PANEL].Name) == 0) return m_pRootPanel;
        for (int j = NAME_ELEMENTS; j < before; j++) {
            if (std::strcmp(kNames[j].Name, name) != 0) continue;
            FUIElement* parent = element(kNames[j].Within, j);
            return parent ? parent->FindChild(FName(name)) : nullptr;
        }
        return nullptr;
    };
    EndLoading(kStorage, required, kTable.Count, [&](int i) -> bool {
        switch (i) {
            case NAME_PANEL: return m_pRootPanel != nullptr;
            case NAME_PAGE_MODEL: return m_pPageModel && m_pPageInstance;
            case NAME_BOARD_MODEL: return m_pBoardModel && m_pBoardInstance;
            case NAME_PAGE_INTRO: return m_pPageIntro != nullptr;
            case NAME_PAGE_OUTRO: return m_pPageOutro != nullptr;
            default: {
                // The table index becomes a set index by taking off the group's start: entry 6 is
                // intro 1, entry 9 is outro 1.
                if (i < NAME_BOARD_OUTRO) return m_apBoardIntro[i - NAME_BOARD_INTRO] != nullptr;
                if (i < NAME_ELEMENTS) return m_apBoardOutro[i - NAME_BOARD_OUTRO] != nullptr;
                // The bound is one past the entry, so that the search, which stops before it,
                // still reaches the entry itself.
                FUIElement* found = element(kNames[i].Name, i + 1);
                // The class is looked up by its name in the table; a class that is not found
                // counts as a missing element, as does an element of another class.
                FClass* wanted = FClass::StaticFindClass(kNames[i].ClassName);
                return found && wanted && found->IsKindOf(wanted);
            }
        }
    });
    (void)tree;
    // Texts missing from "Intro" read "<MISSING>" (FText's own safe load); no row goes without one.
    SetJobDone(1);
}

// Finds and dresses the layout's elements. A missing one only clears the result and the work goes
// on, since the helpers accept null, so whatever is there still gets its fonts, brushes and texts.
bool ZBWiiUIContextSPSummary::BuildTree() {
    using namespace zbwiiuicontextspsummary;
    FCanvasPanel* root = m_pRootPanel;
    if (!root) return false;
    bool complete = true;
    // Stores a found element in a member with a count of its own, which ReleaseLoaded gives back.
    // A null result empties the member and marks the tree incomplete.
    auto keep = [&](auto*& slot, auto* found) {
        if (!found) complete = false;
        FtReplaceCounted(slot, found);
    };
    keep(m_pTitleLabel, Find<FLabel>(root, "SPSummaryTitleChapterLabel"));
    DressLabel(m_pTitleLabel, m_pGame, kFormatTitle);
    keep(m_pLevelNameBlock, Find<FTextBlock>(root, "SPSummaryLevelNameTextBlock"));
    if (m_pLevelNameBlock) {
        m_pLevelNameBlock->TextFormat = kFormatTitle;
        m_pLevelNameBlock->TextColor = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
        // The block's font is a counted field set directly, so the old font is released and the
        // new one counted; the rebuild flag then has the text laid out again.
        FtReplaceCounted(m_pLevelNameBlock->Font,
                         static_cast<FFont*>(m_pGame ? m_pGame->GetFont(kSmallFont) : nullptr));
        m_pLevelNameBlock->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
    }
    FLabel* timeIcon = Find<FLabel>(root, "SPSummaryTimeIconLabel");
    if (!timeIcon) complete = false;
    SetBrush(timeIcon, m_pSpriteSet, "WinnerTime0");
    keep(m_pTimeLabel, Find<FLabel>(root, "SPSummaryTimeLabel"));
    DressLabel(m_pTimeLabel, m_pGame, kFormatLeft);
    FLabel* separator1 = Find<FLabel>(root, "SPSummarySeparator1Label");
    if (!separator1) complete = false;
    SetBrush(separator1, m_pSpriteSet, "Separator0");

    FStackPanel* column = Find<FStackPanel>(root, "SPSummaryStackPanel");
    if (!column) complete = false;
    keep(m_pSeparator2, Find<FLabel>(column, "SPSummarySeparator2Label"));
    SetBrush(m_pSeparator2, m_pSpriteSet, "Separator0");
    char name[64];
    for (int row = 0; row < ROW_COUNT; row++) {
        // The row number is part of every element name: row 2 has the panel
        // "SPSummary2CanvasPanel" with "SPSummary2Label", "SPSummary2IconLabel" and
        // "SPSummary2ScoreLabel" inside it.
        std::snprintf(name, sizeof name, "SPSummary%dCanvasPanel", row);
        FCanvasPanel* panel = Find<FCanvasPanel>(column, name);
        keep(m_apRowPanels[row], panel);
        std::snprintf(name, sizeof name, "SPSummary%dLabel", row);
        FLabel* text = Find<FLabel>(panel, name);
        std::snprintf(name, sizeof name, "SPSummary%dIconLabel", row);
        FLabel* icon = Find<FLabel>(panel, name);
        if (!text || !icon) complete = false;
        // The failed row has no score label, but a separator line of its own and another icon, so
        // it leaves the loop before the score is set up.
        if (row == ROW_FAILED) {
            DressLabel(text, m_pGame, kFormatFailed);
            if (text) text->SetContent(m_apRowTexts[row]);
            SetBrush(icon, m_pSpriteSet, "SummaryFailedIcon0");
            FLabel* line = Find<FLabel>(panel, "SPSummary7SeparatorLabel");
            if (!line) complete = false;
            SetBrush(line, m_pSpriteSet, "Separator0");
            continue;
        }
        DressLabel(text, m_pGame, kFormatLeft);
        if (text) text->SetContent(m_apRowTexts[row]);
        SetBrush(icon, m_pSpriteSet, "CoinIcon1");
        std::snprintf(name, sizeof name, "SPSummary%dScoreLabel", row);
        FLabel* score = Find<FLabel>(panel, name);
        if (!score) complete = false;
        DressLabel(score, m_pGame, kFormatRight);
        // An empty text is put in now so that the count finds a text to change: RewriteLabel then
        // alters it in place on each frame and need not give the label new content.
        SetLabelText(score, L"");
        if (row == ROW_IMPROVED) {
            for (const char* line : {"SPSummaryLine1Label", "SPSummaryLine2Label"}) {
                FLabel* found = Find<FLabel>(panel, line);
                if (!found) complete = false;
                SetBrush(found, m_pSpriteSet, "Separator0");
            }
        }
    }
    FStackPanel* board = Find<FStackPanel>(root, "SPSummaryButtonsStackPanel");
    if (!board) complete = false;
    if (board) {
        board->SetDirection(FStackPanel::DIRECTION_TOPTOBOTTOM);
        board->InvalidateMeasure();
        board->SetAlignment(FStackPanel::ALIGN_START);
        // Direction and alignment are set one by one, and each change is followed by its own
        // request for a new measure.
        board->InvalidateMeasure();
    }
    for (int set = 0; set < SET_COUNT; set++) {
        FCanvasPanel* canvas = Find<FCanvasPanel>(board, kButtonCanvases[set]);
        keep(m_apButtonPanels[set], canvas);
        for (const SetButton& button : kSetButtons[set]) {
            if (!button.Name) continue;
            std::snprintf(name, sizeof name, "%sButton", button.Name);
            if (!Find<FButton>(canvas, name)) complete = false;
        }
    }
    return complete;
}

// ---- opening and closing -----------------------------------------------------------------

void ZBWiiUIContextSPSummary::SetLevelSummary(FObject* summary) {
    // A record of another class is taken as none. IntroDone then treats the level as failed, and
    // StaticTargets leaves all rows at zero. The old record is released and the new one counted.
    ZBWiiSummarySP* record =
        summary && summary->IsKindOf(ZBWiiSummarySP::StaticGetClass()) ? static_cast<ZBWiiSummarySP*>(summary) : nullptr;
    FtReplaceCounted(m_pSummary, record);
}

// Visibility and context go together: a shown element belongs to this screen, a hidden one has no
// context. SetVisibility is called only on a real change, while the context is set each time.
void ZBWiiUIContextSPSummary::Show(FUIElement* element, bool shown) {
    if (!element) return;
    const int32_t visibility = shown ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN;
    if (element->Visibility != visibility) element->SetVisibility(visibility);
    element->SetContext(shown ? this : nullptr);
}

void ZBWiiUIContextSPSummary::InitParameter(int parameter) {
    using namespace zbwiiuicontextspsummary;
    ZBWiiUIContext::InitParameter(parameter);
    // The parameter is the button set. m_ButtonSet later indexes the canvases, clips and button
    // table without another check, so anything outside the range is replaced here.
    if (parameter < 0 || parameter >= SET_COUNT) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextSPSummary: no button set %d; the chapter set is shown\n",
               parameter);
        parameter = SET_CHAPTER;
    }
    m_ButtonSet = parameter;
    // All three canvases are hidden; StepBoard shows the chosen one again when the board has come
    // out.
    for (FCanvasPanel* canvas : m_apButtonPanels) Show(canvas, false);
    m_BoardState = BOARD_HIDDEN;
    // The default for the outro: unless a click chooses something else, OutroDone only hides the
    // page.
    m_NextScreen = NEXT_STAY;
    m_Skip = 0;
    ZBWiiUIContext* coins = m_pGame ? m_pGame->GetUIContext(ZBWiiUIContextScore::kScreenId) : nullptr;
    // The score screen gives the point where the flying number lands. If it is not there, the
    // previous target stays.
    if (auto* score = dynamic_cast<ZBWiiUIContextScore*>(coins)) {
        const FVector2 at = score->GetAccountPosition();
        m_CoinX = at.x;
        m_CoinY = at.y;
    }
}

// The model and its instance list their parts in the same order, so the name is looked up in the
// model and the flag read from the instance's part at the same index. The first part of that name
// decides; an unknown name counts as not shown.
bool ZBWiiUIContextSPSummary::IsBoardPartShown(const char* part) const {
    if (!m_pBoardModel || !m_pBoardInstance) return false;
    for (int i = 0; i < m_pBoardModel->GetPartCount(0); i++) {
        const FModel::ModelPart* modelPart = m_pBoardModel->GetPart(0, i);
        if (!modelPart || modelPart->GetName() != FName(part)) continue;
        FModelInstance::Part* own = m_pBoardInstance->GetPart(0, i);
        return own && (own->GetPartFlags() & FModel::PART_VISIBLE) != 0;
    }
    return false;
}

// A chapter button consists of parts on the board model and a button element over them, and both
// have to change, or a visible gear could not be clicked or an invisible one could. The search
// does not stop at the first match, so several parts of one name all change.
void ZBWiiUIContextSPSummary::ShowChapterButton(const char* button, const char* const parts[3], bool shown) {
    using namespace zbwiiuicontextspsummary;
    for (int p = 0; p < 3 && m_pBoardModel && m_pBoardInstance; p++) {
        for (int i = 0; i < m_pBoardModel->GetPartCount(0); i++) {
            const FModel::ModelPart* modelPart = m_pBoardModel->GetPart(0, i);
            if (!modelPart || modelPart->GetName() != FName(parts[p])) continue;
            // The flag is changed on the instance's part; the model's own part is left as it is.
            if (FModelInstance::Part* own = m_pBoardInstance->GetPart(0, i)) {
                if (shown) {
                    own->RaisePartFlags(FModel::PART_VISIBLE);
                } else {
                    own->ClearPartFlags(FModel::PART_VISIBLE);
                }
            }
        }
    }
    // The button is looked up in the chapter set's canvas only, so the other sets are not
    // affected.
    FButton* element = Find<FButton>(m_apButtonPanels[SET_CHAPTER], button);
    if (element) element->SetVisibility(shown ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN);
}

void ZBWiiUIContextSPSummary::PlayIntro() {
    using namespace zbwiiuicontextspsummary;
    ZBWiiUIContext::PlayIntro();
    if (m_pPageIntro) {
        // The clip starts over together with m_PageClock. PreDraw hands the clip the clock's total
        // rather than a step, so both have to begin at zero.
        m_pPageIntro->Reset();
        m_pPageIntro->ClipFlags = 1;
    }
    m_PageClock = 0.0f;
    // The intro and outro each name the skeleton they move; the instance is switched to the clip's
    // skeleton before that clip plays.
    if (m_pPageInstance && m_pPageIntro && m_pPageIntro->GetSkeleton()) m_pPageInstance->SetSkeleton(m_pPageIntro->GetSkeleton());
    UpdateUI();
    ZBWiiPlayMode* mode = PlayModeOf(m_pGame);
    // Play again is offered only while the play mode has no mode controller.
    ShowChapterButton("SPSummaryB3PlayAgainButton", kRetryParts, !(mode && mode->GetModeController()));
    ZBWiiAwards* awards = m_pGame ? m_pGame->GetAwards() : nullptr;
    const ZBWiiAwards::Award* award = awards ? awards->GetAward(kAwardEverySolved) : nullptr;
    ShowChapterButton("SPSummaryB3ContinueButton", kNextParts, !(award && award->IsAchieved()));
    if (State != DISPLAY_INTRO) SetState(DISPLAY_INTRO);
}

// Hides the elements, starts the page's and the board's closing clips together and saves the
// active profile. m_NextScreen has to be set before the call, because it decides here whether the
// professor gets a request and in OutroDone where to go.
void ZBWiiUIContextSPSummary::PlayOutro() {
    using namespace zbwiiuicontextspsummary;
    ZBWiiUIContext::PlayOutro();
    if (m_pRootPanel) Show(m_pRootPanel, false);
    FSkeletalAnimation* boardOutro = m_apBoardOutro[m_ButtonSet];
    for (FSkeletalAnimation* clip : {m_pPageOutro, boardOutro}) {
        if (!clip) continue;
        clip->Reset();
        clip->ClipFlags = 1;
    }
    if (ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr) profile->Save(nullptr, nullptr);
    // Only a page that closes without leaving the level gets here, and only when the professor's
    // state is not 0.
    if (m_NextScreen != NEXT_CHAPTERS && m_NextScreen != NEXT_SHELF && m_NextScreen != NEXT_LEVEL &&
        ZBWiiProfessor::StaticGetState(m_pGame) != 0) {
        if (ZBWiiProfessorQueue* professor = ZBWiiProfessor::StaticFind(m_pGame)) professor->AppendRequest(kProfessorLeave);
    }
    m_PageClock = 0.0f;
    m_BoardClock = 0.0f;
    if (m_pPageInstance && m_pPageOutro && m_pPageOutro->GetSkeleton()) m_pPageInstance->SetSkeleton(m_pPageOutro->GetSkeleton());
    if (m_pBoardInstance && boardOutro && boardOutro->GetSkeleton()) m_pBoardInstance->SetSkeleton(boardOutro->GetSkeleton());
    if (State != DISPLAY_OUTRO) SetState(DISPLAY_OUTRO);
    // Set whether or not the board had come out. Render then draws the board, and Tick waits for
    // its clip as well as the page's.
    m_BoardState = BOARD_OUTRO;
}

void ZBWiiUIContextSPSummary::IntroDone() {
    using namespace zbwiiuicontextspsummary;
    // This has to come first: it zeroes the targets and hides the rows, which would undo
    // StaticTargets and StartRow below.
    ResetTally();
    ZBWiiLevelSlotInfo* info = m_pGame ? m_pGame->GetCurrentLevelSlotInfo() : nullptr;
    const int32_t slot = LevelSlotOf(m_pGame);
    const int32_t chapter = info ? info->chapterIndex : -1;
    const int32_t level = info ? info->levelIndex : -1;
    wchar_t line[32];
    StaticFormatTitle(slot, chapter, level, line, 16);
    SetLabelText(m_pTitleLabel, line);

    const FText* stored = info ? info->GetLevelName() : nullptr;
    const wchar_t* name = stored ? static_cast<const wchar_t*>(*stored) : L"";
    // From here on the name is never null, so the tests and the formatting below can read it.
    if (!name) name = L"";
    FText* shown = nullptr;
    // A level from a slot shows its own name, or the default text when the name is empty. A disc
    // level's name goes through StaticChapterLevelName, which may drop a leading number.
    if (slot != -1) {
        if (!*name && m_pDefaultNameText) {
            shown = m_pDefaultNameText;
            // The default text belongs to the screen. The extra count makes this branch equal to
            // the ones with a new text, so the single release below fits them all.
            shown->AddRef();
        } else {
            shown = MakeText(name);
        }
    } else {
        shown = MakeText(StaticChapterLevelName(name, chapter, level));
    }
    if (m_pLevelNameBlock) {
        FtReplaceCounted(m_pLevelNameBlock->Text, shown);
        m_pLevelNameBlock->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
    }
    FtSafeRelease(shown);

    ZBWiiPlayMode* mode = PlayModeOf(m_pGame);
    const bool success = m_pSummary && m_pSummary->GetResult() != 0;
    StaticFormatTime(mode ? mode->GetLevelTime() : 0.0f, success, line, 32);
    SetLabelText(m_pTimeLabel, line);

    // The targets have to be in place before the first row starts, since CountRows runs towards
    // them from the next frame on.
    StaticTargets(m_pSummary, m_RowTargets);
    if (success) {
        m_TallyStep = ROW_SUCCESS;
        StartRow(ROW_SUCCESS);
    } else {
        // A failed level has nothing to count: only the failed row is shown, and StepTally opens
        // the board on its first pass.
        m_TallyStep = ROW_FAILED;
        Show(m_apRowPanels[ROW_FAILED], true);
    }

    // Buttons left from an earlier showing are removed first, so none is added twice.
    RemoveAllMenuButtons();
    for (const SetButton& button : kSetButtons[m_ButtonSet]) {
        if (!button.Name) continue;
        AddMenuButton(button.Name, uint32_t(button.Index), static_cast<HANDLER>(&ZBWiiUIContextSPSummary::ButtonClick),
                      m_apButtonPanels[m_ButtonSet]);
    }
    if (m_pRootPanel) Show(m_pRootPanel, true);
}

// ---- what the page writes --------------------------------------------------------------------

void ZBWiiUIContextSPSummary::StaticFormatTitle(int32_t slot, int32_t chapter, int32_t level, wchar_t* out,
                                                size_t room) {
    if (!out || room == 0) return;
    if (slot != -1) {
        // Slots count from 0 and are shown from 1 with two digits: slot 4 reads "05".
        std::swprintf(out, room, L"%02i", slot + 1);
    } else {
        // Both indices count from 0: chapter 2, level 4 reads "3-05". Without a slot info both are
        // -1, and the title reads "0-00".
        std::swprintf(out, room, L"%i-%02i", chapter + 1, level + 1);
    }
}

void ZBWiiUIContextSPSummary::StaticFormatTime(float seconds, bool success, wchar_t* out, size_t room) {
    if (!out || room == 0) return;
    int minutes = 0, whole = 0, hundredths = 0;
    // A time that is no finite positive number shows as none.
    if (success && std::isfinite(seconds) && seconds > 0.0f && seconds < 2.0e9f) {
        // Minutes wrap at 60 and hours are not shown: 125.5 seconds read "02:05:50", and 3725
        // seconds, which are 62 minutes and 5 seconds, read "02:05:00". The upper limit in the
        // test above keeps the whole seconds within an int.
        minutes = int(std::floor(seconds / 60.0f)) % 60;
        whole = int(std::floor(seconds)) % 60;
        hundredths = int(std::floor(100.0 * std::fmod(double(seconds), 1.0)));
    }
    std::swprintf(out, room, L"%02d:%02d:%02d", minutes, whole, hundredths);
}

const wchar_t* ZBWiiUIContextSPSummary::StaticChapterLevelName(const wchar_t* name, int32_t chapter, int32_t level) {
    if (!name) return L"";
    // The tutorial levels of the first chapter show their names unchanged, even with a number in
    // front.
    if (chapter == 0 && level >= 0 && level < ZBWiiSinglePlayerMode::TUTORIAL_LEVELS) return name;
    // A name that begins with the level's five-character number ("3-05 ")
    // shows what follows it, since the title shows the number; any other
    // name (the levels' own names carry none) shows whole.
    const bool numbered = std::iswdigit(name[0]) && name[1] == L'-' && std::iswdigit(name[2]) && std::iswdigit(name[3]) &&
                          name[4] == L' ';
    // "3-05 Name" becomes "Name". The tests above stop at the first mismatch, so a name shorter
    // than five characters is not read beyond its end.
    return numbered ? name + 5 : name;
}

// Fills in the end value of each row in units of kUnit, which CountRows multiplies back. The total
// and previous scores are divided for that, and any remainder is dropped; the other values are
// taken as they are. Without a summary every target is 0.
void ZBWiiUIContextSPSummary::StaticTargets(const ZBWiiSummarySP* summary, int32_t targets[ROW_COUNT]) {
    for (int row = 0; row < ROW_COUNT; row++) targets[row] = 0;
    if (!summary) return;
    targets[ROW_SUCCESS] = summary->GetResult();
    targets[ROW_SAVED_PARTS] = summary->GetSavedParts();
    targets[ROW_BONUS] = summary->GetBonus();
    targets[ROW_TIME_BONUS] = summary->GetTimeClass();
    targets[ROW_TOTAL] = summary->GetTotalScore() / kUnit;
    targets[ROW_PREVIOUS] = summary->GetPreviousScore() / kUnit;
    // The difference is taken in 64 bits, because two 32-bit scores of opposite sign could
    // overflow an int.
    const int64_t gain = int64_t(summary->GetTotalScore()) - int64_t(summary->GetPreviousScore());
    // An equal or lower score gives 0, and so does a gain smaller than one unit. StepTally takes a
    // 0 here to mean that no number flies.
    targets[ROW_IMPROVED] = gain > 0 ? int32_t(gain / kUnit) : 0;
}

FString ZBWiiUIContextSPSummary::GetScoreText(int row) const {
    using namespace zbwiiuicontextspsummary;
    // Only the rows before the failed one have a score label. For any other row, or a label
    // without a text, the result is empty.
    if (row < 0 || row >= ROW_FAILED) return FString(L"");
    char name[64];
    std::snprintf(name, sizeof name, "SPSummary%dScoreLabel", row);
    FLabel* label = Find<FLabel>(m_apRowPanels[row], name);
    FObject* content = label ? label->Content : nullptr;
    if (!content || !content->IsKindOf(FText::StaticGetClass())) return FString(L"");
    return FString(static_cast<const wchar_t*>(*static_cast<FText*>(content)));
}

// ---- the tally ---------------------------------------------------------------------------------

void ZBWiiUIContextSPSummary::ResetTally() {
    // Clears what an earlier showing left. m_TallyStep is not touched; IntroDone sets it
    // afterwards.
    for (int row = 0; row < ROW_COUNT; row++) {
        m_RowTargets[row] = 0;
        m_RowStates[row] = ROW_IDLE;
        if (m_apRowPanels[row]) m_apRowPanels[row]->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
    }
    if (m_pSeparator2) m_pSeparator2->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
    // The two flags are read together: started without over means the number is under way, and
    // over means that nothing flies any more, whatever started says.
    m_FlightStarted = 0;
    m_FlightOver = 0;
}

void ZBWiiUIContextSPSummary::ColorSingleSummary(unsigned int row, COLOR color) {
    using namespace zbwiiuicontextspsummary;
    // The row is unsigned, so a negative number passed in becomes a very large one and is refused
    // here as well.
    if (row >= unsigned(ROW_COUNT)) return;
    const FVector4& c = color == COLOR_GOLD ? kGold : kWhite;
    char name[64];
    for (const char* format : {"SPSummary%dLabel", "SPSummary%dScoreLabel"}) {
        std::snprintf(name, sizeof name, format, int(row));
        FLabel* label = Find<FLabel>(m_apRowPanels[row], name);
        if (!label) continue;
        label->TextColor = FColorVec4(c.x, c.y, c.z, c.w);
        // The null string keeps the text and only passes the new colour on to the text block that
        // draws it.
        RewriteLabel(label, nullptr);
    }
    if (m_pRootPanel) {
        m_pRootPanel->InvalidateArrange();
        m_pRootPanel->InvalidateMeasure();
    }
}

// The row indexes kScoreFormats unchecked, so it must be a valid one. The format belongs to the
// row: 30 points read "30" in most rows, but "+30" in the improved row.
void ZBWiiUIContextSPSummary::WriteScore(int row, int32_t points) {
    using namespace zbwiiuicontextspsummary;
    char name[64];
    std::snprintf(name, sizeof name, "SPSummary%dScoreLabel", row);
    wchar_t text[32];
    std::swprintf(text, 32, kScoreFormats[row], points);
    RewriteLabel(Find<FLabel>(m_apRowPanels[row], name), text);
    if (m_pRootPanel) {
        m_pRootPanel->InvalidateArrange();
        m_pRootPanel->InvalidateMeasure();
    }
}

void ZBWiiUIContextSPSummary::StartRow(int row) {
    // The failed row has no score, so it is shown by IntroDone and never counted.
    if (row < 0 || row >= ROW_FAILED) return;
    m_RowStates[row] = ROW_COUNTING;
    // All rows share this one counter. That works because StepTally starts a row only after the
    // one before it is done, so no two rows count at once.
    m_Counter = 0.0f;
    ColorSingleSummary(unsigned(row), COLOR_GOLD);
    // Writes the starting zero before the row becomes visible, so that no amount from an earlier
    // showing appears.
    WriteScore(row, int32_t(m_Counter));
    if (m_apRowPanels[row]) m_apRowPanels[row]->SetVisibility(FUIElement::VISIBILITY_VISIBLE);
    if (m_pRootPanel) {
        m_pRootPanel->InvalidateArrange();
        m_pRootPanel->InvalidateMeasure();
    }
}

void ZBWiiUIContextSPSummary::CountRows(float dt) {
    // A step that is not a finite number counts as 0, since adding it would spoil the counter for
    // good.
    const float step = std::isfinite(dt) ? dt : 0.0f;
    for (int row = 0; row < ROW_COUNT; row++) {
        if (m_RowStates[row] != ROW_COUNTING) continue;
        // The target is in units, the counter in points. A target of 0 is reached on the first
        // pass, so such a row is done one frame after it starts.
        const float end = float(m_RowTargets[row] * kUnit);
        m_Counter = m_Counter + kCountRate * step;
        if (m_Counter >= end) m_Counter = end;
        // A skip takes the row straight to its end value. The next rows still start one at a time,
        // so the remaining ones finish at about one per frame.
        if (m_Skip) m_Counter = end;
        WriteScore(row, int32_t(m_Counter));
        if (m_Counter >= end) {
            m_RowStates[row] = ROW_DONE;
            // The row is gold while it counts and turns white when it stands.
            ColorSingleSummary(unsigned(row), COLOR_WHITE);
        }
    }
}

void ZBWiiUIContextSPSummary::StepTally() {
    using namespace zbwiiuicontextspsummary;
    // Each call moves the tally on by one step at most, and only when the present row is done. The
    // rows go in order from success to improved, except that the time bonus is left out for the
    // sets without one.
    const int s = m_TallyStep;
    if (s == ROW_FAILED) {
        // The board opens once: StartBoard leaves BOARD_HIDDEN, so later frames skip this.
        if (m_BoardState == BOARD_HIDDEN) StartBoard();
        return;
    }
    if (s < 0 || s > ROW_IMPROVED || m_RowStates[s] != ROW_DONE) return;
    if (s == ROW_BONUS) {
        // The second separator appears just before the total in either case: here for the sets
        // that go directly to it, otherwise after the time bonus.
        if (m_ButtonSet == SET_CHAPTER) {
            m_TallyStep = ROW_TIME_BONUS;
        } else {
            // Only chapter levels have a time bonus.
            if (m_pSeparator2) m_pSeparator2->SetVisibility(FUIElement::VISIBILITY_VISIBLE);
            m_TallyStep = ROW_TOTAL;
        }
        StartRow(m_TallyStep);
    } else if (s == ROW_TIME_BONUS) {
        if (m_pSeparator2) m_pSeparator2->SetVisibility(FUIElement::VISIBILITY_VISIBLE);
        m_TallyStep = ROW_TOTAL;
        StartRow(m_TallyStep);
    } else if (s == ROW_IMPROVED) {
        // The improved row stays the current step from here on, so this flag keeps its ending from
        // being run on every frame.
        if (m_FlightStarted) return;
        // For a level from a slot the score is stored and the board opened at once. Both flags are
        // raised, so no number flies.
        if (LevelSlotOf(m_pGame) != -1) {
            StoreScore();
            StartBoard();
            m_FlightStarted = 1;
            m_FlightOver = 1;
            return;
        }
        char name[64];
        std::snprintf(name, sizeof name, "SPSummary%dScoreLabel", int(ROW_IMPROVED));
        if (FLabel* label = Find<FLabel>(m_apRowPanels[ROW_IMPROVED], name)) {
            const FRect rect = label->GetRect();
            // The flight begins at the top right corner of the score label, where the last digit
            // of the right-aligned gain stands.
            m_FlightX = rect.r;
            m_FlightY = rect.t;
        }
        m_FlightStarted = 1;
        // Without a gain there is nothing to send, so the board does not wait for an arrival.
        if (m_RowTargets[ROW_IMPROVED] == 0) {
            StartBoard();
            m_FlightOver = 1;
        }
    } else {
        m_TallyStep = s + 1;
        StartRow(m_TallyStep);
    }
}

// Moves the number one step towards the coins, and on arrival opens the board and stores the
// score. The board thus waits for the flight when there is one.
void ZBWiiUIContextSPSummary::StepFlight() {
    using namespace zbwiiuicontextspsummary;
    if (!m_FlightStarted || m_FlightOver) return;
    // Each frame covers a fixed share of the distance still left, so the number starts fast and
    // slows down near the coins. It depends on the frames, not on the time passed.
    m_FlightX = m_FlightX + (m_CoinX - m_FlightX) * kFlightShare;
    m_FlightY = m_FlightY + (m_CoinY - m_FlightY) * kFlightShare;
    wchar_t digits[16];
    // The flying number shows the gain in points without the plus sign, so the target in units is
    // multiplied back.
    std::swprintf(digits, 16, L"%d", m_RowTargets[ROW_IMPROVED] * kUnit);
    char name[64];
    std::snprintf(name, sizeof name, "SPSummary%dScoreLabel", int(ROW_IMPROVED));
    FLabel* label = Find<FLabel>(m_apRowPanels[ROW_IMPROVED], name);
    const FRect rect = label ? label->GetRect() : FRect(0.0f, 0.0f, 0.0f, 0.0f);
    m_FlyingNumber.Build(digits, std::wcslen(digits), m_pGame ? m_pGame->GetFont(kLargeFont) : nullptr,
                         FSize(rect.r - rect.l, rect.b - rect.t), kFormatLeft);
    const float dx = m_FlightX - m_CoinX;
    const float dy = m_FlightY - m_CoinY;
    // The squared distance is compared, so kArrival is a squared length and no root is needed.
    // Since every step leaves a share of the way, the exact target might never be met; coming near
    // it has to be enough.
    if (dx * dx + dy * dy <= kArrival) {
        StartBoard();
        // The score goes into the profile before the coin display is asked to refresh, so a
        // refresh that reads the profile finds the new amount.
        StoreScore();
        if (ZBWiiScoreDisplay* coins =
                ZBWiiScoreDisplay::StaticOf(m_pGame ? m_pGame->GetUIContext(ZBWiiUIContextScore::kScreenId) : nullptr)) {
            coins->SetRefreshPending(1);
        }
        // m_FlightOver is what ends the flight. The next StepTally raises m_FlightStarted once
        // more, and StepFlight and Render stay idle all the same because over is still set.
        m_FlightStarted = 0;
        m_FlightOver = 1;
    }
}

void ZBWiiUIContextSPSummary::StoreScore() {
    // Without an active profile nothing is stored.
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    if (m_pSummary && profile) m_pSummary->SyncScore(profile);
}

void ZBWiiUIContextSPSummary::EventSelect(FObject* sender, FInputMap::EventArgs* arguments) {
    ZBWiiUIContext::EventSelect(sender, arguments);
    // A skip counts only while the page is up and is taken once. It stays set until InitParameter,
    // so it holds for all the rows still to come.
    if (State != DISPLAY_SHOWN || m_Skip || !arguments) return;
    if (!ScreenUser(arguments)) return;
    // The input is recognised by either of its two names.
    if (arguments->EventName == FName("GrabStart") || arguments->Name == FName("GrabStart")) m_Skip = 1;
}

// ---- the button board --------------------------------------------------------------------------

FName ZBWiiUIContextSPSummary::GetBoneName(const FName& recordBone) {
    // All three button sets use the same board model, so buttons from different sets share its
    // bones: play again and back both sit on "RetryBone". A name outside the list gives
    // FName::NONE.
    static const struct {
        const char* Record;
        const char* Bone;
    } kBones[] = {
        {"SPSummaryB3PlayAgainBone", "RetryBone"}, {"SPSummaryB2PlayAgainBone", "RetryBone"},
        {"SPSummaryB1BackBone", "RetryBone"},      {"SPSummaryB3ContinueBone", "NextBone"},
        {"SPSummaryB3MenuBone", "MenuBone"},       {"SPSummaryB2MenuBone", "MenuBone"},
    };
    for (const auto& entry : kBones) {
        if (recordBone == FName(entry.Record)) return FName(entry.Bone);
    }
    return FName::NONE;
}

void ZBWiiUIContextSPSummary::StartBoard() {
    // All sets' intros are reset, though only the chosen one is played below.
    for (FSkeletalAnimation* clip : m_apBoardIntro) {
        if (!clip) continue;
        clip->Reset();
        clip->ClipFlags = 1;
    }
    m_BoardClock = 0.0f;
    FSkeletalAnimation* intro = m_apBoardIntro[m_ButtonSet];
    if (m_pBoardInstance && intro && intro->GetSkeleton()) m_pBoardInstance->SetSkeleton(intro->GetSkeleton());
    // Leaving BOARD_HIDDEN also tells StepTally that the board has been opened.
    m_BoardState = BOARD_INTRO;
}

void ZBWiiUIContextSPSummary::StepBoard(float dt) {
    if (m_BoardState != BOARD_INTRO || State != DISPLAY_SHOWN) return;
    // Only the clock moves here. PreDraw passes it to the clip, so the clip's end is noticed in
    // the Tick after the drawing that reached it.
    m_BoardClock += dt;
    FSkeletalAnimation* intro = m_apBoardIntro[m_ButtonSet];
    // The buttons wait for the clip to end; a set without a clip goes on at once.
    if (intro && intro->ClipState != FAnimation::CLIPSTATE_DEAD) return;
    FSkeleton* skeleton = m_pBoardInstance ? m_pBoardInstance->GetSkeleton() : nullptr;
    for (int i = 0; skeleton && i < m_MenuButtons.GetCount(); i++) {
        const int bone = skeleton->FindBone(GetBoneName(m_MenuButtons[i].BoneName));
        // The bones are read only after the intro has ended, so the stored matrix is the resting
        // place and not a pose from the middle of the clip. A button whose bone is not found keeps
        // the matrix it had.
        if (bone >= 0) m_MenuButtons[i].BoneMatrix = skeleton->GetBone(bone)->Transform;
    }
    // The button elements appear only now, so none can be pointed at while the board is still
    // moving.
    Show(m_apButtonPanels[m_ButtonSet], true);
    m_BoardState = BOARD_SHOWN;
}

void ZBWiiUIContextSPSummary::StepBounce() {
    ZBWiiSummarySteps::Bounce(m_MenuButtons, m_pBoardInstance ? m_pBoardInstance->GetSkeleton() : nullptr, &GetBoneName,
                              FApplication::StaticGetRunTime());
}

// ---- the buttons ---------------------------------------------------------------------------------

FUser* ZBWiiUIContextSPSummary::ScreenUser(const FUIElement::EventArgs* arguments) {
    FUser* user = arguments ? arguments->User : nullptr;
    if (!user) return nullptr;
    // The user is looked up by index among this screen's own users, and the screen's entry is
    // returned. A record without a user, or with one this screen does not have, gives null and the
    // callers ignore the event.
    auto found = Users.Find(user->GetUserIndex());
    return found.IsValid() ? found->Value : nullptr;
}

FUser* ZBWiiUIContextSPSummary::ScreenUser(const FInputMap::EventArgs* arguments) {
    FUser* user = arguments ? arguments->User : nullptr;
    if (!user) return nullptr;
    auto found = Users.Find(user->GetUserIndex());
    return found.IsValid() ? found->Value : nullptr;
}

void ZBWiiUIContextSPSummary::MenuButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextspsummary;
    ZBWiiUIContext::MenuButtonMouseEnter(sender, arguments);
    if (State != DISPLAY_SHOWN) return;
    FUser* user = ScreenUser(arguments);
    // The button is taken from what the user is pointing at, not from the sender, and a hovered
    // element that is no button gives no tip.
    FButton* button = user ? ButtonOf(GetHoverElement(user)) : nullptr;
    ZBWiiToolTips* tips = m_pGame ? ZBWiiToolTips::StaticOf(m_pGame->GetUIContext(kScreenToolTip)) : nullptr;
    if (!button || !tips) return;
    tips->SetToolTipText(button->ToolTipHead, button->ToolTipText, user->GetUserIndex());
    tips->Enable(user->GetUserIndex(), 1);
}

void ZBWiiUIContextSPSummary::MenuButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextspsummary;
    ZBWiiUIContext::MenuButtonMouseLeave(sender, arguments);
    FUser* user = arguments ? arguments->User : nullptr;
    ZBWiiToolTips* tips = m_pGame ? ZBWiiToolTips::StaticOf(m_pGame->GetUIContext(kScreenToolTip)) : nullptr;
    // The state is not asked here, unlike on entering, so a tip can still be switched off while
    // the page is closing.
    if (user && tips) tips->Enable(user->GetUserIndex(), 0);
}

void ZBWiiUIContextSPSummary::ButtonClick(FObject* sender, void*) {
    using namespace zbwiiuicontextspsummary;
    // Clicks count only at the last step of the tally, on the improved or the failed row. Before
    // that the rows are still being counted.
    if ((m_TallyStep != ROW_IMPROVED && m_TallyStep != ROW_FAILED) || State != DISPLAY_SHOWN) return;
    FButton* button = ButtonOf(sender);
    const ZBWiiUIElementData* data = button ? ZBWiiUIElementData::StaticOf(button) : nullptr;
    if (!data) return;
    switch (data->GetUIElementIndex()) {
        case INDEX_PLAY_AGAIN: {
            ZBWiiPlayMode* mode = PlayModeOf(m_pGame);
            if (mode) {
                // Play again leaves m_NextScreen at NEXT_STAY, so after the outro the page is only
                // hidden. The play mode is stopped and its mode controller, if there is one,
                // initialised again.
                mode->SetPlayMode(ZBWiiPlayMode::PLAY_STOP);
                if (ZBWiiModeController* controller = mode->GetModeController()) controller->Init(m_pGame, 0);
            }
            PlayOutro();
            break;
        }
        // No outro yet: it starts in EventLevelInfoJobDone, once the next level has proved
        // readable.
        case INDEX_CONTINUE: NextLevel(); break;
        case INDEX_CHAPTERS:
            // Chosen before PlayOutro, which reads it to decide about the professor's request.
            m_NextScreen = NEXT_CHAPTERS;
            PlayOutro();
            break;
        case INDEX_SHELF:
            m_NextScreen = NEXT_SHELF;
            PlayOutro();
            break;
        default: break;
    }
}

void ZBWiiUIContextSPSummary::NextLevel() {
    // One load at a time: a second click while the next level's slot info
    // loads would hand the loader the same slot twice.
    if (m_NextLevelLoading) return;
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    ZBWiiLevelSlotInfo* info = m_pGame ? m_pGame->GetCurrentLevelSlotInfo() : nullptr;
    if (!mode) return;
    ZBWiiModeLogic::NextLevelDesc desc;
    desc.CurrentChapter = info ? info->chapterIndex : -1;
    desc.CurrentLevel = info ? info->levelIndex : -1;
    desc.NextChapter = 0;
    desc.NextLevel = 0;
    // When the mode names no next level the click does nothing, and the page stays open.
    if (!mode->GetNextLevel(&desc)) return;
    m_pGame->StopMusic();
    m_NextChapter = desc.NextChapter;
    m_NextLevel = desc.NextLevel;
    // The loader writes the new slot info into this member, so the old one has to be released
    // first or its count would be lost.
    FtSafeRelease(m_pNextSlotInfo);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // The loading flag is not yet set at this point, so a later click can try again.
    if (!job) return;
    job->SetOuter(this);
    wchar_t path[256];
    std::swprintf(path, 256, L"Levels/sp/c%i/%02d.zbl", m_NextChapter + 1, m_NextLevel);
    ZBWiiImportLevelSlotInfoOptions* options = static_cast<ZBWiiImportLevelSlotInfoOptions*>(FObject::StaticConstructObject(
        ZBWiiImportLevelSlotInfoOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (options) {
        // Text numbers run through all chapters from 1, while the file keeps the level's index
        // from 0. Chapter 2, level 4 reads "Levels/sp/c3/04.zbl" with the name
        // "SPLevelName25Text", as 2 * 10 + 4 + 1 is 25.
        const int n = m_NextChapter * 10 + m_NextLevel + 1;
        wchar_t key[64];
        std::swprintf(key, 64, L"SPLevelName%02dText", n);
        options->nameTextId = key;
        std::swprintf(key, 64, L"SPLevelDesc%02dText", n);
        options->descTextId = key;
    }
    job->LoadObject(reinterpret_cast<FObject**>(&m_pNextSlotInfo), ZBWiiLevelSlotInfo::StaticGetClass(), path, nullptr,
                    FName::NONE, FName::NONE, options);
    FtSafeRelease(options);
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextSPSummary::EventLevelInfoJobDone));
    // Set before the job is handed over, so the callback that clears it cannot come first.
    m_NextLevelLoading = 1;
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiUIContextSPSummary::EventLevelInfoJobDone(FObject*, void*) {
    // Cleared before anything is checked, so after a failed load the button works again.
    m_NextLevelLoading = 0;
    if (m_pNextSlotInfo && !m_pNextSlotInfo->IsKindOf(ZBWiiLevelSlotInfo::StaticGetClass())) {
        FtSafeRelease(m_pNextSlotInfo);
    }
    if (!m_pNextSlotInfo) {
        // A missing or unreadable level starts nothing: the page stays with its buttons.
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextSPSummary: the level Levels/sp/c%i/%02d.zbl could not be read\n",
               m_NextChapter + 1, m_NextLevel);
        return;
    }
    // The indices are set here from the choice made in NextLevel, so they do not depend on what
    // the load put there.
    m_pNextSlotInfo->category = m_NextChapter;
    m_pNextSlotInfo->chapterIndex = m_NextChapter;
    m_pNextSlotInfo->levelIndex = m_NextLevel;
    // The target has to stand before PlayOutro, or the outro would count as a plain close and send
    // the professor's request.
    m_NextScreen = NEXT_LEVEL;
    PlayOutro();
}

// ---- the end of the outro ---------------------------------------------------------------------------

void ZBWiiUIContextSPSummary::SetAllUsersIdle() { ZBWiiSummarySteps::SetPlayersIdle(); }

void ZBWiiUIContextSPSummary::RequestRendererBrighten() { ZBWiiSummarySteps::Brighten(m_pGame); }

// Called from Tick on every frame in DISPLAY_OUTRO_DONE, until a branch hides the page. The next
// level may need several calls, since the play mode has to return to building first; the other
// targets are finished in one.
void ZBWiiUIContextSPSummary::OutroDone() {
    using namespace zbwiiuicontextspsummary;
    ZBWiiUIContextCurtain* curtain =
        dynamic_cast<ZBWiiUIContextCurtain*>(m_pGame ? m_pGame->GetUIContext(kScreenCurtain) : nullptr);
    ZBWiiWindow* window = m_pGame ? m_pGame->GetWindow() : nullptr;
    ZBWiiUIContext* professor = m_pGame ? m_pGame->GetUIContext(kScreenProfessor) : nullptr;
    switch (m_NextScreen) {
        case NEXT_STAY: SetState(DISPLAY_HIDDEN); break;
        case NEXT_LEVEL: {
            ZBWiiMode* current = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
            if (!current || !current->IsKindOf(ZBWiiSinglePlayerMode::StaticGetClass())) break;
            ZBWiiSinglePlayerMode* mode = static_cast<ZBWiiSinglePlayerMode*>(current);
            // The mode is taken out of the summary only once: the inventory is put away, the play
            // stopped and the users set idle. After that this block is passed over.
            if (mode->GetPlayState() == ZBWiiPlayMode::PLAY_SUMMARY) {
                if (ZBWiiInventory* bin = mode->GetInventory()) bin->Deactivate();
                mode->SetPlayMode(ZBWiiPlayMode::PLAY_STOP);
                SetAllUsersIdle();
            }
            // Until the mode is building again the branch ends without changing the state, so the
            // next frame comes back here.
            if (mode->GetPlayState() != ZBWiiPlayMode::PLAY_BUILDING || !m_pNextSlotInfo) break;
            mode->ReleaseLevelInfo();
            // The old level info and level are released before the curtain is told what to load.
            m_pGame->ReleaseLevel();
            wchar_t path[256];
            std::swprintf(path, 256, L"Levels/sp/c%i/%02i.zbl", m_NextChapter + 1, m_NextLevel);
            ZBWiiGame::LoadLevelInfo record;
            record.Path = FString(path);
            record.Group = m_NextChapter;
            record.Level = m_NextLevel;
            record.PlayerCount = -1;
            // Tutorials count from 1, and 0 means none: the first chapter's level 1 gives 2, while
            // any level of another chapter gives 0.
            record.Tutorial = m_NextChapter == 0 && m_NextLevel >= 0 && m_NextLevel < ZBWiiSinglePlayerMode::TUTORIAL_LEVELS
                                  ? uint32_t(m_NextLevel + 1)
                                  : 0;
            m_pNextSlotInfo->category = m_NextChapter;
            m_pNextSlotInfo->chapterIndex = m_NextChapter;
            m_pNextSlotInfo->levelIndex = m_NextLevel;
            m_pGame->SetCurrentLevelSlotInfo(m_pNextSlotInfo);
            if (curtain) curtain->SetLoadLevelInfo(&record);
            m_pGame->NextUIContext(kScreenLeft, kScreenCurtain, int(NEXT_LEVEL));
            // The professor's window is raised after the curtain has been requested.
            if (window && professor) window->ToTop(professor);
            mode->SetPlayMode(ZBWiiPlayMode::PLAY_NONE);
            SetState(DISPLAY_HIDDEN);
            break;
        }
        case NEXT_CHAPTERS:
        case NEXT_SHELF:
            // With no level to load the record is cleared, so that the curtain does not take up
            // one from an earlier change.
            if (curtain) curtain->SetLoadLevelInfo(nullptr);
            if (m_pGame) m_pGame->NextUIContext(kScreenLeft, kScreenCurtain, int(m_NextScreen));
            if (window && professor) window->ToTop(professor);
            SetState(DISPLAY_HIDDEN);
            break;
        default: SetState(DISPLAY_HIDDEN); break;
    }
    // Reached on every path, also on the frames that still wait for the play mode.
    RequestRendererBrighten();
}

// ---- frames ----------------------------------------------------------------------------------------

void ZBWiiUIContextSPSummary::Tick(float dt) {
    using namespace zbwiiuicontextspsummary;
    // The display states go from intro to shown to outro and hidden, with a short state after each
    // clip where the change is carried out. The tally, the flight and the board are stepped after
    // the state, so they see the one just set.
    ZBWiiUIContext::Tick(dt);
    switch (State) {
        case DISPLAY_INTRO:
            // The clock stands still until the build is finished, so the intro is not cut short by
            // a slow load.
            if (!IsJobDone()) break;
            m_PageClock += dt;
            // A missing clip counts as finished, here as in the outro, so the page cannot hang on
            // it.
            if (!m_pPageIntro || m_pPageIntro->ClipState == FAnimation::CLIPSTATE_DEAD) SetState(DISPLAY_INTRO_DONE);
            break;
        case DISPLAY_INTRO_DONE:
            IntroDone();
            SetState(DISPLAY_SHOWN);
            break;
        case DISPLAY_OUTRO: {
            // The message box holds the outro while it stands.
            ZBWiiUIContext* box = m_pGame ? m_pGame->GetUIContext(kScreenMessageBox) : nullptr;
            // Neither clock moves while the box is up, so both closing clips stand still and go on
            // from the same point.
            if (box && box->IsInWindow()) break;
            m_PageClock += dt;
            m_BoardClock += dt;
            FSkeletalAnimation* boardOutro = m_apBoardOutro[m_ButtonSet];
            const bool pageDone = !m_pPageOutro || m_pPageOutro->ClipState == FAnimation::CLIPSTATE_DEAD;
            const bool boardDone = !boardOutro || boardOutro->ClipState == FAnimation::CLIPSTATE_DEAD;
            // Page and board have clips of their own, and the longer one decides when the outro is
            // over.
            if (pageDone && boardDone) {
                SetAllUsersIdle();
                SetState(DISPLAY_OUTRO_DONE);
                m_BoardState = BOARD_OUTRO_DONE;
            }
            break;
        }
        case DISPLAY_OUTRO_DONE:
            OutroDone();
            m_BoardState = BOARD_HIDDEN;
            break;
        default: break;
    }
    // Counting comes before the tally step, so a row that ends in this frame starts its successor
    // in the same one. The new row begins to count in the next frame.
    CountRows(dt);
    if (State == DISPLAY_SHOWN) StepTally();
    StepFlight();
    StepBoard(dt);
    // The buttons bounce during the outro too, but not while the board's intro plays, as their
    // resting matrices are read only at its end.
    if (m_BoardState == BOARD_SHOWN || m_BoardState == BOARD_OUTRO) StepBounce();
}

void ZBWiiUIContextSPSummary::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsJobDone()) return;
    // Each clip is updated only in the state it belongs to and is given the total of its clock.
    // This is also what brings it to the ended state that Tick waits for.
    if (State == DISPLAY_INTRO && m_pPageIntro) m_pPageIntro->Update(m_PageClock);
    if (m_BoardState == BOARD_INTRO && m_apBoardIntro[m_ButtonSet]) m_apBoardIntro[m_ButtonSet]->Update(m_BoardClock);
    if (State == DISPLAY_OUTRO && m_pPageOutro) m_pPageOutro->Update(m_PageClock);
    if (m_BoardState == BOARD_OUTRO && m_apBoardOutro[m_ButtonSet]) m_apBoardOutro[m_ButtonSet]->Update(m_BoardClock);
    // The page keeps the pose its intro left while the page is active.
    if (State != DISPLAY_SHOWN && m_pPageModel && m_pPageInstance) FtPoseSkeletalParts(m_pPageModel, m_pPageInstance);
    // The board is posed on every frame, since StepBounce works on its skeleton even when no clip
    // is playing.
    if (m_pBoardModel && m_pBoardInstance) FtPoseSkeletalParts(m_pBoardModel, m_pBoardInstance);
}

void ZBWiiUIContextSPSummary::Render(FScene* scene) {
    using namespace zbwiiuicontextspsummary;
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    if (device && camera && IsJobDone() && State != DISPLAY_HIDDEN) {
        // The models get a scene of their own with the UI camera; the elements and the flying
        // number use the scene passed in.
        FScene own(device, camera);
        if (m_pPageModel && m_pPageInstance) {
            m_pGame->DrawModelInstance(&own, m_pPageModel, m_pPageInstance, FMatrix4::IDENTITY, m_pGame->GetUILight());
        }
        if (m_BoardState != BOARD_HIDDEN && m_pBoardModel && m_pBoardInstance) {
            FMatrix4 drop;
            // The board is drawn kBoardDrop lower than the page, by a translation given to the
            // draw call; its bones are not changed.
            FtMatrixTranslation(&drop, 0.0f, -kBoardDrop, 0.0f);
            m_pGame->DrawModelInstance(&own, m_pBoardModel, m_pBoardInstance, drop, m_pGame->GetUILight());
        }
    }
    if (m_FlightStarted && !m_FlightOver && scene && scene->GetGraphicsDevice()) {
        // Drawn as the element tree draws its texts: blended, without the depth test.
        FGraphicsDevice* target = scene->GetGraphicsDevice();
        target->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
        target->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
        target->SetBlendFunc(FGraphicsDevice::BLEND_SRCALPHA, FGraphicsDevice::BLEND_INVSRCALPHA);
        FMatrix4 at;
        // The number is placed at the flight's current point, which StepFlight has moved in this
        // frame's Tick.
        FtMatrixTranslation(&at, m_FlightX, m_FlightY, 0.0f);
        m_FlyingNumber.Draw(scene, at, kWhite);
        target->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
    }
    // The base class draws last, after the models and the flying number.
    ZBWiiUIContext::Render(scene);
}
