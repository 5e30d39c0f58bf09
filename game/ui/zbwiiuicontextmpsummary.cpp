/*
 * Shows the results of a multiplayer game: a page with title, time and up to four player rows, and
 * a 3D board whose buttons choose what comes next. One background job loads everything and
 * EventJobDone builds it. PlayIntro then fills the labels, and Tick drives State from the page's
 * intro to the end of the outro. Two smaller counters run inside that: m_SyncStep orders the score
 * sync and the board's start, m_BoardStep follows the board. A click only records m_FollowUp and
 * starts the outro; OutroDone acts on it once both outro clips have ended.
 */
#include "game/ui/zbwiiuicontextmpsummary.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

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
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/app/zbwiisummarymp.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiiimportlevelslotinfooptions.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/services/zbwiimiibrush.h"
#include "game/services/zbwiimiimanager.h"
#include "game/ui/zbwiisummarysteps.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextmplogin.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextMPSummary, ZBWiiUIContext)

namespace zbwiiuicontextmpsummary {
using S = ZBWiiUIContextMPSummary;
constexpr const char* kStorage = "UISummary";
constexpr const char* kUIStorage = "UI";
constexpr uint32_t kScreenMessageBox = 54;
constexpr uint32_t kScreenToolTip = 59;
constexpr uint32_t kScreenCurtain = 68;
constexpr uint32_t kScreenProfessor = 69;
constexpr int kSmallFont = 0;
constexpr int kMediumFont = 1;
constexpr int kLargeFont = 2;
// Text formats: VCenter | Center, VCenter | Left, VCenter | Right.
constexpr uint32_t kFormatCenter = 0x102;
constexpr uint32_t kFormatLeft = 0x108;
constexpr uint32_t kFormatRight = 0x110;
constexpr uint32_t kMiiIconSize = 64;
const FColorVec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const FColorVec4 kGold(1.0f, 0.86f, 0.0f, 1.0f);
const char* const kRowNames[S::kRows] = {"Winner", "Second", "Third", "Fourth"};

// Indices into kNames, used by Init to pick what to load and by EventJobDone to check it, so the
// order here and in the table must change together. With three layouts the board intros are
// entries 5 to 7, the outros 8 to 10, and the panel's elements start at 11.
enum NAME {
    NAME_PANEL,
    NAME_PAGE_MODEL,
    NAME_BOARD_MODEL,
    NAME_PAGE_INTRO,
    NAME_PAGE_OUTRO,
    NAME_BOARD_INTRO,  // three intros, then three outros, by layout
    NAME_BOARD_OUTRO = NAME_BOARD_INTRO + S::LAYOUT_COUNT,
    NAME_ELEMENTS = NAME_BOARD_OUTRO + S::LAYOUT_COUNT,
};

using N = ZBWiiScreenName;
// The entries before NAME_ELEMENTS follow the enum's order. Among the elements a parent must stand
// before its children, because the check in EventJobDone searches for the parent only in the
// entries above the child.
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "MPSummaryCanvasPanel", "FCanvasPanel", nullptr},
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
    {N::KIND_ELEMENT, "MPSummaryTitleLabel", "FLabel", "MPSummaryCanvasPanel"},
    {N::KIND_ELEMENT, "MPSummaryTimeIconLabel", "FLabel", "MPSummaryCanvasPanel"},
    {N::KIND_ELEMENT, "MPSummaryTimeLabel", "FLabel", "MPSummaryCanvasPanel"},
    {N::KIND_ELEMENT, "MPSummaryStackPanel", "FStackPanel", "MPSummaryCanvasPanel"},
    {N::KIND_ELEMENT, "WinnerCanvasPanel", "FCanvasPanel", "MPSummaryStackPanel"},
    {N::KIND_ELEMENT, "SecondCanvasPanel", "FCanvasPanel", "MPSummaryStackPanel"},
    {N::KIND_ELEMENT, "ThirdCanvasPanel", "FCanvasPanel", "MPSummaryStackPanel"},
    {N::KIND_ELEMENT, "FourthCanvasPanel", "FCanvasPanel", "MPSummaryStackPanel"},
    {N::KIND_ELEMENT, "MPSummaryButtonsStackPanel", "FStackPanel", "MPSummaryCanvasPanel"},
    {N::KIND_ELEMENT, "MPSummaryButtons3CanvasPanel", "FCanvasPanel", "MPSummaryButtonsStackPanel"},
    {N::KIND_ELEMENT, "MPSummaryButtons1CanvasPanel", "FCanvasPanel", "MPSummaryButtonsStackPanel"},
    {N::KIND_ELEMENT, "MPSummaryButtons2CanvasPanel", "FCanvasPanel", "MPSummaryButtonsStackPanel"},
    {N::KIND_ELEMENT, "MPSummaryB3PlayAgainButton", "FButton", "MPSummaryButtons3CanvasPanel"},
    {N::KIND_ELEMENT, "MPSummaryB3ContinueButton", "FButton", "MPSummaryButtons3CanvasPanel"},
    {N::KIND_ELEMENT, "MPSummaryB3MenuButton", "FButton", "MPSummaryButtons3CanvasPanel"},
    {N::KIND_ELEMENT, "MPSummaryB1BackButton", "FButton", "MPSummaryButtons1CanvasPanel"},
    {N::KIND_ELEMENT, "MPSummaryB2PlayAgainButton", "FButton", "MPSummaryButtons2CanvasPanel"},
    {N::KIND_ELEMENT, "MPSummaryB2MenuButton", "FButton", "MPSummaryButtons2CanvasPanel"},
};
const ZBWiiScreenNames kTable = {"ZBWiiUIContextMPSummary", kStorage, kNames, int32_t(sizeof(kNames) / sizeof(kNames[0]))};

// One button of a layout: the name its menu button is made from and the index ButtonClick switches
// on. A null Name marks an unused place, which Tick skips.
struct LayoutButton {
    const char* Name;
    int32_t Index;
};
const char* const kButtonCanvases[S::LAYOUT_COUNT] = {"MPSummaryButtons3CanvasPanel", "MPSummaryButtons1CanvasPanel",
                                                      "MPSummaryButtons2CanvasPanel"};
// The rows follow the layout number, like kButtonCanvases. The label on a button does not decide
// its action: the lone Back button carries INDEX_PLAY_AGAIN and so restarts the level, and the
// Menu button of the last row carries INDEX_SHELF, not INDEX_MENU.
const LayoutButton kLayoutButtons[S::LAYOUT_COUNT][3] = {
    {{"MPSummaryB3PlayAgain", S::INDEX_PLAY_AGAIN}, {"MPSummaryB3Continue", S::INDEX_CONTINUE},
     {"MPSummaryB3Menu", S::INDEX_MENU}},
    {{"MPSummaryB1Back", S::INDEX_PLAY_AGAIN}, {nullptr, 0}, {nullptr, 0}},
    {{"MPSummaryB2PlayAgain", S::INDEX_PLAY_AGAIN}, {"MPSummaryB2Menu", S::INDEX_SHELF}, {nullptr, 0}},
};

// Gives null for a null parent, a missing child or a child of another class, so lookups can be
// chained without checks between them. Callers do not release the result; those that keep it go
// through FtReplaceCounted.
template <typename T>
T* Find(FUIElement* parent, const char* name) {
    FUIElement* element = parent ? parent->FindChild(FName(name)) : nullptr;
    return element && element->IsKindOf(T::StaticGetClass()) ? static_cast<T*>(element) : nullptr;
}

// Empties the slot and gives its object back typed, or releases an object of the wrong class and
// gives null. The loader fills the slots through FObject casts, so until this check a member's
// declared type proves nothing. Callers may assign the result to the same slot, since it is
// cleared before the return.
template <typename T, typename Slot>
T* Take(Slot*& slot) {
    FObject* object = slot;
    slot = nullptr;
    if (object && object->IsKindOf(T::StaticGetClass())) return static_cast<T*>(object);
    if (object) object->Release();
    return nullptr;
}

// Builds a new FText for each call instead of changing the one the label shows. The reference made
// here is dropped once the label has been given the text. A null string gives an empty label.
void SetLabelText(FLabel* label, const wchar_t* string) {
    if (!label) return;
    FObject* object = FObject::StaticConstructObject(FText::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0);
    if (!object) return;
    FText* text = static_cast<FText*>(object);
    *static_cast<FString*>(text) = string ? string : L"";
    label->SetContent(text);
    text->Release();
}

void DressLabel(FLabel* label, ZBWiiGame* game, uint32_t format, int font, const FColorVec4& colour) {
    if (!label) return;
    label->TextColor = colour;
    label->SetTextFormat(format);
    label->SetFont(game ? game->GetFont(font) : nullptr);
}

FButton* ButtonOf(FObject* object) { return FtCast<FButton>(object); }

// Null without a game or while the current mode is of another class, so each caller has to cope
// with having no play mode.
ZBWiiPlayMode* PlayModeOf(ZBWiiGame* game) {
    ZBWiiMode* mode = game ? game->GetCurrentMode() : nullptr;
    return mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass()) ? static_cast<ZBWiiPlayMode*>(mode) : nullptr;
}
}  // namespace zbwiiuicontextmpsummary

const ZBWiiScreenNames& ZBWiiUIContextMPSummary::StaticGetNames() { return zbwiiuicontextmpsummary::kTable; }

ZBWiiUIContextMPSummary::ZBWiiUIContextMPSummary(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {}

ZBWiiUIContextMPSummary::~ZBWiiUIContextMPSummary() {
    ReleaseLoaded();
    // Exit leaves these two alone: the summary and the next level's slot info outlast the page's
    // resources and go only with the screen itself or when replaced.
    FtSafeRelease(m_pSummary);
    FtSafeRelease(m_pNextSlotInfo);
}

// Runs from both Exit and the destructor. The second run finds nothing to do, because
// FtSafeRelease leaves the pointer null, which EventLevelInfoJobDone relies on as well.
void ZBWiiUIContextMPSummary::ReleaseLoaded() {
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pPageModel);
    FtSafeRelease(m_pBoardModel);
    FtSafeRelease(m_pPageInstance);
    FtSafeRelease(m_pBoardInstance);
    FtSafeRelease(m_pPageIntro);
    FtSafeRelease(m_pPageOutro);
    for (int i = 0; i < LAYOUT_COUNT; i++) {
        FtSafeRelease(m_apBoardIntro[i]);
        FtSafeRelease(m_apBoardOutro[i]);
        FtSafeRelease(m_apButtonPanels[i]);
    }
    // Taken by reference so that the release clears the array's own entry and not a copy of the
    // pointer.
    for (FCanvasPanel*& row : m_apRows) FtSafeRelease(row);
    FtSafeRelease(m_pTitleLabel);
    FtSafeRelease(m_pTimeLabel);
    FtSafeRelease(m_pLoadedPanel);
}

// ---- loading and building ----------------------------------------------------------------

int ZBWiiUIContextMPSummary::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextmpsummary;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    // Only queues the work: the members below are filled later, when the job runs. That is why
    // Tick's intro, PreDraw and Render ask IsJobDone before they go on.
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return 1;
    job->SetOuter(this);
    job->LoadResource(kUIStorage, "UISpriteSet", reinterpret_cast<FObject**>(&m_pSpriteSet));
    // The panel goes into a slot of its own, not into m_pRootPanel, because it becomes the root
    // only when EventJobDone hands it to ShowCanvasPanel. Its name comes from GetLayoutPanelName,
    // while the other resources are loaded by their names in the table.
    job->LoadResource(kStorage, GetLayoutPanelName("MPSummary"), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->LoadResource(kStorage, kNames[NAME_PAGE_MODEL].Name, reinterpret_cast<FObject**>(&m_pPageModel));
    job->LoadResource(kStorage, kNames[NAME_BOARD_MODEL].Name, reinterpret_cast<FObject**>(&m_pBoardModel));
    job->LoadResource(kStorage, kNames[NAME_PAGE_INTRO].Name, reinterpret_cast<FObject**>(&m_pPageIntro));
    job->LoadResource(kStorage, kNames[NAME_PAGE_OUTRO].Name, reinterpret_cast<FObject**>(&m_pPageOutro));
    for (int l = 0; l < LAYOUT_COUNT; l++) {
        // Layout l finds its clips at a fixed distance from the first intro and the first outro:
        // layout 1 loads entries 6 and 9.
        job->LoadResource(kStorage, kNames[NAME_BOARD_INTRO + l].Name, reinterpret_cast<FObject**>(&m_apBoardIntro[l]));
        job->LoadResource(kStorage, kNames[NAME_BOARD_OUTRO + l].Name, reinterpret_cast<FObject**>(&m_apBoardOutro[l]));
    }
    // Attached before ProcessJob, so the job cannot finish without the handler being called.
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMPSummary::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

// The menu buttons go first, since they were added on the button canvases that ReleaseLoaded then
// lets go.
void ZBWiiUIContextMPSummary::Exit() {
    RemoveAllMenuButtons();
    ReleaseLoaded();
    m_BoardStep = BOARD_HIDDEN;
    ZBWiiUIContext::Exit();
}

// Makes the model's instance and binds every given clip to that instance's skeleton, so that
// updating a clip moves the bones FtPoseSkeletalParts later reads. Null clips are passed over; a
// null model gives null. The callers keep the instance in a counted member that ReleaseLoaded
// drops.
FSkeletalModelInstance* ZBWiiUIContextMPSummary::MakeInstance(FSkeletalModel* model, FSkeletalAnimation* const* clips,
                                                              int count) {
    if (!model) return nullptr;
    FSkeletalModelInstance* instance = FtMakeSkeletalInstance(this, model);
    FSkeleton* skeleton = instance ? instance->GetSkeleton() : nullptr;
    for (int i = 0; skeleton && i < count; i++) {
        if (clips[i]) clips[i]->SetSkeleton(skeleton);
    }
    return instance;
}

// Builds the page in a fixed order: first the class of each loaded object is checked, then the
// root, the labels below it, and the models with their clips. Missing pieces do not stop the
// build, as the helpers accept null; they show up in the check passed to EndLoading. The job is
// marked done last, because that lets Tick and the drawing use the members.
void ZBWiiUIContextMPSummary::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmpsummary;
    m_pSpriteSet = Take<FSpriteSet>(m_pSpriteSet);
    FCanvasPanel* panel = Take<FCanvasPanel>(m_pLoadedPanel);
    m_pPageModel = Take<FSkeletalModel>(m_pPageModel);
    m_pBoardModel = Take<FSkeletalModel>(m_pBoardModel);
    m_pPageIntro = Take<FSkeletalAnimation>(m_pPageIntro);
    m_pPageOutro = Take<FSkeletalAnimation>(m_pPageOutro);
    for (int l = 0; l < LAYOUT_COUNT; l++) {
        m_apBoardIntro[l] = Take<FSkeletalAnimation>(m_apBoardIntro[l]);
        m_apBoardOutro[l] = Take<FSkeletalAnimation>(m_apBoardOutro[l]);
    }
    // 1. The root, hidden until the page has turned in.
    if (panel) {
        // ShowCanvasPanel has to set m_pRootPanel, which is used straight afterwards without a
        // check. The loader's own reference to the panel is then dropped.
        ShowCanvasPanel(panel);
        panel->Release();
        m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        if (m_pGame) m_pRootPanel->RenderTransform = m_pGame->GetRenderTransform();
        m_pRootPanel->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
    }
    FCanvasPanel* root = m_pRootPanel;
    // 2 to 6. The header, the column and its four rows.
    FStackPanel* column = Find<FStackPanel>(root, "MPSummaryStackPanel");
    if (column) {
        column->SetDirection(FStackPanel::DIRECTION_TOPTOBOTTOM);
        column->SetAlignment(FStackPanel::ALIGN_START);
        column->InvalidateMeasure();
    }
    // With no root panel, Find gives null here and in the lookups below, and DressLabel ignores
    // null labels, so a failed layout passes through without special cases.
    FtReplaceCounted(m_pTitleLabel, Find<FLabel>(root, "MPSummaryTitleLabel"));
    DressLabel(m_pTitleLabel, m_pGame, kFormatCenter, kSmallFont, kWhite);
    if (FLabel* icon = Find<FLabel>(root, "MPSummaryTimeIconLabel"); icon && m_pSpriteSet) {
        FSpriteBrush* brush =
            new (icon, FName::NONE, FName::NONE, 0) FSpriteBrush(m_pSpriteSet, FName("WinnerTime0"), FVector4(1, 1, 1, 1));
        icon->SetBackgroundBrush(brush);
        brush->Release();
    }
    FtReplaceCounted(m_pTimeLabel, Find<FLabel>(root, "MPSummaryTimeLabel"));
    DressLabel(m_pTimeLabel, m_pGame, kFormatCenter, kLargeFont, kWhite);
    char name[64];
    for (int r = 0; r < kRows; r++) {
        // Row 0 becomes "WinnerCanvasPanel", row 3 "FourthCanvasPanel". Each row is kept because
        // GetRowLabel searches inside it for the row's labels.
        std::snprintf(name, sizeof name, "%sCanvasPanel", kRowNames[r]);
        FtReplaceCounted(m_apRows[r], Find<FCanvasPanel>(column, name));
        std::snprintf(name, sizeof name, "%sPlaceLabel", kRowNames[r]);
        FLabel* place = Find<FLabel>(m_apRows[r], name);
        DressLabel(place, m_pGame, kFormatLeft, kMediumFont, kWhite);
        wchar_t number[8];
        // Starting numbers from "1." to "4." only. FillUI replaces them with the real places,
        // which may leave a tied row without a number.
        std::swprintf(number, 8, L"%d.", r + 1);
        SetLabelText(place, number);
        // The winner's gold is likewise just a first setting: FillUI colours the name and place
        // labels again from the results, and a tie for first place can make several rows gold.
        DressLabel(GetRowLabel(r, "Name"), m_pGame, kFormatLeft, kMediumFont, r == 0 ? kGold : kWhite);
        DressLabel(GetRowLabel(r, "Scores"), m_pGame, kFormatRight, kMediumFont, kWhite);
        if (r == 0) DressLabel(GetRowLabel(r, "Icon"), m_pGame, kFormatLeft, kMediumFont, kWhite);
    }
    // 7. The button board's canvases.
    FStackPanel* board = Find<FStackPanel>(root, "MPSummaryButtonsStackPanel");
    if (board) {
        board->SetDirection(FStackPanel::DIRECTION_TOPTOBOTTOM);
        board->SetAlignment(FStackPanel::ALIGN_START);
        board->InvalidateMeasure();
    }
    for (int l = 0; l < LAYOUT_COUNT; l++) FtReplaceCounted(m_apButtonPanels[l], Find<FCanvasPanel>(board, kButtonCanvases[l]));
    // 8. The two models, each clip posing its model's instance.
    FSkeletalAnimation* pageClips[2] = {m_pPageIntro, m_pPageOutro};
    // Intros fill the first half and outros the second, so with three layouts, layout 1 has its
    // clips at 1 and 4. All of them are bound to the one board instance, whichever layout is
    // shown.
    FSkeletalAnimation* boardClips[2 * LAYOUT_COUNT];
    for (int l = 0; l < LAYOUT_COUNT; l++) {
        boardClips[l] = m_apBoardIntro[l];
        boardClips[LAYOUT_COUNT + l] = m_apBoardOutro[l];
    }
    m_pPageInstance = MakeInstance(m_pPageModel, pageClips, 2);
    m_pBoardInstance = MakeInstance(m_pBoardModel, boardClips, 2 * LAYOUT_COUNT);

    const char* required[sizeof(kNames) / sizeof(kNames[0])];
    for (int i = 0; i < kTable.Count; i++) required[i] = kNames[i].Name;
    // The function answers, for an index into kNames, whether that entry arrived with its expected
    // class. Models count only together with their instance, since drawing needs both.
    EndLoading(kStorage, required, kTable.Count, [&](int i) -> bool {
        switch (i) {
            case NAME_PANEL: return m_pRootPanel != nullptr;
            case NAME_PAGE_MODEL: return m_pPageModel && m_pPageInstance;
            case NAME_BOARD_MODEL: return m_pBoardModel && m_pBoardInstance;
            case NAME_PAGE_INTRO: return m_pPageIntro != nullptr;
            case NAME_PAGE_OUTRO: return m_pPageOutro != nullptr;
            default: break;
        }
        // The enum's order makes these two tests enough: entries 5 to 7 are intros 0 to 2, and
        // entries 8 to 10 are outros 0 to 2. Anything from NAME_ELEMENTS on is looked up in the
        // panel.
        if (i < NAME_BOARD_OUTRO) return m_apBoardIntro[i - NAME_BOARD_INTRO] != nullptr;
        if (i < NAME_ELEMENTS) return m_apBoardOutro[i - NAME_BOARD_OUTRO] != nullptr;
        // An element under the element its entry names.
        std::function<FUIElement*(int)> element = [&](int j) -> FUIElement* {
            // The lookup climbs the Within names until it reaches the panel. MPSummaryB3MenuButton
            // needs MPSummaryButtons3CanvasPanel, which needs MPSummaryButtonsStackPanel, which is
            // searched for from m_pRootPanel itself and not by the panel's name.
            if (!kNames[j].Within || std::strcmp(kNames[j].Within, kNames[NAME_PANEL].Name) == 0) {
                return m_pRootPanel ? m_pRootPanel->FindChild(FName(kNames[j].Name)) : nullptr;
            }
            // Searching only the entries before j ensures that the recursion ends. A parent listed
            // after its child is not found, and the child then counts as missing.
            for (int k = NAME_ELEMENTS; k < j; k++) {
                if (std::strcmp(kNames[k].Name, kNames[j].Within) != 0) continue;
                FUIElement* parent = element(k);
                return parent ? parent->FindChild(FName(kNames[j].Name)) : nullptr;
            }
            return nullptr;
        };
        FUIElement* found = element(i);
        // The table holds class names as strings, so the class has to be found by name. An unknown
        // class name fails the entry even if the element exists.
        FClass* wanted = FClass::StaticFindClass(kNames[i].ClassName);
        return found && wanted && found->IsKindOf(wanted);
    });
    // 9.
    SetJobDone(1);
}

// Joins the row's name, the kind and "Label": row 0 with "Scores" gives "WinnerScoresLabel". The
// result is null for a row out of range, a null kind, a kind the row does not have, or while the
// rows are not loaded.
FLabel* ZBWiiUIContextMPSummary::GetRowLabel(int row, const char* kind) const {
    if (row < 0 || row >= kRows || !kind) return nullptr;
    char name[64];
    std::snprintf(name, sizeof name, "%s%sLabel", zbwiiuicontextmpsummary::kRowNames[row], kind);
    return zbwiiuicontextmpsummary::Find<FLabel>(m_apRows[row], name);
}

// ---- opening and closing -----------------------------------------------------------------

void ZBWiiUIContextMPSummary::SetLevelSummary(FObject* summary) {
    // An object of another class counts as no summary, and either way the earlier one is replaced.
    // The labels are written only by PlayIntro through FillUI, so the summary has to be set before
    // the intro starts.
    ZBWiiSummaryMP* record =
        summary && summary->IsKindOf(ZBWiiSummaryMP::StaticGetClass()) ? static_cast<ZBWiiSummaryMP*>(summary) : nullptr;
    FtReplaceCounted(m_pSummary, record);
}

// Changes the visibility and the element's context together: a hidden element has no context, a
// shown one has this screen. The context is written even when the visibility already fits.
void ZBWiiUIContextMPSummary::Show(FUIElement* element, bool shown) {
    if (!element) return;
    const int32_t visibility = shown ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN;
    if (element->Visibility != visibility) element->SetVisibility(visibility);
    element->SetContext(shown ? this : nullptr);
}

// The parameter is the button layout, and m_Layout then indexes the canvases, clips and button
// rows without further checks, so it must stay within 0 to LAYOUT_COUNT - 1.
void ZBWiiUIContextMPSummary::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    if (parameter < 0 || parameter >= LAYOUT_COUNT) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextMPSummary: no button layout %d; the disc level's is shown\n",
               parameter);
        parameter = LAYOUT_DISC;
    }
    m_Layout = parameter;
    // All canvases start hidden, including the chosen one. Tick shows that one only when the
    // board's intro has ended.
    for (FCanvasPanel* canvas : m_apButtonPanels) Show(canvas, false);
    m_BoardStep = BOARD_HIDDEN;
    m_FollowUp = FOLLOW_NEXT;
    m_NextLevelReady = 0;
    // Zero keeps the score sync and the board's start from running until Tick has seen the page's
    // intro end and sets the step to 1.
    m_SyncStep = 0;
}

// Starts only the page's clip; the board stays hidden until Tick reaches sync step 2. The labels
// are filled here and not in the build, so each opening shows the current results even though the
// resources are loaded once.
void ZBWiiUIContextMPSummary::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    if (m_pPageIntro) {
        m_pPageIntro->Reset();
        m_pPageIntro->ClipFlags = 1;
    }
    m_PageClock = 0.0f;
    if (m_pPageInstance && m_pPageIntro && m_pPageIntro->GetSkeleton()) m_pPageInstance->SetSkeleton(m_pPageIntro->GetSkeleton());
    FillUI();
    UpdateUI();
    if (State != DISPLAY_INTRO) SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextMPSummary::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    if (m_pRootPanel) m_pRootPanel->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
    // On the way through a button the profile has already been given to SyncScore for the layouts
    // that sync, because Tick does this before the button canvas is shown. Saving here therefore
    // includes those scores.
    if (ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr) profile->Save(nullptr, nullptr);
    FSkeletalAnimation* boardOutro = m_apBoardOutro[m_Layout];
    for (FSkeletalAnimation* clip : {m_pPageOutro, boardOutro}) {
        if (!clip) continue;
        clip->Reset();
        clip->ClipFlags = 1;
    }
    // Both clocks restart together, since Tick moves them on side by side during the outro and
    // PreDraw reads each as the time within its own clip.
    m_PageClock = 0.0f;
    m_BoardClock = 0.0f;
    if (m_pPageInstance && m_pPageOutro && m_pPageOutro->GetSkeleton()) m_pPageInstance->SetSkeleton(m_pPageOutro->GetSkeleton());
    if (m_pBoardInstance && boardOutro && boardOutro->GetSkeleton()) m_pBoardInstance->SetSkeleton(boardOutro->GetSkeleton());
    if (State != DISPLAY_OUTRO) SetState(DISPLAY_OUTRO);
    m_BoardStep = BOARD_OUTRO;
}

// ---- filling the page ------------------------------------------------------------------------

void ZBWiiUIContextMPSummary::StaticRowTexts(const ZBWiiSummaryMP* summary, RowText rows[kRows]) {
    // Counts the place numbers written so far, which relies on entries sorted by place and on
    // places that rise by one. Places 1, 1, 2, 3 give "1.", nothing, "2.", "3.": the second row
    // fails the test 1 > 1, the third passes 2 > 1.
    int written = 0;
    const bool solved = summary && summary->GetResult() != 0;
    for (int i = 0; i < kRows; i++) {
        RowText& row = rows[i];
        // Cleared before the early exits, so a row without a player comes out empty and not with
        // what the caller's array held.
        row.Place[0] = 0;
        row.Score[0] = 0;
        row.Gold = false;
        if (!summary || i >= summary->GetPlayers().GetCount()) continue;
        const ZBWiiSummaryMP::PlayerData& entry = summary->GetPlayers()[i];
        // Set before the player check, so a first-place entry with a negative player number is
        // still gold while its texts stay empty.
        row.Gold = entry.Place == 1;
        if (entry.Player < 0) continue;
        // A place shared by several players is written once, on the first of them.
        if (entry.Place > written) {
            std::swprintf(row.Place, 8, L"%d.", entry.Place);
            written++;
        }
        ZBWiiSummaryMP::InfoValue value = {0, 0};
        summary->GetInfoValue1(i, &value);
        // Pads to four digits: 85 becomes "0085", while 12345 keeps all five. When the result is 0
        // every player's score shows as "0000", whatever the summary holds.
        std::swprintf(row.Score, 16, L"%04d", solved ? value.Value : 0);
    }
}

// Looks for the id in the database first and in the default faces second, and tells which of the
// two had it, because an index means something only together with its source. The outputs are
// written only on success and either may be null.
bool ZBWiiUIContextMPSummary::StaticFindMii(const ZBWiiMiiManager* manager, const uint8_t id[8], int32_t* index,
                                            int32_t* source) {
    if (!manager || !id) return false;
    for (int32_t from : {ZBWiiMiiManager::SOURCE_DATABASE, ZBWiiMiiManager::SOURCE_DEFAULT}) {
        const int32_t found = manager->GetDataIndex(id, from);
        if (found < 0) continue;
        if (index) *index = found;
        if (source) *source = from;
        return true;
    }
    return false;
}

// Title, time and every row are written on each call, with empty text where there is no data, so
// nothing from an earlier game stays on the page. The title comes from the current slot info, the
// time from the play mode and the rows from the summary.
void ZBWiiUIContextMPSummary::FillUI() {
    using namespace zbwiiuicontextmpsummary;
    ZBWiiLevelSlotInfo* info = m_pGame ? m_pGame->GetCurrentLevelSlotInfo() : nullptr;
    const FText* name = info ? info->GetLevelName() : nullptr;
    SetLabelText(m_pTitleLabel, name ? static_cast<const wchar_t*>(*name) : L"");
    ZBWiiPlayMode* mode = PlayModeOf(m_pGame);
    const bool solved = m_pSummary && m_pSummary->GetResult() != 0;
    int minutes = 0, seconds = 0, hundredths = 0;
    const float t = mode ? mode->GetLevelTime() : 0.0f;
    // A time that is no finite positive number shows as none.
    if (solved && std::isfinite(t) && t > 0.0f && t < 2.0e9f) {
        // Whole hours are dropped: 3725.5 seconds gives 62 % 60 = 2 minutes, 3725 % 60 = 5 seconds
        // and 50 hundredths, shown as "02:05:50". The upper bound in the condition keeps int(t)
        // within the range of a 32-bit int, as converting a larger float is undefined.
        minutes = int(t / 60.0f) % 60;
        seconds = int(t) % 60;
        hundredths = int(100.0 * std::fmod(double(t), 1.0));
    }
    wchar_t time[32];
    std::swprintf(time, 32, L"%02d:%02d:%02d", minutes, seconds, hundredths);
    SetLabelText(m_pTimeLabel, time);

    RowText rows[kRows];
    StaticRowTexts(m_pSummary, rows);
    ZBWiiMiiManager* manager = m_pGame ? m_pGame->GetMiiManager() : nullptr;
    for (int i = 0; i < kRows; i++) {
        FLabel* icon = GetRowLabel(i, "Icon");
        FLabel* nameLabel = GetRowLabel(i, "Name");
        const ZBWiiSummaryMP::PlayerData* entry =
            m_pSummary && i < m_pSummary->GetPlayers().GetCount() ? &m_pSummary->GetPlayers()[i] : nullptr;
        int32_t index = -1, source = -1;
        // One unit longer than the longest name and filled with zeros, so the text is terminated
        // even when the name uses all NAME_UNITS units. It stays empty when no face is found.
        wchar_t shown[ZBWiiMiiManager::NAME_UNITS + 1] = {};
        if (entry && entry->Player >= 0 && StaticFindMii(manager, entry->MiiID, &index, &source)) {
            ZBWiiMiiBrush* brush = new (icon, FName::NONE, FName::NONE, 0)
                ZBWiiMiiBrush(manager, index, source, kMiiIconSize, kMiiIconSize);
            if (brush) {
                brush->InitTexture();
                if (icon) icon->SetBackgroundBrush(brush);
                brush->Release();
            }
            ZBWiiMiiManager::AdditionalInfo extra = {};
            if (manager->GetAdditionalInfo(index, source, &extra)) {
                for (int c = 0; c < ZBWiiMiiManager::NAME_UNITS && extra.Name[c]; c++) shown[c] = wchar_t(extra.Name[c]);
            }
        } else if (icon) {
            // Without a player or a known face the brush is removed; otherwise the face from an
            // earlier game would remain beside an empty name.
            icon->SetBackgroundBrush(nullptr);
        }
        SetLabelText(nameLabel, shown);
        FLabel* place = GetRowLabel(i, "Place");
        // Follows the place and not the row: when two players share first place both rows turn
        // gold, though only the first of them carries the "1.".
        const FColorVec4& colour = rows[i].Gold ? kGold : kWhite;
        if (nameLabel) nameLabel->TextColor = colour;
        if (place) place->TextColor = colour;
        SetLabelText(place, rows[i].Place);
        SetLabelText(GetRowLabel(i, "Scores"), rows[i].Score);
    }
}

// ---- frames ----------------------------------------------------------------------------------------

void ZBWiiUIContextMPSummary::Tick(float dt) {
    using namespace zbwiiuicontextmpsummary;
    ZBWiiUIContext::Tick(dt);
    // A NaN added to a clock would stay in it for good and the clip would get no usable time
    // again, so a frame time that is not finite counts as zero.
    const float step = std::isfinite(dt) ? dt : 0.0f;
    switch (State) {
        case DISPLAY_INTRO:
            if (!IsJobDone()) break;
            // The clock moves here, but the clip is updated from it in PreDraw, so the clip's end
            // is noticed in a later Tick. A missing clip counts as ended at once, so the page
            // still opens.
            m_PageClock += step;
            if (!m_pPageIntro || m_pPageIntro->ClipState == FAnimation::CLIPSTATE_DEAD) SetState(DISPLAY_INTRO_DONE);
            break;
        case DISPLAY_INTRO_DONE:
            m_SyncStep = 1;
            // Buttons left from an earlier opening are removed before the current layout's are
            // added, otherwise they would pile up. The root panel becomes visible now, but the
            // button canvas inside it stays hidden until the board has arrived.
            RemoveAllMenuButtons();
            for (const LayoutButton& button : kLayoutButtons[m_Layout]) {
                if (!button.Name) continue;
                // The index given here is what ButtonClick later reads back from the button's
                // element data to choose the action.
                AddMenuButton(button.Name, uint32_t(button.Index),
                              static_cast<HANDLER>(&ZBWiiUIContextMPSummary::ButtonClick), m_apButtonPanels[m_Layout]);
            }
            if (m_pRootPanel) {
                m_pRootPanel->SetVisibility(FUIElement::VISIBILITY_VISIBLE);
                m_pRootPanel->InvalidateArrange();
                m_pRootPanel->InvalidateMeasure();
            }
            SetState(DISPLAY_SHOWN);
            break;
        case DISPLAY_SHOWN: {
            if (m_BoardStep != BOARD_INTRO) break;
            m_BoardClock += step;
            FSkeletalAnimation* intro = m_apBoardIntro[m_Layout];
            if (intro && intro->ClipState != FAnimation::CLIPSTATE_DEAD) break;
            FSkeleton* skeleton = m_pBoardInstance ? m_pBoardInstance->GetSkeleton() : nullptr;
            // Stores where each button's bone has come to rest. This has to wait for the end of
            // the intro, as a transform taken earlier would hold the board in mid-flight. A button
            // whose bone is not found keeps the matrix it has.
            for (int i = 0; skeleton && i < m_MenuButtons.GetCount(); i++) {
                const int bone = skeleton->FindBone(GetBoneName(m_MenuButtons[i].BoneName));
                if (bone >= 0) m_MenuButtons[i].BoneMatrix = skeleton->GetBone(bone)->Transform;
            }
            // Shown only after the board has stopped, so the 2D buttons do not appear before the
            // board below them is in place.
            Show(m_apButtonPanels[m_Layout], true);
            m_BoardStep = BOARD_SHOWN;
            break;
        }
        case DISPLAY_OUTRO: {
            // The message box holds the outro while it stands.
            ZBWiiUIContext* box = m_pGame ? m_pGame->GetUIContext(kScreenMessageBox) : nullptr;
            if (box && box->IsInWindow()) break;
            m_PageClock += step;
            m_BoardClock += step;
            FSkeletalAnimation* boardOutro = m_apBoardOutro[m_Layout];
            // A missing clip counts as finished. Both have to be over before the state moves on,
            // so the longer of the two decides when OutroDone runs.
            const bool pageDone = !m_pPageOutro || m_pPageOutro->ClipState == FAnimation::CLIPSTATE_DEAD;
            const bool boardDone = !boardOutro || boardOutro->ClipState == FAnimation::CLIPSTATE_DEAD;
            if (pageDone && boardDone) {
                SetState(DISPLAY_OUTRO_DONE);
                m_BoardStep = BOARD_OUTRO_DONE;
            }
            break;
        }
        case DISPLAY_OUTRO_DONE:
            // Runs again on each Tick while State stays DISPLAY_OUTRO_DONE, which is how the way
            // to the next level waits for its slot info.
            OutroDone();
            m_BoardStep = BOARD_HIDDEN;
            break;
        default: break;
    }
    if (State == DISPLAY_SHOWN) {
        // One step per frame: step 1 syncs the scores, step 2 starts the board, and step 3 does
        // nothing more. Because of the else, the board starts no earlier than the frame after the
        // sync. Only the disc and player-level layouts write scores.
        if (m_SyncStep == 1) {
            if (m_Layout == LAYOUT_DISC || m_Layout == LAYOUT_PLAYER_LEVEL) {
                if (m_pSummary) m_pSummary->SyncScore(m_pGame ? m_pGame->GetActiveProfile() : nullptr);
            }
            m_SyncStep = 2;
        } else if (m_SyncStep == 2) {
            // Resets the intros of all layouts, although only the chosen one is played and passes
            // its skeleton to the board's instance.
            for (FSkeletalAnimation* clip : m_apBoardIntro) {
                if (!clip) continue;
                clip->Reset();
                clip->ClipFlags = 1;
            }
            m_BoardClock = 0.0f;
            FSkeletalAnimation* intro = m_apBoardIntro[m_Layout];
            if (m_pBoardInstance && intro && intro->GetSkeleton()) m_pBoardInstance->SetSkeleton(intro->GetSkeleton());
            m_BoardStep = BOARD_INTRO;
            m_SyncStep = 3;
        }
    }
    if (m_BoardStep == BOARD_SHOWN || m_BoardStep == BOARD_OUTRO) StepBounce();
}

// The button records are named per layout while the board model has one set of bones, so several
// records share a bone: both MPSummaryB3MenuBone and MPSummaryB2MenuBone give MenuBone. A new
// button needs an entry here; without one it gets FName::NONE and no bone of its own.
FName ZBWiiUIContextMPSummary::GetBoneName(const FName& recordBone) {
    static const struct {
        const char* Record;
        const char* Bone;
    } kBones[] = {
        {"MPSummaryB3PlayAgainBone", "RetryBone"}, {"MPSummaryB2PlayAgainBone", "RetryBone"},
        {"MPSummaryB1BackBone", "RetryBone"},      {"MPSummaryB3ContinueBone", "NextBone"},
        {"MPSummaryB3MenuBone", "MenuBone"},       {"MPSummaryB2MenuBone", "MenuBone"},
    };
    for (const auto& entry : kBones) {
        if (recordBone == FName(entry.Record)) return FName(entry.Bone);
    }
    return FName::NONE;
}

void ZBWiiUIContextMPSummary::StepBounce() {
    // Uses the application's run time and not m_BoardClock, because that clock stands still once
    // the board's intro has ended, while the bounce goes on.
    ZBWiiSummarySteps::Bounce(m_MenuButtons, m_pBoardInstance ? m_pBoardInstance->GetSkeleton() : nullptr, &GetBoneName,
                              FApplication::StaticGetRunTime());
}

void ZBWiiUIContextMPSummary::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsJobDone()) return;
    // Each clip is updated only while its own phase runs; afterwards the bones keep their last
    // pose. Posing the parts comes after the updates, since it reads the bones they have just
    // moved, and runs every frame because the bounce also moves them while no clip plays.
    if (State == DISPLAY_INTRO && m_pPageIntro) m_pPageIntro->Update(m_PageClock);
    if (State == DISPLAY_OUTRO && m_pPageOutro) m_pPageOutro->Update(m_PageClock);
    if (m_BoardStep == BOARD_INTRO && m_apBoardIntro[m_Layout]) m_apBoardIntro[m_Layout]->Update(m_BoardClock);
    if (m_BoardStep == BOARD_OUTRO && m_apBoardOutro[m_Layout]) m_apBoardOutro[m_Layout]->Update(m_BoardClock);
    if (m_pPageModel && m_pPageInstance) FtPoseSkeletalParts(m_pPageModel, m_pPageInstance);
    if (m_pBoardModel && m_pBoardInstance) FtPoseSkeletalParts(m_pBoardModel, m_pBoardInstance);
}

void ZBWiiUIContextMPSummary::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    if (device && camera && IsJobDone() && State != DISPLAY_HIDDEN) {
        // The models go into a scene of their own with the UI camera, before the base draws the
        // screen, so the labels and buttons come after the page and board they belong on.
        FScene own(device, camera);
        if (m_pPageModel && m_pPageInstance) {
            m_pGame->DrawModelInstance(&own, m_pPageModel, m_pPageInstance, FMatrix4::IDENTITY, m_pGame->GetUILight());
        }
        if (m_BoardStep != BOARD_HIDDEN && m_pBoardModel && m_pBoardInstance) {
            m_pGame->DrawModelInstance(&own, m_pBoardModel, m_pBoardInstance, FMatrix4::IDENTITY, m_pGame->GetUILight());
        }
    }
    ZBWiiUIContext::Render(scene);
}

// ---- the buttons -------------------------------------------------------------------------------

void ZBWiiUIContextMPSummary::MenuButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    ZBWiiUIContext::MenuButtonMouseEnter(sender, arguments);
    if (State == DISPLAY_SHOWN) ShowMenuButtonTip(ScreenUser(arguments ? arguments->User : nullptr), true);
}

void ZBWiiUIContextMPSummary::MenuButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    ZBWiiUIContext::MenuButtonMouseLeave(sender, arguments);
    FUser* user = arguments ? arguments->User : nullptr;
    ZBWiiToolTips* tips =
        m_pGame ? ZBWiiToolTips::StaticOf(m_pGame->GetUIContext(zbwiiuicontextmpsummary::kScreenToolTip)) : nullptr;
    // Unlike the enter handler, this does not ask for DISPLAY_SHOWN: the pointer may leave a
    // button after the outro has begun, and the tip must go then too.
    if (user && tips) tips->Enable(user->GetUserIndex(), 0);
}

void ZBWiiUIContextMPSummary::SetAllUsersIdle() { ZBWiiSummarySteps::SetPlayersIdle(); }

void ZBWiiUIContextMPSummary::ButtonClick(FObject* sender, void* arguments) {
    using namespace zbwiiuicontextmpsummary;
    // Once PlayOutro has changed the state, a second click ends here and cannot change m_FollowUp
    // while the outro plays.
    if (State != DISPLAY_SHOWN) return;
    const auto* args = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = args ? ScreenUser(args->User) : nullptr;
    // With a known user, the button is the one that user has in focus and the sender is not
    // considered; the sender counts only when there is no user.
    FButton* button = user ? ButtonOf(GetFocusElement(user)) : ButtonOf(sender);
    const ZBWiiUIElementData* data = button ? ZBWiiUIElementData::StaticOf(button) : nullptr;
    if (!data) return;
    switch (data->GetUIElementIndex()) {
        case INDEX_PLAY_AGAIN:
            // The mode is stopped before the outro starts, but it is reset only in OutroDone, when
            // the page is gone. The Back button of the one-button layout takes this road too.
            if (ZBWiiPlayMode* mode = PlayModeOf(m_pGame)) mode->SetPlayMode(ZBWiiPlayMode::PLAY_STOP);
            SetAllUsersIdle();
            m_FollowUp = FOLLOW_AGAIN;
            PlayOutro();
            break;
        case INDEX_CONTINUE:
            // Without a next level the page stays, its buttons usable.
            m_FollowUp = FOLLOW_NEXT;
            // A true result means that the slot info has begun to load, not that it is there. The
            // loading runs on during the outro, and OutroDone waits for it if the outro ends
            // first.
            if (NextLevel()) PlayOutro();
            break;
        case INDEX_MENU:
            m_FollowUp = FOLLOW_MENU;
            PlayOutro();
            break;
        case INDEX_SHELF:
            m_FollowUp = FOLLOW_SHELF;
            PlayOutro();
            break;
        default: break;
    }
}

bool ZBWiiUIContextMPSummary::NextLevel() {
    // A running job still has m_pNextSlotInfo as its target, so the slot must not be released or
    // given to a second job before that one reports back.
    if (m_NextLevelLoading) return false;
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    ZBWiiLevelSlotInfo* info = m_pGame ? m_pGame->GetCurrentLevelSlotInfo() : nullptr;
    if (!mode) return false;
    ZBWiiModeLogic::NextLevelDesc desc;
    desc.CurrentChapter = info ? info->category : -1;
    desc.CurrentLevel = info ? info->levelIndex : -1;
    desc.NextChapter = 0;
    desc.NextLevel = 0;
    // Asked before anything is changed: if there is no further level, the music plays on and the
    // folder and level numbers stay as they were.
    if (!mode->GetNextLevel(&desc)) return false;
    m_pGame->StopMusic();
    m_NextFolder = desc.NextChapter;
    m_NextLevel = desc.NextLevel;
    // The loader writes straight into this pointer, so the earlier slot info has to be released
    // first or its reference would be lost.
    FtSafeRelease(m_pNextSlotInfo);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return false;
    job->SetOuter(this);
    wchar_t path[256];
    std::swprintf(path, 256, L"Levels/mp/%d/%02d.zbl", m_NextFolder, m_NextLevel);
    ZBWiiImportLevelSlotInfoOptions* options = static_cast<ZBWiiImportLevelSlotInfoOptions*>(FObject::StaticConstructObject(
        ZBWiiImportLevelSlotInfoOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (options) {
        wchar_t key[128];
        // File numbers count from 0 and text ids from 1: folder 2, level 4 is read from
        // "Levels/mp/2/04.zbl", and its name is "MP2PlayerLevelName05Text".
        std::swprintf(key, 128, L"MP%dPlayerLevelName%02dText", m_NextFolder, m_NextLevel + 1);
        options->nameTextId = key;
        std::swprintf(key, 128, L"MP%dPlayerLevelDesc%02dText", m_NextFolder, m_NextLevel + 1);
        options->descTextId = key;
    }
    job->LoadObject(reinterpret_cast<FObject**>(&m_pNextSlotInfo), ZBWiiLevelSlotInfo::StaticGetClass(), path, nullptr,
                    FName::NONE, FName::NONE, options);
    FtSafeRelease(options);
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMPSummary::EventLevelInfoJobDone));
    // Set before the job starts, because EventLevelInfoJobDone clears it; set afterwards, it could
    // stay on after a quick job and block each later request.
    m_NextLevelLoading = 1;
    loader->ProcessJob(job);
    job->Release();
    return true;
}

void ZBWiiUIContextMPSummary::EventLevelInfoJobDone(FObject*, void*) {
    m_NextLevelLoading = 0;
    if (m_pNextSlotInfo && !m_pNextSlotInfo->IsKindOf(ZBWiiLevelSlotInfo::StaticGetClass())) FtSafeRelease(m_pNextSlotInfo);
    if (!m_pNextSlotInfo) {
        // A missing next level takes the menu's road instead of waiting for ever.
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextMPSummary: the level Levels/mp/%d/%02d.zbl could not be read\n",
               m_NextFolder, m_NextLevel);
        // The outro is already running by now, and OutroDone reads m_FollowUp only at its end, so
        // changing it here is enough to send the screen another way. The player-level layout goes
        // to the shelf, the others to the menu.
        m_FollowUp = m_Layout == LAYOUT_PLAYER_LEVEL ? FOLLOW_SHELF : FOLLOW_MENU;
        return;
    }
    const int32_t type = ZBWiiUIContextMPLogin::StaticGameTypeOf(m_NextFolder);
    // The imported info is given its place among the levels here. NextLevel reads category and
    // levelIndex when it looks for the level after this one. A folder without a game type gives
    // -1, which is stored as chapter 0.
    m_pNextSlotInfo->category = m_NextFolder;
    m_pNextSlotInfo->levelIndex = m_NextLevel;
    m_pNextSlotInfo->chapterIndex = type < 0 ? 0 : type;
    m_FollowUp = FOLLOW_NEXT;
    m_NextLevelReady = 1;
}

// ---- the end of the outro ------------------------------------------------------------------------

void ZBWiiUIContextMPSummary::RequestRendererBrighten() { ZBWiiSummarySteps::Brighten(m_pGame); }

// Each finished road ends in DISPLAY_HIDDEN, which stops Tick from calling again. Only the wait
// for the next level's slot info leaves the state as it is, so the call is repeated in the next
// frame.
void ZBWiiUIContextMPSummary::OutroDone() {
    using namespace zbwiiuicontextmpsummary;
    ZBWiiWindow* window = m_pGame ? m_pGame->GetWindow() : nullptr;
    ZBWiiUIContext* professor = m_pGame ? m_pGame->GetUIContext(kScreenProfessor) : nullptr;
    switch (m_FollowUp) {
        case FOLLOW_AGAIN:
            SetAllUsersIdle();
            // The level stays loaded: playing again needs only a reset of the mode, with no
            // curtain and no new level information.
            if (ZBWiiPlayMode* mode = PlayModeOf(m_pGame)) mode->Reset();
            SetState(DISPLAY_HIDDEN);
            break;
        case FOLLOW_SHELF:
        case FOLLOW_MENU:
            if (auto* curtain = dynamic_cast<ZBWiiUIContextCurtain*>(m_pGame ? m_pGame->GetUIContext(kScreenCurtain) : nullptr)) {
                // The curtain is told that there is no level to load, so information from an
                // earlier level start does not apply on the way to the menu or shelf. Which of the
                // two is meant travels as m_FollowUp, so those values matter outside this class.
                curtain->SetLoadLevelInfo(nullptr);
            }
            if (m_pGame) m_pGame->NextUIContext(kScreenId, kScreenCurtain, m_FollowUp);
            if (window && professor) window->ToTop(professor);
            SetState(DISPLAY_HIDDEN);
            RequestRendererBrighten();
            break;
        default:
            // Continue: the next level's slot info must be in first.
            if (!m_NextLevelReady) break;
            if (m_pGame) m_pGame->NextUIContext(kScreenId, 0, 0);
            InitLevelLoad();
            SetState(DISPLAY_HIDDEN);
            RequestRendererBrighten();
            break;
    }
}

void ZBWiiUIContextMPSummary::InitLevelLoad() {
    using namespace zbwiiuicontextmpsummary;
    if (!m_pGame || !m_pNextSlotInfo) return;
    ZBWiiMode* current = m_pGame->GetCurrentMode();
    ZBWiiMultiPlayerMode* mode = current && current->IsKindOf(ZBWiiMultiPlayerMode::StaticGetClass())
                                     ? static_cast<ZBWiiMultiPlayerMode*>(current)
                                     : nullptr;
    // The old level is let go before the new one is described: first the mode's level information,
    // then the level itself. The loading is left to the curtain, which gets the record below.
    if (mode) mode->ReleaseLevelInfo();
    m_pGame->ReleaseLevel();
    wchar_t path[256];
    // Built from the same two numbers as the path in NextLevel, so the level opened is the one
    // whose slot info was read.
    std::swprintf(path, 256, L"Levels/mp/%d/%02d.zbl", m_NextFolder, m_NextLevel);
    ZBWiiGame::LoadLevelInfo record;
    record.Path = FString(path);
    record.Group = m_NextFolder;
    record.Level = m_NextLevel;
    // The same players go on into the next level. The count is -1 when the current mode is not a
    // multiplayer mode.
    record.PlayerCount = mode ? mode->GetPlayerCount() : -1;
    record.ModeId = 0;
    record.LastContextId = 0;
    record.Tutorial = 0;
    // Makes the loaded info the current one, from which FillUI takes the title and NextLevel its
    // starting point when this page opens again after the new level.
    m_pGame->SetCurrentLevelSlotInfo(m_pNextSlotInfo);
    if (auto* curtain = dynamic_cast<ZBWiiUIContextCurtain*>(m_pGame->GetUIContext(kScreenCurtain))) {
        // The record is a local variable and ends with this function, so its address must not be
        // used after the call.
        curtain->SetLoadLevelInfo(&record);
    }
    m_pGame->NextUIContext(kScreenId, kScreenCurtain, m_FollowUp);
    if (mode) mode->SetPlayMode(ZBWiiPlayMode::PLAY_NONE);
    ZBWiiWindow* window = m_pGame->GetWindow();
    ZBWiiUIContext* professor = m_pGame->GetUIContext(kScreenProfessor);
    if (window && professor) window->ToTop(professor);
}
