/*
 * Runs the screen on which a player picks one of five save slots, each drawn as a 3D monitor that
 * shows either the slot's Mii or flickering noise. Init queues the resources, EventJobDone checks
 * and wires them, InitParameter picks each monitor's picture, and PlayIntro starts the clips. From
 * there State carries the control: the end of a clip reaches EventDead, which moves State on, Tick
 * acts on the finished states, and the input handlers do their work in DISPLAY_SHOWN alone.
 * m_SelectedSlot is shared by both views and is -1 while the overview is in front. Questions go
 * through one message box that belongs to the game, so Ask adds handlers to it and the answer must
 * take them off again.
 */
#include "game/ui/zbwiiuicontextprofileselection.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/animationmixer.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/graphics/texture.h"
#include "engine/math/random.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiibanner.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/services/zbwiimiibrush.h"
#include "game/services/zbwiimiimanager.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiiscoredisplay.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextProfileSelection, ZBWiiUIContext)

namespace zbwiiuicontextprofileselection {
constexpr uint32_t kScreenScroll = 5;
constexpr uint32_t kScreenMain = 6;
constexpr uint32_t kScreenIcons = 10;
constexpr uint32_t kScreenMessage = 54;
constexpr uint32_t kScreenToolTip = 59;
constexpr uint32_t kScreenScore = 66;
constexpr uint32_t kScreenProfessor = 69;
constexpr int32_t kProfessorIntro = 5;
constexpr uint32_t kMenuMusic = 1;
constexpr uint32_t kIconSize = 64;
// The cursor flags that RaiseCursorFlags puts back on a user's cursor, both when the screen opens
// and when a user's state climbs from below 2 while it is in use.
constexpr uint32_t kReturnCursorFlags = ZBWiiMotionCursor::FLAG_WRITTEN_WITH_TAKES | ZBWiiMotionCursor::FLAG_DRAWN |
                                        ZBWiiMotionCursor::FLAG_TAKES_POINTER;
constexpr int kMonitors = ZBWiiUIContextProfileSelection::kMonitorCount;

// Indexed by the CLIP_ values, so the order here must match that enum: Init stores the clip made
// from entry c in m_pClips[c]. The number filled in counts from 1, so monitor 0 with the hover
// entry asks for "ProfileSelectionM1HoverAnimation".
const char* const kClipFormats[ZBWiiUIContextProfileSelection::CLIP_COUNT] = {
    "ProfileSelectionM%dDetailInAnimation", "ProfileSelectionM%dDetailOutAnimation",
    "ProfileSelectionM%dDetailBackAnimation", "ProfileSelectionM%dHoverAnimation",
    "ProfileSelectionM%dIntroAnimation", "ProfileSelectionM%dOutroAnimation",
};
// The order matters twice in EventJobDone: entry i gets tab index i + 1 and element index
// INDEX_PLAY + i, and ButtonClick later tells the buttons apart by that element index. It also has
// to follow the order of the button entries in kNames.
const char* const kDetailButtons[4] = {"ProfileSelectionDetailPlayButton", "ProfileSelectionDetailIconButton",
                                       "ProfileSelectionDetailDeleteButton", "ProfileSelectionDetailBackButton"};

using N = ZBWiiScreenName;
// One monitor expands to eight entries: the model at 0, the six clips at 1 to 6 in the order of
// kClipFormats, the noise shader at 7. EventJobDone steps through the table by that size, so an
// entry added here needs the stride and offsets there changed too.
#define ZB_MONITOR(n)                                                                              \
    {N::KIND_OBJECT, "ProfileSelectionM" #n "Model", "FSkeletalModel", nullptr},                   \
        {N::KIND_OBJECT, "ProfileSelectionM" #n "DetailInAnimation", "FSkeletalAnimation", nullptr},  \
        {N::KIND_OBJECT, "ProfileSelectionM" #n "DetailOutAnimation", "FSkeletalAnimation", nullptr}, \
        {N::KIND_OBJECT, "ProfileSelectionM" #n "DetailBackAnimation", "FSkeletalAnimation", nullptr}, \
        {N::KIND_OBJECT, "ProfileSelectionM" #n "HoverAnimation", "FSkeletalAnimation", nullptr},     \
        {N::KIND_OBJECT, "ProfileSelectionM" #n "IntroAnimation", "FSkeletalAnimation", nullptr},     \
        {N::KIND_OBJECT, "ProfileSelectionM" #n "OutroAnimation", "FSkeletalAnimation", nullptr},     \
        {N::KIND_OBJECT, "Monitor" #n "ScreenNoiseShader", "FWiiShader", nullptr}
// The layouts of both aspects with their buttons, the monitors (model, six
// clips, noise shader), the remote and the screens' steady shader.
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "ProfileSelectionCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_OBJECT, "ProfileSelection169CanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_OBJECT, "ProfileSelectionDetailCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_OBJECT, "ProfileSelectionDetail169CanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "ProfileSelectionDetailPlayButton", "FButton", "ProfileSelectionDetailCanvasPanel"},
    {N::KIND_ELEMENT, "ProfileSelectionDetailIconButton", "FButton", "ProfileSelectionDetailCanvasPanel"},
    {N::KIND_ELEMENT, "ProfileSelectionDetailDeleteButton", "FButton", "ProfileSelectionDetailCanvasPanel"},
    {N::KIND_ELEMENT, "ProfileSelectionDetailBackButton", "FButton", "ProfileSelectionDetailCanvasPanel"},
    {N::KIND_ELEMENT, "ProfileSelectionDetailPlayButton", "FButton", "ProfileSelectionDetail169CanvasPanel"},
    {N::KIND_ELEMENT, "ProfileSelectionDetailIconButton", "FButton", "ProfileSelectionDetail169CanvasPanel"},
    {N::KIND_ELEMENT, "ProfileSelectionDetailDeleteButton", "FButton", "ProfileSelectionDetail169CanvasPanel"},
    {N::KIND_ELEMENT, "ProfileSelectionDetailBackButton", "FButton", "ProfileSelectionDetail169CanvasPanel"},
    ZB_MONITOR(1),
    ZB_MONITOR(2),
    ZB_MONITOR(3),
    ZB_MONITOR(4),
    ZB_MONITOR(5),
    {N::KIND_OBJECT, "ProfileSelectionRemoteModel", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "ProfileSelectionRemoteIntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "ProfileSelectionRemoteOutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MonitorScreenShader", "FWiiShader", nullptr},
};
#undef ZB_MONITOR
const ZBWiiScreenNames kTable = {"ZBWiiUIContextProfileSelection", "UIProfileSelection", kNames,
                                 int32_t(sizeof(kNames) / sizeof(kNames[0]))};
// Init picks these by position: 0 the delete question, 1 the deleted Mii notice, 2 the creation
// question, 3 the database notice. Reordering them would put the wrong text into a member without
// any error.
const ZBWiiScreenName kTexts[] = {
    {N::KIND_TEXT, "UIProfileSelectionDeleteQuestionText", "FText", nullptr},
    {N::KIND_TEXT, "UIProfileSelectionDeletedMiiDataText", "FText", nullptr},
    {N::KIND_TEXT, "UIProfileSelectionProfileCreationText", "FText", nullptr},
    {N::KIND_TEXT, "MiiDatabaseCorruptText", "FText", nullptr},
};
const ZBWiiScreenNames kTextTable = {"ZBWiiUIContextProfileSelection", "Intro", kTexts,
                                     int32_t(sizeof(kTexts) / sizeof(kTexts[0]))};

// Null without a game, and callers also test the result, because the tool tip screen may not be
// there.
ZBWiiToolTips* ToolTips(ZBWiiGame* game) {
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}

int32_t PlayerOf(const FUIElement::EventArgs* arguments) {
    return arguments && arguments->User ? arguments->User->GetUserIndex() : -1;
}

// The user data is checked for its class before the static_cast; a user with other data, or
// without a cursor, is passed over.
void RaiseCursorFlags(FUser* user) {
    FObject* data = user ? user->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
        cursor->RaiseFlags(kReturnCursorFlags);
    }
}

// Calls the functor for each user the manager holds, skipping empty entries. Without a manager the
// loop condition fails at once and nothing is called.
template <typename F>
void ForEachUser(F each) {
    FUserManager* users = FtGetUserManager();
    for (int i = 0; users && i < users->GetUserCount(); i++) {
        if (FUser* user = users->GetUser(i)) each(user);
    }
}
}  // namespace zbwiiuicontextprofileselection

const ZBWiiScreenNames& ZBWiiUIContextProfileSelection::StaticGetNames() {
    return zbwiiuicontextprofileselection::kTable;
}
const ZBWiiScreenNames& ZBWiiUIContextProfileSelection::StaticGetTextNames() {
    return zbwiiuicontextprofileselection::kTextTable;
}

// Both slot members start at -1, since 0 is a real slot: m_SelectedSlot is the monitor in the
// detail view, m_PendingSlot the free slot whose creation question is open.
ZBWiiUIContextProfileSelection::ZBWiiUIContextProfileSelection(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_NextScreen(0),
      m_pMainPanel(nullptr),
      m_pDetailPanel(nullptr),
      m_pDeleteQuestionText(nullptr),
      m_pDeletedMiiText(nullptr),
      m_pCreationText(nullptr),
      m_pDatabaseText(nullptr),
      m_DeletedMiis(FMEM_HEAP_DEFAULT),
      m_pMixer(nullptr),
      m_pModels{},
      m_pInstances{},
      m_pIconShaders{},
      m_pMiiBrushes{},
      m_FlickerClock(0.0f),
      m_pRemoteModel(nullptr),
      m_pRemoteInstance(nullptr),
      m_pNoiseShaders{},
      m_pScreenShader(nullptr),
      m_pClips{},
      m_pRemoteIntro(nullptr),
      m_pRemoteOutro(nullptr),
      m_SelectedSlot(-1),
      m_PendingSlot(-1),
      m_DatabaseError(0),
      m_pNameTexts{} {
    m_DeletedMiis.SetGrow(8);
}

ZBWiiUIContextProfileSelection::~ZBWiiUIContextProfileSelection() {
    ReleaseAll();
    m_DeletedMiis.Empty(0);
}

// Gives back everything the loader and the build stored in this object. Exit and the destructor
// both call it, so it has to cope with members that are already empty.
void ZBWiiUIContextProfileSelection::ReleaseAll() {
    for (int c = 0; c < CLIP_COUNT; c++) {
        for (FSkeletalAnimation*& clip : m_pClips[c]) {
            // The handler goes before the reference: another holder could keep the clip alive, and
            // its end would then be reported to a screen that is gone.
            if (clip) clip->RemoveAllEventHandlersWithReceiver(this);
            FtSafeRelease(clip);
        }
    }
    for (FSkeletalAnimation** clip : {&m_pRemoteIntro, &m_pRemoteOutro}) {
        if (*clip) (*clip)->RemoveAllEventHandlersWithReceiver(this);
        FtSafeRelease(*clip);
    }
    for (int n = 0; n < kMonitorCount; n++) {
        FtSafeRelease(m_pNoiseShaders[n]);
        FtSafeRelease(m_pModels[n]);
        FtSafeRelease(m_pInstances[n]);
        FtSafeRelease(m_pIconShaders[n]);
        FtSafeRelease(m_pMiiBrushes[n]);
        FtSafeRelease(m_pNameTexts[n]);
    }
    FtSafeRelease(m_pRemoteModel);
    FtSafeRelease(m_pRemoteInstance);
    FtSafeRelease(m_pScreenShader);
    FtSafeRelease(m_pMixer);
    FtSafeRelease(m_pDeleteQuestionText);
    FtSafeRelease(m_pDeletedMiiText);
    FtSafeRelease(m_pCreationText);
    FtSafeRelease(m_pDatabaseText);
    FtSafeRelease(m_pMainPanel);
    FtSafeRelease(m_pDetailPanel);
}

ZBWiiMiiManager* ZBWiiUIContextProfileSelection::Manager() const {
    return m_pGame ? m_pGame->GetMiiManager() : nullptr;
}

// The single place where a slot number is checked against the game's profile count. A slot of -1,
// one past the end or a missing game gives null, so callers can pass m_SelectedSlot or
// m_PendingSlot unchecked as long as they test the result.
ZBWiiProfile* ZBWiiUIContextProfileSelection::Profile(int slot) const {
    return m_pGame && slot >= 0 && slot < m_pGame->GetProfileCount() ? m_pGame->GetProfile(slot) : nullptr;
}

// A slot counts as used once its profile has a Mii. This one test decides whether a click opens
// the detail view or asks to create a profile, and whether Tick animates noise on the monitor.
bool ZBWiiUIContextProfileSelection::IsSlotInUse(int slot) const {
    ZBWiiProfile* profile = Profile(slot);
    return profile && profile->HasMii();
}

// The arguments come monitor first, but the array is indexed clip first. Out of range numbers give
// null, which PlayOutro relies on when no slot is selected.
FSkeletalAnimation* ZBWiiUIContextProfileSelection::GetClip(int monitor, int clip) const {
    return monitor >= 0 && monitor < kMonitorCount && clip >= 0 && clip < CLIP_COUNT ? m_pClips[clip][monitor] : nullptr;
}
FSkeletalModelInstance* ZBWiiUIContextProfileSelection::GetInstance(int monitor) const {
    return monitor >= 0 && monitor < kMonitorCount ? m_pInstances[monitor] : nullptr;
}
FWiiShaderInstance* ZBWiiUIContextProfileSelection::GetIconShader(int monitor) const {
    return monitor >= 0 && monitor < kMonitorCount ? m_pIconShaders[monitor] : nullptr;
}
ZBWiiMiiBrush* ZBWiiUIContextProfileSelection::GetMiiBrush(int monitor) const {
    return monitor >= 0 && monitor < kMonitorCount ? m_pMiiBrushes[monitor] : nullptr;
}
FWiiShader* ZBWiiUIContextProfileSelection::GetNoiseShader(int monitor) const {
    return monitor >= 0 && monitor < kMonitorCount ? m_pNoiseShaders[monitor] : nullptr;
}

// ---- loading and the build ------------------------------------------------------------------

int ZBWiiUIContextProfileSelection::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextprofileselection;
    ZBWiiUIContext::Init(game);
    // The aspect picks which pair of panels is loaded; EventJobDone asks the same question again
    // to know which names to check.
    const bool wide = IsWideLayout();
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Without a job the completion handler is called directly, so the missing resources are
    // reported by the same check that follows a real load.
    if (!job) {
        EventJobDone(nullptr, nullptr);
        return 1;
    }
    const char* storage = "UIProfileSelection";
    job->SetOuter(this);
    // The loader writes through an FObject pointer straight into the member, so nothing checks the
    // type at this point. EventJobDone has to do that before any member is used.
    job->LoadResource(storage, wide ? "ProfileSelection169CanvasPanel" : "ProfileSelectionCanvasPanel",
                      reinterpret_cast<FObject**>(&m_pMainPanel));
    job->LoadResource(storage, wide ? "ProfileSelectionDetail169CanvasPanel" : "ProfileSelectionDetailCanvasPanel",
                      reinterpret_cast<FObject**>(&m_pDetailPanel));
    // One buffer serves all the numbered names. The longest, such as
    // "ProfileSelectionM5DetailBackAnimation", has 37 characters and leaves ample room.
    char name[64];
    for (int n = 0; n < kMonitorCount; n++) {
        std::snprintf(name, sizeof(name), "ProfileSelectionM%dModel", n + 1);
        job->LoadResource(storage, name, reinterpret_cast<FObject**>(&m_pModels[n]));
        for (int c = 0; c < CLIP_COUNT; c++) {
            std::snprintf(name, sizeof(name), kClipFormats[c], n + 1);
            job->LoadResource(storage, name, reinterpret_cast<FObject**>(&m_pClips[c][n]));
        }
        std::snprintf(name, sizeof(name), "Monitor%dScreenNoiseShader", n + 1);
        job->LoadResource(storage, name, reinterpret_cast<FObject**>(&m_pNoiseShaders[n]));
    }
    job->LoadResource(storage, "ProfileSelectionRemoteModel", reinterpret_cast<FObject**>(&m_pRemoteModel));
    job->LoadResource(storage, "ProfileSelectionRemoteIntroAnimation", reinterpret_cast<FObject**>(&m_pRemoteIntro));
    job->LoadResource(storage, "ProfileSelectionRemoteOutroAnimation", reinterpret_cast<FObject**>(&m_pRemoteOutro));
    job->LoadResource(storage, "MonitorScreenShader", reinterpret_cast<FObject**>(&m_pScreenShader));
    const FName intro("Intro");
    job->LoadText(intro, FName(kTexts[0].Name), reinterpret_cast<FObject**>(&m_pDeleteQuestionText));
    job->LoadText(intro, FName(kTexts[1].Name), reinterpret_cast<FObject**>(&m_pDeletedMiiText));
    job->LoadText(intro, FName(kTexts[2].Name), reinterpret_cast<FObject**>(&m_pCreationText));
    job->LoadText(intro, FName(kTexts[3].Name), reinterpret_cast<FObject**>(&m_pDatabaseText));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::EventJobDone));
    loader->ProcessJob(job);
    // Drops the reference that came from CreateJob, now that the loader has been handed the job.
    job->Release();
    return 1;
}

// Works in two halves. The first checks the class of each loaded object and lists what is there;
// the second builds instances, clips, mixer groups and button handlers. The second half runs only
// if the list is complete, which is why it dereferences panels, clips, shaders and buttons without
// testing them.
void ZBWiiUIContextProfileSelection::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextprofileselection;
    // The loader filled these members through a cast, so an object of an unexpected class has to
    // be weeded out here. A member that ends up null then counts as missing in the list below.
    FtKeepOfClass(m_pMainPanel);
    FtKeepOfClass(m_pDetailPanel);
    for (int n = 0; n < kMonitorCount; n++) {
        FtKeepOfClass(m_pNoiseShaders[n]);
        for (int c = 0; c < CLIP_COUNT; c++) FtKeepOfClass(m_pClips[c][n]);
        if (m_pModels[n] && !m_pModels[n]->IsKindOf(FSkeletalModel::StaticGetClass())) FtSafeRelease(m_pModels[n]);
    }
    if (m_pRemoteModel && !m_pRemoteModel->IsKindOf(FSkeletalModel::StaticGetClass())) FtSafeRelease(m_pRemoteModel);
    FtKeepOfClass(m_pRemoteIntro);
    FtKeepOfClass(m_pRemoteOutro);
    FtKeepOfClass(m_pScreenShader);
    FtKeepOfClass(m_pDeleteQuestionText);
    FtKeepOfClass(m_pDeletedMiiText);
    FtKeepOfClass(m_pCreationText);
    FtKeepOfClass(m_pDatabaseText);

    // The names of this aspect, in the table's order, with what the job found.
    const bool wide = IsWideLayout();
    // Two lists that run in step: entry i of found tells whether entry i of names was loaded.
    // EndLoading gets the names and asks for the flags by index.
    std::vector<const char*> names;
    std::vector<bool> found;
    auto need = [&](const char* entry, bool present) {
        names.push_back(entry);
        found.push_back(present);
    };
    need(kNames[wide ? 1 : 0].Name, m_pMainPanel != nullptr);
    need(kNames[wide ? 3 : 2].Name, m_pDetailPanel != nullptr);
    for (const char* button : kDetailButtons) {
        // The buttons are not loaded on their own but looked up in the detail panel, so a missing
        // panel marks all four as missing too.
        need(button, m_pDetailPanel && FtCast<FButton>(m_pDetailPanel->FindChild(FName(button))));
    }
    for (int n = 0; n < kMonitorCount; n++) {
        // The table starts with four panels and two sets of four buttons, so the monitors begin at
        // entry 12 and take eight entries each. Monitor 2 therefore starts at 12 + 16 = 28, with
        // its clips at 29 to 34 and its noise shader at 35.
        const ZBWiiScreenName* monitor = &kNames[12 + 8 * n];
        need(monitor[0].Name, m_pModels[n] != nullptr);
        for (int c = 0; c < CLIP_COUNT; c++) need(monitor[1 + c].Name, m_pClips[c][n] != nullptr);
        need(monitor[7].Name, m_pNoiseShaders[n] != nullptr);
    }
    need("ProfileSelectionRemoteModel", m_pRemoteModel != nullptr);
    need("ProfileSelectionRemoteIntroAnimation", m_pRemoteIntro != nullptr);
    need("ProfileSelectionRemoteOutroAnimation", m_pRemoteOutro != nullptr);
    need("MonitorScreenShader", m_pScreenShader != nullptr);
    // Stops before the build if anything is missing. The other methods test IsBuilt or the mixer
    // and so do little on a screen that stopped here.
    if (!EndLoading("UIProfileSelection", names.data(), int(names.size()), [&](int i) { return bool(found[i]); })) {
        return;
    }

    // 1. The panels in the game's transform, the overview shown.
    if (m_pGame) {
        m_pMainPanel->RenderTransform = m_pGame->GetRenderTransform();
        m_pDetailPanel->RenderTransform = m_pGame->GetRenderTransform();
    }
    m_pDetailPanel->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
    ShowCanvasPanel(m_pMainPanel);
    // 2. The mixer.
    m_pMixer = new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FAnimationMixer();
    // 3. The monitors.
    for (int n = 0; n < kMonitorCount; n++) {
        m_pInstances[n] = FtMakeSkeletalInstance(this, m_pModels[n]);
        FSkeleton* skeleton = m_pInstances[n] ? m_pInstances[n]->GetSkeleton() : nullptr;
        for (int c = 0; c < CLIP_COUNT; c++) {
            FSkeletalAnimation* clip = m_pClips[c][n];
            // The clip is tied to this instance's skeleton, the same one that is handed to the
            // mixer group below. All five monitors have clips of their own, so they can move
            // independently.
            clip->SetSkeleton(skeleton);
            clip->Reset();
            // The dead event is what moves the screen on. Without it the intro would not finish
            // and neither the detail view nor the way back would be reached.
            clip->AddEventHandler(FAnimation::EventIDDeadEvent, this,
                                  static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::EventDead));
        }
        const int icon = PartIndex(n, "IconM%d");
        FModel::ModelPart* iconPart = icon >= 0 ? m_pModels[n]->GetPart(0, icon) : nullptr;
        if (FWiiShader* shader = iconPart ? FtCast<FWiiShader>(iconPart->GetShader()) : nullptr) {
            // The icon part gets a shader instance of its own, so ShowMonitorIcon can swap the
            // picture there while the model's shader keeps the original texture for
            // ShowMonitorNoise to put back.
            m_pIconShaders[n] = new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FWiiShaderInstance();
            if (m_pIconShaders[n]) {
                m_pIconShaders[n]->Init(shader);
                if (FModelInstance::Part* part = m_pInstances[n] ? m_pInstances[n]->GetPart(0, icon) : nullptr) {
                    part->SetShaderInstance(m_pIconShaders[n]);
                }
            }
        }
        // Groups are addressed by number, and they are added in monitor order so that group n
        // belongs to monitor n. The call is made even when the skeleton is null, because skipping
        // one would shift the later monitors and the remote.
        m_pMixer->AddGroup(skeleton);
        // The loaded colours are kept because Tick writes scaled colours into the same shader.
        // Scaling the current value each frame instead would darken the noise step by step.
        m_SavedAmbient[n] = m_pNoiseShaders[n]->GetAmbientColor();
        m_SavedDiffuse[n] = m_pNoiseShaders[n]->GetDiffuseColor();
    }
    // 4. The remote, group 5.
    m_pRemoteInstance = FtMakeSkeletalInstance(this, m_pRemoteModel);
    FSkeleton* remoteSkeleton = m_pRemoteInstance ? m_pRemoteInstance->GetSkeleton() : nullptr;
    for (FSkeletalAnimation* clip : {m_pRemoteIntro, m_pRemoteOutro}) {
        clip->SetSkeleton(remoteSkeleton);
        clip->Reset();
        clip->AddEventHandler(FAnimation::EventIDDeadEvent, this,
                              static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::EventDead));
    }
    m_pMixer->AddGroup(remoteSkeleton);
    // 5. The monitor buttons: index k for child k, no growth under the pointer.
    for (int k = 0; k < m_pMainPanel->GetChildCount(); k++) {
        FUIElement* child = m_pMainPanel->GetChild(k);
        BindButtonEvents(child);
        child->AddEventHandler(FButtonBase::EventIDClick, this,
                               static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::OnButtonClick));
        if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticAttach(child, k)) {
            data->m_Flags |= ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH;
        }
    }
    // 6. The detail buttons 10 to 13 with the tab order 1 to 4.
    for (int i = 0; i < 4; i++) {
        // Used without a test, since the check above already found this button in the panel and
        // confirmed its class.
        FButton* button = FtCast<FButton>(m_pDetailPanel->FindChild(FName(kDetailButtons[i])));
        button->TabIndex = i + 1;
        BindButtonEvents(button);
        button->AddEventHandler(FButtonBase::EventIDClick, this,
                                static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::OnButtonClick));
        if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticAttach(button, INDEX_PLAY + i)) {
            data->m_Flags |= ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH;
        }
    }
}

void ZBWiiUIContextProfileSelection::Exit() {
    // The panel on display is taken down before ReleaseAll lets go of both panels.
    ShowCanvasPanel(nullptr);
    ReleaseAll();
    m_DeletedMiis.Empty(-1);
    m_SelectedSlot = -1;
    m_PendingSlot = -1;
    m_NextScreen = 0;
    ZBWiiUIContext::Exit();
}

// Fills the monitor's number, counted from 1, into a part name and looks it up in the model:
// monitor 0 with "IconM%d" searches for "IconM1". Gives -1 for a bad monitor or a missing model,
// and callers use the result only if it is 0 or more.
int ZBWiiUIContextProfileSelection::PartIndex(int monitor, const char* format) const {
    FModel* model = monitor >= 0 && monitor < kMonitorCount ? m_pModels[monitor] : nullptr;
    if (!model) return -1;
    char name[64];
    std::snprintf(name, sizeof(name), format, monitor + 1);
    return model->FindPart(0, FName(name));
}

FShader* ZBWiiUIContextProfileSelection::GetScreenPartShader(int monitor) const {
    const int screen = PartIndex(monitor, "MonitorScreenM%d");
    // A part index of 0 or more also proves that the monitor number is in range, so indexing
    // m_pInstances after that test stays within the array.
    FModelInstance::Part* part = screen >= 0 && m_pInstances[monitor] ? m_pInstances[monitor]->GetPart(0, screen) : nullptr;
    return part ? part->GetShader() : nullptr;
}

bool ZBWiiUIContextProfileSelection::IsIconShown(int monitor) const {
    const int icon = PartIndex(monitor, "IconM%d");
    FModelInstance::Part* part = icon >= 0 && m_pInstances[monitor] ? m_pInstances[monitor]->GetPart(0, icon) : nullptr;
    return part && (part->GetPartFlags() & FModel::PART_VISIBLE) != 0;
}

// Switches a monitor to its picture in three steps: the texture goes into the icon's shader
// instance, the icon part becomes visible, and the screen behind it changes from noise to the
// steady shader. ShowMonitorNoise undoes the same three.
void ZBWiiUIContextProfileSelection::ShowMonitorIcon(int monitor, FTexture* texture) {
    if (monitor < 0 || monitor >= kMonitorCount) return;
    FSkeletalModelInstance* instance = m_pInstances[monitor];
    if (!instance) return;
    if (FWiiShaderInstance* shader = GetIconShader(monitor)) FtReplaceCounted(shader->Stages[0].Texture, texture);
    const int icon = PartIndex(monitor, "IconM%d");
    if (FModelInstance::Part* part = icon >= 0 ? instance->GetPart(0, icon) : nullptr) {
        part->RaisePartFlags(FModel::PART_VISIBLE);
    }
    const int screen = PartIndex(monitor, "MonitorScreenM%d");
    if (FModelInstance::Part* part = screen >= 0 ? instance->GetPart(0, screen) : nullptr) {
        part->SetShader(m_pScreenShader);
    }
}

// Puts a monitor back to the look of a free slot: the icon hidden and the screen part drawn with
// this monitor's noise shader. InitParameter uses it for slots without a Mii, DeleteProfileYes for
// the one just emptied.
void ZBWiiUIContextProfileSelection::ShowMonitorNoise(int monitor) {
    if (monitor < 0 || monitor >= kMonitorCount || !m_pInstances[monitor]) return;
    // The icon part takes back its own texture (the monitor's icon plate).
    FWiiShaderInstance* shader = m_pIconShaders[monitor];
    FSkeletalModelInstance* instance = m_pInstances[monitor];
    const int icon = PartIndex(monitor, "IconM%d");
    FModel::ModelPart* iconPart = icon >= 0 ? m_pModels[monitor]->GetPart(0, icon) : nullptr;
    FWiiShader* own = iconPart ? FtCast<FWiiShader>(iconPart->GetShader()) : nullptr;
    // Restoring the texture keeps the instance from holding on to the last Mii's picture, and it
    // lets InitParameter read the plate back from the instance when no face can be made.
    if (shader) FtReplaceCounted(shader->Stages[0].Texture, own ? own->GetStage(0).Texture : nullptr);
    if (FModelInstance::Part* part = icon >= 0 ? instance->GetPart(0, icon) : nullptr) {
        part->ClearPartFlags(FModel::PART_VISIBLE);
    }
    const int screen = PartIndex(monitor, "MonitorScreenM%d");
    if (FModelInstance::Part* part = screen >= 0 ? instance->GetPart(0, screen) : nullptr) {
        part->SetShader(m_pNoiseShaders[monitor]);
    }
}

// ---- showing -------------------------------------------------------------------------------

void ZBWiiUIContextProfileSelection::InitParameter(int slot) {
    ZBWiiUIContext::InitParameter(slot);
    if (m_pGame) {
        // Adds the two flags to those already set, so other pending save memory work is kept.
        m_pGame->SetSaveMemoryFlags(m_pGame->GetSaveMemoryFlags() | ZBWiiGame::NAND_SHOW_RESULTS |
                                    ZBWiiGame::NAND_CHECK_SPACE);
    }
    // Before the build there are no instances to dress, so the call ends with the flags set and
    // the monitors untouched.
    if (!IsBuilt() || !IsJobDone()) return;
    ZBWiiMiiManager* manager = Manager();
    for (int n = 0; n < kMonitorCount; n++) {
        ZBWiiProfile* profile = Profile(n);
        if (!profile || !profile->HasMii()) {
            ShowMonitorNoise(n);
            continue;
        }
        // The Mii is looked up in two places, first the console's database and then the game's own
        // icons. Without a manager both stay at -1, and none of the branches below makes a
        // texture.
        const int32_t database = manager ? manager->GetDataIndex(profile->GetMiiID(), ZBWiiMiiManager::SOURCE_DATABASE) : -1;
        const int32_t icon = manager ? manager->GetDataIndex(profile->GetMiiID(), ZBWiiMiiManager::SOURCE_ICONS) : -1;
        FTexture* texture = nullptr;
        // A Mii from the database is drawn through a brush, whose texture may still be pending at
        // this point; Tick keeps calling InitTexture until the brush drops that flag. Icons are
        // made directly in the branches below and need no brush.
        if (database >= 0) {
            ZBWiiMiiBrush* brush = new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS)
                ZBWiiMiiBrush(manager, database, ZBWiiMiiManager::SOURCE_DATABASE, zbwiiuicontextprofileselection::kIconSize,
                              zbwiiuicontextprofileselection::kIconSize);
            FtReplaceCounted(m_pMiiBrushes[n], brush);
            // The member took its own reference in the line above, so the one from new is given
            // back.
            if (brush) brush->Release();
            texture = m_pMiiBrushes[n] ? m_pMiiBrushes[n]->GetTexture() : nullptr;
        } else if (icon >= 0) {
            void* made = nullptr;
            manager->CreateIcon(&made, int32_t(zbwiiuicontextprofileselection::kIconSize),
                                int32_t(zbwiiuicontextprofileselection::kIconSize), icon, ZBWiiMiiManager::SOURCE_ICONS);
            texture = static_cast<FTexture*>(made);
        } else if (manager) {
            // The Mii left the console: the game's first icon stands in, in
            // memory, until the player has seen the message.
            m_DeletedMiis.PushBack(n);
            // Only reached with a manager, so a failure to get at the Mii data does not replace
            // anyone's Mii. The new id is written to the profile object here, and
            // ConfirmDeletedMiiData saves it once the player has answered.
            ZBWiiMiiManager::AdditionalInfo first;
            manager->GetAdditionalInfo(0, ZBWiiMiiManager::SOURCE_ICONS, &first);
            profile->SetMiiID(first.CreateID);
            void* made = nullptr;
            manager->CreateIcon(&made, int32_t(zbwiiuicontextprofileselection::kIconSize),
                                int32_t(zbwiiuicontextprofileselection::kIconSize), 0, ZBWiiMiiManager::SOURCE_ICONS);
            texture = static_cast<FTexture*>(made);
        }
        if (texture) {
            ShowMonitorIcon(n, texture);
        } else {
            // Without faces to look in, the monitor keeps its own icon texture.
            ShowMonitorNoise(n);
            FWiiShaderInstance* own = GetIconShader(n);
            ShowMonitorIcon(n, own ? own->Stages[0].Texture : nullptr);
        }
    }
    // Remembered for ShowMiiMessage, since the intro has to end before a box can be put up.
    if (manager && manager->GetInitResult() != 0) m_DatabaseError = 1;
    // A slot outside the five opens no detail view.
    if (slot >= 0 && slot < kMonitorCount && m_pRootPanel == m_pMainPanel && m_pMainPanel->IsVisible()) {
        DetailOpen(slot);
        if (m_pGame) m_pGame->SetScoresVisible(1);
    }
}

// Starts a clip from its beginning in a mixer group, whether or not it is already there. A missing
// mixer or clip is ignored, so callers need not test either.
void ZBWiiUIContextProfileSelection::StartClip(int group, FAnimation* clip, bool loop) {
    if (!m_pMixer || !clip) return;
    clip->Reset();
    // The flag is set but not cleared when loop is false. That suits the present callers, as only
    // the hover clips ask for a loop and they do so each time.
    if (loop) clip->ClipFlags |= FAnimation::CLIP_CYCLE;
    for (int i = 0; i < m_pMixer->GetClipCount(group); i++) {
        // Already playing: started again from its beginning.
        if (m_pMixer->GetClip(group, i) == clip) {
            clip->ClipState = FAnimation::CLIPSTATE_FADEIN;
            return;
        }
    }
    m_pMixer->AddAnimationClip(group, clip);
}

void ZBWiiUIContextProfileSelection::FadeClip(int group, FAnimation* clip, float seconds) {
    if (m_pMixer && clip) m_pMixer->RemoveAnimationClip(group, clip, seconds);
}

void ZBWiiUIContextProfileSelection::FadeAllHovers() {
    for (int n = 0; n < kMonitorCount; n++) FadeClip(n, m_pClips[CLIP_HOVER][n], kHoverFade);
}

// Moves from the overview to one slot: the chosen monitor plays its detail clip, the other four
// leave, and the remote comes in. The detail panel is not shown here; EventDead does that when the
// chosen monitor's clip ends, and until then DISPLAY_WAITING keeps clicks out.
void ZBWiiUIContextProfileSelection::DetailOpen(int slot) {
    if (slot < 0 || slot >= kMonitorCount) return;
    StartClip(kRemoteGroup, m_pRemoteIntro);
    for (int n = 0; n < kMonitorCount; n++) {
        if (n == slot) {
            StartClip(n, m_pClips[CLIP_DETAIL_IN][n]);
        } else {
            StartClip(n, m_pClips[CLIP_OUTRO][n]);
        }
    }
    // The hover clip loops, so it would go on moving the monitor beneath the detail clip if it
    // were not faded out.
    FadeClip(slot, m_pClips[CLIP_HOVER][slot], kHoverDetailFade);
    m_SelectedSlot = slot;
    SetState(DISPLAY_WAITING);
}

// Reverses DetailOpen. With slot 2 selected, monitor 2 plays its way back while 0, 1, 3 and 4 play
// their intro. It reads m_SelectedSlot to tell them apart, so callers must reset that member after
// this call and not before.
void ZBWiiUIContextProfileSelection::DetailBack() {
    StartClip(kRemoteGroup, m_pRemoteOutro);
    for (int n = 0; n < kMonitorCount; n++) {
        StartClip(n, m_pClips[n == m_SelectedSlot ? CLIP_DETAIL_BACK : CLIP_INTRO][n]);
    }
    // Waiting, not DISPLAY_INTRO: the intro clips of the other monitors then end without effect,
    // and the end of the selected monitor's clip is what opens the overview.
    SetState(DISPLAY_WAITING);
}

// Brings the overview in from scratch. No slot is selected and no profile is active until a
// monitor is clicked.
void ZBWiiUIContextProfileSelection::PlayIntro() {
    using namespace zbwiiuicontextprofileselection;
    ZBWiiUIContext::PlayIntro();
    m_SelectedSlot = -1;
    ForEachUser([](FUser* user) {
        const uint32_t state = user->GetUserState();
        // Users below state 2 are left alone. Of the rest, user 0 is lifted from 2 to 3 and the
        // others are brought down to 2, so a user 1 who arrives in state 3 continues in state 2.
        if (state < 2) return;
        if (user->GetUserIndex() != 0 && state >= 3) user->SetUserState(2);
        if (user->GetUserIndex() == 0 && state == 2) user->SetUserState(3);
        RaiseCursorFlags(user);
    });
    for (int n = 0; n < kMonitorCount; n++) StartClip(n, m_pClips[CLIP_INTRO][n]);
    if (m_pGame) {
        m_pGame->SetActiveProfile(-1);
        m_pGame->StopMusic();
    }
    ShowPanel(m_pMainPanel);
    SetState(DISPLAY_INTRO);
}

// Leaves through the selected monitor's clip. DISPLAY_OUTRO lasts until EventDead sees that clip
// end; Tick then does the actual change of screen.
void ZBWiiUIContextProfileSelection::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    if (m_pGame) m_pGame->StartMusic(zbwiiuicontextprofileselection::kMenuMusic);
    StartClip(kRemoteGroup, m_pRemoteOutro);
    // With no slot selected this is null, and the branch below finishes the outro at once instead
    // of waiting for a clip that was not started.
    FSkeletalAnimation* out = GetClip(m_SelectedSlot, CLIP_DETAIL_OUT);
    SetState(DISPLAY_OUTRO);
    if (out && m_pMixer) {
        StartClip(m_SelectedSlot, out);
    } else {
        // Nothing to wait for.
        SetState(DISPLAY_OUTRO_DONE);
    }
}

// Shared by all the clips, which are told apart by comparing pointers. Hover, outro and remote
// clips match nothing here, so their end changes nothing.
void ZBWiiUIContextProfileSelection::EventDead(FObject* sender, void*) {
    for (int n = 0; n < kMonitorCount; n++) {
        if (sender == m_pClips[CLIP_DETAIL_IN][n]) {
            ShowPanel(m_pDetailPanel);
            SetState(DISPLAY_SHOWN);
            return;
        }
        if (sender == m_pClips[CLIP_DETAIL_BACK][n]) {
            ShowPanel(m_pMainPanel);
            SetState(DISPLAY_SHOWN);
            return;
        }
        if (sender == m_pClips[CLIP_INTRO][n]) {
            // Five intro clips run at the same time, and the first to end moves the state. The
            // test makes the other four harmless, as well as the intro clips that DetailBack
            // starts.
            if (State == DISPLAY_INTRO) SetState(DISPLAY_INTRO_DONE);
            return;
        }
        if (sender == m_pClips[CLIP_DETAIL_OUT][n]) {
            if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
            return;
        }
    }
}

// Tick calls this each frame while the screen is shown, so the tool tips are touched only when the
// mask really changes.
void ZBWiiUIContextProfileSelection::SetHintMask(uint32_t mask) {
    ZBWiiToolTips* tips = zbwiiuicontextprofileselection::ToolTips(m_pGame);
    if (tips && tips->GetButtonHintMask() != mask) tips->SetButtonHintMask(mask);
}

void ZBWiiUIContextProfileSelection::HideToolTips() {
    ZBWiiToolTips* tips = zbwiiuicontextprofileselection::ToolTips(m_pGame);
    if (!tips) return;
    zbwiiuicontextprofileselection::ForEachUser([tips](FUser* user) { tips->Enable(user->GetUserIndex(), 0); });
}

void ZBWiiUIContextProfileSelection::Tick(float dt) {
    using namespace zbwiiuicontextprofileselection;
    ZBWiiUIContext::Tick(dt);
    if (IsBuilt() && IsJobDone()) {
        for (ZBWiiMiiBrush* brush : m_pMiiBrushes) {
            // A brush that could not finish its picture in InitParameter is tried again each frame
            // until it no longer reports itself as pending.
            if (brush && (brush->GetBrushFlags() & ZBWiiMiiBrush::FLAG_PENDING)) brush->InitTexture();
        }
    }
    switch (State) {
        case DISPLAY_INTRO_DONE:
            // Notices about lost Miis or a damaged database come before any input. The state stays
            // at waiting until the player has confirmed them, and the confirm handlers then set
            // DISPLAY_SHOWN.
            if (ShowMiiMessage()) {
                SetState(DISPLAY_WAITING);
            } else {
                SetHintMask(ZBWiiToolTips::HINT_A);
                SetState(DISPLAY_SHOWN);
            }
            break;
        case DISPLAY_SHOWN:
            // The B hint appears with a slot selected, because EventBack has an effect only in the
            // detail view.
            SetHintMask(m_SelectedSlot < 0 ? uint32_t(ZBWiiToolTips::HINT_A)
                                           : uint32_t(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B));
            break;
        case DISPLAY_OUTRO_DONE:
            ForEachUser([this](FUser* user) {
                // Only users who take part in this screen lose their focus, so no focus is left on
                // a button of a screen that is going away.
                if (Users.Find(user->GetUserIndex()).IsValid()) SetFocusElement(user, nullptr);
            });
            // Set by the play button alone. An outro started for another reason leaves it at 0 and
            // opens nothing here.
            if (m_NextScreen == int32_t(kScreenMain) && m_pGame) {
                if (CanOpenScreen(kScreenScroll)) m_pGame->NextUIContext(4, kScreenScroll, 0);
                if (CanOpenScreen(kScreenMain)) m_pGame->NextUIContext(kScreenScroll, kScreenMain, 0);
                if (ZBWiiProfessorQueue* professor = ZBWiiProfessorQueue::StaticOf(m_pGame->GetUIContext(kScreenProfessor))) {
                    // An idle professor is given the state directly. If requests are already
                    // waiting, the intro joins the end of the queue so it does not cut them short.
                    if (professor->GetRequestCount() == 0) {
                        professor->SetProfessorState(kProfessorIntro);
                    } else {
                        professor->AppendRequest(kProfessorIntro);
                    }
                }
            }
            // Cleared after use, so the next outro does not open the main screen again unless play
            // was pressed.
            m_NextScreen = 0;
            SetState(DISPLAY_HIDDEN);
            break;
        default: break;
    }
    if (State == DISPLAY_HIDDEN || !m_pMixer) return;
    // Runs after the switch, so if a clip's end changes State during this call, the new state is
    // acted on in the next frame.
    m_pMixer->Tick(dt);
    for (int n = 0; n < kMonitorCount; n++) {
        // A used slot shows the steady shader, so only the noise of free slots is animated.
        if (IsSlotInUse(n) || !m_pNoiseShaders[n]) continue;
        FWiiShader* noise = m_pNoiseShaders[n];
        FWiiShader::Stage& stage = noise->GetStage(0);
        const int32_t r1 = FtRand();
        const int32_t r2 = FtRand();
        // The translation wraps: the texture repeats, and the float keeps its precision.
        stage.Translation.y = std::fmod(stage.Translation.y + 0.01f * float(r1 % 50 + 5), 1.0f);
        stage.Translation.x = std::fmod(stage.Translation.x + 0.01f * float(r2 % 50 + 5), 1.0f);
        m_FlickerClock += dt;
        const float t = m_FlickerClock;
        // The brightness stays between 0.70 and 1.00. The monitor number shifts the slow wave and
        // quickens the fast one, so neighbours do not flicker together: the factor on t is 8 for
        // monitor 0 and 24 for monitor 4. At t = 0 monitor 0 gets 0.85 + 0.15 * sin(6), about
        // 0.81.
        const float f = 0.85f + 0.15f * std::sin(t + 6.0f - float(n)) * std::cos(4.0f * t * float(n + 2));
        const FVector4& a = m_SavedAmbient[n];
        const FVector4& d = m_SavedDiffuse[n];
        // Scaled from the colours saved in the build with alpha held at 1; the specular and
        // emissive colours pass through unchanged.
        noise->SetColors(FVector4(f * a.x, f * a.y, f * a.z, 1.0f), FVector4(f * d.x, f * d.y, f * d.z, 1.0f),
                         noise->GetSpecularColor(), noise->GetEmissiveColor());
    }
}

void ZBWiiUIContextProfileSelection::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsBuilt() || !IsJobDone() || !m_pMixer) return;
    // The mixer has to update before the parts are posed, or the models would be drawn with the
    // pose of the frame before.
    m_pMixer->Update();
    for (int n = 0; n < kMonitorCount; n++) FtPoseSkeletalParts(m_pModels[n], m_pInstances[n]);
    FtPoseSkeletalParts(m_pRemoteModel, m_pRemoteInstance);
}

// Draws the monitors and the remote through the UI camera in a scene of their own, then lets the
// base class draw. The base call comes last and outside the test, so the panels lie over the
// models and are drawn even when there is no model to show.
void ZBWiiUIContextProfileSelection::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    if (IsBuilt() && IsJobDone() && device && camera) {
        FScene desk(device, camera);
        const FShader::Light light = m_pGame->GetUILight();
        for (int n = 0; n < kMonitorCount; n++) {
            if (m_pModels[n] && m_pInstances[n]) {
                m_pGame->DrawModelInstance(&desk, m_pModels[n], m_pInstances[n], FMatrix4::IDENTITY, light);
            }
        }
        if (m_pRemoteModel && m_pRemoteInstance) {
            m_pGame->DrawModelInstance(&desk, m_pRemoteModel, m_pRemoteInstance, FMatrix4::IDENTITY, light);
        }
    }
    ZBWiiUIContext::Render(scene);
}

// ---- input ---------------------------------------------------------------------------------

void ZBWiiUIContextProfileSelection::ShowPanel(FCanvasPanel* panel) {
    // Showing the panel that is already in front does nothing, which matters after a deletion:
    // DeleteProfileYes shows the overview early and EventDead asks for it again when the clip
    // ends.
    if (!panel || m_pRootPanel == panel) return;
    ShowCanvasPanel(panel);
    // Laid out afresh in the next layout pass: it was detached meanwhile.
    panel->InvalidateMeasure();
    panel->InvalidateArrange();
}

bool ZBWiiUIContextProfileSelection::IsScreenStanding(uint32_t id) const {
    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(id) : nullptr;
    return screen && screen->IsInWindow();
}

// Works like the back button of the detail view, but has to check for itself that this view is in
// front, since the event can arrive in the overview too.
void ZBWiiUIContextProfileSelection::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    using namespace zbwiiuicontextprofileselection;
    if (!IsBuilt() || !IsJobDone() || State != DISPLAY_SHOWN) return;
    FUser* user = arguments ? arguments->User : nullptr;
    // An event that names a user must come from one who takes part in this screen; one without a
    // user passes on to the checks below.
    if (user && !Users.Find(user->GetUserIndex()).IsValid()) return;
    if (IsScreenStanding(kScreenMessage) || IsScreenStanding(kScreenIcons)) return;
    if (m_pRootPanel != m_pDetailPanel || !m_pDetailPanel || !m_pDetailPanel->IsVisible()) return;
    if (m_pGame) m_pGame->SetActiveProfile(-1);
    DetailBack();
    // Comes after DetailBack, which still needs the slot to choose the right clip.
    m_SelectedSlot = -1;
}

// Reacts to two kinds of change: a drop to state 1, where hovers and the user's tool tip are
// cleared away, and a rise from 0 or 1 to 2 or more, where the cursor gets its flags back.
void ZBWiiUIContextProfileSelection::UserStateChanged(FObject*, void* arguments) {
    using namespace zbwiiuicontextprofileselection;
    const auto* change = static_cast<const FUserManager::StateChange*>(arguments);
    if (!change) return;
    FUser* user = change->User;
    // The change may come without a user; its channel is then used to find one.
    if (!user) {
        FUserManager* users = FtGetUserManager();
        user = users ? users->FindUser(change->Channel) : nullptr;
    }
    if (change->NewState == 1) {
        if (State == DISPLAY_SHOWN) {
            FadeAllHovers();
            if (ZBWiiToolTips* tips = ToolTips(m_pGame); tips && user) tips->Enable(user->GetUserIndex(), 0);
        }
        return;
    }
    if (change->NewState < 2 || change->OldState > 1 || !user) return;
    // User 0 is put in state 3, as in PlayIntro. Should this report another change, its old state
    // is above 1 and the test above ends it there.
    if (user->GetUserIndex() == 0) user->SetUserState(3);
    RaiseCursorFlags(user);
}

// Shows the tool tip of the button under the pointer and, on a monitor, starts its hover clip.
// Over a used slot the heading becomes the Mii's name; if the name cannot be found, the button's
// own heading stays.
void ZBWiiUIContextProfileSelection::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextprofileselection;
    if (State != DISPLAY_SHOWN) return;
    FUser* user = arguments ? arguments->User : nullptr;
    if (!user || !Users.Find(user->GetUserIndex()).IsValid()) return;
    FControl* control = FtCast<FControl>(sender);
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(control);
    if (!control || !data) return;
    const int32_t k = data->GetUIElementIndex();
    ZBWiiToolTips* tips = ToolTips(m_pGame);
    const int32_t player = user->GetUserIndex();
    if (k >= 0 && k < kMonitorCount) {
        FText* heading = control->ToolTipHead;
        ZBWiiMiiManager* manager = Manager();
        if (IsSlotInUse(k) && manager) {
            int32_t index = -1, source = 0;
            ZBWiiMiiManager::AdditionalInfo info;
            // Finds the Mii in whichever source holds it, and the same source must then be passed
            // on, as the index means nothing without it.
            if (manager->FindDataIndex(Profile(k)->GetMiiID(), &index, &source) && index >= 0 &&
                manager->GetAdditionalInfo(index, source, &info)) {
                // The name stays within its units, terminated.
                std::wstring name;
                // Stops at the terminator or after NAME_UNITS characters, whichever comes first,
                // so a name that fills its array is not read past the end.
                for (int i = 0; i < ZBWiiMiiManager::NAME_UNITS && info.Name[i]; i++) name.push_back(wchar_t(info.Name[i]));
                FText* text = new (nullptr, FName::NONE, FName::NONE, 0) FText();
                if (text) static_cast<FString&>(*text) = name.c_str();
                // The member keeps the text alive after this function returns, and the next hover
                // over the same monitor replaces it. The reference from new is then given back.
                FtReplaceCounted(m_pNameTexts[k], text);
                if (text) text->Release();
                heading = m_pNameTexts[k];
            }
        }
        if (tips) {
            tips->SetToolTipText(heading, control->ToolTipText, player);
            tips->Enable(player, 1);
        }
        if (FSkeletalAnimation* hover = m_pClips[CLIP_HOVER][k]) {
            StartClip(k, hover, true);
            // The fade time is scaled by the clip's speed: at a speed of 2 it is set to twice
            // kHoverFade.
            hover->FadeInTime = kHoverFade * hover->Speed;
        }
    } else if (k >= INDEX_PLAY && k <= INDEX_BACK && tips) {
        tips->SetToolTipText(control->ToolTipHead, control->ToolTipText, player);
        tips->Enable(player, 1);
    }
}

// Counterpart of ButtonMouseEnter. Leaves that arrive in another state are dropped, so whatever
// changes the state has to clear hovers and tool tips itself, as ButtonClick does.
void ZBWiiUIContextProfileSelection::ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextprofileselection;
    if (State != DISPLAY_SHOWN) return;
    FUser* user = arguments ? arguments->User : nullptr;
    if (!user || !Users.Find(user->GetUserIndex()).IsValid()) return;
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(FtCast<FButton>(sender));
    if (!data) return;
    const int32_t k = data->GetUIElementIndex();
    if (k >= 0 && k < kMonitorCount) FadeClip(k, m_pClips[CLIP_HOVER][k], kHoverFade);
    if (ZBWiiToolTips* tips = ToolTips(m_pGame)) tips->Enable(user->GetUserIndex(), 0);
}

void ZBWiiUIContextProfileSelection::OnButtonClick(FObject* sender, void* arguments) { ButtonClick(sender, arguments); }

// One handler for the monitors and the detail buttons, told apart by the element index. Monitors
// use 0 to 4 and the detail buttons start at INDEX_PLAY.
void ZBWiiUIContextProfileSelection::ButtonClick(FObject* sender, void* arguments) {
    using namespace zbwiiuicontextprofileselection;
    if (State != DISPLAY_SHOWN) return;
    // Under the message box or the icon choice the monitors take no clicks.
    if (IsScreenStanding(kScreenMessage) || IsScreenStanding(kScreenIcons)) return;
    const auto* args = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = args ? args->User : nullptr;
    FButton* button = FtCast<FButton>(sender);
    if (!button || !user || !Users.Find(user->GetUserIndex()).IsValid()) return;
    // The click counts only if this user's focus is on the button it came from.
    if (GetFocusElement(user) != button) return;
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(button);
    if (!data) return;
    const int32_t k = data->GetUIElementIndex();
    if (k >= 0 && k < kMonitorCount) {
        if (IsSlotInUse(k)) {
            // The profile is made active before the awards are read, because they are read from
            // the active profile.
            m_pGame->SetActiveProfile(k);
            if (ZBWiiAwards* awards = m_pGame->GetAwards()) awards->ReadFromProfile(m_pGame->GetActiveProfile());
            HideToolTips();
            DetailOpen(k);
        } else {
            // The message box passes no slot to its handlers, so the number is kept here until the
            // player answers.
            m_PendingSlot = k;
            Ask(ZBWiiUIContextMessageParts::BUTTON_OK | ZBWiiUIContextMessageParts::BUTTON_CANCEL, m_pCreationText,
                static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::ConfirmProfileCreation),
                static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::DiscardProfileCreation));
        }
    } else if (k == INDEX_PLAY) {
        ForEachUser([](FUser* each) {
            if (each->GetUserState() >= 2) each->SetUserState(3);
        });
        // Set before PlayOutro, because Tick looks at it when the outro has finished.
        m_NextScreen = int32_t(kScreenMain);
        PlayOutro();
    } else if (k == INDEX_ICON) {
        OpenScreen(kScreenIcons, 0);
    } else if (k == INDEX_DELETE) {
        Ask(ZBWiiUIContextMessageParts::BUTTON_OK | ZBWiiUIContextMessageParts::BUTTON_CANCEL, m_pDeleteQuestionText,
            static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::DeleteProfileYes),
            static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::DeleteProfileNo));
    } else if (k == INDEX_BACK) {
        m_pGame->SetActiveProfile(-1);
        DetailBack();
        m_SelectedSlot = -1;
    }
    // Opening a slot sets the state to waiting, in which ButtonMouseLeave does nothing, so a
    // looping hover clip would otherwise run on.
    FadeAllHovers();
}

// ---- questions and messages ---------------------------------------------------------------

void ZBWiiUIContextProfileSelection::Ask(uint32_t buttons, FText* text, HANDLER ok, HANDLER cancel) {
    using namespace zbwiiuicontextprofileselection;
    // The box is shared with the rest of the game, so its buttons and text are set anew for each
    // question. If it is missing, a line is logged and none of the handlers will run.
    ZBWiiUIContextMessage* box = m_pGame ? FtCast<ZBWiiUIContextMessage>(m_pGame->GetUIContext(kScreenMessage)) : nullptr;
    if (!box) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextProfileSelection: the game has no message box; nothing asked\n");
        return;
    }
    box->m_Parts.m_ButtonMask = buttons;
    box->m_Parts.m_ChangeFlags |= ZBWiiUIContextMessageParts::CHANGE_BUTTONS;
    box->SetMessageText(text ? static_cast<const wchar_t*>(*text) : L"");
    // Events are found by name, and a negative id means the box has no such event. The handlers
    // added here have to be removed with the same pair in CloseBox, or an old answer would run
    // again with the next question.
    const int32_t okEvent = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
    const int32_t cancelEvent = ZBWiiGame::StaticFindEventID(box, "CancelButtonPressed");
    if (ok && okEvent >= 0) box->AddEventHandler(okEvent, this, ok);
    if (cancel && cancelEvent >= 0) box->AddEventHandler(cancelEvent, this, cancel);
    m_pGame->NextUIContext(0, kScreenMessage, 0);
}

// Takes off the handlers that Ask added and closes the box. It must be given the same functions as
// Ask; null stands for a button that was not offered.
void ZBWiiUIContextProfileSelection::CloseBox(HANDLER ok, HANDLER cancel) {
    using namespace zbwiiuicontextprofileselection;
    ZBWiiUIContextMessage* box = m_pGame ? FtCast<ZBWiiUIContextMessage>(m_pGame->GetUIContext(kScreenMessage)) : nullptr;
    if (!box) return;
    const int32_t okEvent = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
    const int32_t cancelEvent = ZBWiiGame::StaticFindEventID(box, "CancelButtonPressed");
    if (ok && okEvent >= 0) box->RemoveEventHandler(okEvent, this, ok);
    if (cancel && cancelEvent >= 0) box->RemoveEventHandler(cancelEvent, this, cancel);
    // Only a box that is fully shown is sent away, so a box already on its way out does not start
    // its outro twice.
    if (box->GetState() == DISPLAY_SHOWN) box->PlayOutro();
}

void ZBWiiUIContextProfileSelection::ConfirmProfileCreation(FObject*, void*) {
    using namespace zbwiiuicontextprofileselection;
    const HANDLER ok = static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::ConfirmProfileCreation);
    const HANDLER cancel = static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::DiscardProfileCreation);
    CloseBox(ok, cancel);
    if (!m_pGame) return;
    ZBWiiBanner* banner = m_pGame->GetBanner();
    // The banner file is checked before a profile is used. A wrong size or checksum means a new
    // banner file and new profiles, a missing file new profiles only; a game without a banner is
    // treated as having a valid one.
    switch (banner ? banner->CheckBannerFile() : int(ZBWiiBanner::CHECK_VALID)) {
        case ZBWiiBanner::CHECK_WRONG_SIZE:
        case ZBWiiBanner::CHECK_WRONG_CRC:
            banner->CreateBannerFile();
            m_pGame->InitProfiles();
            break;
        case ZBWiiBanner::CHECK_NO_FILE: m_pGame->InitProfiles(); break;
        default: break;
    }
    // The slot is taken over and cleared first, so no way out of this function leaves it pending.
    // The profile is fetched only now because InitProfiles may have run above.
    const int slot = m_PendingSlot;
    m_PendingSlot = -1;
    ZBWiiProfile* profile = Profile(slot);
    if (!profile) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextProfileSelection: the game has no profile %d to create\n", slot);
        return;
    }
    // A profile whose file did not load starts afresh: the defaults, saved whole.
    if (profile->IsDamaged()) {
        profile->StartAfresh();
        bool damaged = false;
        // The flag speaks for all profiles together, so it is cleared only when none of them is
        // damaged any more.
        for (int i = 0; i < m_pGame->GetProfileCount(); i++) damaged |= Profile(i) && Profile(i)->IsDamaged();
        if (!damaged) m_pGame->SetSaveMemoryFlags(m_pGame->GetSaveMemoryFlags() & ~uint32_t(ZBWiiGame::NAND_PROFILE_DAMAGED));
    }
    m_pGame->SetActiveProfile(slot);
    if (ZBWiiAwards* awards = m_pGame->GetAwards()) awards->ReadFromProfile(m_pGame->GetActiveProfile());
    HideToolTips();
    // A slot without a Mii goes to the icon choice first; one that has a Mii opens its detail view
    // directly.
    if (!profile->HasMii()) {
        OpenScreen(kScreenIcons, 0);
    } else {
        DetailOpen(slot);
    }
}

// Cancelling leaves the profiles untouched: the box closes and the slot is forgotten.
void ZBWiiUIContextProfileSelection::DiscardProfileCreation(FObject*, void*) {
    CloseBox(static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::ConfirmProfileCreation),
             static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::DiscardProfileCreation));
    m_PendingSlot = -1;
}

// Empties the active profile, which was set when its monitor was opened, then returns to the
// overview. The steps of CloseBox are spelled out here because the handlers go early while the
// box's outro waits until the screen behind it is ready.
void ZBWiiUIContextProfileSelection::DeleteProfileYes(FObject*, void*) {
    using namespace zbwiiuicontextprofileselection;
    if (ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr) {
        profile->Reset();
        // Saved without a handler, so nothing here waits for the result.
        profile->Save(nullptr, nullptr);
    }
    if (m_SelectedSlot >= 0 && m_SelectedSlot < kMonitorCount) ShowMonitorNoise(m_SelectedSlot);
    const HANDLER ok = static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::DeleteProfileYes);
    const HANDLER cancel = static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::DeleteProfileNo);
    ZBWiiUIContextMessage* box = m_pGame ? FtCast<ZBWiiUIContextMessage>(m_pGame->GetUIContext(kScreenMessage)) : nullptr;
    if (box) {
        const int32_t okEvent = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
        const int32_t cancelEvent = ZBWiiGame::StaticFindEventID(box, "CancelButtonPressed");
        if (okEvent >= 0) box->RemoveEventHandler(okEvent, this, ok);
        if (cancelEvent >= 0) box->RemoveEventHandler(cancelEvent, this, cancel);
    }
    // The overview comes up at once instead of when the monitor's clip has ended.
    ShowPanel(m_pMainPanel);
    // DetailBack sets the state to waiting, so the present one is kept and put back after it.
    const uint32_t state = State;
    DetailBack();
    // The screen stays active while the monitors return.
    SetState(state);
    m_SelectedSlot = -1;
    if (m_pGame) {
        m_pGame->SetActiveProfile(-1);
        if (ZBWiiScoreDisplay* score = ZBWiiScoreDisplay::StaticOf(m_pGame->GetUIContext(kScreenScore))) {
            // Asks the score display to refresh itself, as the deleted profile's scores may still
            // be on it.
            score->SetRefreshPending(1);
        }
    }
    if (box && box->GetState() == DISPLAY_SHOWN) box->PlayOutro();
}

void ZBWiiUIContextProfileSelection::DeleteProfileNo(FObject*, void*) {
    CloseBox(static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::DeleteProfileYes),
             static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::DeleteProfileNo));
}

// Puts up the next notice and tells whether there was one, so that Tick knows whether to wait.
// Lost Miis come first; if the database is damaged as well, they show that text instead, so the
// player does not get a separate box for it.
bool ZBWiiUIContextProfileSelection::ShowMiiMessage() {
    const HANDLER deleted = static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::ConfirmDeletedMiiData);
    if (m_DeletedMiis.GetCount() > 0) {
        Ask(ZBWiiUIContextMessageParts::BUTTON_OK, m_DatabaseError ? m_pDatabaseText : m_pDeletedMiiText, deleted,
            nullptr);
        return true;
    }
    if (m_DatabaseError) {
        Ask(ZBWiiUIContextMessageParts::BUTTON_OK, m_pDatabaseText,
            static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::ConfirmDatabaseCorruption), nullptr);
        return true;
    }
    return false;
}

void ZBWiiUIContextProfileSelection::ConfirmDeletedMiiData(FObject*, void*) {
    CloseBox(static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::ConfirmDeletedMiiData), nullptr);
    ZBWiiProfile* profile = m_DeletedMiis.GetCount() > 0 ? Profile(m_DeletedMiis[0]) : nullptr;
    if (profile) {
        profile->Save(this, static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::EventProfileSaved));
    } else {
        // Nothing to save: the queue moves on at once.
        EventProfileSaved(nullptr, nullptr);
    }
}

// Removes the finished slot and asks about the next. With slots 1 and 3 in the list, the first
// save leaves 3 and brings the box back; the second empties the list and opens the screen for
// input. State stays at waiting in between.
void ZBWiiUIContextProfileSelection::EventProfileSaved(FObject*, void*) {
    if (m_DeletedMiis.GetCount() > 0) m_DeletedMiis.Remove(0);
    if (m_DeletedMiis.GetCount() > 0) {
        ShowMiiMessage();
        return;
    }
    SetState(DISPLAY_SHOWN);
}

// There is nothing to save in this case, so confirming the notice leads straight to the shown
// state and input begins.
void ZBWiiUIContextProfileSelection::ConfirmDatabaseCorruption(FObject*, void*) {
    CloseBox(static_cast<HANDLER>(&ZBWiiUIContextProfileSelection::ConfirmDatabaseCorruption), nullptr);
    SetState(DISPLAY_SHOWN);
}
