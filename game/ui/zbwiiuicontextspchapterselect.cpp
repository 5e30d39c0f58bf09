/*
 * Shows five chapters as skeletal models with a button each and opens the level choice for the one
 * clicked. Init queues a loader job, and EventJobDone builds the panel, the model instances and
 * the clips' skeletons from it. Two state variables then run side by side: State takes the whole
 * screen through intro, shown and outro, while m_ChapterPhase follows the chosen chapter from
 * opening to closed. The input methods start clips and set both; PreDraw advances the clips on the
 * game's running time, and Tick waits for their end and takes the next step. m_NextUIContext tells
 * Tick where an outro or a close leads.
 */
#include "game/ui/zbwiiuicontextspchapterselect.h"

#include <cmath>
#include <cstdio>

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
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiloaderslots.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextSPChapterSelect, ZBWiiUIContext)

namespace zbwiiuicontextspchapterselect {
using Screen = ZBWiiUIContextSPChapterSelect;
constexpr const char* kStorage = "UIChapterLevelSelect";
// Context ids given to the game: the intro cannot end before context 5 is shown, 6 is where back
// leads, 18 gets the chosen chapter as its parameter, and 59 holds the tool tips.
constexpr uint32_t kScreenScroll = 5;
constexpr uint32_t kScreenMain = 6;
constexpr uint32_t kScreenLevels = 18;
constexpr uint32_t kScreenToolTip = 59;

using N = ZBWiiScreenName;
// Row numbers of kNames, which has to keep this order: the panel is row 0, the models rows 1 to 5,
// the buttons rows 6 to 10. The check at the end of EventJobDone tells the kinds apart by these
// ranges.
enum NAME { NAME_PANEL, NAME_MODEL1, NAME_BUTTON1 = NAME_MODEL1 + Screen::kChapters };
#define ZBWII_CHAPTER_MODEL(n) {N::KIND_OBJECT, "C0" #n "Model", "FSkeletalModel", nullptr}
#define ZBWII_CHAPTER_BUTTON(n) {N::KIND_ELEMENT, "ChapterSelect" #n "Button", "FButton", "ChapterSelectCanvasPanel"}
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "ChapterSelectCanvasPanel", "FCanvasPanel", nullptr},
    ZBWII_CHAPTER_MODEL(1),  ZBWII_CHAPTER_MODEL(2),  ZBWII_CHAPTER_MODEL(3),  ZBWII_CHAPTER_MODEL(4),
    ZBWII_CHAPTER_MODEL(5),  ZBWII_CHAPTER_BUTTON(1), ZBWII_CHAPTER_BUTTON(2), ZBWII_CHAPTER_BUTTON(3),
    ZBWII_CHAPTER_BUTTON(4), ZBWII_CHAPTER_BUTTON(5),
};
#undef ZBWII_CHAPTER_MODEL
#undef ZBWII_CHAPTER_BUTTON
constexpr int kCount = int(sizeof(kNames) / sizeof(kNames[0]));
const ZBWiiScreenNames kTable = {"ZBWiiUIContextSPChapterSelect", kStorage, kNames, kCount};

// Per chapter, in the order of CLIP.
#define ZBWII_CHAPTER_CLIPS(n)                                                                                      \
    {N::KIND_OBJECT, "C0" #n "OutroAnimation", "FSkeletalAnimation", nullptr},                                      \
        {N::KIND_OBJECT, "C0" #n "OpenAnimation", "FSkeletalAnimation", nullptr},                                   \
        {N::KIND_OBJECT, "C0" #n "CloseAnimation", "FSkeletalAnimation", nullptr},                                  \
        {N::KIND_OBJECT, "C0" #n "IntroAnimation", "FSkeletalAnimation", nullptr},                                  \
        {N::KIND_OBJECT, "C0" #n "Intro2Animation", "FSkeletalAnimation", nullptr}
// Init finds a clip's row as chapter * CLIP_COUNT + clip, so the five rows of a chapter must stay
// together. With five clips a chapter, the open clip of the second chapter is row 1 * 5 + 1 = 6,
// "C02OpenAnimation".
const ZBWiiScreenName kClips[] = {ZBWII_CHAPTER_CLIPS(1), ZBWII_CHAPTER_CLIPS(2), ZBWII_CHAPTER_CLIPS(3),
                                  ZBWII_CHAPTER_CLIPS(4), ZBWII_CHAPTER_CLIPS(5)};
#undef ZBWII_CHAPTER_CLIPS
const ZBWiiScreenNames kClipTable = {"ZBWiiUIContextSPChapterSelect", kStorage, kClips,
                                     int32_t(sizeof(kClips) / sizeof(kClips[0]))};

// The menu-button names: "ChapterSelect<n>" makes "...Button" and "...Bone".
const char* const kMenuNames[Screen::kChapters] = {"ChapterSelect1", "ChapterSelect2", "ChapterSelect3",
                                                   "ChapterSelect4", "ChapterSelect5"};

using ZBWiiLoaderSlots::ReleaseAll;
using ZBWiiLoaderSlots::Take;
using ZBWiiLoaderSlots::Zero;

ZBWiiToolTips* ToolTipsOf(ZBWiiGame* game) {
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}

FButton* ButtonOf(FUIElement* element) { return FtCast<FButton>(element); }

bool IsChapter(int chapter) { return chapter >= 0 && chapter < Screen::kChapters; }
}  // namespace zbwiiuicontextspchapterselect

const ZBWiiScreenNames& ZBWiiUIContextSPChapterSelect::StaticGetNames() { return zbwiiuicontextspchapterselect::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextSPChapterSelect::StaticGetClipNames() {
    return zbwiiuicontextspchapterselect::kClipTable;
}

// The absolute value keeps the scale from falling below 1, so a button swells and returns but does
// not shrink. It also gives two swells per sine period: the scale is 1 at phase 0, largest at pi /
// 2, 1 again at pi and largest again at 3 pi / 2.
float ZBWiiUIContextSPChapterSelect::StaticPulseScale(float seconds) {
    return 1.0f + std::fabs(kPulseSize * std::sin(kPulseSpeed * seconds));
}

ZBWiiUIContextSPChapterSelect::ZBWiiUIContextSPChapterSelect(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {}

// Releases the same arrays and loader slots as Exit, for a screen destroyed without it.
// m_CurrentAnimations needs no release: it borrows its pointers from the clip arrays and holds no
// references.
ZBWiiUIContextSPChapterSelect::~ZBWiiUIContextSPChapterSelect() {
    using namespace zbwiiuicontextspchapterselect;
    ReleaseAll(m_ChapterModels);
    ReleaseAll(m_ChapterInstances);
    for (int clip = 0; clip < CLIP_COUNT; clip++) ReleaseAll(Clips(clip));
    FtSafeRelease(m_pLoadedPanel);
    for (int i = 0; i < kChapters; i++) {
        FtSafeRelease(m_LoadedModels[i]);
        for (FSkeletalAnimation*& slot : m_LoadedClips[i]) FtSafeRelease(slot);
    }
}

// Maps a CLIP value to its array, so that loops over the clips can treat the five arrays as one
// table. An unknown value ends at the intro2 array, which is why GetClip checks the range first.
FTArray<FSkeletalAnimation*>& ZBWiiUIContextSPChapterSelect::Clips(int clip) {
    switch (clip) {
        case CLIP_OUTRO: return m_OutroAnimations;
        case CLIP_OPEN: return m_OpenAnimations;
        case CLIP_CLOSE: return m_CloseAnimations;
        case CLIP_INTRO: return m_IntroAnimations;
        default: return m_Intro2Animations;
    }
}

const FTArray<FSkeletalAnimation*>& ZBWiiUIContextSPChapterSelect::Clips(int clip) const {
    return const_cast<ZBWiiUIContextSPChapterSelect*>(this)->Clips(clip);
}

// Gives null for a chapter outside 0 to 4 and also while the array is shorter than that, as before
// Init or after Exit, so callers need to test just the result.
FSkeletalModel* ZBWiiUIContextSPChapterSelect::GetChapterModel(int chapter) const {
    return zbwiiuicontextspchapterselect::IsChapter(chapter) && chapter < m_ChapterModels.GetCount()
               ? m_ChapterModels[chapter]
               : nullptr;
}

FSkeletalModelInstance* ZBWiiUIContextSPChapterSelect::GetChapterInstance(int chapter) const {
    return zbwiiuicontextspchapterselect::IsChapter(chapter) && chapter < m_ChapterInstances.GetCount()
               ? m_ChapterInstances[chapter]
               : nullptr;
}

FSkeletalAnimation* ZBWiiUIContextSPChapterSelect::GetClip(int chapter, CLIP clip) const {
    if (clip < 0 || clip >= CLIP_COUNT) return nullptr;
    const FTArray<FSkeletalAnimation*>& clips = Clips(clip);
    return zbwiiuicontextspchapterselect::IsChapter(chapter) && chapter < clips.GetCount() ? clips[chapter] : nullptr;
}

FSkeletalAnimation* ZBWiiUIContextSPChapterSelect::GetCurrentAnimation(int chapter) const {
    return zbwiiuicontextspchapterselect::IsChapter(chapter) && chapter < m_CurrentAnimations.GetCount()
               ? m_CurrentAnimations[chapter]
               : nullptr;
}

FSkeleton* ZBWiiUIContextSPChapterSelect::GetChapterSkeleton(int chapter) const {
    FSkeletalModelInstance* instance = GetChapterInstance(chapter);
    return instance ? instance->GetSkeleton() : nullptr;
}

// ---- loading -------------------------------------------------------------------------

int ZBWiiUIContextSPChapterSelect::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextspchapterselect;
    ZBWiiUIContext::Init(game);
    // The arrays get their kChapters entries here because EventJobDone stores by index and does
    // not append.
    Zero(m_ChapterModels, kChapters);
    Zero(m_ChapterInstances, kChapters);
    for (int clip = 0; clip < CLIP_COUNT; clip++) Zero(Clips(clip), kChapters);
    m_CurrentAnimations.Empty(kChapters);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return 1;
    job->SetOuter(this);
    for (int i = 0; i < kChapters; i++) {
        // The loader writes through these addresses into members of this object. The casts drop
        // the type, so the class of what arrived is checked later, when EventJobDone takes it out
        // of the slot.
        job->LoadResource(kStorage, kNames[NAME_MODEL1 + i].Name, reinterpret_cast<FObject**>(&m_LoadedModels[i]));
        for (int clip = 0; clip < CLIP_COUNT; clip++) {
            job->LoadResource(kStorage, kClips[i * CLIP_COUNT + clip].Name,
                              reinterpret_cast<FObject**>(&m_LoadedClips[i][clip]));
        }
    }
    // The panel to load depends on the layout, so its name comes from GetLayoutPanelName. The
    // panel row of kNames serves the check of required names.
    const FName panel = GetLayoutPanelName("ChapterSelect");
    job->LoadResource(kStorage, panel, reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextSPChapterSelect::EventJobDone));
    loader->ProcessJob(job);
    // Gives up the reference from CreateJob. The results come through EventJobDone, so a return of
    // 1 does not mean that the screen is loaded.
    job->Release();
    return 1;
}

void ZBWiiUIContextSPChapterSelect::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextspchapterselect;
    // What came in is kept only when it is of its class.
    FCanvasPanel* panel = Take(m_pLoadedPanel);
    for (int i = 0; i < kChapters; i++) {
        m_ChapterModels[i] = Take(m_LoadedModels[i]);
        for (int clip = 0; clip < CLIP_COUNT; clip++) Clips(clip)[i] = Take(m_LoadedClips[i][clip]);
    }

    if (panel) {
        ShowCanvasPanel(panel);
        // The loader's reference ends here; from now on the panel is reached through m_pRootPanel,
        // as set by ShowCanvasPanel.
        panel->Release();
        m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        m_pRootPanel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        if (m_pGame) m_pRootPanel->RenderTransform = m_pGame->GetRenderTransform();
    }
    for (int i = 0; i < kChapters; i++) AddMenuButton(kMenuNames[i], uint32_t(i), nullptr, nullptr);
    BindChapterButtons(true);

    m_CurrentAnimations.Empty(kChapters);
    for (int i = 0; i < kChapters; i++) {
        FSkeletalModel* model = m_ChapterModels[i];
        FSkeletalModelInstance* instance =
            model ? new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FSkeletalModelInstance() : nullptr;
        if (instance) {
            instance->Init(model);
            m_ChapterInstances[i] = instance;
        }
        // One 4 x 4 matrix a bone in every part's palette.
        FSkeleton* skeleton = model ? model->GetSkeleton() : nullptr;
        if (instance && skeleton) FtSizeSkinPalettes(instance, uint32_t(skeleton->GetBoneCount()));
        // Pushed even when the clip is null, so that the index in this array stays the chapter
        // number.
        m_CurrentAnimations.PushBack(m_IntroAnimations[i]);
        // Each clip poses a skeleton of its own, a copy of the instance's.
        for (int clip = 0; clip < CLIP_COUNT; clip++) {
            FSkeletalAnimation* animation = Clips(clip)[i];
            // A clip without an instance to copy from keeps the skeleton it came with.
            if (!animation || !instance || !instance->GetSkeleton()) continue;
            FObject* copy = instance->GetSkeleton()->Clone(FName::NONE, FName::NONE, this, 1, 1);
            if (!copy) continue;
            animation->SetSkeleton(static_cast<FSkeleton*>(copy));
            // The clip holds the copy now, so the reference from Clone is dropped.
            copy->Release();
        }
    }

    // A missing model, layout or button leaves the screen unbuilt: shown,
    // it closes at once. The clips it can do without.
    const char* required[kCount];
    for (int i = 0; i < kCount; i++) required[i] = kNames[i].Name;
    // The callback gets a row of kNames and tells whether that item is usable: row 3 asks for the
    // instance of the third chapter (3 - 1 = 2), row 7 for the second button. A button has to be
    // an FButton and a direct child of the root panel.
    EndLoading(kStorage, required, kCount, [&](int i) -> bool {
        if (i == NAME_PANEL) return m_pRootPanel != nullptr;
        if (i < NAME_BUTTON1) return m_ChapterInstances[i - NAME_MODEL1] != nullptr;
        FUIElement* element = m_pRootPanel ? m_pRootPanel->FindChild(FName(kNames[i].Name)) : nullptr;
        return ButtonOf(element) && element->GetParent() == m_pRootPanel;
    });
}

// Adds or removes the handlers from one table, so that Exit takes off exactly the pairs
// EventJobDone put on. Buttons are looked up by name each time, and one that is not found is
// passed over.
void ZBWiiUIContextSPChapterSelect::BindChapterButtons(bool bind) {
    using namespace zbwiiuicontextspchapterselect;
    // Only a button raises clicks.
    const struct {
        int32_t Event;
        HANDLER Handler;
        bool ButtonOnly;
    } kBindings[] = {
        {FButtonBase::EventIDClick, static_cast<HANDLER>(&ZBWiiUIContextSPChapterSelect::ButtonClick), true},
        {FUIElement::EventIDMouseEnter, static_cast<HANDLER>(&ZBWiiUIContextSPChapterSelect::OnChapterMouseEnter),
         false},
        {FUIElement::EventIDMouseLeave, static_cast<HANDLER>(&ZBWiiUIContextSPChapterSelect::OnChapterMouseLeave),
         false},
    };
    for (int i = 0; i < kChapters; i++) {
        FUIElement* button = m_pRootPanel ? m_pRootPanel->FindChild(FName(kNames[NAME_BUTTON1 + i].Name)) : nullptr;
        if (!button) continue;
        for (const auto& binding : kBindings) {
            if (binding.ButtonOnly && !button->IsKindOf(FButtonBase::StaticGetClass())) continue;
            if (bind) {
                button->AddEventHandler(binding.Event, this, binding.Handler);
            } else {
                button->RemoveEventHandler(binding.Event, this, binding.Handler);
            }
        }
    }
}

void ZBWiiUIContextSPChapterSelect::Exit() {
    using namespace zbwiiuicontextspchapterselect;
    // The buttons are found through m_pRootPanel, so their handlers come off first, before the
    // base class's Exit.
    for (int i = 0; i < kChapters; i++) RemoveMenuButton(kMenuNames[i], uint32_t(i), nullptr, nullptr);
    BindChapterButtons(false);
    m_MenuButtons.Empty(-1);
    // Emptied before the clip arrays are released, because its pointers are borrowed from them.
    m_CurrentAnimations.Empty(-1);
    ReleaseAll(m_ChapterInstances);
    ReleaseAll(m_ChapterModels);
    for (int clip = 0; clip < CLIP_COUNT; clip++) ReleaseAll(Clips(clip));
    FtSafeRelease(m_pLoadedPanel);
    for (int i = 0; i < kChapters; i++) {
        FtSafeRelease(m_LoadedModels[i]);
        for (FSkeletalAnimation*& slot : m_LoadedClips[i]) FtSafeRelease(slot);
    }
    ZBWiiUIContext::Exit();
}

// ---- the chapters' clips ------------------------------------------------------------------

bool ZBWiiUIContextSPChapterSelect::IsFinished(const FSkeletalAnimation* clip) {
    return !clip || clip->ClipState == FAnimation::CLIPSTATE_DEAD;
}

// Changes which clip is seen by giving the instance that clip's skeleton. Because each clip poses
// its own, two clips of a chapter can advance in the same frame and just the bound one shows.
// Without a clip or skeleton the former binding stays.
void ZBWiiUIContextSPChapterSelect::BindChapter(int chapter, FSkeletalAnimation* clip) {
    FSkeletalModelInstance* instance = GetChapterInstance(chapter);
    if (instance && clip && clip->GetSkeleton()) instance->SetSkeleton(clip->GetSkeleton());
}

// Carries the bones of the bound skeleton over to the model's parts. It has to follow the clip's
// Update, or the parts show the pose of the frame before.
void ZBWiiUIContextSPChapterSelect::PoseChapter(int chapter) {
    FSkeletalModelInstance* instance = GetChapterInstance(chapter);
    if (instance) FtPoseSkeletalParts(GetChapterModel(chapter), instance);
}

// The running time is one clock for the whole screen, so setting it to zero restarts the time of
// the other clips PreDraw is updating too. ButtonClick therefore starts the open clip and the
// outro in the same call.
void ZBWiiUIContextSPChapterSelect::StartClip(int chapter, FSkeletalAnimation* clip) {
    if (m_pGame) m_pGame->SetRunningTime(0.0f);
    if (clip) clip->Reset();
    BindChapter(chapter, clip);
}

// Fills the list with exactly kChapters entries, null where a clip is lacking, so that it can be
// indexed by chapter.
void ZBWiiUIContextSPChapterSelect::SetCurrentClips(int clip) {
    m_CurrentAnimations.Empty(kChapters);
    const FTArray<FSkeletalAnimation*>& clips = Clips(clip);
    for (int i = 0; i < kChapters; i++) m_CurrentAnimations.PushBack(i < clips.GetCount() ? clips[i] : nullptr);
}

// A menu button knows just its bone's name, so the chapters are searched in order and the first
// skeleton with that bone wins. The bone belongs to the skeleton bound at the moment, so a pointer
// to it should not be kept across a change of clip.
FBone* ZBWiiUIContextSPChapterSelect::FindChapterBone(const FName& name) const {
    for (int i = 0; i < kChapters; i++) {
        FSkeleton* skeleton = GetChapterSkeleton(i);
        const int bone = skeleton ? skeleton->FindBone(name) : -1;
        if (bone >= 0) return skeleton->GetBone(bone);
    }
    return nullptr;
}

void ZBWiiUIContextSPChapterSelect::AttachPanel() {
    if (!m_pRootPanel) return;
    m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    m_pRootPanel->SetContext(this);
}

// Takes the panel out of this context while the chapters leave or the level choice is in front.
// AttachPanel in PlayIntro is the way back.
void ZBWiiUIContextSPChapterSelect::DetachPanel() {
    if (!m_pRootPanel) return;
    m_pRootPanel->RaiseUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    m_pRootPanel->SetContext(nullptr);
}

// ---- showing and closing ----------------------------------------------------------------

void ZBWiiUIContextSPChapterSelect::InitParameter(int parameter) {
    using namespace zbwiiuicontextspchapterselect;
    ZBWiiUIContext::InitParameter(parameter);
    // With -1 there is no chapter to return to, and the clips already set in m_CurrentAnimations
    // are used as they are.
    if (m_ChosenChapter == -1) return;
    // A level of a chapter was started from here: back to its level choice.
    // A chapter the game does not know (a slot level, no level yet) or no
    // level choice to go to makes this a first opening.
    const int32_t chapter = m_pGame ? m_pGame->GetLastLevelGroup() : -1;
    if (!IsChapter(chapter) || !CanOpenScreen(kScreenLevels)) {
        m_ChosenChapter = -1;
        m_ChapterPhase = PHASE_BROWSING;
        m_NextUIContext = 0;
        SetCurrentClips(CLIP_INTRO);
        return;
    }
    m_ChosenChapter = chapter;
    // Clears each user's focus first, so that none stays on a button of the panel detached below.
    if (FUserManager* users = FtGetUserManager()) {
        for (int i = 0; i < users->GetUserCount(); i++) {
            if (FUser* user = users->GetUser(i)) SetFocusElement(user, nullptr);
        }
    }
    DetachPanel();
    m_NextUIContext = kScreenLevels;
    OpenScreen(kScreenLevels, m_ChosenChapter);
    // Set before PlayIntro runs, which then leaves the panel detached. With the intro2 clips,
    // PreDraw and Tick go by the chosen chapter alone.
    m_ChapterPhase = PHASE_OPEN;
    SetCurrentClips(CLIP_INTRO2);
}

void ZBWiiUIContextSPChapterSelect::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    if (m_pGame) m_pGame->SetRunningTime(0.0f);
    // In PHASE_OPEN the level choice is in front and the chapter buttons must stay out of reach.
    if (m_ChapterPhase != PHASE_OPEN) AttachPanel();
    for (int i = 0; i < m_CurrentAnimations.GetCount() && i < kChapters; i++) {
        FSkeletalAnimation* clip = m_CurrentAnimations[i];
        if (!clip) continue;
        BindChapter(i, clip);
        clip->Reset();
        // Poses the first frame at once, so that the chapters are not drawn in the pose of an
        // earlier clip before PreDraw next advances them.
        clip->Update(0.0f);
        PoseChapter(i);
    }
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextSPChapterSelect::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    if (m_pGame) m_pGame->SetRunningTime(0.0f);
    DetachPanel();
    for (int i = 0; i < kChapters && i < m_OutroAnimations.GetCount(); i++) {
        // The chosen chapter stays bound to its open clip, which ButtonClick started just before;
        // binding the outro here would hide the opening. After back the chosen chapter is -1,
        // which matches no index, so all five leave.
        if (i == m_ChosenChapter) continue;
        FSkeletalAnimation* clip = m_OutroAnimations[i];
        if (!clip) continue;
        clip->Reset();
        clip->Update(0.0f);
        BindChapter(i, clip);
    }
    SetState(DISPLAY_OUTRO);
}

// Closes the open chapter but, unlike EventBack, leaves m_NextUIContext as it is. While that is
// still kScreenLevels, Tick ends the close without a new intro and keeps m_ChosenChapter, which
// InitParameter reads at the next opening.
void ZBWiiUIContextSPChapterSelect::PlayClose() {
    using namespace zbwiiuicontextspchapterselect;
    // Without an open chapter there is nothing to close.
    if (!IsChapter(m_ChosenChapter)) return;
    StartClip(m_ChosenChapter, GetClip(m_ChosenChapter, CLIP_CLOSE));
    m_ChapterPhase = PHASE_CLOSING;
}

// Saves each button bone's transform as the intro left it. The pulse in Tick scales this saved
// matrix and a record in state 4 restores it, so it must be taken before the first pulse.
void ZBWiiUIContextSPChapterSelect::IntroDone() {
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        if (FBone* bone = FindChapterBone(m_MenuButtons[i].BoneName)) m_MenuButtons[i].BoneMatrix = bone->Transform;
    }
    SetState(DISPLAY_SHOWN);
}

// ---- frames ---------------------------------------------------------------------------------

void ZBWiiUIContextSPChapterSelect::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsJobDone()) return;
    const float clock = m_pGame ? m_pGame->GetRunningTime() : 0.0f;
    for (int i = 0; i < kChapters; i++) {
        // With a chapter chosen, just that one plays its intro; the others keep the first frame
        // from PlayIntro. Tick's wait uses the same condition and the two must agree, since a clip
        // that is not updated does not end.
        if (State == DISPLAY_INTRO && (m_ChosenChapter == -1 || m_ChosenChapter == i)) {
            if (FSkeletalAnimation* clip = GetCurrentAnimation(i)) clip->Update(clock);
        } else if (State == DISPLAY_OUTRO) {
            if (FSkeletalAnimation* clip = GetClip(i, CLIP_OUTRO)) clip->Update(clock);
        }
        // Also needed when no clip moved: in the shown state this brings the bones pulsed by Tick
        // into the model's parts.
        PoseChapter(i);
    }
    // The open and close clips run by phase, not by State: while a chapter opens, State is the
    // outro of the others. The loop above has already posed this chapter, so it is posed again
    // after the update.
    if (!zbwiiuicontextspchapterselect::IsChapter(m_ChosenChapter)) return;
    FSkeletalAnimation* clip = nullptr;
    if (m_ChapterPhase == PHASE_OPENING) clip = GetClip(m_ChosenChapter, CLIP_OPEN);
    if (m_ChapterPhase == PHASE_CLOSING) clip = GetClip(m_ChosenChapter, CLIP_CLOSE);
    if (!clip) return;
    clip->Update(clock);
    PoseChapter(m_ChosenChapter);
}

void ZBWiiUIContextSPChapterSelect::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    if (device && camera && IsJobDone()) {
        // The chapters get a scene of their own with the UI camera. The block ends it before the
        // base class renders into the scene passed in.
        FScene chapters(device, camera);
        for (int i = 0; i < kChapters; i++) {
            FSkeletalModel* model = GetChapterModel(i);
            FSkeletalModelInstance* instance = GetChapterInstance(i);
            if (!model || !instance) continue;
            m_pGame->DrawModelInstance(&chapters, model, instance, FMatrix4::IDENTITY, m_pGame->GetUILight());
        }
    }
    ZBWiiUIContext::Render(scene);
}

void ZBWiiUIContextSPChapterSelect::Tick(float dt) {
    using namespace zbwiiuicontextspchapterselect;
    ZBWiiUIContext::Tick(dt);
    // Moves State by at most one step a call; the phase switch below then runs in the same call
    // and may see the new State.
    switch (State) {
        case DISPLAY_INTRO: {
            ZBWiiUIContext* scroll = m_pGame ? m_pGame->GetUIContext(kScreenScroll) : nullptr;
            // The clips may be over sooner, but the intro holds until context 5 is fully shown.
            if (!scroll || scroll->GetState() != DISPLAY_SHOWN || !IsJobDone()) break;
            bool finished = true;
            for (int i = 0; i < kChapters; i++) {
                if (m_ChosenChapter == -1 || m_ChosenChapter == i) finished &= IsFinished(GetCurrentAnimation(i));
            }
            if (finished) SetState(DISPLAY_INTRO_DONE);
            break;
        }
        case DISPLAY_INTRO_DONE:
            IntroDone();
            if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) {
                tips->SetButtonHintMask(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
            }
            break;
        case DISPLAY_SHOWN: {
            // Turns microseconds into seconds, 2500000 into 2.5. The pulse uses the application's
            // time because the game's running time jumps to zero whenever a clip starts.
            const float seconds = float(FApplication::StaticGetRunTime()) * 0.000001f;
            for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
                MenuButton& record = m_MenuButtons[i];
                FBone* bone = FindChapterBone(record.BoneName);
                // A record in state 1 begins to pulse in this same tick and stays in 3; state 4
                // puts the saved transform back once and goes to 0, where the bone is left alone.
                if (record.State == 1) record.State = 3;
                if (record.State == 3) {
                    const float s = StaticPulseScale(seconds);
                    FtMatrixScaling(&record.Matrices[1], s, s, 1.0f);
                    // Computed from the saved matrix and not from the bone's present transform;
                    // otherwise the scales of successive ticks would multiply and the button would
                    // grow without end.
                    if (bone) FtMatrixMultiply(&bone->Transform, &record.Matrices[1], &record.BoneMatrix);
                } else if (record.State == 4) {
                    if (bone) bone->Transform = record.BoneMatrix;
                    record.State = 0;
                }
            }
            break;
        }
        case DISPLAY_OUTRO: {
            bool finished = true;
            // The chosen chapter's outro counts as well, though it is not seen: PreDraw advances
            // it on a skeleton that is not bound.
            for (int i = 0; i < kChapters; i++) finished &= IsFinished(GetClip(i, CLIP_OUTRO));
            if (finished) SetState(DISPLAY_OUTRO_DONE);
            break;
        }
        case DISPLAY_OUTRO_DONE:
            if (m_NextUIContext == kScreenMain) OpenScreen(kScreenMain, 0);
            // After back the phase is browsing and the screen hides. After a chapter was clicked
            // it is opening or open, so the screen returns to shown, keeps drawing the chapter and
            // can take EventBack.
            SetState(m_ChapterPhase == PHASE_BROWSING ? DISPLAY_HIDDEN : DISPLAY_SHOWN);
            break;
        default: break;
    }
    switch (m_ChapterPhase) {
        case PHASE_OPENING:
            if (IsFinished(GetClip(m_ChosenChapter, CLIP_OPEN))) m_ChapterPhase = PHASE_OPEN;
            break;
        case PHASE_CLOSING:
            if (IsFinished(GetClip(m_ChosenChapter, CLIP_CLOSE))) m_ChapterPhase = PHASE_CLOSED;
            break;
        case PHASE_CLOSED:
            // After back the chapters come in again; after a level start the
            // chapter stays chosen for the next opening.
            if (m_NextUIContext != kScreenLevels) {
                // The order matters: PlayIntro reads the clips set here and attaches the panel
                // because the phase is still closed. With m_ChosenChapter at -1 the next PreDraw
                // then moves all five chapters, not just the one that closed.
                SetCurrentClips(CLIP_INTRO);
                PlayIntro();
                m_ChosenChapter = -1;
            }
            m_ChapterPhase = PHASE_BROWSING;
            break;
        default: break;
    }
}

// ---- input ----------------------------------------------------------------------------------

FUser* ZBWiiUIContextSPChapterSelect::ScreenUser(FUser* user) {
    if (!user) return nullptr;
    auto found = Users.Find(user->GetUserIndex());
    return found.IsValid() ? found->Value : nullptr;
}

void ZBWiiUIContextSPChapterSelect::EventSelect(FObject*, FInputMap::EventArgs*) {}

void ZBWiiUIContextSPChapterSelect::ButtonClick(FObject*, void* arguments) {
    using namespace zbwiiuicontextspchapterselect;
    // PlayOutro below changes State at once, so a second click during the opening ends here.
    if (State != DISPLAY_SHOWN) return;
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = ScreenUser(click ? click->User : nullptr);
    // The chapter comes from the button the user has in focus, not from the sender. An element
    // without data gives -1, which IsChapter turns away.
    FButton* button = user ? ButtonOf(GetFocusElement(user)) : nullptr;
    const ZBWiiUIElementData* data = button ? ZBWiiUIElementData::StaticOf(button) : nullptr;
    const int32_t chapter = data ? data->GetUIElementIndex() : -1;
    if (!IsChapter(chapter)) return;
    // Without the level choice a chapter has nowhere to open to.
    if (!CanOpenScreen(kScreenLevels)) return;
    // Set before PlayOutro, which leaves out the chosen chapter. The phase must also be off
    // browsing before the outro ends, or Tick would hide the screen.
    m_ChosenChapter = chapter;
    StartClip(chapter, GetClip(chapter, CLIP_OPEN));
    m_ChapterPhase = PHASE_OPENING;
    PlayOutro();
    // Stops the pulse, so that Tick no longer writes to bones the clips are moving.
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) m_MenuButtons[i].State = 0;
    m_NextUIContext = kScreenLevels;
    OpenScreen(kScreenLevels, chapter);
}

void ZBWiiUIContextSPChapterSelect::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    using namespace zbwiiuicontextspchapterselect;
    if (!IsJobDone() || State != DISPLAY_SHOWN) return;
    FUser* user = ScreenUser(arguments ? arguments->User : nullptr);
    if (!user) return;
    // Not while the level choice comes or goes.
    if (ZBWiiUIContext* levels = m_pGame ? m_pGame->GetUIContext(kScreenLevels) : nullptr) {
        if (levels->GetState() != DISPLAY_HIDDEN && levels->GetState() != DISPLAY_SHOWN) return;
    }
    // Back works in two steps: from an open chapter it returns to the row of chapters, and from
    // there to the main menu. While a chapter opens or closes neither branch fits and the press
    // has no effect.
    if (m_ChapterPhase == PHASE_BROWSING) {
        m_NextUIContext = kScreenMain;
        m_ChosenChapter = -1;
        if (m_pGame) m_pGame->PlayBackSample(user);
        PlayOutro();
    } else if (m_ChapterPhase == PHASE_OPEN && IsChapter(m_ChosenChapter)) {
        // Any target other than kScreenLevels makes Tick bring the chapters in again once the
        // close clip has ended.
        m_NextUIContext = 0;
        StartClip(m_ChosenChapter, GetClip(m_ChosenChapter, CLIP_CLOSE));
        m_ChapterPhase = PHASE_CLOSING;
    }
}

// Event handlers take a void pointer, so this restores the argument's type and passes the event on
// to the typed method.
void ZBWiiUIContextSPChapterSelect::OnChapterMouseEnter(FObject* sender, void* arguments) {
    ButtonMouseEnter(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

void ZBWiiUIContextSPChapterSelect::OnChapterMouseLeave(FObject* sender, void* arguments) {
    ButtonMouseLeave(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

void ZBWiiUIContextSPChapterSelect::ButtonMouseEnter(FObject*, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextspchapterselect;
    if (State != DISPLAY_SHOWN) return;
    FUser* user = ScreenUser(arguments ? arguments->User : nullptr);
    // Goes by the element under the user's pointer, whereas ButtonClick goes by the focus. The tip
    // is set and shown for that user's index alone, so players do not change each other's tips.
    FButton* button = user ? ButtonOf(GetHoverElement(user)) : nullptr;
    if (!button) return;
    if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) {
        tips->SetToolTipText(button->ToolTipHead, button->ToolTipText, user->GetUserIndex());
        tips->Enable(user->GetUserIndex(), 1);
    }
}

void ZBWiiUIContextSPChapterSelect::ButtonMouseLeave(FObject*, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextspchapterselect;
    if (State != DISPLAY_SHOWN) return;
    FUser* user = ScreenUser(arguments ? arguments->User : nullptr);
    if (!user) return;
    if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) tips->Enable(user->GetUserIndex(), 0);
}
