/*
 * Shows animated boxes for the game types open to a number of players and leads from the picked
 * box to the level choice, or back to the login. Init queues the models, clips and layouts, and
 * EventJobDone turns them into instances; InitParameter must then set the player count and
 * m_GroupList before PlayIntro starts the clips. Two state machines run side by side in Tick:
 * State for the whole screen and m_PaperState for the one chosen box. PreDraw feeds the game's
 * running time to the clips that either of them needs. A box is known everywhere by its code,
 * group times 10 plus box, which ties together menu buttons, element indices and m_ChosenBox.
 */
#include "game/ui/zbwiiuicontextmpgametype.h"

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
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiloaderslots.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextMPGameType, ZBWiiUIContext)

namespace zbwiiuicontextmpgametype {
using Screen = ZBWiiUIContextMPGameType;
constexpr const char* kStorage = "UIMultiplayer";
constexpr uint32_t kScreenLogin = 12;
constexpr uint32_t kScreenScroll = 5;
constexpr uint32_t kScreenLevels = 14;
constexpr uint32_t kScreenToolTip = 59;

using N = ZBWiiScreenName;
// The buttons of a layout and of its 16:9 twin.
#define ZBWII_BUTTON(name, panel) {N::KIND_ELEMENT, name "Button", "FButton", panel}
// The player digit is pasted into both names: 2 gives "MP2ChapterCanvasPanel" and then
// "MP2Chapter169CanvasPanel". EventJobDone relies on this order within the pair.
#define ZBWII_LAYOUT(players, ...)                                                              \
    {N::KIND_OBJECT, "MP" #players "ChapterCanvasPanel", "FCanvasPanel", nullptr},              \
        {N::KIND_OBJECT, "MP" #players "Chapter169CanvasPanel", "FCanvasPanel", nullptr}
// EventJobDone addresses this table by position: five models first, then the layouts in pairs for
// 2, 3 and 4 players. New entries belong after those, or its index arithmetic has to change with
// them.
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "MPXBox1Model", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "MPXBox2Model", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "MP2Box1Model", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "MP2Box2Model", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "MP3Box1Model", "FSkeletalModel", nullptr},
    ZBWII_LAYOUT(2),
    ZBWII_LAYOUT(3),
    ZBWII_LAYOUT(4),
    ZBWII_BUTTON("MPX1", "MP2ChapterCanvasPanel"),
    ZBWII_BUTTON("MPX2", "MP2ChapterCanvasPanel"),
    ZBWII_BUTTON("MP21", "MP2ChapterCanvasPanel"),
    ZBWII_BUTTON("MP22", "MP2ChapterCanvasPanel"),
    ZBWII_BUTTON("MP3", "MP2ChapterCanvasPanel"),
    ZBWII_BUTTON("MPX1", "MP2Chapter169CanvasPanel"),
    ZBWII_BUTTON("MPX2", "MP2Chapter169CanvasPanel"),
    ZBWII_BUTTON("MP21", "MP2Chapter169CanvasPanel"),
    ZBWII_BUTTON("MP22", "MP2Chapter169CanvasPanel"),
    ZBWII_BUTTON("MP3", "MP2Chapter169CanvasPanel"),
    ZBWII_BUTTON("MPX1", "MP3ChapterCanvasPanel"),
    ZBWII_BUTTON("MPX2", "MP3ChapterCanvasPanel"),
    ZBWII_BUTTON("MP3", "MP3ChapterCanvasPanel"),
    ZBWII_BUTTON("MPX1", "MP3Chapter169CanvasPanel"),
    ZBWII_BUTTON("MPX2", "MP3Chapter169CanvasPanel"),
    ZBWII_BUTTON("MP3", "MP3Chapter169CanvasPanel"),
    ZBWII_BUTTON("MPX1", "MP4ChapterCanvasPanel"),
    ZBWII_BUTTON("MPX2", "MP4ChapterCanvasPanel"),
    ZBWII_BUTTON("MPX1", "MP4Chapter169CanvasPanel"),
    ZBWII_BUTTON("MPX2", "MP4Chapter169CanvasPanel"),
};
#undef ZBWII_LAYOUT
#undef ZBWII_BUTTON
const ZBWiiScreenNames kTable = {"ZBWiiUIContextMPGameType", kStorage, kNames,
                                 int32_t(sizeof(kNames) / sizeof(kNames[0]))};

// Per box, in the order of CLIP.
#define ZBWII_BOX_CLIPS(box)                                                       \
    {N::KIND_OBJECT, box "IntroAnimation", "FSkeletalAnimation", nullptr},         \
        {N::KIND_OBJECT, box "OutroAnimation", "FSkeletalAnimation", nullptr},     \
        {N::KIND_OBJECT, box "OpenAnimation", "FSkeletalAnimation", nullptr},      \
        {N::KIND_OBJECT, box "CloseAnimation", "FSkeletalAnimation", nullptr}
const ZBWiiScreenName kClips[] = {ZBWII_BOX_CLIPS("MPXBox1"), ZBWII_BOX_CLIPS("MPXBox2"), ZBWII_BOX_CLIPS("MP2Box1"),
                                  ZBWII_BOX_CLIPS("MP2Box2"), ZBWII_BOX_CLIPS("MP3Box1")};
#undef ZBWII_BOX_CLIPS
const ZBWiiScreenNames kClipTable = {"ZBWiiUIContextMPGameType", kStorage, kClips,
                                     int32_t(sizeof(kClips) / sizeof(kClips[0]))};

// The layout of each holder: one player uses the two players' layout.
const char* const kLayouts[Screen::kPanels] = {"MP2Chapter", "MP2Chapter", "MP3Chapter", "MP4Chapter"};
// The first box code of a group.
const int32_t kCodeBase[Screen::kGroups] = {0, 10, 20};

using ZBWiiLoaderSlots::Take;

// StaticBoxCount gives 0 for an unknown group, so no box number passes for one. Accessors use this
// test before they index the member arrays.
bool IsBox(int group, int box) { return group >= 0 && group < Screen::kGroups && box >= 0 && box < Screen::StaticBoxCount(group); }
// A count that passes here can be used as count - 1 to index m_Panels and kLayouts.
bool IsPlayerCount(int32_t players) { return players >= 1 && players <= Screen::kPanels; }

// The model's name of a box: "MPXBox<b>" for group 0, "MP<g+1>Box<b>" else.
void BoxName(int group, int box, char* out, size_t size) {
    // Resource names carry the box digit even in a group of one: group 2, box 0 is "MP3Box1" here,
    // while StaticMenuName calls the same box "MP3".
    if (group == 0) {
        std::snprintf(out, size, "MPXBox%d", box + 1);
    } else {
        std::snprintf(out, size, "MP%dBox%d", group + 1, box + 1);
    }
}

const char* const kClipSuffix[Screen::CLIP_COUNT] = {"IntroAnimation", "OutroAnimation", "OpenAnimation",
                                                     "CloseAnimation"};

ZBWiiToolTips* ToolTipsOf(ZBWiiGame* game) {
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}
}  // namespace zbwiiuicontextmpgametype

const ZBWiiScreenNames& ZBWiiUIContextMPGameType::StaticGetNames() { return zbwiiuicontextmpgametype::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextMPGameType::StaticGetClipNames() { return zbwiiuicontextmpgametype::kClipTable; }

// These counts bound the loops over boxes and add up to five, the number of models that
// EventJobDone requires. The arrays are wider, and entries past a group's count stay null.
int ZBWiiUIContextMPGameType::StaticBoxCount(int group) {
    switch (group) {
        case 0: return 2;
        case 1: return 2;
        case 2: return 1;
        default: return 0;
    }
}

bool ZBWiiUIContextMPGameType::StaticIsBoxCode(int32_t code) {
    // The tens are the group and the units the box: 11 is group 1, box 1 and passes; 12 and 21
    // name boxes their groups lack and fail. The -1 that stands for no chosen box fails as well.
    return code >= 0 && zbwiiuicontextmpgametype::IsBox(code / 10, code % 10);
}

void ZBWiiUIContextMPGameType::StaticMenuName(int group, int box, char* out, int size) {
    if (!out || size <= 0) return;
    // A bad group or box leaves an empty string rather than whatever the buffer held. Valid ones
    // give "MPX2" for (0, 1), "MP21" for (1, 0) and "MP3" for (2, 0).
    out[0] = 0;
    if (!zbwiiuicontextmpgametype::IsBox(group, box)) return;
    if (group == 0) {
        std::snprintf(out, size_t(size), "MPX%d", box + 1);
    } else if (StaticBoxCount(group) > 1) {
        std::snprintf(out, size_t(size), "MP%d%d", group + 1, box + 1);
    } else {
        // A group of one box has no box digit.
        std::snprintf(out, size_t(size), "MP%d", group + 1);
    }
}

// The caller's array needs room for three entries. One or two players get 0, 1, 2, three players
// get 0, 2, and any other count, even an invalid one, gets group 0 alone; refusing bad counts is
// left to PlayIntro.
int ZBWiiUIContextMPGameType::StaticGroupList(int32_t players, int32_t* out) {
    int count = 0;
    out[count++] = 0;
    if (players == 1 || players == 2) {
        out[count++] = 1;
        out[count++] = 2;
    } else if (players == 3) {
        out[count++] = 2;
    }
    return count;
}

float ZBWiiUIContextMPGameType::StaticPulseScale(float seconds) {
    constexpr float kTwoPi = 6.28318548f;
    float a = kPulseSpeed * seconds;
    // The angle grows with the application's run time, so it is brought back into one turn before
    // the sine is taken.
    if (a < -kTwoPi || a > kTwoPi) a = std::fmod(a, kTwoPi);
    if (a < 0.0f) a += kTwoPi;
    // The absolute value keeps the scale at 1 or above: the bone swells and returns but does not
    // shrink below its resting size. It also makes two swells out of each full turn of the sine.
    return 1.0f + std::fabs(kPulseSize * std::sin(a));
}

ZBWiiUIContextMPGameType::ZBWiiUIContextMPGameType(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {}

ZBWiiUIContextMPGameType::~ZBWiiUIContextMPGameType() { ReleaseResources(); }

// Shared by Init, Exit and the destructor. It also empties the loader's slots, which still hold
// references when a load has filled them but EventJobDone has not taken them over.
void ZBWiiUIContextMPGameType::ReleaseResources() {
    for (int g = 0; g < kGroups; g++) {
        for (int b = 0; b < kMaxBoxes; b++) {
            FtSafeRelease(m_Models[g][b]);
            FtSafeRelease(m_Instances[g][b]);
            for (FSkeletalAnimation*& clip : m_Clips[g][b]) FtSafeRelease(clip);
            FtSafeRelease(m_LoadedModels[g][b]);
            for (FSkeletalAnimation*& slot : m_LoadedClips[g][b]) FtSafeRelease(slot);
        }
    }
    for (int h = 0; h < kPanels; h++) {
        FtSafeRelease(m_Panels[h]);
        FtSafeRelease(m_LoadedPanels[h]);
    }
}

// ---- what the tests read ------------------------------------------------------------------

FCanvasPanel* ZBWiiUIContextMPGameType::GetPanel(int holder) const {
    return holder >= 0 && holder < kPanels ? m_Panels[holder] : nullptr;
}

FSkeletalModel* ZBWiiUIContextMPGameType::GetBoxModel(int group, int box) const {
    return zbwiiuicontextmpgametype::IsBox(group, box) ? m_Models[group][box] : nullptr;
}

FSkeletalModelInstance* ZBWiiUIContextMPGameType::GetBoxInstance(int group, int box) const {
    return zbwiiuicontextmpgametype::IsBox(group, box) ? m_Instances[group][box] : nullptr;
}

FSkeletalAnimation* ZBWiiUIContextMPGameType::GetClip(int group, int box, CLIP clip) const {
    // The enum value is used as an array index, so CLIP_COUNT, which PreDraw uses for no clip, has
    // to be turned away too.
    if (clip < 0 || clip >= CLIP_COUNT) return nullptr;
    return zbwiiuicontextmpgametype::IsBox(group, box) ? m_Clips[group][box][clip] : nullptr;
}

// This is the skeleton the instance uses at the moment. StartClip exchanges it for the started
// clip's own copy, so a skeleton or bone pointer should not be kept across a clip change.
FSkeleton* ZBWiiUIContextMPGameType::GetBoxSkeleton(int group, int box) const {
    FSkeletalModelInstance* instance = GetBoxInstance(group, box);
    return instance ? instance->GetSkeleton() : nullptr;
}

bool ZBWiiUIContextMPGameType::IsListed(int group) const {
    for (int i = 0; i < m_GroupList.GetCount(); i++) {
        if (m_GroupList[i] == group) return true;
    }
    return false;
}

// Searches the listed groups in list order and returns the first match, so a bone name has to be
// unique among the boxes shown. Boxes whose model did not load are passed over.
FBone* ZBWiiUIContextMPGameType::FindBoxBone(const FName& name) const {
    for (int i = 0; i < m_GroupList.GetCount(); i++) {
        const int g = m_GroupList[i];
        for (int b = 0; b < StaticBoxCount(g); b++) {
            FSkeleton* skeleton = GetBoxSkeleton(g, b);
            const int bone = skeleton ? skeleton->FindBone(name) : -1;
            if (bone >= 0) return skeleton->GetBone(bone);
        }
    }
    return nullptr;
}

// ---- loading -------------------------------------------------------------------------

int ZBWiiUIContextMPGameType::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextmpgametype;
    ZBWiiUIContext::Init(game);
    // A repeated Init would otherwise overwrite pointers that still hold references.
    ReleaseResources();
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return 1;
    job->SetOuter(this);
    for (int g = 0; g < kGroups; g++) {
        for (int b = 0; b < StaticBoxCount(g); b++) {
            char box[32];
            char name[128];
            BoxName(g, b, box, sizeof(box));
            std::snprintf(name, sizeof(name), "%sModel", box);
            // The loader writes through these addresses later, in the background, so the slots are
            // members of the screen and not locals.
            job->LoadResource(kStorage, name, reinterpret_cast<FObject**>(&m_LoadedModels[g][b]));
            for (int clip = 0; clip < CLIP_COUNT; clip++) {
                std::snprintf(name, sizeof(name), "%s%s", box, kClipSuffix[clip]);
                job->LoadResource(kStorage, name, reinterpret_cast<FObject**>(&m_LoadedClips[g][b][clip]));
            }
        }
    }
    // The aspect is chosen once, here.
    for (int h = 0; h < kPanels; h++) {
        // Holders 0 and 1 both ask for the two players' layout. The name found here already fits
        // the screen's aspect, which is why one slot per holder is enough.
        const FName panel = GetLayoutPanelName(kLayouts[h]);
        job->LoadResource(kStorage, panel, reinterpret_cast<FObject**>(&m_LoadedPanels[h]));
    }
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMPGameType::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextMPGameType::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmpgametype;
    // What came in is kept only when it is of its class.
    for (int h = 0; h < kPanels; h++) {
        // The old reference goes first, then Take moves the new one out of the slot. With the slot
        // emptied, ReleaseResources cannot release the same object a second time.
        FtSafeRelease(m_Panels[h]);
        m_Panels[h] = Take(m_LoadedPanels[h]);
    }
    for (int g = 0; g < kGroups; g++) {
        for (int b = 0; b < kMaxBoxes; b++) {
            FtSafeRelease(m_Models[g][b]);
            m_Models[g][b] = Take(m_LoadedModels[g][b]);
            for (int clip = 0; clip < CLIP_COUNT; clip++) {
                FtSafeRelease(m_Clips[g][b][clip]);
                m_Clips[g][b][clip] = Take(m_LoadedClips[g][b][clip]);
            }
        }
    }

    for (FCanvasPanel* panel : m_Panels) {
        if (!panel) continue;
        // A raised FLAG_FOCUSABLE marks a panel that is out of use here: InitParameter and
        // PlayOutro raise it as well, and IntroDone clears it on the one panel being shown.
        panel->RaiseUIElementFlags(FUIElement::FLAG_FOCUSABLE | FUIElement::FLAG_IGNORE_HIT_TEST);
        if (m_pGame) panel->RenderTransform = m_pGame->GetRenderTransform();
        for (int i = 0; i < panel->GetChildCount(); i++) {
            FUIElement* child = panel->GetChild(i);
            // Buttons get their enter and leave handlers once, at load time. Click handlers follow
            // in IntroDone, for the boxes of the listed groups.
            if (!child || !child->IsKindOf(FButton::StaticGetClass())) continue;
            child->AddEventHandler(FUIElement::EventIDMouseEnter, this,
                                   static_cast<HANDLER>(&ZBWiiUIContextMPGameType::OnBoxMouseEnter));
            child->AddEventHandler(FUIElement::EventIDMouseLeave, this,
                                   static_cast<HANDLER>(&ZBWiiUIContextMPGameType::OnBoxMouseLeave));
        }
    }

    for (int g = 0; g < kGroups; g++) {
        for (int b = 0; b < StaticBoxCount(g); b++) {
            FSkeletalModel* model = m_Models[g][b];
            FSkeletalModelInstance* instance =
                model ? new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FSkeletalModelInstance() : nullptr;
            if (!instance) continue;
            // The instance must be set up from its model before the clips are, since they clone
            // the skeleton it gets here.
            instance->Init(model);
            m_Instances[g][b] = instance;
            // Each clip poses a deep copy of its own of the instance's skeleton.
            for (FSkeletalAnimation* clip : m_Clips[g][b]) {
                if (!clip || !instance->GetSkeleton()) continue;
                // Separate copies keep the clips from overwriting each other's pose: one can be
                // updated while the box shows another. Switching clips is then just a matter of
                // handing the instance another skeleton.
                if (FObject* copy = instance->GetSkeleton()->Clone(FName::NONE, FName::NONE, nullptr, 1, 1)) {
                    clip->SetSkeleton(static_cast<FSkeleton*>(copy));
                    // The clip now holds the copy, so the reference that came with Clone is given
                    // up.
                    copy->Release();
                }
                clip->Reset();
                clip->ClipFlags = 1;
            }
            // One 4 x 4 matrix a bone in every part's palette.
            if (FSkeleton* skeleton = model->GetSkeleton()) {
                FtSizeSkinPalettes(instance, uint32_t(skeleton->GetBoneCount()));
            }
        }
    }

    // A missing model or layout leaves the screen unbuilt: shown, it closes
    // at once. Clips and buttons it can do without.
    const bool wide = IsWideLayout();
    constexpr int kModels = 5;
    const char* required[kModels + kPanels];
    for (int i = 0; i < kModels; i++) required[i] = kNames[i].Name;
    for (int h = 0; h < kPanels; h++) {
        // The layouts' entries follow the models, 4:3 before 16:9, for 2, 3 and 4 players.
        const int layout = h == 0 ? 0 : h - 1;
        // Holders 0 and 1 both use layout 0, holder 2 uses 1 and holder 3 uses 2. For holder 3 on
        // a wide screen the index is 5 + 4 + 1 = 10, which is "MP4Chapter169CanvasPanel".
        required[kModels + h] = kNames[kModels + 2 * layout + (wide ? 1 : 0)].Name;
    }
    EndLoading(kStorage, required, kModels + kPanels, [&](int i) -> bool {
        if (i >= kModels) return m_Panels[i - kModels] != nullptr;
        // Group and box of the first five names, in the order of kNames. Testing the instance
        // covers the model too, as an instance is made only from a loaded model.
        static const int kBoxes[kModels][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}};
        return m_Instances[kBoxes[i][0]][kBoxes[i][1]] != nullptr;
    });
}

void ZBWiiUIContextMPGameType::Exit() {
    // The panels' children let go of this screen's handlers.
    for (FCanvasPanel* panel : m_Panels) {
        // This has to run before ReleaseResources, which drops the panels through which the
        // children are reached. A child that outlived the screen would otherwise keep handlers
        // pointing at it.
        for (int i = 0; panel && i < panel->GetChildCount(); i++) {
            FUIElement* child = panel->GetChild(i);
            if (!child) continue;
            child->RemoveEventHandler(FUIElement::EventIDMouseEnter, this,
                                      static_cast<HANDLER>(&ZBWiiUIContextMPGameType::OnBoxMouseEnter));
            child->RemoveEventHandler(FUIElement::EventIDMouseLeave, this,
                                      static_cast<HANDLER>(&ZBWiiUIContextMPGameType::OnBoxMouseLeave));
            child->RemoveEventHandler(FButtonBase::EventIDClick, this,
                                      static_cast<HANDLER>(&ZBWiiUIContextMPGameType::ButtonClick));
        }
    }
    RemoveAllMenuButtons();
    ReleaseResources();
    ZBWiiUIContext::Exit();
}

// ---- the boxes' clips ---------------------------------------------------------------------

bool ZBWiiUIContextMPGameType::IsFinished(const FSkeletalAnimation* clip) {
    // A clip that did not load counts as finished, so the states that wait for it move on instead
    // of hanging.
    return !clip || clip->ClipState == FAnimation::CLIPSTATE_DEAD;
}

void ZBWiiUIContextMPGameType::StartClip(int group, int box, CLIP clip, bool resetClock) {
    // The running time is the clock PreDraw gives to all clips, so a reset restarts time for every
    // box and not just this one. It happens before the clip is looked up, hence also when the clip
    // is missing.
    if (resetClock && m_pGame) m_pGame->SetRunningTime(0.0f);
    FSkeletalAnimation* animation = GetClip(group, box, clip);
    if (!animation) return;
    animation->Reset();
    FSkeletalModelInstance* instance = GetBoxInstance(group, box);
    // From here on PoseBox and FindBoxBone work on this clip's skeleton copy. Without the exchange
    // the clip would run but the box would keep its former pose.
    if (instance && animation->GetSkeleton()) instance->SetSkeleton(animation->GetSkeleton());
}

void ZBWiiUIContextMPGameType::PoseBox(int group, int box) {
    FSkeletalModelInstance* instance = GetBoxInstance(group, box);
    if (instance) FtPoseSkeletalParts(GetBoxModel(group, box), instance);
}

// True as well for an empty list. One unfinished box is enough to hold back the whole screen.
bool ZBWiiUIContextMPGameType::ListedClipsFinished(CLIP clip) const {
    for (int i = 0; i < m_GroupList.GetCount(); i++) {
        const int g = m_GroupList[i];
        for (int b = 0; b < StaticBoxCount(g); b++) {
            if (!IsFinished(GetClip(g, b, clip))) return false;
        }
    }
    return true;
}

// ---- showing and closing --------------------------------------------------------------------

void ZBWiiUIContextMPGameType::InitParameter(int parameter) {
    using namespace zbwiiuicontextmpgametype;
    ZBWiiUIContext::InitParameter(parameter);
    // With -1 the screen comes back for the same players: opened with 3 and later with -1, it
    // lists the groups for 3 again. Any other value is remembered as given, including an invalid
    // one.
    if (parameter == -1) {
        m_PlayerCount = m_RememberedPlayerCount;
    } else {
        m_PlayerCount = parameter;
        m_RememberedPlayerCount = parameter;
    }
    m_NextUIContext = NEXT_NONE;
    int32_t groups[kGroups];
    const int count = StaticGroupList(m_PlayerCount, groups);
    m_GroupList.Empty(kGroups);
    for (int i = 0; i < count; i++) m_GroupList.PushBack(groups[i]);
    for (FCanvasPanel* panel : m_Panels) {
        // All layouts are switched off at this point, because the one for the new player count is
        // not put in place until IntroDone.
        if (panel) panel->RaiseUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    }
    if (!IsPlayerCount(m_PlayerCount)) {
        // No layout for such a count (none given yet, or a wrong one): the
        // players sign in again.
        FtLogf(FTextDevice::FORMAT_WARNING,
               L"ZBWiiUIContextMPGameType: %d players have no game types; the login opens again\n",
               int(m_PlayerCount));
    }
}

void ZBWiiUIContextMPGameType::PlayIntro() {
    using namespace zbwiiuicontextmpgametype;
    ZBWiiUIContext::PlayIntro();
    m_ChosenBox = -1;
    if (!IsPlayerCount(m_PlayerCount)) {
        // Straight to the outro's end, which opens the login.
        m_NextUIContext = NEXT_LOGIN;
        SetState(DISPLAY_OUTRO_DONE);
        return;
    }
    for (int i = 0; i < m_GroupList.GetCount(); i++) {
        const int g = m_GroupList[i];
        for (int b = 0; b < StaticBoxCount(g); b++) StartClip(g, b, CLIP_INTRO, false);
    }
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextMPGameType::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    // No button takes the pointer until the next intro.
    if (m_pRootPanel) {
        m_pRootPanel->RaiseUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        m_pRootPanel->SetContext(nullptr);
    }
    for (int i = 0; i < m_GroupList.GetCount(); i++) {
        const int g = m_GroupList[i];
        for (int b = 0; b < StaticBoxCount(g); b++) {
            // The chosen box has just been given its open clip; starting the outro on it would
            // swap that clip's skeleton away. With m_ChosenBox at -1 no code matches and all
            // listed boxes leave.
            if (zbwiiuicontextmpgametype::kCodeBase[g] + b == m_ChosenBox) continue;
            StartClip(g, b, CLIP_OUTRO, false);
        }
    }
    SetState(DISPLAY_OUTRO);
}

// Unlike EventBack, this leaves m_NextUIContext alone. That is how Tick can tell, once the box is
// closed, whether it was closed for a level or to return to the boxes.
void ZBWiiUIContextMPGameType::PlayClose() {
    // Without an open box there is nothing to close.
    if (!StaticIsBoxCode(m_ChosenBox)) return;
    StartClip(m_ChosenBox / 10, m_ChosenBox % 10, CLIP_CLOSE, true);
    m_PaperState = PAPER_CLOSING;
}

void ZBWiiUIContextMPGameType::IntroDone() {
    using namespace zbwiiuicontextmpgametype;
    // The former root lets go of its context before it is replaced, since after the exchange it
    // can no longer be reached through m_pRootPanel.
    if (m_pRootPanel) m_pRootPanel->SetContext(nullptr);
    // Holder 0 serves one player and holder 3 serves four. The panel is counted a second time as
    // root, so m_Panels keeps its own reference.
    FtReplaceCounted(m_pRootPanel, IsPlayerCount(m_PlayerCount) ? m_Panels[m_PlayerCount - 1] : nullptr);
    if (m_pRootPanel) {
        m_pRootPanel->SetContext(this);
        m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    }
    // This runs after every intro, also when the boxes return from a closed one, so the records of
    // the last round are cleared before new ones are added.
    RemoveAllMenuButtons();
    for (int i = 0; i < m_GroupList.GetCount(); i++) {
        const int g = m_GroupList[i];
        // The first entry is group 0; a later one counts only as group 1 or 2.
        if (i == 0 ? g != 0 : (g != 1 && g != 2)) continue;
        for (int b = 0; b < StaticBoxCount(g); b++) {
            char menu[64];
            char button[128];
            StaticMenuName(g, b, menu, sizeof(menu));
            // Group 1, box 1 gets the menu name "MP22" and the code 11, and its layout button is
            // looked up as "MP22Button".
            AddMenuButton(menu, unsigned(kCodeBase[g] + b), nullptr, nullptr);
            std::snprintf(button, sizeof(button), "%sButton", menu);
            FUIElement* element = m_pRootPanel ? m_pRootPanel->FindChild(FName(button)) : nullptr;
            if (element) {
                element->AddEventHandler(FButtonBase::EventIDClick, this,
                                         static_cast<HANDLER>(&ZBWiiUIContextMPGameType::ButtonClick));
            }
        }
    }
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        // The transform at the end of the intro is kept as the resting pose. Tick scales from it
        // and restores it, so it has to be read before the first pulse changes the bone.
        if (FBone* bone = FindBoxBone(m_MenuButtons[i].BoneName)) m_MenuButtons[i].BoneMatrix = bone->Transform;
    }
    SetState(DISPLAY_SHOWN);
}

// ---- frames ---------------------------------------------------------------------------------

void ZBWiiUIContextMPGameType::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsJobDone()) return;
    // Clips are updated with this absolute time rather than with a step, so a call of
    // SetRunningTime(0) takes them back to their start.
    const float clock = m_pGame ? m_pGame->GetRunningTime() : 0.0f;
    if (State == DISPLAY_INTRO || State == DISPLAY_OUTRO || State == DISPLAY_SHOWN) {
        const CLIP kind = State == DISPLAY_INTRO ? CLIP_INTRO : CLIP_OUTRO;
        for (int i = 0; i < m_GroupList.GetCount(); i++) {
            const int g = m_GroupList[i];
            for (int b = 0; b < StaticBoxCount(g); b++) {
                // A shown screen updates no clip here, because that would overwrite the pulse Tick
                // wrote into the bones. PoseBox still runs, to carry those bone changes into the
                // drawn parts.
                FSkeletalAnimation* clip = State == DISPLAY_SHOWN ? nullptr : GetClip(g, b, kind);
                if (clip) clip->Update(clock);
                PoseBox(g, b);
            }
        }
    }
    // The chosen box is handled after the loop because it may be opening while the others play
    // their outro. It is posed again, as the loop posed it before its open or close clip was
    // updated.
    if (!StaticIsBoxCode(m_ChosenBox)) return;
    CLIP kind = CLIP_COUNT;
    if (m_PaperState == PAPER_OPENING) kind = CLIP_OPEN;
    if (m_PaperState == PAPER_CLOSING) kind = CLIP_CLOSE;
    if (kind == CLIP_COUNT) return;
    const int g = m_ChosenBox / 10;
    const int b = m_ChosenBox % 10;
    if (FSkeletalAnimation* clip = GetClip(g, b, kind)) clip->Update(clock);
    PoseBox(g, b);
}

void ZBWiiUIContextMPGameType::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    if (device && camera && IsJobDone()) {
        // The boxes are drawn with the UI camera in their own scene before the base class renders,
        // and only those of the listed groups take part.
        FScene boxes(device, camera);
        boxes.SetEnvironment(m_pGame->GetUIEnvironment());
        for (int i = 0; i < m_GroupList.GetCount(); i++) {
            const int g = m_GroupList[i];
            for (int b = 0; b < StaticBoxCount(g); b++) {
                FSkeletalModel* model = GetBoxModel(g, b);
                FSkeletalModelInstance* instance = GetBoxInstance(g, b);
                if (!model || !instance) continue;
                m_pGame->DrawModelInstance(&boxes, model, instance, FMatrix4::IDENTITY, m_pGame->GetUILight());
            }
        }
    }
    ZBWiiUIContext::Render(scene);
}

void ZBWiiUIContextMPGameType::Tick(float dt) {
    using namespace zbwiiuicontextmpgametype;
    ZBWiiUIContext::Tick(dt);
    switch (State) {
        case DISPLAY_INTRO: {
            ZBWiiUIContext* scroll = m_pGame ? m_pGame->GetUIContext(kScreenScroll) : nullptr;
            // The boxes may have finished their intro long before, but the screen waits until the
            // load is done and screen 5 is fully shown. If that screen does not exist, the intro
            // is not left.
            if (!IsJobDone() || !scroll || scroll->GetState() != DISPLAY_SHOWN) break;
            if (ListedClipsFinished(CLIP_INTRO)) SetState(DISPLAY_INTRO_DONE);
            break;
        }
        case DISPLAY_INTRO_DONE:
            // IntroDone sets the shown state itself, so the pulse and the input handlers come into
            // play from the next tick on.
            IntroDone();
            if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) {
                tips->SetButtonHintMask(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
            }
            break;
        case DISPLAY_SHOWN: {
            // The run time is in microseconds and is scaled as a double before it is narrowed:
            // 2500000 becomes 2.5. All pulsing bones share this time and so swell in step.
            const float seconds = float(double(FApplication::StaticGetRunTime()) * 0.000001);
            for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
                MenuButton& record = m_MenuButtons[i];
                // Looked up anew each tick, since a clip change puts another skeleton behind the
                // same name.
                FBone* bone = FindBoxBone(record.BoneName);
                if (!bone) continue;
                // State 1 starts the pulse and becomes 3, which goes on pulsing. State 4 puts the
                // resting transform back once and falls to 0, where the bone is left alone.
                if (record.State == 1) record.State = 3;
                if (record.State == 3) {
                    const float s = StaticPulseScale(seconds);
                    FtMatrixScaling(&record.Matrices[1], s, s, 1.0f);
                    // The product is built from the saved resting matrix and not from the current
                    // transform; otherwise the scale would pile up from tick to tick.
                    FtMatrixMultiply(&bone->Transform, &record.Matrices[1], &record.BoneMatrix);
                } else if (record.State == 4) {
                    bone->Transform = record.BoneMatrix;
                    record.State = 0;
                }
            }
            break;
        }
        case DISPLAY_OUTRO:
            if (ListedClipsFinished(CLIP_OUTRO)) SetState(DISPLAY_OUTRO_DONE);
            break;
        case DISPLAY_OUTRO_DONE:
            // Only the login is opened from here. The level choice was already opened by
            // ButtonClick, while the outro was still starting.
            if (m_NextUIContext == NEXT_LOGIN) OpenScreen(kScreenLogin, -1);
            // With a box opening, open or closing the screen has to stay shown, because that box
            // is still drawn and back must be able to close it. Leaving for the login finds
            // PAPER_NONE and hides.
            SetState(m_PaperState == PAPER_NONE ? DISPLAY_HIDDEN : DISPLAY_SHOWN);
            break;
        default: break;
    }
    // Runs after the switch above in the same tick and independently of State, so a box can finish
    // opening before or after the other boxes have left.
    switch (m_PaperState) {
        case PAPER_OPENING:
            if (IsFinished(GetClip(m_ChosenBox / 10, m_ChosenBox % 10, CLIP_OPEN))) m_PaperState = PAPER_OPEN;
            break;
        case PAPER_CLOSING:
            if (IsFinished(GetClip(m_ChosenBox / 10, m_ChosenBox % 10, CLIP_CLOSE))) m_PaperState = PAPER_CLOSED;
            break;
        case PAPER_CLOSED:
            // Closed by back: every box comes in again. Closed for a level:
            // the level choice resets the screen.
            if (m_NextUIContext != NEXT_LEVELS) PlayIntro();
            // PlayIntro has cleared the choice already, but on the way to a level it was not
            // called, and the code must not outlive the closed box.
            m_ChosenBox = -1;
            m_PaperState = PAPER_NONE;
            break;
        default: break;
    }
}

// ---- input ----------------------------------------------------------------------------------

void ZBWiiUIContextMPGameType::ButtonClick(FObject*, void* arguments) {
    using namespace zbwiiuicontextmpgametype;
    // The first accepted click moves the screen into its outro, so a second one in the same frame
    // is turned away here.
    if (State != DISPLAY_SHOWN) return;
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = ScreenUser(click ? click->User : nullptr);
    // The box comes from the focus of the user who clicked, not from the sender. An element
    // without data yields -1, which the box code test below rejects.
    FUIElement* focus = user ? GetFocusElement(user) : nullptr;
    if (!focus || !focus->IsKindOf(FButton::StaticGetClass())) return;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(focus);
    const int32_t code = data ? data->GetUIElementIndex() : -1;
    // Only a box of the groups shown opens.
    if (!StaticIsBoxCode(code) || !IsListed(code / 10)) return;
    // The order matters: the choice must be set before PlayOutro, which spares that box, and the
    // clock must be reset before the outro clips start on it. PAPER_OPENING keeps the screen shown
    // once the outro ends.
    m_ChosenBox = code;
    StartClip(code / 10, code % 10, CLIP_OPEN, true);
    m_PaperState = PAPER_OPENING;
    PlayOutro();
    // The records go idle so that Tick stops writing pulses into bones that the open and outro
    // clips are now moving.
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) m_MenuButtons[i].State = 0;
    m_NextUIContext = NEXT_LEVELS;
    // The level choice receives the box code as its parameter, for example 20 for the single box
    // of group 2.
    OpenScreen(kScreenLevels, code);
}

void ZBWiiUIContextMPGameType::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    using namespace zbwiiuicontextmpgametype;
    if (!IsJobDone() || State != DISPLAY_SHOWN) return;
    // Not while the level choice comes or goes.
    if (ZBWiiUIContext* levels = m_pGame ? m_pGame->GetUIContext(kScreenLevels) : nullptr) {
        if (levels->GetState() != DISPLAY_HIDDEN && levels->GetState() != DISPLAY_SHOWN) return;
    }
    // Back has two meanings: with no box open it leaves for the login, with one open it just
    // closes that box. While a box is opening or closing it does nothing, so a running clip is not
    // cut short.
    if (m_PaperState == PAPER_NONE) {
        m_NextUIContext = NEXT_LOGIN;
        if (m_pGame) m_pGame->PlayBackSample(arguments ? arguments->User : nullptr);
        PlayOutro();
    } else if (m_PaperState == PAPER_OPEN && StaticIsBoxCode(m_ChosenBox)) {
        // Replaces the NEXT_LEVELS left by ButtonClick. Otherwise Tick would take this for a close
        // on the way to a level and would not bring the boxes back.
        m_NextUIContext = NEXT_NONE;
        StartClip(m_ChosenBox / 10, m_ChosenBox % 10, CLIP_CLOSE, true);
        m_PaperState = PAPER_CLOSING;
    }
}

// Event handlers are registered with untyped arguments; this forwards them to the typed method.
void ZBWiiUIContextMPGameType::OnBoxMouseEnter(FObject* sender, void* arguments) {
    ButtonMouseEnter(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

void ZBWiiUIContextMPGameType::OnBoxMouseLeave(FObject* sender, void* arguments) {
    ButtonMouseLeave(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

void ZBWiiUIContextMPGameType::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextmpgametype;
    // The tool tip only: the box's bone pulses instead of the button growing.
    if (!sender || !sender->IsKindOf(FControl::StaticGetClass()) || State != DISPLAY_SHOWN) return;
    FUser* user = arguments ? arguments->User : nullptr;
    // Tool tips are kept per user index, so an event that names no user has no place to show one.
    if (!user) return;
    FControl* control = static_cast<FControl*>(sender);
    if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) {
        // The text is set before the tip is enabled, so it does not appear with the text of the
        // previous box.
        tips->SetToolTipText(control->ToolTipHead, control->ToolTipText, user->GetUserIndex());
        tips->Enable(user->GetUserIndex(), 1);
    }
}
