/*
 * Signs up to four remotes in on a board and then leads on to a level, the game-type screen or the
 * main menu. A background job fills the members, its callback builds the board, and the flag it
 * raises last lets Tick, input and drawing go on. InitParameter then chooses the allowed player
 * numbers, and PlayIntro starts the display states that Tick walks through until OutroDone hands
 * over. Alongside them each signed-in remote has a record with states of its own, holding a
 * position, a remote and an icon drawn from two pools. The player number in the user's data ties a
 * user to a record, so it changes together with the position.
 */
#include "game/ui/zbwiiuicontextmplogin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/graphics/texture.h"
#include "engine/math/random.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiiimportlevelslotinfooptions.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/services/zbwiimiibrush.h"
#include "game/ui/zbwiiplayercountreceiver.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextselecticonmii.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextMPLogin, ZBWiiUIContext)

namespace zbwiiuicontextmplogin {
using L = ZBWiiUIContextMPLogin;
constexpr const char* kStorage = "UIMultiplayer";
// The numbers under which the game keeps its other screens. They are looked up again at each use
// rather than stored, and the code tests the result, so the board still works when one of them is
// absent.
constexpr uint32_t kScreenWall = 2;
constexpr uint32_t kScreenScroll = 5;
constexpr uint32_t kScreenIconChoice = 10;
constexpr uint32_t kScreenGameType = 13;
constexpr uint32_t kScreenMessageBox = 54;
constexpr uint32_t kScreenToolTip = 59;
constexpr uint32_t kScreenCurtain = 68;
constexpr uint32_t kScreenProfessor = 69;
// The icon choice's mode that answers through SetSelectedIconBrush.
constexpr int kIconChoiceMultiplayer = 1;
// The folders a game of 1 or 2, of 3, and of 0 or 4 players draws from.
const int32_t kFoldersFew[] = {41, 42, 21, 22, 3};
const int32_t kFoldersThree[] = {41, 42, 3};
const int32_t kFoldersAny[] = {41, 42};
constexpr int kLevelsPerFolder = 10;
// The longest folder list, kFoldersFew, has five entries of ten levels, which makes 50.
// GetRandomQuickStartLevel sizes its array by this, so a sixth folder needs a larger number here
// or its levels would be counted without being stored.
constexpr int kMostCandidates = 5 * kLevelsPerFolder;

// Indices into kNames, so both must keep the same order. With four places the shaders start at 4,
// the hover clips at 8, the remote is 12, its clips start at 13, the shifts at 21, and the default
// icon is 24. Adding a row means moving the matching constant too.
enum NAME {
    NAME_PANEL,
    NAME_BOARD,
    NAME_BOARD_INTRO,
    NAME_BOARD_OUTRO,
    NAME_SHADER,  // four, by player number
    NAME_HOVER = NAME_SHADER + L::kPlaces,
    NAME_REMOTE = NAME_HOVER + L::kPlaces,
    NAME_REMOTE_CLIPS,  // intro then outro per position
    NAME_SHIFT = NAME_REMOTE_CLIPS + 2 * L::kPlaces,  // 1to0, 2to1, 3to2
    NAME_DEFAULT_ICON = NAME_SHIFT + L::kPlaces - 1,
    NAME_ELEMENTS,
};

using N = ZBWiiScreenName;
// Init loads the object rows through these names, except for the panel, whose name it gets from
// GetLayoutPanelName. The element rows are not loaded by themselves: they are children searched
// for in the panel, named in the fourth column.
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "MPLoginCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_OBJECT, "MPBoardModel", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "MPBoardIntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPBoardOutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "BlueShader", "FShader", nullptr},
    {N::KIND_OBJECT, "RedShader", "FShader", nullptr},
    {N::KIND_OBJECT, "GreenShader", "FShader", nullptr},
    {N::KIND_OBJECT, "YellowShader", "FShader", nullptr},
    {N::KIND_OBJECT, "MPIcon0HoverAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPIcon1HoverAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPIcon2HoverAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPIcon3HoverAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPRemoteModel", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "MPRemote0IntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPRemote0OutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPRemote1IntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPRemote1OutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPRemote2IntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPRemote2OutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPRemote3IntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPRemote3OutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPRemote1to0Animation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPRemote2to1Animation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MPRemote3to2Animation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "DefaultIconTexture", "FTexture", nullptr},
    {N::KIND_ELEMENT, "MPLoginLoginButton", "FButton", "MPLoginCanvasPanel"},
    {N::KIND_ELEMENT, "MPLoginLogoutButton", "FButton", "MPLoginCanvasPanel"},
    {N::KIND_ELEMENT, "MPLoginQuickStartButton", "FButton", "MPLoginCanvasPanel"},
    {N::KIND_ELEMENT, "MPLoginPlayButton", "FButton", "MPLoginCanvasPanel"},
};
const ZBWiiScreenNames kTable = {"ZBWiiUIContextMPLogin", kStorage, kNames, int32_t(sizeof(kNames) / sizeof(kNames[0]))};

// The four buttons: their names, indices and tab order.
struct Control {
    const char* Name;
    int32_t Index;
    int32_t Tab;
};
const Control kControls[] = {{"MPLoginLoginButton", L::INDEX_LOGIN, 1},
                             {"MPLoginLogoutButton", L::INDEX_LOGOUT, 2},
                             {"MPLoginQuickStartButton", L::INDEX_QUICK_START, 3},
                             {"MPLoginPlayButton", L::INDEX_PLAY, 4}};
// Indexed by place on the board, not by player number. UpdateBoard gives each visible plane the
// shader of the player allowed there, so the part called BluePlane can be drawn red when player 0
// has no place.
const char* const kPlanes[L::kPlaces] = {"BluePlane", "RedPlane", "GreenPlane", "YellowPlane"};

// Moves the reference out of a loader slot. The loader wrote it through a cast to FObject**, so
// its class is unproven until tested here; an object of another class is released and null
// returned. The slot is cleared before the return, which lets a caller assign the result back to
// the same member.
template <typename T, typename Slot>
T* Take(Slot*& slot) {
    FObject* object = slot;
    slot = nullptr;
    if (object && object->IsKindOf(T::StaticGetClass())) return static_cast<T*>(object);
    if (object) object->Release();
    return nullptr;
}

FButton* ButtonOf(FObject* object) { return FtCast<FButton>(object); }

// The clip back at its start, played once.
void Restart(FSkeletalAnimation* clip, uint32_t flags) {
    if (!clip) return;
    clip->Reset();
    clip->ClipFlags = flags;
}

// A clip that did not load counts as finished, so the state waiting for it moves on at once
// instead of waiting for good.
bool Finished(const FSkeletalAnimation* clip) { return !clip || clip->ClipState == FAnimation::CLIPSTATE_DEAD; }

// A copy of the instance's skeleton for the clip to pose.
void Bind(FObject* outer, FSkeletalModelInstance* instance, FSkeletalAnimation* clip) {
    if (!instance || !clip || !instance->GetSkeleton()) return;
    // Each clip gets a skeleton of its own, so intro, outro and shift can hold different poses at
    // the same time. Changing clips is then a matter of giving the instance another skeleton, as
    // Pose does. A missing instance, clip or skeleton leaves the clip unbound.
    FObject* copy = instance->GetSkeleton()->Clone(FName::NONE, FName::NONE, outer, 1, 1);
    if (!copy) return;
    clip->SetSkeleton(static_cast<FSkeleton*>(copy));
    copy->Release();
}

// Finds a part by its exact name and returns the first match, or -1 for no model or no such part.
// The -1 may be stored as it is, because SetPartShown and the part lookups below ignore negative
// indices.
int PartOf(const FModel* model, const char* name) {
    if (!model) return -1;
    for (int i = 0; i < model->GetPartCount(0); i++) {
        const FModel::ModelPart* part = model->GetPart(0, i);
        if (part && part->GetName() == FName(name)) return i;
    }
    return -1;
}

// The folder is compared with the entry's Chapter and the level, counted from 0, with its Level.
// Both sides are narrowed to a signed byte so that they compare alike whatever the width of the
// field. Without a profile nothing is locked.
bool Locked(const ZBWiiProfile* profile, int32_t folder, int32_t level) {
    if (!profile) return false;
    for (const ZBWiiProfile::LockedLevel& locked : profile->GetData().LockedMultiLevels) {
        if (int8_t(locked.Chapter) == int8_t(folder) && int8_t(locked.Level) == int8_t(level)) return true;
    }
    return false;
}
}  // namespace zbwiiuicontextmplogin

const ZBWiiScreenNames& ZBWiiUIContextMPLogin::StaticGetNames() { return zbwiiuicontextmplogin::kTable; }

// Both pools start as 0, 1, 2, 3. From then on a number is either in its pool or held by one
// record; a number lost or returned twice would leave a later player without a remote or make two
// players share one.
ZBWiiUIContextMPLogin::ZBWiiUIContextMPLogin(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {
    for (int i = 0; i < kPlaces; i++) {
        m_RemotePool.PushBack(i);
        m_IconPool.PushBack(i);
    }
}

ZBWiiUIContextMPLogin::~ZBWiiUIContextMPLogin() {
    ReleaseLoaded();
    FtSafeRelease(m_pQuickStartInfo);
}

// Serves Exit as well as the destructor, which may run one after the other; released pointers
// become null, so the second call finds nothing. The panel and board slots are included for the
// case that the loader filled them but EventJobDone never took them.
void ZBWiiUIContextMPLogin::ReleaseLoaded() {
    for (int i = 0; i < kPlaces; i++) {
        FtSafeRelease(m_apIconHover[i]);
        FtSafeRelease(m_apRemoteIntro[i]);
        FtSafeRelease(m_apRemoteOutro[i]);
        FtSafeRelease(m_apRemotes[i]);
        FtSafeRelease(m_apIconBrushes[i]);
        FtSafeRelease(m_apColorShaders[i]);
        FtSafeRelease(m_apRemoteShift[i]);
        FtSafeRelease(m_apIconShaders[i]);
    }
    FtSafeRelease(m_pDefaultIcon);
    FtSafeRelease(m_pRemoteModel);
    FtSafeRelease(m_pBoardOutro);
    FtSafeRelease(m_pBoardIntro);
    FtSafeRelease(m_pLoadedPanel);
    FtSafeRelease(m_pLoadedBoard);
}

// ---- loading and building ----------------------------------------------------------------

int ZBWiiUIContextMPLogin::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextmplogin;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Without a job nothing is loaded and m_BoardReady is not raised here, so Tick holds the intro
    // and Back and the drawing do nothing. The return value is the same as for a started load.
    if (!job) return 1;
    job->SetOuter(this);
    // The loader is given the addresses of members and fills them later, so these slots must not
    // be used for anything else before EventJobDone. They may receive an object of any class,
    // which is why that method passes each through Take.
    job->LoadResource(kStorage, GetLayoutPanelName("MPLogin"), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->LoadResource(kStorage, kNames[NAME_BOARD].Name, &m_pLoadedBoard);
    job->LoadResource(kStorage, kNames[NAME_BOARD_INTRO].Name, reinterpret_cast<FObject**>(&m_pBoardIntro));
    job->LoadResource(kStorage, kNames[NAME_BOARD_OUTRO].Name, reinterpret_cast<FObject**>(&m_pBoardOutro));
    for (int n = 0; n < kPlaces; n++) {
        job->LoadResource(kStorage, kNames[NAME_SHADER + n].Name, reinterpret_cast<FObject**>(&m_apColorShaders[n]));
    }
    for (int k = 0; k < kPlaces; k++) {
        job->LoadResource(kStorage, kNames[NAME_HOVER + k].Name, reinterpret_cast<FObject**>(&m_apIconHover[k]));
    }
    job->LoadResource(kStorage, kNames[NAME_REMOTE].Name, reinterpret_cast<FObject**>(&m_pRemoteModel));
    for (int p = 0; p < kPlaces; p++) {
        job->LoadResource(kStorage, kNames[NAME_REMOTE_CLIPS + 2 * p].Name,
                          reinterpret_cast<FObject**>(&m_apRemoteIntro[p]));
        job->LoadResource(kStorage, kNames[NAME_REMOTE_CLIPS + 2 * p + 1].Name,
                          reinterpret_cast<FObject**>(&m_apRemoteOutro[p]));
    }
    // Starts at 1 because position 0 has nothing below it, and m_apRemoteShift[0] stays null. The
    // index is the position a remote leaves: p = 1 reads row NAME_SHIFT + 0, the clip
    // MPRemote1to0Animation.
    for (int p = 1; p < kPlaces; p++) {
        job->LoadResource(kStorage, kNames[NAME_SHIFT + p - 1].Name, reinterpret_cast<FObject**>(&m_apRemoteShift[p]));
    }
    job->LoadResource(kStorage, kNames[NAME_DEFAULT_ICON].Name, reinterpret_cast<FObject**>(&m_pDefaultIcon));
    // Added before the job is processed, so that a load that ends quickly still finds its
    // callback.
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMPLogin::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

// The steps build on each other: the buttons need the panel, the shader instances need the part
// indices and the model's instance, and the completeness check needs all of them. Missing pieces
// are skipped along the way and do not stop the build.
void ZBWiiUIContextMPLogin::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmplogin;
    // What came in is kept only when it is of its class.
    FCanvasPanel* panel = Take<FCanvasPanel>(m_pLoadedPanel);
    FSkeletalModel* board = Take<FSkeletalModel>(m_pLoadedBoard);
    m_pBoardIntro = Take<FSkeletalAnimation>(m_pBoardIntro);
    m_pBoardOutro = Take<FSkeletalAnimation>(m_pBoardOutro);
    m_pRemoteModel = Take<FSkeletalModel>(m_pRemoteModel);
    m_pDefaultIcon = Take<FTexture>(m_pDefaultIcon);
    for (int i = 0; i < kPlaces; i++) {
        m_apColorShaders[i] = Take<FShader>(m_apColorShaders[i]);
        m_apIconHover[i] = Take<FSkeletalAnimation>(m_apIconHover[i]);
        m_apRemoteIntro[i] = Take<FSkeletalAnimation>(m_apRemoteIntro[i]);
        m_apRemoteOutro[i] = Take<FSkeletalAnimation>(m_apRemoteOutro[i]);
        m_apRemoteShift[i] = Take<FSkeletalAnimation>(m_apRemoteShift[i]);
    }

    // 1. The panel, its own area out of hit tests.
    ShowMenuPanel(panel);
    if (panel) panel->Release();
    // 2. The four buttons.
    const HANDLER click = static_cast<HANDLER>(&ZBWiiUIContextMPLogin::ButtonClick);
    for (const Control& control : kControls) {
        FButton* button = m_pRootPanel ? ButtonOf(m_pRootPanel->FindChild(FName(control.Name))) : nullptr;
        if (!button) continue;
        // The index attached here is what ButtonClick reads back to decide what a button does;
        // neither the button's name nor its tab order matters there.
        ZBWiiUIElementData::StaticAttach(button, control.Index);
        button->TabIndex = control.Tab;
        BindButtonEvents(button);
        button->AddEventHandler(FButtonBase::EventIDClick, this, click);
    }
    // 3. The board's parts.
    for (int k = 0; k < kPlaces; k++) {
        char name[128];
        std::snprintf(name, sizeof name, "Icon%d", k);
        // A missing part gives -1 and is simply never shown. The indices are looked up once here
        // because UpdateBoard uses them each time the players change.
        m_IconParts[k] = PartOf(board, name);
        std::snprintf(name, sizeof name, "IconBack%d", k);
        m_IconBackParts[k] = PartOf(board, name);
        m_PlaneParts[k] = PartOf(board, kPlanes[k]);
    }
    // 4, 5. The board's instance, its clips each posing a copy of its skeleton.
    BuildMenuModel(board, {m_pBoardIntro, m_pBoardOutro, m_apIconHover[0], m_apIconHover[1], m_apIconHover[2],
                           m_apIconHover[3]});
    for (FSkeletalAnimation* clip : {m_pBoardIntro, m_pBoardOutro, m_apIconHover[0], m_apIconHover[1], m_apIconHover[2],
                                     m_apIconHover[3]}) {
        if (!clip) continue;
        clip->Update(0.0f);
        clip->ClipFlags = 1;
    }
    // The icon parts draw through shader instances of their own, so that
    // each place can show its player's face.
    FSkeletalModelInstance* boardInstance = GetBoardInstance();
    for (int k = 0; k < kPlaces && board && boardInstance; k++) {
        const FModel::ModelPart* part = m_IconParts[k] >= 0 ? board->GetPart(0, m_IconParts[k]) : nullptr;
        FWiiShader* shader = part ? FtCast<FWiiShader>(part->GetShader()) : nullptr;
        // A place whose icon part is missing or draws with another kind of shader keeps a null
        // shader instance. PreDraw then skips it, and GetPlaceTexture returns null for it.
        if (!shader) continue;
        m_apIconShaders[k] = new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FWiiShaderInstance();
        if (!m_apIconShaders[k]) continue;
        m_apIconShaders[k]->Init(shader);
        if (FModelInstance::Part* own = boardInstance->GetPart(0, m_IconParts[k])) {
            own->SetShaderInstance(m_apIconShaders[k]);
        }
    }
    // 6. The four remotes, each position's clips posing copies of its remote's skeleton.
    for (int p = 0; p < kPlaces && m_pRemoteModel; p++) {
        // The clips belong to a position, the instances to a remote number, and the two are paired
        // here merely to have a skeleton to copy. All four remotes share one model, so Pose can
        // later give the skeleton of position 1's clip to remote 3 without a mismatch.
        m_apRemotes[p] = FtMakeSkeletalInstance(this, m_pRemoteModel);
        Bind(this, m_apRemotes[p], m_apRemoteIntro[p]);
        Bind(this, m_apRemotes[p], m_apRemoteOutro[p]);
        Bind(this, m_apRemotes[p], m_apRemoteShift[p]);
        // No lamp is lit until a player stands there.
        for (int led = 0; led < kPlaces; led++) {
            char name[128];
            // The lamps are named after the user index of the remote, LED00 to LED03, not after
            // the player number or the position.
            std::snprintf(name, sizeof name, "LED0%d", led);
            SetPartShown(m_apRemotes[p], RemotePart(name), false);
        }
    }
    // 7. The icon buttons, each with a record whose hover state is the icon's hover.
    for (int k = 0; k < kPlaces; k++) {
        char name[128];
        std::snprintf(name, sizeof name, "MPLoginIcon%dButton", k);
        FButton* button = m_pRootPanel ? ButtonOf(m_pRootPanel->FindChild(FName(name))) : nullptr;
        if (!button) continue;
        BindButtonEvents(button);
        button->AddEventHandler(FButtonBase::EventIDClick, this, click);
        ZBWiiUIElementData::StaticAttach(button, INDEX_ICON + k);
        // A missing button adds no record, so the place of a record in m_MenuButtons need not
        // equal k. That is why the hover code looks records up with FindMenuButton by their index.
        MenuButton& record = m_MenuButtons[m_MenuButtons.Add(1)];
        record.Index = INDEX_ICON + k;
    }

    const char* required[sizeof(kNames) / sizeof(kNames[0])];
    for (int i = 0; i < kTable.Count; i++) required[i] = kNames[i].Name;
    // Turns a row of the table back into the member it was loaded to. The tests run in the order
    // of the enum, so each "less than" relies on the ones before it. Row 16 gives (16 - 13) / 2 =
    // 1 with remainder 1, the outro clip of position 1; row 22 gives m_apRemoteShift[2], the move
    // from 2 to 1.
    EndLoading(kStorage, required, kTable.Count, [&](int i) -> bool {
        if (i == NAME_PANEL) return m_pRootPanel != nullptr;
        if (i == NAME_BOARD) return m_pMenuModel != nullptr && m_pModelInstance != nullptr;
        if (i == NAME_BOARD_INTRO) return m_pBoardIntro != nullptr;
        if (i == NAME_BOARD_OUTRO) return m_pBoardOutro != nullptr;
        if (i < NAME_HOVER) return m_apColorShaders[i - NAME_SHADER] != nullptr;
        if (i < NAME_REMOTE) return m_apIconHover[i - NAME_HOVER] != nullptr;
        if (i == NAME_REMOTE) return m_pRemoteModel != nullptr && m_apRemotes[0] != nullptr;
        if (i < NAME_SHIFT) {
            const int p = (i - NAME_REMOTE_CLIPS) / 2;
            return ((i - NAME_REMOTE_CLIPS) % 2 ? m_apRemoteOutro[p] : m_apRemoteIntro[p]) != nullptr;
        }
        if (i < NAME_DEFAULT_ICON) return m_apRemoteShift[i - NAME_SHIFT + 1] != nullptr;
        if (i == NAME_DEFAULT_ICON) return m_pDefaultIcon != nullptr;
        FUIElement* element = m_pRootPanel ? m_pRootPanel->FindChild(FName(kNames[i].Name)) : nullptr;
        return ButtonOf(element) != nullptr;
    });
    // Kept until here because the part lookups and the shader setup above still read the model
    // through this pointer.
    if (board) board->Release();
    SetJobDone(1);
    // 8.
    m_BoardReady = 1;
}

void ZBWiiUIContextMPLogin::Exit() {
    using namespace zbwiiuicontextmplogin;
    // Cleared before anything is released, since Tick, PreDraw, Render and EventBack use this flag
    // to tell whether the models and clips are there.
    m_BoardReady = 0;
    m_MenuButtons.Empty(-1);
    ReleaseLoaded();
    FtSafeRelease(m_pQuickStartInfo);
    ZBWiiUIContext::Exit();
}

// The member has a more general type, so the class is tested before the cast. Callers take null as
// "no board" and leave the parts alone.
FSkeletalModelInstance* ZBWiiUIContextMPLogin::GetBoardInstance() const {
    return m_pModelInstance && m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())
               ? static_cast<FSkeletalModelInstance*>(m_pModelInstance)
               : nullptr;
}

int ZBWiiUIContextMPLogin::BoardPart(const char* name) const { return zbwiiuicontextmplogin::PartOf(m_pMenuModel, name); }

int ZBWiiUIContextMPLogin::RemotePart(const char* name) const {
    return zbwiiuicontextmplogin::PartOf(m_pRemoteModel, name);
}

// The flag is changed on the instance's own part, not on the model. The four remotes share a
// model, so this is what lets each show a different lamp. A null instance or a part of -1 is
// ignored.
void ZBWiiUIContextMPLogin::SetPartShown(FSkeletalModelInstance* instance, int part, bool shown) {
    FModelInstance::Part* own = instance && part >= 0 ? instance->GetPart(0, part) : nullptr;
    if (!own) return;
    if (shown) {
        own->RaisePartFlags(FModel::PART_VISIBLE);
    } else {
        own->ClearPartFlags(FModel::PART_VISIBLE);
    }
}

bool ZBWiiUIContextMPLogin::IsBoardPartShown(const char* part) const {
    const int index = BoardPart(part);
    FSkeletalModelInstance* instance = GetBoardInstance();
    FModelInstance::Part* own = instance && index >= 0 ? instance->GetPart(0, index) : nullptr;
    return own && (own->GetPartFlags() & FModel::PART_VISIBLE) != 0;
}

bool ZBWiiUIContextMPLogin::IsRemotePartShown(int remote, const char* part) const {
    const int index = RemotePart(part);
    FSkeletalModelInstance* instance = GetRemoteInstance(remote);
    FModelInstance::Part* own = instance && index >= 0 ? instance->GetPart(0, index) : nullptr;
    return own && (own->GetPartFlags() & FModel::PART_VISIBLE) != 0;
}

// A shader set on the instance, as UpdateBoard does for the planes, comes before the model's own.
// The model can be read without a test at the end because an index of 0 or more was found in it.
FShader* ZBWiiUIContextMPLogin::GetBoardPartShader(const char* part) const {
    const int index = BoardPart(part);
    FSkeletalModelInstance* instance = GetBoardInstance();
    FModelInstance::Part* own = instance && index >= 0 ? instance->GetPart(0, index) : nullptr;
    if (!own) return nullptr;
    if (own->GetShader()) return own->GetShader();
    const FModel::ModelPart* modelPart = m_pMenuModel->GetPart(0, index);
    return modelPart ? modelPart->GetShader() : nullptr;
}

// Returns what PreDraw last put there, either the player's face or the default icon, so a change
// of player shows up here after the next PreDraw.
FTexture* ZBWiiUIContextMPLogin::GetPlaceTexture(int place) const {
    if (place < 0 || place >= kPlaces || !m_apIconShaders[place]) return nullptr;
    return m_apIconShaders[place]->Stages[0].Texture;
}

// ---- a visit ----------------------------------------------------------------------------

int32_t ZBWiiUIContextMPLogin::StaticGameTypeOf(int32_t folder) {
    switch (folder) {
        case 41: return 0;
        case 42: return 1;
        case 21: return 2;
        case 22: return 3;
        case 3: return 4;
        default: return -1;
    }
}

// The order blue, red, green, yellow matches the shader names, so cursor and plane agree for the
// same player. Other numbers, such as the -1 of a signed-out user, give black with zero alpha.
FVector4 ZBWiiUIContextMPLogin::StaticPlayerColor(int32_t player) {
    switch (player) {
        case 0: return FVector4(0.0f, 0.0f, 1.0f, 1.0f);
        case 1: return FVector4(1.0f, 0.0f, 0.0f, 1.0f);
        case 2: return FVector4(0.0f, 1.0f, 0.0f, 1.0f);
        case 3: return FVector4(1.0f, 1.0f, 0.0f, 1.0f);
        default: return FVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

// Returns how many levels qualify, which may be more than room; the surplus is counted but not
// stored, and a null out just counts. With nothing locked, a previous count of 2 gives 50
// candidates, 3 gives 30, and 0 or 4 gives 20.
int ZBWiiUIContextMPLogin::StaticQuickStartCandidates(int previous, const ZBWiiProfile* profile, UnlockedLevel* out,
                                                      int room) {
    using namespace zbwiiuicontextmplogin;
    const int32_t* folders = kFoldersAny;
    int count = int(sizeof(kFoldersAny) / sizeof(kFoldersAny[0]));
    if (previous == 1 || previous == 2) {
        folders = kFoldersFew;
        count = int(sizeof(kFoldersFew) / sizeof(kFoldersFew[0]));
    } else if (previous == 3) {
        folders = kFoldersThree;
        count = int(sizeof(kFoldersThree) / sizeof(kFoldersThree[0]));
    }
    int found = 0;
    for (int f = 0; f < count; f++) {
        for (int level = 0; level < kLevelsPerFolder; level++) {
            if (Locked(profile, folders[f], level)) continue;
            if (out && found < room) {
                out[found].Folder = folders[f];
                out[found].Level = level;
            }
            found++;
        }
    }
    return found;
}

// Draws one candidate with equal weight given to each unlocked level, not to each folder. The
// absolute value is taken after the remainder, so a negative draw stays in range: -7 % 20 is -7
// and picks entry 7. On failure out is set to -1 and -1, which the callers test for.
bool ZBWiiUIContextMPLogin::GetRandomQuickStartLevel(int previous, UnlockedLevel* out) {
    using namespace zbwiiuicontextmplogin;
    if (!out) return false;
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    UnlockedLevel candidates[kMostCandidates];
    int n = 0;
    if (profile) {
        // The list of locked levels is read under the profile's lock. The candidates are copies,
        // so the draw itself can happen after unlocking.
        profile->LockProfile();
        n = StaticQuickStartCandidates(previous, profile, candidates, kMostCandidates);
        profile->UnlockProfile();
    } else {
        n = StaticQuickStartCandidates(previous, nullptr, candidates, kMostCandidates);
    }
    if (n <= 0) {
        // Every level locked: a draw modulo no candidates would choose nothing sound.
        out->Folder = -1;
        out->Level = -1;
        FtLogf(FTextDevice::FORMAT_WARNING,
               L"ZBWiiUIContextMPLogin: no unlocked level for a quick start after a game of %d players\n", previous);
        return false;
    }
    *out = candidates[std::abs(FtRand() % n)];
    return true;
}

void ZBWiiUIContextMPLogin::LoadQuickStartLevelSlotInfo() {
    // Ready means that no answer is pending, so it drops to 0 before the old info is released.
    // OutroDone waits on it and does not start a level with the info of an earlier draw.
    m_LevelInfoReady = 0;
    FtSafeRelease(m_pQuickStartInfo);
    // No level was drawn. Ready stays 0, and ButtonClick refuses a quick start because the folder
    // is negative.
    if (m_QuickStart.Folder < 0 || m_QuickStart.Level < 0) return;
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return;
    job->SetOuter(this);
    wchar_t path[256];
    // The file number counts from 0 and the text keys from 1. Folder 41 with level 4 reads
    // Levels/mp/41/04.zbl and uses the key MP41PlayerLevelName05Text.
    std::swprintf(path, 256, L"Levels/mp/%i/%02i.zbl", m_QuickStart.Folder, m_QuickStart.Level);
    ZBWiiImportLevelSlotInfoOptions* options = static_cast<ZBWiiImportLevelSlotInfoOptions*>(FObject::StaticConstructObject(
        ZBWiiImportLevelSlotInfoOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (options) {
        wchar_t key[128];
        std::swprintf(key, 128, L"MP%iPlayerLevelName%02dText", m_QuickStart.Folder, m_QuickStart.Level + 1);
        options->nameTextId = key;
        std::swprintf(key, 128, L"MP%iPlayerLevelDesc%02dText", m_QuickStart.Folder, m_QuickStart.Level + 1);
        options->descTextId = key;
    }
    job->LoadObject(reinterpret_cast<FObject**>(&m_pQuickStartInfo), ZBWiiLevelSlotInfo::StaticGetClass(), path, nullptr,
                    FName::NONE, FName::NONE, options);
    FtSafeRelease(options);
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMPLogin::EventLevelInfoJobDone));
    // Raised before the job is processed because the callback clears it. Set afterwards, it could
    // stay at 1 when the load had already ended, and InitParameter would then start no further
    // load.
    m_LevelInfoLoading = 1;
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiUIContextMPLogin::EventLevelInfoJobDone(FObject*, void*) {
    m_LevelInfoLoading = 0;
    if (m_pQuickStartInfo && !m_pQuickStartInfo->IsKindOf(ZBWiiLevelSlotInfo::StaticGetClass())) {
        FtSafeRelease(m_pQuickStartInfo);
    }
    if (!m_pQuickStartInfo) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextMPLogin: the level Levels/mp/%i/%02i.zbl could not be read\n",
               m_QuickStart.Folder, m_QuickStart.Level);
    }
    // Raised on failure too. Ready with a null info is how ButtonClick and OutroDone recognise a
    // level that could not be read, as opposed to one still loading.
    m_LevelInfoReady = 1;
}

// With -1 a quick-start level is drawn and Play leads to the game-type screen. Any other value is
// kept in m_Argument and passed on by OutroDone as the level number. It must run before PlayIntro,
// because UpdateBoard and the sign-in read the mask and the list set here.
void ZBWiiUIContextMPLogin::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    m_Argument = parameter;
    m_PlayerMask = 0xF;
    if (parameter == -1) {
        // The previous game's number of players: those who last left by quick start or play.
        if (GetRandomQuickStartLevel(m_PlayerCount, &m_QuickStart)) {
            // A load still in flight writes into the slot it was given: the new one waits for it.
            if (!m_LevelInfoLoading) LoadQuickStartLevelSlotInfo();
        } else {
            m_LevelInfoReady = 0;
            FtSafeRelease(m_pQuickStartInfo);
        }
    } else {
        ZBWiiLevelSlotInfo* info = m_pGame ? m_pGame->GetCurrentLevelSlotInfo() : nullptr;
        // An info whose category and level index are both -1 can narrow the places: the low four
        // bits of its flags name the allowed players. Flags of 5 (binary 0101) allow players 0 and
        // 2.
        if (info && info->category == -1 && info->levelIndex == -1) m_PlayerMask = info->header.levelFlags & 0xF;
        m_QuickStart = UnlockedLevel();
        // No slot info is needed on this path, so OutroDone has nothing to wait for but the menus.
        m_LevelInfoReady = 1;
    }
    for (int i = 0; i < kPlaces; i++) m_Allowed[i] = -1;
    // Reset after the draw above, which still needed the number of players in the previous game.
    m_PlayerCount = 0;
    m_AllowedCount = 0;
    for (int n = 0; n < kPlaces; n++) {
        // Packs the allowed numbers to the front, so that the index is the position on the board.
        // A mask of 0101 gives 0, 2, -1, -1 with a count of 2; the -1 ends the list for
        // AllowedIndex.
        if (m_PlayerMask & (1u << n)) m_Allowed[m_AllowedCount++] = n;
    }
}

// ---- the board and its players --------------------------------------------------------

ZBWiiUserData* ZBWiiUIContextMPLogin::DataOf(const FUser* user) const {
    FObject* data = user ? user->GetUserData() : nullptr;
    return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
}

// Returns the index of the record, which need not equal the position it stands at. A free record
// is passed over whatever its position says.
int ZBWiiUIContextMPLogin::RecordAt(int position) const {
    for (int r = 0; r < kPlaces; r++) {
        if (m_Records[r].State != RECORD_FREE && m_Records[r].Position == position) return r;
    }
    return -1;
}

// Turns a player number into a position: with the list 0, 2, -1, -1, player 2 is at position 1 and
// player 1 has none. Asking for -1 gives -1, since the loop ends before it could match an empty
// entry.
int ZBWiiUIContextMPLogin::AllowedIndex(int32_t player) const {
    for (int i = 0; i < kPlaces && m_Allowed[i] != -1; i++) {
        if (m_Allowed[i] == player) return i;
    }
    return -1;
}

// Remotes still flying in or out count as well, so a place is not given away before its record has
// been freed.
int32_t ZBWiiUIContextMPLogin::GetSignedInCount() const {
    int32_t count = 0;
    for (const Record& record : m_Records) {
        if (record.State != RECORD_FREE && record.Position >= 0) count++;
    }
    return count;
}

bool ZBWiiUIContextMPLogin::AnyRecordIn(int32_t state) const {
    for (const Record& record : m_Records) {
        if (record.State == state) return true;
    }
    return false;
}

// Number, colour and cursor change together here. Passing -1 signs the user out, after which no
// record can be found through that user's data. Null data is accepted, so callers can pass the
// result of DataOf directly.
void ZBWiiUIContextMPLogin::Colour(ZBWiiUserData* data, int32_t player) {
    if (!data) return;
    const FVector4 colour = StaticPlayerColor(player);
    if (ZBWiiMotionCursor* cursor = data->GetMotionCursor()) cursor->SetColor(colour);
    data->SetColor(colour);
    data->SetPlayerNumber(player);
}

// Restarts the clip and makes the remote show that clip's skeleton. The clip does not advance
// here: PreDraw updates it with the record's Timer, so callers also set that to 0.
void ZBWiiUIContextMPLogin::Pose(int remote, FSkeletalAnimation* clip) {
    zbwiiuicontextmplogin::Restart(clip, 1);
    FSkeletalModelInstance* instance = GetRemoteInstance(remote);
    if (instance && clip && clip->GetSkeleton()) instance->SetSkeleton(clip->GetSkeleton());
}

// With player -1 the user gets the lowest free position, otherwise the position of that number or
// none at all. The tests come before the first change, so a refusal leaves pools, records and user
// data as they were.
bool ZBWiiUIContextMPLogin::PlayerLogin(const FUser* user, int player) {
    ZBWiiUserData* data = DataOf(user);
    if (!data) return false;
    // 1. Once on the board, and never while a remote is leaving.
    for (const Record& record : m_Records) {
        if (record.State == RECORD_FREE || record.Position < 0) continue;
        // The user's number already stands on the board. Without this a second click would take
        // another remote and icon for the same user.
        if (data->GetPlayerNumber() == GetAllowed(record.Position)) return false;
    }
    // A departing remote opens a gap that others may move down into, so nobody joins until its
    // record is free again.
    if (AnyRecordIn(RECORD_OUTRO)) return false;
    // 2. The position.
    int position = -1;
    if (player == -1) {
        // The next free position (the count of those signed in, as positions close up).
        for (int p = 0; p < m_AllowedCount && position < 0; p++) {
            if (RecordAt(p) < 0) position = p;
        }
    } else {
        position = AllowedIndex(player);
        if (position < 0) {
            // A number kept from a visit with other places has no position here.
            FtLogf(FTextDevice::FORMAT_WARNING,
                   L"ZBWiiUIContextMPLogin: player %d has no place on this board; remote %d is not signed in again\n",
                   player, user->GetUserIndex());
            return false;
        }
    }
    if (position < 0 || position >= m_AllowedCount || m_RemotePool.GetCount() == 0 || m_IconPool.GetCount() == 0) {
        return false;
    }
    // A requested number may have been taken by another user in the meantime; two records at one
    // position would make RecordAt ambiguous.
    if (RecordAt(position) >= 0) return false;
    // The record of the position, or else the first free one.
    int r = m_Records[position].State == RECORD_FREE ? position : -1;
    for (int i = 0; i < kPlaces && r < 0; i++) {
        if (m_Records[i].State == RECORD_FREE) r = i;
    }
    if (r < 0) return false;
    // 3. The player's number and colour.
    Colour(data, GetAllowed(position));
    // 4. The record, with the first remote and icon of the pools.
    Record& record = m_Records[r];
    record.State = RECORD_INTRO;
    record.Position = position;
    // The remote number is independent of the position. If the first of two players leaves, the
    // second moves to position 0 with remote 1, and the next to join takes remote 2 at position 1,
    // since remote 0 went to the back of the pool.
    record.Remote = m_RemotePool[0];
    record.Icon = m_IconPool[0];
    record.Timer = 0.0f;
    m_RemotePool.Remove(0);
    m_IconPool.Remove(0);
    // 5. The player's face.
    ZBWiiUIContextSelectIconMii* choice =
        dynamic_cast<ZBWiiUIContextSelectIconMii*>(m_pGame ? m_pGame->GetUIContext(zbwiiuicontextmplogin::kScreenIconChoice)
                                                           : nullptr);
    if (choice && record.Icon >= 0 && record.Icon < kPlaces) {
        // Works on a copy because the call receives the buffer as writable, and what it holds
        // afterwards is stored back in the user's data. An existing id is also passed as the last
        // argument; one consisting of zero bytes counts as none and is passed as null.
        uint8_t id[8];
        std::memcpy(id, data->GetMiiID(), sizeof id);
        bool any = false;
        for (uint8_t byte : id) any = any || byte != 0;
        ZBWiiMiiBrush* brush = choice->GetRandomMiiIcon(user->GetUserIndex(), id, any ? id : nullptr);
        data->SetMiiID(id);
        if (brush) {
            FtReplaceCounted(m_apIconBrushes[record.Icon], brush);
            // The board holds its own count through FtReplaceCounted, so the reference returned by
            // the icon choice is given back.
            brush->Release();
        }
    }
    // 6, 7. The remote flies in with its channel's lamp lit.
    Pose(record.Remote, m_apRemoteIntro[position]);
    char led[128];
    std::snprintf(led, sizeof led, "LED0%d", user->GetUserIndex());
    SetPartShown(GetRemoteInstance(record.Remote), RemotePart(led), true);
    // 8.
    UpdateBoard();
    return true;
}

void ZBWiiUIContextMPLogin::PlayerLogout(const FUser* user) {
    ZBWiiUserData* data = DataOf(user);
    if (!data) return;
    const int position = AllowedIndex(data->GetPlayerNumber());
    const int r = position >= 0 ? RecordAt(position) : -1;
    // Someone still arriving or moving cannot leave: the outro clip belongs to one position and
    // starts from a remote standing there. The click is simply ignored.
    if (r < 0 || m_Records[r].State != RECORD_IDLE) return;
    Record& record = m_Records[r];
    Pose(record.Remote, m_apRemoteOutro[position]);
    record.Timer = 0.0f;
    record.State = RECORD_OUTRO;
    // The number is cleared at once, while the record keeps the position, remote and icon until
    // StepRecords sees the outro end. The position therefore has to be looked up before this line.
    Colour(data, -1);
    char led[128];
    std::snprintf(led, sizeof led, "LED0%d", user->GetUserIndex());
    SetPartShown(GetRemoteInstance(record.Remote), RemotePart(led), false);
    UpdateBoard();
}

void ZBWiiUIContextMPLogin::UpdateBoard() {
    FSkeletalModelInstance* board = GetBoardInstance();
    // Everything is hidden first, so a narrower mask than on the last visit leaves no old plane or
    // button behind.
    for (int k = 0; k < kPlaces; k++) {
        SetPartShown(board, m_IconBackParts[k], false);
        SetPartShown(board, m_PlaneParts[k], false);
        SetPartShown(board, m_IconParts[k], false);
        char name[128];
        std::snprintf(name, sizeof name, "MPLoginIcon%dButton", k);
        if (FUIElement* button = m_pRootPanel ? m_pRootPanel->FindChild(FName(name)) : nullptr) button->Enable(0);
    }
    int shown = 0;
    for (int n = 0; n < kPlaces; n++) {
        if (!(m_PlayerMask & (1u << n))) continue;
        // n is the player number and s the place, counted over the allowed players. A mask of 1010
        // puts player 1 at place 0 and player 3 at place 1. Places are shown for allowed players
        // whether or not they have signed in.
        const int s = shown++;
        SetPartShown(board, m_PlaneParts[s], true);
        FModelInstance::Part* plane = board && m_PlaneParts[s] >= 0 ? board->GetPart(0, m_PlaneParts[s]) : nullptr;
        if (plane) plane->SetShader(m_apColorShaders[n]);
        SetPartShown(board, m_IconBackParts[s], true);
        SetPartShown(board, m_IconParts[s], true);
        char name[128];
        std::snprintf(name, sizeof name, "MPLoginIcon%dButton", s);
        if (FUIElement* button = m_pRootPanel ? m_pRootPanel->FindChild(FName(name)) : nullptr) button->Enable(1);
    }
}

void ZBWiiUIContextMPLogin::SetSelectedIconBrush(ZBWiiMiiBrush* brush, const uint8_t id[8]) {
    // The owner was stored by ButtonClick when it opened the icon choice. The record is checked
    // again because the answer comes later, when it may no longer hold an icon or a position.
    if (m_IconOwner < 0 || m_IconOwner >= kPlaces) return;
    Record& record = m_Records[m_IconOwner];
    if (record.Icon < 0 || record.Icon >= kPlaces || record.Position < 0) return;
    FtReplaceCounted(m_apIconBrushes[record.Icon], brush);
    // The user is found through the player number, since a record does not store its user. A null
    // id keeps the user's old id but still changes the picture.
    const int32_t player = GetAllowed(record.Position);
    FUserManager* users = FtGetUserManager();
    if (!users || !id || player < 0) return;
    FLocked locked(users);
    for (int i = 0; i < users->GetUserCount(); i++) {
        ZBWiiUserData* data = DataOf(users->GetUser(i));
        if (data && data->GetPlayerNumber() == player) data->SetMiiID(id);
    }
}

// ---- the records -------------------------------------------------------------------------

void ZBWiiUIContextMPLogin::StepRecords(float dt) {
    using namespace zbwiiuicontextmplogin;
    // A record goes from intro through arrived to idle. From there it either shifts, ending as
    // idle in a lower record, or leaves through outro and gone to free. The clips end in PreDraw,
    // which updates them with Timer, so a finished clip is noticed by a later call.
    for (int r = 0; r < kPlaces; r++) {
        Record& record = m_Records[r];
        record.Timer += dt;
        const int p = record.Position;
        switch (record.State) {
            case RECORD_INTRO:
                if (p < 0 || Finished(m_apRemoteIntro[p])) record.State = RECORD_ARRIVED;
                break;
            case RECORD_ARRIVED: record.State = RECORD_IDLE; break;
            case RECORD_IDLE: {
                // One move runs at a time, because there is a single target and a single flag.
                // When the first of three players leaves, the second moves to position 0 and, once
                // that is done, the third to position 1.
                if (m_Shifting || r == 0 || p < 0) break;
                int target = -1;
                for (int lower = 0; lower < r && target < 0; lower++) {
                    if (m_Records[lower].State == RECORD_FREE) target = lower;
                }
                // Only a remote with a free position below it moves down.
                if (target < 0 || p == 0 || RecordAt(p - 1) >= 0) break;
                // Target is the lowest free record, while the new position is always p - 1; the
                // two are separate numbers. ButtonClick ignores clicks as long as the move runs.
                m_ShiftTarget = target;
                Pose(record.Remote, m_apRemoteShift[p]);
                record.Timer = 0.0f;
                record.State = RECORD_SHIFT;
                m_Shifting = 1;
                break;
            }
            case RECORD_SHIFT:
                if (p < 1 || Finished(m_apRemoteShift[p])) record.State = RECORD_SHIFTED;
                break;
            case RECORD_SHIFTED: {
                // A move changes the player number as well as the place. With all four allowed,
                // position 2 goes from number 2 to 1; with only 0 and 2 allowed, position 1 goes
                // from 2 to 0.
                const int32_t from = GetAllowed(p);
                const int32_t to = GetAllowed(p - 1);
                FUserManager* users = FtGetUserManager();
                if (users) {
                    FLocked locked(users);
                    for (int i = 0; i < users->GetUserCount(); i++) {
                        ZBWiiUserData* data = DataOf(users->GetUser(i));
                        if (data && from >= 0 && data->GetPlayerNumber() == from) Colour(data, to);
                    }
                }
                // The remote and icon pass to the target record before this one is cleared. They
                // must not return to the pools on the way, or the next player would be given the
                // same ones.
                if (m_ShiftTarget >= 0 && m_ShiftTarget < kPlaces) {
                    Record& target = m_Records[m_ShiftTarget];
                    target.State = RECORD_IDLE;
                    target.Position = p - 1;
                    target.Remote = record.Remote;
                    target.Icon = record.Icon;
                    target.Timer = record.Timer;
                }
                record = Record();
                m_Shifting = 0;
                m_ShiftTarget = -1;
                // Drawn again only after both records and the user's number agree.
                UpdateBoard();
                break;
            }
            case RECORD_OUTRO:
                if (p < 0 || Finished(m_apRemoteOutro[p])) record.State = RECORD_GONE;
                break;
            case RECORD_GONE:
                // Numbers go to the back of the pools before the record forgets them. A position
                // that never held a remote has -1 and returns nothing.
                if (record.Remote >= 0) m_RemotePool.PushBack(record.Remote);
                if (record.Icon >= 0) m_IconPool.PushBack(record.Icon);
                record = Record();
                break;
            default: break;
        }
    }
}

// ---- input --------------------------------------------------------------------------------

void ZBWiiUIContextMPLogin::ButtonClick(FObject* sender, void* arguments) {
    using namespace zbwiiuicontextmplogin;
    ZBWiiUIContext* box = m_pGame ? m_pGame->GetUIContext(kScreenMessageBox) : nullptr;
    ZBWiiUIContext* choice = m_pGame ? m_pGame->GetUIContext(kScreenIconChoice) : nullptr;
    if ((box && box->IsInWindow()) || (choice && choice->IsInWindow())) return;
    // A move changes the numbers and records the click would act on, so clicks wait until it is
    // over.
    if (State != DISPLAY_SHOWN || m_Shifting) return;
    const auto* args = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = args ? ScreenUser(args->User) : nullptr;
    FButton* button = user ? ButtonOf(GetFocusElement(user)) : nullptr;
    // The click counts only when the sender is also the button this user has in focus, so an event
    // for one user's button cannot act for another user.
    if (!button || button != ButtonOf(sender)) return;
    const ZBWiiUIElementData* element = ZBWiiUIElementData::StaticOf(button);
    if (!element) return;
    const int32_t index = element->GetUIElementIndex();
    switch (index) {
        case INDEX_LOGIN:
            if (GetSignedInCount() < m_AllowedCount) PlayerLogin(user, -1);
            return;
        case INDEX_LOGOUT: PlayerLogout(user); return;
        case INDEX_QUICK_START:
        case INDEX_PLAY: {
            if (GetSignedInCount() == 0) return;
            for (const Record& record : m_Records) {
                // Starting needs every signed-in remote to stand still. One that is arriving or
                // leaving makes the click do nothing, and the player has to click again.
                if (record.State != RECORD_FREE && record.Position >= 0 && record.State != RECORD_IDLE) return;
            }
            // Quick start goes straight to a level, and so does Play when the board was opened for
            // a numbered slot. Play after -1 has no level yet and leads to the game type. A
            // quick-start info still loading is no obstacle, as OutroDone waits for it.
            int32_t next = NEXT_LEVEL;
            if (index == INDEX_QUICK_START) {
                // Without a level to start, or once its slot info has failed to load, nothing starts.
                if (m_QuickStart.Folder < 0 || (m_LevelInfoReady && !m_pQuickStartInfo)) {
                    FtLogf(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextMPLogin: no quick-start level to play\n");
                    return;
                }
            } else if (m_Argument == -1) {
                next = NEXT_GAME_TYPE;
            }
            // Counted before Leave, because StepRecords frees the records during the outro.
            // OutroDone and the next quick-start draw use this stored number.
            m_PlayerCount = GetSignedInCount();
            Leave(next);
            return;
        }
        default: break;
    }
    const int k = index - INDEX_ICON;
    // Indices below INDEX_ICON make k negative and end here. The icon choice must be fully hidden,
    // so a second click cannot open it again while it is closing.
    if (k < 0 || k >= kPlaces || !choice || choice->GetState() != DISPLAY_HIDDEN) return;
    ZBWiiUserData* data = DataOf(user);
    const int position = data && data->GetPlayerNumber() >= 0 ? AllowedIndex(data->GetPlayerNumber()) : -1;
    const int r = position >= 0 ? RecordAt(position) : -1;
    // Only the place's own player, standing still, chooses its face.
    if (r != k || m_Records[r].State != RECORD_IDLE) return;
    m_IconOwner = k;
    // Limits the icon choice to the user who clicked: user index 2 gives the mask 4.
    choice->UserMask = 1u << uint32_t(user->GetUserIndex());
    if (m_pGame) m_pGame->NextUIContext(4, kScreenIconChoice, kIconChoiceMultiplayer);
}

void ZBWiiUIContextMPLogin::Leave(int32_t next) {
    m_NextScreen = next;
    // The remotes fly out, but the player numbers stay in the user data. OutroDone reads them from
    // there to remember who held which number.
    for (Record& record : m_Records) {
        if (record.State == RECORD_FREE || record.Position < 0) continue;
        record.Timer = 0.0f;
        record.State = RECORD_OUTRO;
        Pose(record.Remote, m_apRemoteOutro[record.Position]);
    }
    PlayOutro();
}

void ZBWiiUIContextMPLogin::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    using namespace zbwiiuicontextmplogin;
    if (!m_BoardReady || State != DISPLAY_SHOWN) return;
    ZBWiiUIContext* box = m_pGame ? m_pGame->GetUIContext(kScreenMessageBox) : nullptr;
    ZBWiiUIContext* choice = m_pGame ? m_pGame->GetUIContext(kScreenIconChoice) : nullptr;
    // While one of these is in the window, Back is left alone, so a single press does not also
    // close the board.
    if ((box && box->IsInWindow()) || (choice && choice->IsInWindow())) return;
    FUser* user = arguments ? ScreenUser(arguments->User) : nullptr;
    if (!user) return;
    if (m_pGame) m_pGame->PlayBackSample(user);
    Leave(NEXT_MAIN_MENU);
}

void ZBWiiUIContextMPLogin::UserStateChanged(FObject*, void* arguments) {
    const FUserManager::StateChange* change = static_cast<const FUserManager::StateChange*>(arguments);
    if (!change || !change->User) return;
    // A user rising from state 0 or 1 to 2 or more is put in state 3. The change this causes
    // starts above 1, so it does not trigger the handler's action again.
    if (change->OldState <= 1 && change->NewState >= 2) change->User->SetUserState(3);
}

void ZBWiiUIContextMPLogin::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    ZBWiiUIContext::ButtonMouseEnter(sender, arguments);
    FButton* button = zbwiiuicontextmplogin::ButtonOf(sender);
    if (!button || State != DISPLAY_SHOWN) return;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(button);
    const int k = data ? data->GetUIElementIndex() - INDEX_ICON : -1;
    if (k < 0 || k >= kPlaces) return;
    BindMenuInstance(m_apIconHover[k]);
    if (m_apIconHover[k]) m_apIconHover[k]->ClipFlags = 2;
    const int record = FindMenuButton(INDEX_ICON + k);
    // State 3 is what Tick looks for before advancing this icon's hover clip. A place whose button
    // is missing has no record and is skipped.
    if (record >= 0) m_MenuButtons[record].State = 3;
}

void ZBWiiUIContextMPLogin::ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (State != DISPLAY_SHOWN) return;
    ZBWiiUIContext::ButtonMouseLeave(sender, arguments);
    // All icon records are reset, not just the sender's, so no hover clip keeps running when enter
    // and leave events arrive out of step.
    for (int k = 0; k < kPlaces; k++) {
        const int record = FindMenuButton(INDEX_ICON + k);
        if (record >= 0) m_MenuButtons[record].State = 0;
    }
}

// ---- the showing --------------------------------------------------------------------------

void ZBWiiUIContextMPLogin::ShowHints() {
    ZBWiiToolTips* tips = m_pGame ? ZBWiiToolTips::StaticOf(m_pGame->GetUIContext(zbwiiuicontextmplogin::kScreenToolTip))
                                  : nullptr;
    if (tips) tips->SetButtonHintMask(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
}

// Prepares a fresh visit and depends on InitParameter having set the mask. The board starts empty:
// players from the last visit are signed in again once the intro has ended.
void ZBWiiUIContextMPLogin::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    zbwiiuicontextmplogin::Restart(m_pBoardIntro, 1);
    m_Clock = 0.0f;
    // Back can be pressed during a move, which turns the moving record into an outro and leaves
    // these set. Uncleared, they would block moves and clicks on the next visit.
    m_Shifting = 0;
    m_ShiftTarget = -1;
    BindMenuInstance(m_pBoardIntro);
    UpdateBoard();
    for (Record& record : m_Records) {
        // A remote still out when the board closed goes back to the pools
        // with its icon, or later visits would run out of them.
        if (record.State != RECORD_FREE) {
            if (record.Remote >= 0) m_RemotePool.PushBack(record.Remote);
            if (record.Icon >= 0) m_IconPool.PushBack(record.Icon);
        }
        record = Record();
    }
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextMPLogin::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    zbwiiuicontextmplogin::Restart(m_pBoardOutro, 1);
    // PreDraw updates the outro clip with this clock, so it must start at 0 along with the clip.
    m_Clock = 0.0f;
    BindMenuInstance(m_pBoardOutro);
    SetState(DISPLAY_OUTRO);
}

bool ZBWiiUIContextMPLogin::MenusClosed() const {
    using namespace zbwiiuicontextmplogin;
    // A wall or scroll the game has not got counts as closed.
    ZBWiiUIContext* wall = m_pGame ? m_pGame->GetUIContext(kScreenWall) : nullptr;
    ZBWiiUIContext* scroll = m_pGame ? m_pGame->GetUIContext(kScreenScroll) : nullptr;
    return (!wall || wall->GetState() == DISPLAY_HIDDEN) && (!scroll || scroll->GetState() == DISPLAY_HIDDEN);
}

void ZBWiiUIContextMPLogin::Tick(float dt) {
    using namespace zbwiiuicontextmplogin;
    ZBWiiUIContext::Tick(dt);
    switch (State) {
        case DISPLAY_INTRO: {
            ZBWiiUIContext* scroll = m_pGame ? m_pGame->GetUIContext(kScreenScroll) : nullptr;
            // The clock stays where PlayIntro set it until the scroll is shown and the board is
            // built. The intro therefore plays from its start, however long the load takes.
            if (!scroll || scroll->GetState() != DISPLAY_SHOWN || !m_BoardReady) break;
            m_Clock += dt;
            if (Finished(m_pBoardIntro)) SetState(DISPLAY_INTRO_DONE);
            break;
        }
        case DISPLAY_INTRO_DONE: {
            // The players of the last visit come back on their old numbers.
            FUserManager* users = FtGetUserManager();
            if (users) {
                FLocked locked(users);
                for (int i = 0; i < users->GetUserCount() && i < kPlaces; i++) {
                    FUser* user = users->GetUser(i);
                    ZBWiiUserData* data = DataOf(user);
                    // A negative number means that the user had not signed in before, and such a
                    // user is left for the login button. The count is checked each time round
                    // because every success fills a place.
                    if (!data || data->GetPlayerNumber() < 0 || GetSignedInCount() >= m_AllowedCount) continue;
                    // The remembered number is found by user index. A user who cannot be placed,
                    // perhaps because the mask is narrower now, loses the old number, so it cannot
                    // be mistaken for the player who holds it later.
                    if (!PlayerLogin(user, m_Remembered[i])) Colour(data, -1);
                }
            }
            ShowHints();
            SetState(DISPLAY_SHOWN);
            break;
        }
        case DISPLAY_SHOWN: {
            ZBWiiToolTips* tips = m_pGame ? ZBWiiToolTips::StaticOf(m_pGame->GetUIContext(kScreenToolTip)) : nullptr;
            // A mask of 0 means the hints were taken away while the board stayed open, so they are
            // put back.
            if (tips && tips->GetButtonHintMask() == 0) ShowHints();
            m_Clock += dt;
            for (int k = 0; k < kPlaces; k++) {
                const int record = FindMenuButton(INDEX_ICON + k);
                if (record >= 0 && m_MenuButtons[record].State == 3 && m_apIconHover[k]) m_apIconHover[k]->Update(m_Clock);
            }
            for (ZBWiiMiiBrush* brush : m_apIconBrushes) {
                // Tried again on each tick as long as the brush reports itself pending; PreDraw
                // shows the default icon until there is a texture.
                if (brush && (brush->GetBrushFlags() & ZBWiiMiiBrush::FLAG_PENDING)) brush->InitTexture();
            }
            break;
        }
        case DISPLAY_OUTRO:
            m_Clock += dt;
            if (!Finished(m_pBoardOutro)) break;
            // The wall and scroll leave just for a level, after the board itself has gone. They
            // are told once, on the change of state, and OutroDone then waits through MenusClosed.
            if (m_NextScreen == NEXT_LEVEL) {
                for (uint32_t id : {kScreenScroll, kScreenWall}) {
                    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(id) : nullptr;
                    if (screen) screen->PlayOutro();
                }
            }
            SetState(DISPLAY_OUTRO_DONE);
            break;
        // Called on every tick until it changes the state, which lets it return early while it
        // waits.
        case DISPLAY_OUTRO_DONE: OutroDone(); break;
        default: break;
    }
    // Runs whatever the display state is, so the remotes go on flying out and return to the pools
    // while the board itself is leaving.
    StepRecords(dt);
}

void ZBWiiUIContextMPLogin::OutroDone() {
    using namespace zbwiiuicontextmplogin;
    FUserManager* users = FtGetUserManager();
    if (users) {
        FLocked locked(users);
        for (int i = 0; i < users->GetUserCount() && i < kPlaces; i++) {
            ZBWiiUserData* data = DataOf(users->GetUser(i));
            // Stored by user index before the main-menu branch clears the numbers. While this
            // method waits it may run repeatedly and store the same values again.
            m_Remembered[i] = data ? data->GetPlayerNumber() : -1;
        }
    }
    if (!m_pGame) {
        SetState(DISPLAY_HIDDEN);
        return;
    }
    if (m_NextScreen == NEXT_LEVEL && m_Argument == -1 && m_LevelInfoReady && !m_pQuickStartInfo) {
        // The level's slot info failed to load while the board was leaving: back to the menu.
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"ZBWiiUIContextMPLogin: the quick-start level Levels/mp/%i/%02i.zbl is missing; back to the main menu\n",
               m_QuickStart.Folder, m_QuickStart.Level);
        m_NextScreen = NEXT_MAIN_MENU;
    }
    switch (m_NextScreen) {
        case NEXT_GAME_TYPE:
            m_pGame->NextUIContext(kScreenId, kScreenGameType, m_PlayerCount);
            SetState(DISPLAY_HIDDEN);
            return;
        case NEXT_MAIN_MENU: {
            m_pGame->NextUIContext(kScreenId, NEXT_MAIN_MENU, 0);
            if (users) {
                FLocked locked(users);
                for (int i = 0; i < users->GetUserCount(); i++) Colour(DataOf(users->GetUser(i)), -1);
            }
            // Going to the main menu ends the group: both the numbers and the memory of them are
            // cleared, so the next visit begins with nobody signed in. The other exits keep them.
            for (int32_t& remembered : m_Remembered) remembered = -1;
            SetState(DISPLAY_HIDDEN);
            return;
        }
        case NEXT_LEVEL: break;
        default: SetState(DISPLAY_HIDDEN); return;
    }
    // Not yet: the state stays as it is and the next tick tries again. Past this point the info
    // load has ended and the menus are hidden.
    if (!m_LevelInfoReady || !MenusClosed()) return;
    ZBWiiGame::LoadLevelInfo record;
    record.PlayerCount = m_PlayerCount;
    record.ModeId = ZBWiiGame::MODE_MULTI_PLAYER;
    record.Tutorial = 0;
    if (m_Argument == -1) {
        wchar_t path[64];
        std::swprintf(path, 64, L"Levels/mp/%i/%02i.zbl", m_QuickStart.Folder, m_QuickStart.Level);
        record.Path = FString(path);
        record.Group = m_QuickStart.Folder;
        record.Level = m_QuickStart.Level;
        record.LastContextId = kScreenId;
        // Cannot be null here: with m_Argument at -1, ready and no info was turned into a return
        // to the main menu above, and not ready has already returned.
        ZBWiiLevelSlotInfo* info = m_pQuickStartInfo;
        // Only an info that has no place yet is given one. Level 3 of folder 42 gets category 42,
        // level index 3 and chapter index 1. It has to be filled in before the game makes it the
        // current one.
        if (info->category == -1 && info->levelIndex == -1 && info->chapterIndex == -1) {
            info->category = m_QuickStart.Folder;
            info->levelIndex = m_QuickStart.Level;
            info->chapterIndex = StaticGameTypeOf(m_QuickStart.Folder);
        }
        m_pGame->SetCurrentLevelSlotInfo(info);
    } else {
        // A profile slot: the curtain loads the slot of the active profile.
        record.Path = FString(L"");
        record.Group = -1;
        record.Level = m_Argument;
        record.LastContextId = 7;
    }
    if (ZBWiiPlayerCountReceiver* type = ZBWiiPlayerCountReceiver::StaticOf(m_pGame->GetUIContext(kScreenGameType))) {
        type->SetRememberedPlayerCount(m_PlayerCount);
    }
    if (ZBWiiUIContextCurtain* curtain = dynamic_cast<ZBWiiUIContextCurtain*>(m_pGame->GetUIContext(kScreenCurtain))) {
        // The curtain gets the level before it is opened by the call below, so it has its task
        // when it appears.
        curtain->SetLoadLevelInfo(&record);
    }
    m_pGame->NextUIContext(kScreenId, kScreenCurtain, -1);
    SetState(DISPLAY_HIDDEN);
    ZBWiiWindow* window = m_pGame->GetWindow();
    ZBWiiUIContext* professor = m_pGame->GetUIContext(kScreenProfessor);
    if (window && professor) window->ToTop(professor);
}

// ---- drawing -------------------------------------------------------------------------------

void ZBWiiUIContextMPLogin::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!m_BoardReady) return;
    // Tick advances the clock and this line applies it. It is also what brings the clip to its
    // end, which Tick then reads through Finished.
    if (State == DISPLAY_INTRO && m_pBoardIntro) m_pBoardIntro->Update(m_Clock);
    if (State == DISPLAY_OUTRO && m_pBoardOutro) m_pBoardOutro->Update(m_Clock);
    PoseMenuModel();
    for (const Record& record : m_Records) {
        const int p = record.Position;
        if (p < 0 || p >= kPlaces) continue;
        // The clip is chosen by position, while the remote it poses comes from the record. States
        // without a clip, such as arrived, still pose the parts below, so the last frame of the
        // finished clip reaches the model.
        FSkeletalAnimation* clip = record.State == RECORD_INTRO   ? m_apRemoteIntro[p]
                                   : record.State == RECORD_OUTRO ? m_apRemoteOutro[p]
                                   : record.State == RECORD_SHIFT ? m_apRemoteShift[p]
                                                                  : nullptr;
        if (clip) clip->Update(record.Timer);
        // A remote standing still keeps the pose it was given.
        if (record.State == RECORD_FREE || record.State == RECORD_IDLE) continue;
        FSkeletalModelInstance* remote = GetRemoteInstance(record.Remote);
        if (remote && m_pRemoteModel) FtPoseSkeletalParts(m_pRemoteModel, remote);
    }
    for (int k = 0; k < kPlaces; k++) {
        if (!m_apIconShaders[k]) continue;
        // The place asks for whoever stands at position k, so after a move the face follows the
        // player without any change to the brushes.
        const int r = RecordAt(k);
        const Record* record = r >= 0 ? &m_Records[r] : nullptr;
        ZBWiiMiiBrush* brush = record && record->Icon >= 0 && record->Icon < kPlaces ? m_apIconBrushes[record->Icon] : nullptr;
        // An empty place, a player without a brush and a brush without a texture all fall back to
        // the default icon.
        FTexture* texture = brush && brush->GetTexture() ? brush->GetTexture() : m_pDefaultIcon;
        FtReplaceCounted(m_apIconShaders[k]->Stages[0].Texture, texture);
    }
}

void ZBWiiUIContextMPLogin::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    // The models are drawn in a scene of their own with the UI camera, not in the one passed in.
    // If any piece is missing this part is skipped, but the base class below still renders.
    if (device && camera && m_BoardReady && State != DISPLAY_HIDDEN && m_pMenuModel && m_pModelInstance) {
        FScene own(device, camera);
        m_pGame->DrawModelInstance(&own, m_pMenuModel, m_pModelInstance, FMatrix4::IDENTITY, m_pGame->GetUILight());
        for (const Record& record : m_Records) {
            // Remotes that wait in the pool belong to no record and are not drawn.
            FSkeletalModelInstance* remote = record.State != RECORD_FREE ? GetRemoteInstance(record.Remote) : nullptr;
            if (remote && m_pRemoteModel) {
                m_pGame->DrawModelInstance(&own, m_pRemoteModel, remote, FMatrix4::IDENTITY, m_pGame->GetUILight());
            }
        }
    }
    ZBWiiUIContext::Render(scene);
}
