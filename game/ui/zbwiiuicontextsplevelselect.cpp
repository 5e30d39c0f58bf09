/*
 * Runs the level choice of one single-player chapter: a paper model that unfolds, carries ten
 * level buttons and folds up again. One background job loads the papers, panels and clips of all
 * five chapters; a second one, started at each opening, loads the chosen chapter's slot infos.
 * Tick drives the display states from intro to hidden and holds the intro until both jobs and the
 * clip are done. PreDraw moves the paper's bones only during intro and outro, which leaves them to
 * the hover pulse in between. m_NextUIContext, set before PlayOutro, decides whether the outro
 * ends in going back (0) or in starting m_ChosenLevel.
 */
#include "game/ui/zbwiiuicontextsplevelselect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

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
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiiimportlevelslotinfooptions.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/ui/zbwiiloaderslots.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextspchapterselect.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextSPLevelSelect, ZBWiiUIContext)

namespace zbwiiuicontextsplevelselect {
using Screen = ZBWiiUIContextSPLevelSelect;
constexpr const char* kStorage = "UIChapterLevelSelect";
constexpr uint32_t kScreenId = 18;
constexpr uint32_t kScreenWall = 2;
constexpr uint32_t kScreenScroll = 5;
constexpr uint32_t kScreenChapters = 17;
constexpr uint32_t kScreenCurtain = 68;
constexpr uint32_t kScreenProfessor = 69;
constexpr uint32_t kScreenToolTip = 59;
// The single-player mode's id.
constexpr uint32_t kModeSinglePlayer = 4;
// The professor walking in.
constexpr int32_t kProfessorWalkIn = 5;
// A part instance's visibility.
constexpr uint32_t kPartShown = FModel::PART_VISIBLE;

using N = ZBWiiScreenName;
// The ten buttons of one panel, level 1 to 10. Each chapter uses this twice, for its 4:3 and its
// 16:9 panel, so the button names repeat and only the panel name tells the entries apart.
#define ZBWII_LEVEL_BUTTONS(c, panel)                                                                            \
    {N::KIND_ELEMENT, "C0" #c "L01Button", "FButton", panel}, {N::KIND_ELEMENT, "C0" #c "L02Button", "FButton", panel}, \
        {N::KIND_ELEMENT, "C0" #c "L03Button", "FButton", panel},                                               \
        {N::KIND_ELEMENT, "C0" #c "L04Button", "FButton", panel},                                               \
        {N::KIND_ELEMENT, "C0" #c "L05Button", "FButton", panel},                                               \
        {N::KIND_ELEMENT, "C0" #c "L06Button", "FButton", panel},                                               \
        {N::KIND_ELEMENT, "C0" #c "L07Button", "FButton", panel},                                               \
        {N::KIND_ELEMENT, "C0" #c "L08Button", "FButton", panel},                                               \
        {N::KIND_ELEMENT, "C0" #c "L09Button", "FButton", panel},                                               \
        {N::KIND_ELEMENT, "C0" #c "L10Button", "FButton", panel}
// One chapter's block: 4:3 panel, 16:9 panel, paper model, then 2 x 10 buttons, 23 entries in all.
// PanelName and ModelName read the first three by position, so their order is fixed, and a change
// in length must be matched in kPerChapter.
#define ZBWII_CHAPTER(c)                                                                          \
    {N::KIND_OBJECT, "C0" #c "LevelSelectCanvasPanel", "FCanvasPanel", nullptr},                  \
        {N::KIND_OBJECT, "C0" #c "LevelSelect169CanvasPanel", "FCanvasPanel", nullptr},           \
        {N::KIND_OBJECT, "C0" #c "PaperModel", "FSkeletalModel", nullptr},                        \
        ZBWII_LEVEL_BUTTONS(c, "C0" #c "LevelSelectCanvasPanel"),                                 \
        ZBWII_LEVEL_BUTTONS(c, "C0" #c "LevelSelect169CanvasPanel")
// Five blocks of 23 entries fill 0 to 114; the two overlay shaders follow at 115 and 116, where
// kCompletedEntry and kLockedEntry expect them.
const ZBWiiScreenName kNames[] = {
    ZBWII_CHAPTER(1),
    ZBWII_CHAPTER(2),
    ZBWII_CHAPTER(3),
    ZBWII_CHAPTER(4),
    ZBWII_CHAPTER(5),
    {N::KIND_OBJECT, "LevelCompleteOverlayShader", "FWiiShader", nullptr},
    {N::KIND_OBJECT, "LevelLockedOverlayShader", "FWiiShader", nullptr},
};
#undef ZBWII_CHAPTER
#undef ZBWII_LEVEL_BUTTONS
const ZBWiiScreenNames kTable = {"ZBWiiUIContextSPLevelSelect", kStorage, kNames,
                                 int32_t(sizeof(kNames) / sizeof(kNames[0]))};

// Per chapter, in the order of CLIP.
#define ZBWII_PAPER_CLIPS(c)                                                             \
    {N::KIND_OBJECT, "C0" #c "PaperCloseAnimation", "FSkeletalAnimation", nullptr},      \
        {N::KIND_OBJECT, "C0" #c "PaperOpenAnimation", "FSkeletalAnimation", nullptr},   \
        {N::KIND_OBJECT, "C0" #c "PaperIntro2Animation", "FSkeletalAnimation", nullptr}
// Init finds a clip at chapter x CLIP_COUNT + clip, so every chapter needs its three entries even
// where a clip may be absent from the storage.
const ZBWiiScreenName kClips[] = {ZBWII_PAPER_CLIPS(1), ZBWII_PAPER_CLIPS(2), ZBWII_PAPER_CLIPS(3),
                                  ZBWII_PAPER_CLIPS(4), ZBWII_PAPER_CLIPS(5)};
#undef ZBWII_PAPER_CLIPS
const ZBWiiScreenNames kClipTable = {"ZBWiiUIContextSPLevelSelect", kStorage, kClips,
                                     int32_t(sizeof(kClips) / sizeof(kClips[0]))};

// Entries of the name table: a chapter's panel (4:3, 16:9), its model.
constexpr int kPerChapter = 3 + 2 * Screen::kLevels;
constexpr int kCompletedEntry = Screen::kChapters * kPerChapter;
constexpr int kLockedEntry = kCompletedEntry + 1;
// Chapter and level numbers are zero-based throughout the code, while the resource names count
// from 1: chapter 2 in 16:9 gives entry 2 x 23 + 1 = 47, "C03LevelSelect169CanvasPanel".
const char* PanelName(int chapter, bool wide) { return kNames[chapter * kPerChapter + (wide ? 1 : 0)].Name; }
const char* ModelName(int chapter) { return kNames[chapter * kPerChapter + 2].Name; }

using ZBWiiLoaderSlots::ReleaseAll;
using ZBWiiLoaderSlots::Take;
using ZBWiiLoaderSlots::Zero;

// Null for a chapter outside the range and also for an array that has not been sized yet or was
// already emptied, so the getters can be called before Init and after Exit.
template <typename T>
T* At(const FTArray<T*>& array, int chapter) {
    return chapter >= 0 && chapter < Screen::kChapters && chapter < array.GetCount() ? array[chapter] : nullptr;
}

ZBWiiToolTips* ToolTipsOf(ZBWiiGame* game) {
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}

bool IsChapter(int chapter) { return chapter >= 0 && chapter < Screen::kChapters; }
bool IsLevel(int level) { return level >= 0 && level < Screen::kLevels; }

// A screen the level start waits for has left: absent, or closed.
bool HasLeft(ZBWiiGame* game, uint32_t id) {
    // The game must not be null here; OutroDone calls this only after checking it.
    ZBWiiUIContext* screen = game->GetUIContext(id);
    return !screen || screen->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN;
}
}  // namespace zbwiiuicontextsplevelselect

const ZBWiiScreenNames& ZBWiiUIContextSPLevelSelect::StaticGetNames() { return zbwiiuicontextsplevelselect::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextSPLevelSelect::StaticGetClipNames() {
    return zbwiiuicontextsplevelselect::kClipTable;
}

// The angle is first brought into 0 to two pi: 7.0 becomes about 0.717, and -1.0 becomes about
// 5.283, because fmod keeps the sign and a turn is then added. The absolute value keeps the scale
// from dropping below 1, so the sign swells twice per sine period and never shrinks under its
// normal size.
float ZBWiiUIContextSPLevelSelect::StaticPulseScale(float seconds) {
    constexpr float kTwoPi = 6.28318548f;
    float a = kPulseSpeed * seconds;
    if (a < -kTwoPi || a > kTwoPi) a = std::fmod(a, kTwoPi);
    if (a < 0.0f) a += kTwoPi;
    return 1.0f + std::fabs(kPulseSize * std::sin(a));
}

// Both numbers are shifted to count from 1: chapter 0, level 9 gives "C01L10". Adding "Button" to
// it yields the name of the level's button in the panel.
void ZBWiiUIContextSPLevelSelect::StaticMenuName(int chapter, int level, char* out, int size) {
    std::snprintf(out, size_t(size), "C0%iL%02i", chapter + 1, level + 1);
}

// Only the chapter is shifted here; the file number stays zero-based. Chapter 1, level 3 gives
// "Levels/sp/c2/03.zbl", although its button is called "C02L04Button".
void ZBWiiUIContextSPLevelSelect::StaticLevelPath(int chapter, int level, wchar_t* out, int size) {
    FtStrPrintFW(out, (unsigned long)size, L"Levels/sp/c%d/%02d.zbl", chapter + 1, level);
}

// The texts are numbered through all chapters from 1: chapter 1, level 3 gives 1 x 10 + 3 + 1 =
// 14, hence "SPLevelName14Text". StaticDescKey counts the same way.
void ZBWiiUIContextSPLevelSelect::StaticNameKey(int chapter, int level, wchar_t* out, int size) {
    FtStrPrintFW(out, (unsigned long)size, L"SPLevelName%02dText", chapter * kLevels + level + 1);
}

void ZBWiiUIContextSPLevelSelect::StaticDescKey(int chapter, int level, wchar_t* out, int size) {
    FtStrPrintFW(out, (unsigned long)size, L"SPLevelDesc%02dText", chapter * kLevels + level + 1);
}

// Part numbers start one block of ten later than the text numbers: chapter 0, level 0 gives
// "PaperO11" and chapter 4, level 9 gives "PaperO60".
void ZBWiiUIContextSPLevelSelect::StaticOverlayPart(int chapter, int level, char* out, int size) {
    std::snprintf(out, size_t(size), "PaperO%d", (chapter + 1) * kLevels + level + 1);
}

// The first three levels of chapter 0 yield 1, 2 and 3; all other levels yield 0.
uint32_t ZBWiiUIContextSPLevelSelect::StaticTutorialOf(int chapter, int level) {
    return chapter == 0 && level >= 0 && level <= 2 ? uint32_t(level + 1) : 0;
}

// The profile lists the locked levels, so a level absent from the list is open, and without a
// profile nothing is locked. Both sides are compared as signed bytes.
bool ZBWiiUIContextSPLevelSelect::StaticIsLocked(const ZBWiiProfile* profile, int chapter, int level) {
    if (!profile) return false;
    for (const ZBWiiProfile::LockedLevel& entry : profile->GetData().LockedSingleLevels) {
        if (int8_t(entry.Chapter) == int8_t(chapter) && int8_t(entry.Level) == int8_t(level)) return true;
    }
    return false;
}

bool ZBWiiUIContextSPLevelSelect::StaticIsSolved(const ZBWiiProfile* profile, int chapter, int level) {
    return profile && profile->IsLevelSolved(0, chapter, level);
}

ZBWiiUIContextSPLevelSelect::ZBWiiUIContextSPLevelSelect(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {}

// Repeats the releases of Exit for a screen that is destroyed without it.
ZBWiiUIContextSPLevelSelect::~ZBWiiUIContextSPLevelSelect() {
    ReleaseResources();
    ReleaseSlotInfos();
}

// Covers both the built arrays and the loader's slots, since resources may still sit in the slots
// if EventJobDone has not taken them. m_pRootPanel is left alone: it holds a reference of its own,
// taken in PlayIntro.
void ZBWiiUIContextSPLevelSelect::ReleaseResources() {
    using namespace zbwiiuicontextsplevelselect;
    ReleaseAll(m_PaperInstances);
    ReleaseAll(m_PaperModels);
    ReleaseAll(m_Panels);
    for (int clip = 0; clip < CLIP_COUNT; clip++) ReleaseAll(Clips(clip));
    FtSafeRelease(m_pCompletedOverlay);
    FtSafeRelease(m_pLockedOverlay);
    for (int i = 0; i < kChapters; i++) {
        FtSafeRelease(m_LoadedPanels[i]);
        FtSafeRelease(m_LoadedModels[i]);
        for (FSkeletalAnimation*& slot : m_LoadedClips[i]) FtSafeRelease(slot);
    }
    FtSafeRelease(m_pLoadedCompleted);
    FtSafeRelease(m_pLoadedLocked);
}

// Any value other than close and open ends up at the intro2 clips, so callers with an unchecked
// index must test the range first, as GetClip does.
FTArray<FSkeletalAnimation*>& ZBWiiUIContextSPLevelSelect::Clips(int clip) {
    switch (clip) {
        case CLIP_CLOSE: return m_CloseAnimations;
        case CLIP_OPEN: return m_OpenAnimations;
        default: return m_Intro2Animations;
    }
}

const FTArray<FSkeletalAnimation*>& ZBWiiUIContextSPLevelSelect::Clips(int clip) const {
    return const_cast<ZBWiiUIContextSPLevelSelect*>(this)->Clips(clip);
}

// Null for a level out of range, including the -1 of a button without data, and for a slot that
// holds no info. ButtonClick and ButtonMouseEnter rely on this as their only check of the level.
ZBWiiLevelSlotInfo* ZBWiiUIContextSPLevelSelect::GetLevelSlotInfo(int level) const {
    return zbwiiuicontextsplevelselect::IsLevel(level) ? m_SlotInfos[level] : nullptr;
}

FSkeletalModel* ZBWiiUIContextSPLevelSelect::GetPaperModel(int chapter) const {
    return zbwiiuicontextsplevelselect::At(m_PaperModels, chapter);
}

FSkeletalModelInstance* ZBWiiUIContextSPLevelSelect::GetPaperInstance(int chapter) const {
    return zbwiiuicontextsplevelselect::At(m_PaperInstances, chapter);
}

FCanvasPanel* ZBWiiUIContextSPLevelSelect::GetChapterPanel(int chapter) const {
    return zbwiiuicontextsplevelselect::At(m_Panels, chapter);
}

FSkeletalAnimation* ZBWiiUIContextSPLevelSelect::GetClip(int chapter, CLIP clip) const {
    if (clip < 0 || clip >= CLIP_COUNT) return nullptr;
    return zbwiiuicontextsplevelselect::At(Clips(clip), chapter);
}

// Reads the queue rather than a fixed kind of clip: the way the screen was last left decides which
// clip the next opening plays.
FSkeletalAnimation* ZBWiiUIContextSPLevelSelect::GetIntroClip(int chapter) const {
    return zbwiiuicontextsplevelselect::At(m_IntroQueue, chapter);
}

// Searches the skeleton the instance is posed by, not the model's own, because the clips and the
// pulse write to that one. The bone belongs to the skeleton and is not counted here.
FBone* ZBWiiUIContextSPLevelSelect::FindPaperBone(int chapter, const FName& name) const {
    FSkeletalModelInstance* instance = GetPaperInstance(chapter);
    FSkeleton* skeleton = instance ? instance->GetSkeleton() : nullptr;
    const int bone = skeleton ? skeleton->FindBone(name) : -1;
    return bone >= 0 ? skeleton->GetBone(bone) : nullptr;
}

// ---- loading -------------------------------------------------------------------------

int ZBWiiUIContextSPLevelSelect::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextsplevelselect;
    ZBWiiUIContext::Init(game);
    // EventJobDone assigns into these arrays by index, so they must have their five entries before
    // the job can finish.
    Zero(m_PaperModels, kChapters);
    Zero(m_PaperInstances, kChapters);
    Zero(m_Panels, kChapters);
    for (int clip = 0; clip < CLIP_COUNT; clip++) Zero(Clips(clip), kChapters);
    m_IntroQueue.Empty(kChapters);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Without a loader the arrays stay empty of resources and EventJobDone is not requested; the
    // return value is the same as on success.
    if (!job) return 1;
    job->SetOuter(this);
    // The aspect is chosen once, here.
    const bool wide = IsWideLayout();
    for (int i = 0; i < kChapters; i++) {
        // The job fills the slots after Init has returned, which is why they are members and not
        // locals.
        job->LoadResource(kStorage, PanelName(i, wide), reinterpret_cast<FObject**>(&m_LoadedPanels[i]));
        job->LoadResource(kStorage, ModelName(i), reinterpret_cast<FObject**>(&m_LoadedModels[i]));
        for (int clip = 0; clip < CLIP_COUNT; clip++) {
            job->LoadResource(kStorage, kClips[i * CLIP_COUNT + clip].Name,
                              reinterpret_cast<FObject**>(&m_LoadedClips[i][clip]));
        }
    }
    job->LoadResource(kStorage, kNames[kCompletedEntry].Name, reinterpret_cast<FObject**>(&m_pLoadedCompleted));
    job->LoadResource(kStorage, kNames[kLockedEntry].Name, reinterpret_cast<FObject**>(&m_pLoadedLocked));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextSPLevelSelect::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

// Builds the screen in four steps: resources move from the slots into the arrays, the buttons get
// their level and pointer handlers, each paper gets its instance and skeleton, and EndLoading
// checks what is indispensable. Clicks are not bound here but in UpdateUI, since they depend on
// the profile's locked levels.
void ZBWiiUIContextSPLevelSelect::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextsplevelselect;
    for (int i = 0; i < kChapters; i++) {
        m_Panels[i] = Take(m_LoadedPanels[i]);
        m_PaperModels[i] = Take(m_LoadedModels[i]);
        for (int clip = 0; clip < CLIP_COUNT; clip++) Clips(clip)[i] = Take(m_LoadedClips[i][clip]);
    }
    // Overlays from an earlier build are given up before the pointers are overwritten, otherwise
    // their references would be lost.
    FtSafeRelease(m_pCompletedOverlay);
    FtSafeRelease(m_pLockedOverlay);
    m_pCompletedOverlay = Take(m_pLoadedCompleted);
    m_pLockedOverlay = Take(m_pLoadedLocked);

    for (int c = 0; c < kChapters; c++) {
        FCanvasPanel* panel = m_Panels[c];
        if (!panel) continue;
        panel->RaiseUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        if (m_pGame) panel->RenderTransform = m_pGame->GetRenderTransform();
        panel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        for (int l = 0; l < kLevels; l++) {
            char name[32];
            StaticMenuName(c, l, name, sizeof(name));
            std::snprintf(name + std::strlen(name), sizeof(name) - std::strlen(name), "Button");
            FUIElement* button = panel->FindChild(FName(name));
            // A match deeper in the tree is skipped. Exit walks only the direct children of a
            // panel, so handlers placed further down would not be removed there.
            if (!button || button->GetParent() != panel) continue;
            // The level number travels with the button; click and pointer handlers read it back
            // through StaticOf instead of parsing the name.
            ZBWiiUIElementData::StaticAttach(button, l);
            button->AddEventHandler(FUIElement::EventIDMouseEnter, this,
                                    static_cast<HANDLER>(&ZBWiiUIContextSPLevelSelect::OnLevelMouseEnter));
            button->AddEventHandler(FUIElement::EventIDMouseLeave, this,
                                    static_cast<HANDLER>(&ZBWiiUIContextSPLevelSelect::OnLevelMouseLeave));
        }
    }

    m_IntroQueue.Empty(kChapters);
    for (int c = 0; c < kChapters; c++) {
        FSkeletalModel* model = m_PaperModels[c];
        FSkeletalModelInstance* instance =
            model ? new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FSkeletalModelInstance() : nullptr;
        if (instance) {
            instance->Init(model);
            m_PaperInstances[c] = instance;
            // The paper is posed by a skeleton of its own, so the model's stays at rest.
            if (FSkeleton* shared = instance->GetSkeleton()) {
                if (FObject* copy = shared->Clone(FName::NONE, FName::NONE, this, 1, 1)) {
                    instance->SetSkeleton(static_cast<FSkeleton*>(copy));
                    // Gives up the reference that came with the clone; from here on the copy lives
                    // through the instance.
                    copy->Release();
                }
            }
        }
        FSkeleton* skeleton = model ? model->GetSkeleton() : nullptr;
        // The palettes are sized by the model's skeleton, whose bone count the copy shares.
        if (instance && skeleton) FtSizeSkinPalettes(instance, uint32_t(skeleton->GetBoneCount()));
        // The first opening unfolds the paper with the open clip. Missing clips are pushed as null
        // too, so that the position in the queue remains the chapter number.
        m_IntroQueue.PushBack(m_OpenAnimations[c]);
        for (int clip = 0; clip < CLIP_COUNT; clip++) {
            FSkeletalAnimation* animation = Clips(clip)[c];
            // All clips of a chapter write to the same skeleton, so whichever was updated last
            // determines the pose. PreDraw therefore updates at most one per frame.
            if (animation && instance && instance->GetSkeleton()) animation->SetSkeleton(instance->GetSkeleton());
        }
    }

    // A missing panel or paper leaves the screen unbuilt: shown, it closes
    // at once. Clips, buttons and overlays it can do without.
    const bool wide = IsWideLayout();
    const char* required[2 * kChapters];
    for (int c = 0; c < kChapters; c++) {
        required[2 * c] = PanelName(c, wide);
        required[2 * c + 1] = ModelName(c);
    }
    // Even entries are panels, odd ones papers: entry 7 asks for the paper of chapter 3. The paper
    // is judged by its instance, which exists only if the model was loaded.
    EndLoading(kStorage, required, 2 * kChapters, [&](int i) -> bool {
        return (i % 2 == 0) ? m_Panels[i / 2] != nullptr : m_PaperInstances[i / 2] != nullptr;
    });
}

// Fills the ten slots for one chapter in the background. Each level file is imported with options
// naming the texts for its name and description, and EventLevelInfoJobDone raises the flag at the
// end.
void ZBWiiUIContextSPLevelSelect::LoadLevelSlotInfos(int chapter) {
    using namespace zbwiiuicontextsplevelselect;
    // Lowered before anything else, so that the intro cannot finish and no level can be chosen
    // while the slots are being exchanged.
    m_LevelInfosLoaded = 0;
    ReleaseSlotInfos();
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return;
    job->SetOuter(this);
    for (int l = 0; l < kLevels; l++) {
        wchar_t name[128];
        wchar_t desc[128];
        wchar_t path[256];
        StaticNameKey(chapter, l, name, 128);
        StaticDescKey(chapter, l, desc, 128);
        StaticLevelPath(chapter, l, path, 256);
        auto* options = new (nullptr, FName::NONE, FName::NONE, FLAG_ANONYMOUS) ZBWiiImportLevelSlotInfoOptions();
        options->nameTextId = name;
        options->descTextId = desc;
        job->LoadObject(reinterpret_cast<FObject**>(&m_SlotInfos[l]), ZBWiiLevelSlotInfo::StaticGetClass(), path,
                        nullptr, FName::NONE, FName::NONE, options);
        options->Release();
    }
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextSPLevelSelect::EventLevelInfoJobDone));
    // Counted before the job is handed over, so a job that finished within ProcessJob would still
    // find itself counted.
    m_PendingInfoJobs++;
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiUIContextSPLevelSelect::EventLevelInfoJobDone(FObject*, void*) {
    if (m_PendingInfoJobs > 0) m_PendingInfoJobs--;
    // An earlier chapter's job finishing while a newer one runs is not the end.
    if (m_PendingInfoJobs > 0) return;
    for (ZBWiiLevelSlotInfo*& info : m_SlotInfos) FtKeepOfClass(info);
    // Says that loading is over, not that all ten infos are there. A level whose file gave nothing
    // has a null slot, and the users of the slots test for it one by one.
    m_LevelInfosLoaded = 1;
}

void ZBWiiUIContextSPLevelSelect::ReleaseSlotInfos() {
    for (ZBWiiLevelSlotInfo*& info : m_SlotInfos) FtSafeRelease(info);
}

void ZBWiiUIContextSPLevelSelect::Exit() {
    using namespace zbwiiuicontextsplevelselect;
    DetachPanel();
    RemoveAllMenuButtons();
    // All five panels are visited, not just the current one, because every panel received pointer
    // handlers in EventJobDone and any chapter opened earlier may carry click handlers. They must
    // go before the resources: m_pRootPanel still keeps one panel alive after ReleaseResources,
    // and its handlers would point to this screen.
    for (int c = 0; c < kChapters && c < m_Panels.GetCount(); c++) {
        FCanvasPanel* panel = m_Panels[c];
        for (int i = 0; panel && i < panel->GetChildCount(); i++) {
            FUIElement* child = panel->GetChild(i);
            if (!child) continue;
            child->RemoveEventHandler(FUIElement::EventIDMouseEnter, this,
                                      static_cast<HANDLER>(&ZBWiiUIContextSPLevelSelect::OnLevelMouseEnter));
            child->RemoveEventHandler(FUIElement::EventIDMouseLeave, this,
                                      static_cast<HANDLER>(&ZBWiiUIContextSPLevelSelect::OnLevelMouseLeave));
            child->RemoveEventHandler(FButtonBase::EventIDClick, this,
                                      static_cast<HANDLER>(&ZBWiiUIContextSPLevelSelect::ButtonClick));
        }
    }
    ReleaseSlotInfos();
    m_LevelInfosLoaded = 0;
    // The queue holds uncounted pointers to the clips, so it is emptied before ReleaseResources
    // gives the clips up.
    m_IntroQueue.Empty(-1);
    ReleaseResources();
    ZBWiiUIContext::Exit();
}

void ZBWiiUIContextSPLevelSelect::Reset() { ZBWiiUIContext::Reset(); }

void ZBWiiUIContextSPLevelSelect::PreCacheUIContext() { ZBWiiUIContext::PreCacheUIContext(); }

// ---- the paper's clips -----------------------------------------------------------------------

bool ZBWiiUIContextSPLevelSelect::IsFinished(const FSkeletalAnimation* clip) {
    return !clip || clip->ClipState == FAnimation::CLIPSTATE_DEAD;
}

// Chooses the clip of the next opening, for all chapters at once, since the next opening may show
// another chapter. EventBack queues the open clips, OutroDone the intro2 clips after starting a
// level. The list gets five entries even where clips are missing.
void ZBWiiUIContextSPLevelSelect::QueueIntros(int clip) {
    m_IntroQueue.Empty(kChapters);
    const FTArray<FSkeletalAnimation*>& clips = Clips(clip);
    for (int c = 0; c < kChapters; c++) m_IntroQueue.PushBack(c < clips.GetCount() ? clips[c] : nullptr);
}

void ZBWiiUIContextSPLevelSelect::StartClip(FSkeletalAnimation* clip) {
    // PreDraw feeds the game's running time to the clip, so the clock has to start at 0 together
    // with it. This clock belongs to the game, not to this screen, and is set back even when there
    // is no clip.
    if (m_pGame) m_pGame->SetRunningTime(0.0f);
    if (!clip) return;
    clip->Reset();
    FSkeletalModelInstance* instance = GetPaperInstance(m_Chapter);
    if (instance && instance->GetSkeleton()) clip->SetSkeleton(instance->GetSkeleton());
}

void ZBWiiUIContextSPLevelSelect::DetachPanel() {
    if (!m_pRootPanel) return;
    m_pRootPanel->Enable(0);
    m_pRootPanel->SetContext(nullptr);
}

// ---- showing and closing --------------------------------------------------------------------

void ZBWiiUIContextSPLevelSelect::InitParameter(int parameter) {
    using namespace zbwiiuicontextsplevelselect;
    ZBWiiUIContext::InitParameter(parameter);
    int32_t chapter = parameter;
    // -1 asks for the group of the level loaded last. That group need not be a chapter, hence the
    // range check after it and the fall back to chapter 0.
    if (chapter == -1) chapter = m_pGame ? m_pGame->GetLastLevelGroup() : -1;
    if (!IsChapter(chapter)) {
        // The last level was no chapter's (a multiplayer set, a profile slot, none yet).
        FtLogf(FTextDevice::FORMAT_WARNING,
               L"ZBWiiUIContextSPLevelSelect: chapter %d is no single-player chapter; the first is shown\n",
               int(chapter));
        chapter = 0;
    }
    // Must be set before PlayIntro, which takes the panel, the paper and the clip from it.
    m_Chapter = chapter;
    LoadLevelSlotInfos(chapter);
    m_NextUIContext = 0;
}

void ZBWiiUIContextSPLevelSelect::PlayIntro() {
    using namespace zbwiiuicontextsplevelselect;
    ZBWiiUIContext::PlayIntro();
    // Done while m_pRootPanel is still the panel of the previous opening, which may belong to
    // another chapter.
    DetachPanel();
    if (m_pGame && ZBWiiProfessor::StaticGetState(m_pGame) == 0) {
        ZBWiiProfessor::StaticRequestState(m_pGame, kProfessorWalkIn);
    }
    FCanvasPanel* panel = GetChapterPanel(m_Chapter);
    if (panel != m_pRootPanel) {
        // The root pointer counts its panel separately from m_Panels. The new panel is counted
        // before the old one is released; reopening the same chapter changes nothing.
        if (panel) panel->AddRef();
        FtSafeRelease(m_pRootPanel);
        m_pRootPanel = panel;
    }
    StartClip(GetIntroClip(m_Chapter));
    // Has to come before the state changes: UpdateUI returns at once in the intro state, and the
    // overlays and buttons would then keep what the previous opening left.
    UpdateUI();
    SetState(DISPLAY_INTRO);
}

// Callers set m_NextUIContext first, because Tick and OutroDone read it once the close clip has
// ended. The panel is detached right away, not when the paper has closed.
void ZBWiiUIContextSPLevelSelect::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    StartClip(GetClip(m_Chapter, CLIP_CLOSE));
    DetachPanel();
    SetState(DISPLAY_OUTRO);
}

// Brings the current paper and panel in line with the profile: overlay parts first, then buttons
// and their menu records. It works only while hidden or shown, so a running clip's bones are not
// recorded by it.
void ZBWiiUIContextSPLevelSelect::UpdateUI() {
    using namespace zbwiiuicontextsplevelselect;
    if (State != DISPLAY_HIDDEN && State != DISPLAY_SHOWN) return;
    if (!IsChapter(m_Chapter)) return;
    const int c = m_Chapter;
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    FSkeletalModel* model = GetPaperModel(c);
    FSkeletalModelInstance* instance = GetPaperInstance(c);
    for (int l = 0; l < kLevels && model && instance; l++) {
        char name[32];
        StaticOverlayPart(c, l, name, sizeof(name));
        const int index = model->FindPart(0, FName(name));
        FModelInstance::Part* part = index >= 0 ? instance->GetPart(0, index) : nullptr;
        if (!part) continue;
        // Hidden by default, which also removes the mark of an earlier opening or another profile.
        // An open, unsolved level shows no overlay.
        part->ClearPartFlags(kPartShown);
        if (StaticIsLocked(profile, c, l) && m_pLockedOverlay) {
            part->SetShader(m_pLockedOverlay);
            part->RaisePartFlags(kPartShown);
        }
        // Tested after the lock, so a level that is both locked and solved shows the completed
        // overlay.
        if (StaticIsSolved(profile, c, l) && m_pCompletedOverlay) {
            part->SetShader(m_pCompletedOverlay);
            part->RaisePartFlags(kPartShown);
        }
    }

    RemoveAllMenuButtons();
    for (int l = 0; l < kLevels && m_pRootPanel; l++) {
        char menu[32];
        char name[40];
        StaticMenuName(c, l, menu, sizeof(menu));
        std::snprintf(name, sizeof(name), "%sButton", menu);
        FUIElement* button = m_pRootPanel->FindChild(FName(name));
        if (!button || button->GetParent() != m_pRootPanel) continue;
        // Removed before it is added again, since this runs at every opening and a click would
        // otherwise be delivered several times. It also takes the handler from a button whose
        // level has since become locked.
        button->RemoveEventHandler(FButtonBase::EventIDClick, this,
                                   static_cast<HANDLER>(&ZBWiiUIContextSPLevelSelect::ButtonClick));
        // A locked level gets no menu record, so its bone does not pulse, and the records'
        // positions can differ from the level numbers: with level 1 locked, record 1 stands for
        // level 2.
        if (StaticIsLocked(profile, c, l)) {
            button->Enable(0);
            continue;
        }
        if (button->IsKindOf(FButtonBase::StaticGetClass())) {
            button->AddEventHandler(FButtonBase::EventIDClick, this,
                                    static_cast<HANDLER>(&ZBWiiUIContextSPLevelSelect::ButtonClick));
        }
        AddMenuButton(menu, unsigned(l), nullptr, nullptr);
        button->Enable(1);
    }

    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        // A provisional value, read before the opening clip has moved the bones; Tick reads it
        // again when the intro is finished.
        if (FBone* bone = FindPaperBone(c, m_MenuButtons[i].BoneName)) m_MenuButtons[i].BoneMatrix = bone->Transform;
    }
}

// ---- frames ---------------------------------------------------------------------------------

void ZBWiiUIContextSPLevelSelect::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsJobDone()) return;
    const float clock = m_pGame ? m_pGame->GetRunningTime() : 0.0f;
    FSkeletalAnimation* clip = nullptr;
    if (State == DISPLAY_INTRO) clip = GetIntroClip(m_Chapter);
    if (State == DISPLAY_OUTRO) clip = GetClip(m_Chapter, CLIP_CLOSE);
    if (clip) clip->Update(clock);
    if (FSkeletalModelInstance* instance = GetPaperInstance(m_Chapter)) {
        FtPoseSkeletalParts(GetPaperModel(m_Chapter), instance);
    }
}

void ZBWiiUIContextSPLevelSelect::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    FSkeletalModel* model = GetPaperModel(m_Chapter);
    FSkeletalModelInstance* instance = GetPaperInstance(m_Chapter);
    if (device && camera && IsJobDone() && model && instance) {
        // The paper gets a scene of its own with the UI camera and is drawn before the base class
        // renders into the scene passed in. A non-null camera also proves that m_pGame is set.
        FScene paper(device, camera);
        m_pGame->DrawModelInstance(&paper, model, instance, FMatrix4::IDENTITY, m_pGame->GetUILight());
    }
    ZBWiiUIContext::Render(scene);
}

// Each state hands over to the next by SetState, at most one step per tick. The waiting states
// simply break and are tried again on the next tick.
void ZBWiiUIContextSPLevelSelect::Tick(float dt) {
    using namespace zbwiiuicontextsplevelselect;
    ZBWiiUIContext::Tick(dt);
    switch (State) {
        case DISPLAY_INTRO: {
            ZBWiiUIContext* scroll = m_pGame ? m_pGame->GetUIContext(kScreenScroll) : nullptr;
            // The paper becomes usable only on a fully shown scroll; if the game has no scroll
            // screen, the intro does not end.
            if (!scroll || scroll->GetState() != DISPLAY_SHOWN || !IsJobDone() || !m_LevelInfosLoaded) break;
            if (!IsFinished(GetIntroClip(m_Chapter))) break;
            for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
                if (FBone* bone = FindPaperBone(m_Chapter, m_MenuButtons[i].BoneName)) {
                    // The opened paper's resting pose. The pulse scales from this matrix, and the
                    // bone returns to it when the pointer has left.
                    m_MenuButtons[i].BoneMatrix = bone->Transform;
                }
            }
            SetState(DISPLAY_INTRO_DONE);
            break;
        }
        case DISPLAY_INTRO_DONE:
            if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) {
                tips->SetButtonHintMask(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
            }
            if (m_pRootPanel) {
                // Only now does the panel belong to this screen again, after PlayIntro had
                // detached it, so its buttons stay out of play while the paper unfolds.
                m_pRootPanel->SetContext(this);
                m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
            }
            SetState(DISPLAY_SHOWN);
            break;
        case DISPLAY_SHOWN: {
            // Run time in microseconds turned into seconds. It is independent of the running time
            // that drives the clips, and as all records use the same value, buttons hovered by
            // several users pulse in step.
            const float seconds = float(FApplication::StaticGetRunTime()) * 0.000001f;
            for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
                MenuButton& record = m_MenuButtons[i];
                FBone* bone = FindPaperBone(m_Chapter, record.BoneName);
                if (!bone) continue;
                // State 1 becomes 3 and pulses within the same tick; 3 goes on until the record is
                // set to 4, which restores the bone and ends at 0.
                if (record.State == 1) record.State = 3;
                if (record.State == 3) {
                    const float s = StaticPulseScale(seconds);
                    FtMatrixScaling(&record.Matrices[1], s, s, 1.0f);
                    // Computed from the saved matrix every time, not from the bone's present one;
                    // otherwise the scale would build up from tick to tick.
                    FtMatrixMultiply(&bone->Transform, &record.Matrices[1], &record.BoneMatrix);
                } else if (record.State == 4) {
                    bone->Transform = record.BoneMatrix;
                    record.State = 0;
                }
            }
            break;
        }
        case DISPLAY_OUTRO:
            if (!IsFinished(GetClip(m_Chapter, CLIP_CLOSE))) break;
            // Only when a level was chosen do the chapter, the scroll and the wall leave as well.
            // On the way back they stay for the chapter selection. The state change below makes
            // sure this is started just once.
            if (m_NextUIContext != 0 && m_pGame) {
                if (auto* chapters = dynamic_cast<ZBWiiUIContextSPChapterSelect*>(m_pGame->GetUIContext(kScreenChapters))) {
                    chapters->PlayClose();
                }
                if (ZBWiiUIContext* scroll = m_pGame->GetUIContext(kScreenScroll)) scroll->PlayOutro();
                if (ZBWiiUIContext* wall = m_pGame->GetUIContext(kScreenWall)) wall->PlayOutro();
            }
            SetState(DISPLAY_OUTRO_DONE);
            break;
        // Called on every tick until OutroDone hides the screen, as it may have to wait for other
        // screens.
        case DISPLAY_OUTRO_DONE: OutroDone(); break;
        default: break;
    }
}

void ZBWiiUIContextSPLevelSelect::OutroDone() {
    using namespace zbwiiuicontextsplevelselect;
    // The way back: the game is told that this screen is done and nothing else is started.
    if (m_NextUIContext == 0 || !m_pGame) {
        if (m_pGame) m_pGame->NextUIContext(kScreenId, 0, 0);
        SetState(DISPLAY_HIDDEN);
        return;
    }
    // The level starts once the wall and the scroll have left and the
    // in-game screens are loaded; a screen the game lacks counts as left.
    if (!HasLeft(m_pGame, kScreenWall) || !HasLeft(m_pGame, kScreenScroll)) return;
    // Returning without a change of state means waiting: the next tick asks again.
    if (!(m_pGame->GetDoneFlags() & ZBWiiGame::DONE_THIRD_SCREEN_GROUP)) return;
    ZBWiiUIContext* chapterScreen = m_pGame->GetUIContext(kScreenChapters);
    if (chapterScreen && !dynamic_cast<ZBWiiUIContextSPChapterSelect*>(chapterScreen)) return;
    if (chapterScreen) chapterScreen->Reset();

    ZBWiiGame::LoadLevelInfo record;
    wchar_t path[256];
    StaticLevelPath(m_Chapter, m_ChosenLevel, path, 256);
    record.Path = path;
    record.Group = m_Chapter;
    record.Level = m_ChosenLevel;
    record.PlayerCount = -1;
    record.HelpClass = nullptr;
    record.ModeId = kModeSinglePlayer;
    record.LastContextId = 0;
    // Chapter 0, level 1 starts with tutorial 2; a level of any other chapter with 0.
    record.Tutorial = StaticTutorialOf(m_Chapter, m_ChosenLevel);

    // The info is completed with its place in the game before it becomes the current one;
    // ButtonClick let the level through only because its slot was filled.
    if (ZBWiiLevelSlotInfo* info = GetLevelSlotInfo(m_ChosenLevel)) {
        info->category = m_Chapter;
        info->levelIndex = m_ChosenLevel;
        info->chapterIndex = m_Chapter;
        m_pGame->SetCurrentLevelSlotInfo(info);
    }
    if (auto* curtain = dynamic_cast<ZBWiiUIContextCurtain*>(m_pGame->GetUIContext(kScreenCurtain))) {
        curtain->SetLoadLevelInfo(&record);
    }
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"ZBWiiUIContextSPLevelSelect: starting \"%s\" (tutorial %u)\n", path,
           unsigned(record.Tutorial));
    // After a level the paper returns with the intro2 clip, whichever chapter is opened next.
    QueueIntros(CLIP_INTRO2);
    OpenScreen(kScreenCurtain, -1);
    ZBWiiUIContext* professor = m_pGame->GetUIContext(kScreenProfessor);
    // Raised after the curtain has been opened, so that the professor stands in front of it.
    if (professor && m_pGame->GetWindow()) m_pGame->GetWindow()->ToTop(professor);
    SetState(DISPLAY_HIDDEN);
}

// ---- input ----------------------------------------------------------------------------------

FUser* ZBWiiUIContextSPLevelSelect::ScreenUser(FUser* user) {
    if (!user) return nullptr;
    auto found = Users.Find(user->GetUserIndex());
    return found.IsValid() ? found->Value : nullptr;
}

// Left empty on purpose of the click path: a level is chosen through ButtonClick, and the base
// class's handling is not called.
void ZBWiiUIContextSPLevelSelect::EventSelect(FObject*, FInputMap::EventArgs*) {}

// Takes the level from the button the clicking user has in focus, not from the sender. PlayOutro
// leaves the shown state, so a second click during the outro is dropped.
void ZBWiiUIContextSPLevelSelect::ButtonClick(FObject*, void* arguments) {
    using namespace zbwiiuicontextsplevelselect;
    if (State != DISPLAY_SHOWN) return;
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = ScreenUser(click ? click->User : nullptr);
    FButton* button = user ? FtCast<FButton>(GetFocusElement(user)) : nullptr;
    if (!button || !m_LevelInfosLoaded) return;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(button);
    const int32_t level = data ? data->GetUIElementIndex() : -1;
    // A button without level data gives -1 and ends here, as does a level whose info could not be
    // loaded.
    if (!GetLevelSlotInfo(level)) return;
    m_ChosenLevel = level;
    // Tick and OutroDone only compare this with 0; any other value means that m_ChosenLevel is to
    // be started, so both are set before PlayOutro.
    m_NextUIContext = kStartLevel;
    PlayOutro();
}

void ZBWiiUIContextSPLevelSelect::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    if (State != DISPLAY_SHOWN || !IsJobDone()) return;
    m_NextUIContext = 0;
    // Affects the next opening only; the outro that follows takes the close clip directly.
    QueueIntros(CLIP_OPEN);
    if (m_pGame) m_pGame->PlayBackSample(arguments ? arguments->User : nullptr);
    PlayOutro();
}

// The event table calls handlers with an untyped argument; this and OnLevelMouseLeave pass it on
// to the typed virtual methods.
void ZBWiiUIContextSPLevelSelect::OnLevelMouseEnter(FObject* sender, void* arguments) {
    ButtonMouseEnter(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

void ZBWiiUIContextSPLevelSelect::OnLevelMouseLeave(FObject* sender, void* arguments) {
    ButtonMouseLeave(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

void ZBWiiUIContextSPLevelSelect::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextsplevelselect;
    // The sender is cast to an element further down, so its class is checked first.
    if (!sender || !sender->IsKindOf(FControl::StaticGetClass())) return;
    if (!m_LevelInfosLoaded || State != DISPLAY_SHOWN) return;
    FUser* user = arguments ? arguments->User : nullptr;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(static_cast<FUIElement*>(sender));
    ZBWiiLevelSlotInfo* info = data ? GetLevelSlotInfo(data->GetUIElementIndex()) : nullptr;
    // A level without its slot info cannot be chosen and has no name to show.
    if (!user || !info) return;
    if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) {
        // Tool tips are kept per user index, so several pointers can show different levels. The
        // text is set before the tip is enabled, so the previous level's name does not appear.
        tips->SetToolTipText(info->GetLevelName(), nullptr, user->GetUserIndex());
        tips->Enable(user->GetUserIndex(), 1);
    }
}
