/*
 * Covers the screen while a level or the menus load, then starts the level or reopens the menu
 * screens. EventJobDone prepares the pictures but marks the job done even when some are missing.
 * After PlayIntro, Tick drives the rest: it waits for the pictures and the professor, then for one
 * Render, calls StartWork, waits for the loader to fall idle, plays the outro and calls Finish.
 * Both StartWork and Finish choose between level and menus by whether m_pLevelInfo is set, so it
 * must not be set or cleared between the two.
 */
#include "game/ui/zbwiiuicontextcurtain.h"

#include <algorithm>

#include "engine/app/application.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/render/graphicsdevice.h"
#include "engine/graphics/scene.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiprofessorqueue.h"

FIMPLEMENT_CLASS(ZBWiiUIContextCurtain, ZBWiiUIContext)

namespace zbwiiuicontextcurtain {
constexpr const char* kStorage = "Intro";
constexpr const char* kLayout = "Curtain";  // "CurtainCanvasPanel", "Curtain169CanvasPanel"
// Screens the curtain opens or asks.
constexpr uint32_t kScreenWall = 2;
constexpr uint32_t kScreenScroll = 5;
constexpr uint32_t kScreenProfessor = 69;
// The start-up step that builds the menu screens again.
constexpr int32_t kStepMenuScreens = 0x20000;
// Drawn in the window's late pass, over the ordinary screens.
constexpr uint32_t kOverlayFlag = 0x40;
// Bit 0 of a user's flag word: the game's controller check for that player.
constexpr uint32_t kControllerCheck = 0x1;
// The professor's states: gone, standing (1, 2), coming in (5), leaving
// (6), the requests after a state of 11 or more (8 then 1).
constexpr int32_t kProfessorGone = 0;
constexpr int32_t kProfessorEnter = 5;
constexpr int32_t kProfessorLeave = 6;
constexpr int32_t kProfessorBusy = 11;
constexpr int32_t kProfessorAfterBusy[2] = {8, 1};
// The log's rule around the display time.
constexpr const wchar_t* kRule = L"---------------------------------------------------------------------\n";

// Sets or clears the controller check of one user.
void SetControllerCheck(FUser* user, bool on) {
    if (!user) return;
    // Only bit 0 changes: flags of 0x5 become 0x4 with the check off and 0x5 again with it on.
    const uint32_t flags = user->GetUserFlags();
    user->SetUserFlags(on ? (flags | kControllerCheck) : (flags & ~kControllerCheck));
}
}  // namespace zbwiiuicontextcurtain

// The NAME_ constants index this table, so its order must match theirs. The order also decides
// which missing name EventJobDone reports.
const char* const ZBWiiUIContextCurtain::kNames[NAME_COUNT] = {
    "LoadingSpriteSet", "CurtainCanvasPanel", "Curtain169CanvasPanel", "CurtainTextLabel",
    "CurtainImageLabel", "CurtainBack0",      "LoadingGears",
};

// Tells ReopenMenus which screens need the wall and the scroll opened beneath them first.
bool ZBWiiUIContextCurtain::StaticStandsOnScroll(uint32_t id) {
    return id == 12 || id == 13 || id == 17 || id == 18 || id == 7;
}

// A next screen of -1 means that no menu screen is asked for; StartWork acts only on 0 or more.
ZBWiiUIContextCurtain::ZBWiiUIContextCurtain(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_pSpriteSet(nullptr),
      m_pGearsSprite(nullptr),
      m_EditorLoad(0),
      m_NextScreen(-1),
      m_pLevelInfo(nullptr),
      m_Rendered(0),
      m_pLoadedPanel(nullptr),
      m_pImageLabel(nullptr),
      m_StartTime(0),
      m_GearsCentre{0.0f, 0.0f} {}

ZBWiiUIContextCurtain::~ZBWiiUIContextCurtain() {
    // The level record is the curtain's own copy, and passing null deletes it.
    SetLoadLevelInfo(nullptr);
    ReleaseLoaded();
}

// The level record isn't touched. With the sprite and the label gone, GetGearsPlace returns false
// and Render draws no gears.
void ZBWiiUIContextCurtain::ReleaseLoaded() {
    FtSafeRelease(m_pGearsSprite);
    FtSafeRelease(m_pImageLabel);
    FtSafeRelease(m_pLoadedPanel);
    FtSafeRelease(m_pSpriteSet);
}

// Copies the fields into a record the curtain owns and reuses, so the caller's pointer is never
// kept. Null deletes the record, which switches StartWork and Finish to the menu path.
void ZBWiiUIContextCurtain::SetLoadLevelInfo(const ZBWiiGame::LoadLevelInfo* info) {
    if (!info) {
        delete m_pLevelInfo;
        m_pLevelInfo = nullptr;
        return;
    }
    // The curtain's own record may be passed back in; there is nothing to copy then.
    if (info == m_pLevelInfo) return;
    if (!m_pLevelInfo) {
        m_pLevelInfo = new ZBWiiGame::LoadLevelInfo();
        // The curtain's own defaults: a record that names no level.
        m_pLevelInfo->Group = -1;
        m_pLevelInfo->Level = -1;
    }
    m_pLevelInfo->Path = info->Path;
    m_pLevelInfo->Group = info->Group;
    m_pLevelInfo->Level = info->Level;
    m_pLevelInfo->PlayerCount = info->PlayerCount;
    m_pLevelInfo->HelpClass = info->HelpClass;
    m_pLevelInfo->ModeId = info->ModeId;
    m_pLevelInfo->LastContextId = info->LastContextId;
    m_pLevelInfo->Tutorial = info->Tutorial;
}

int ZBWiiUIContextCurtain::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextcurtain;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return 0;
    const FName panel = GetLayoutPanelName(kLayout);
    job->SetOuter(this);
    job->LoadResource(kStorage, kNames[NAME_SPRITES], reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->LoadResource(kStorage, static_cast<const char*>(panel), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    // The callback is added before the job is processed, so the job can't finish without it.
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextCurtain::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextCurtain::Exit() {
    ReleaseLoaded();
    ZBWiiUIContext::Exit();
}

void ZBWiiUIContextCurtain::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    // Used only when no level record is set; a negative value then starts no work at all.
    m_NextScreen = parameter;
}

void ZBWiiUIContextCurtain::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextcurtain;
    FtKeepOfClass(m_pSpriteSet);
    FtKeepOfClass(m_pLoadedPanel);
    const bool wide = IsWideLayout();
    FCanvasPanel* root = m_pLoadedPanel;
    // The first name the loading lacks, in the table's order.
    const char* missing = nullptr;
    // The loop ends at the first gap, so a single name is logged even if several are missing.
    for (int i = 0; i < NAME_COUNT && !missing; i++) {
        bool found = true;
        switch (i) {
            case NAME_SPRITES: found = m_pSpriteSet != nullptr; break;
            // Only the panel for the current layout can be reported; the other one passes as
            // found. In the wide layout a missing panel passes here and fails at the next case, so
            // the log names "Curtain169CanvasPanel".
            case NAME_PANEL: found = wide || root; break;
            case NAME_WIDE_PANEL: found = !wide || root; break;
            case NAME_TEXT:
            // A child that isn't a label counts as missing. Without a panel one of the two cases
            // above has already ended the loop.
            case NAME_IMAGE: found = root && FtCast<FLabel>(root->FindChild(FName(kNames[i]))); break;
            case NAME_BACKDROP: found = m_pSpriteSet && m_pSpriteSet->FindCell(FName(kNames[i])) >= 0; break;
            case NAME_GEARS: found = m_pSpriteSet && m_pSpriteSet->FindAnimation(FName(kNames[i])) >= 0; break;
            default: break;
        }
        if (!found) missing = kNames[i];
    }
    // The curtain carries the journey through whatever it lacks; it only
    // draws less.
    if (missing) {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"ZBWiiUIContextCurtain: the storage \"%hs\" lacks \"%hs\"; the curtain works without its picture\n",
               kStorage, missing);
    }

    if (root) {
        ShowCanvasPanel(root);
        root->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        if (m_pGame) root->RenderTransform = m_pGame->GetRenderTransform();
        // The label gets its own count because GetGearsPlace reads it at each draw. If the panel
        // has no such label, the pointer is null and the gears are left out.
        FtReplaceCounted(m_pImageLabel, FtCast<FLabel>(root->FindChild(FName(kNames[NAME_IMAGE]))));
        if (m_pSpriteSet && m_pSpriteSet->FindCell(FName(kNames[NAME_BACKDROP])) >= 0) {
            FSpriteBrush* backdrop = new (root, FName::NONE, FName::NONE, 0)
                FSpriteBrush(m_pSpriteSet, FName(kNames[NAME_BACKDROP]), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
            root->SetBackgroundBrush(backdrop);
            // Gives up the creating reference once the panel has the brush.
            backdrop->Release();
        }
    }
    if (m_pSpriteSet) {
        FtSafeRelease(m_pGearsSprite);
        m_pGearsSprite = new (nullptr, FName::NONE, FName::NONE, 0) FSprite(m_pSpriteSet);
        if (m_pGearsSprite) m_pGearsSprite->Play(FName(kNames[NAME_GEARS]), FSprite::LOOP);
        // The gears turn about their own places: the extent of the first
        // pose centres them all along.
        const int32_t animation = m_pSpriteSet->FindAnimation(FName(kNames[NAME_GEARS]));
        const int32_t pose = m_pSpriteSet->GetAnimationPose(animation, 0.0f);
        // Without a valid pose the centre keeps its earlier value, which is 0, 0 from the
        // constructor.
        if (pose >= 0 && pose < m_pSpriteSet->Poses.GetCount()) {
            float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
            bool any = false;
            const FSpriteSet::Pose& shown = m_pSpriteSet->Poses[pose];
            for (int i = 0; i < shown.Cells.GetCount(); i++) {
                const FSpriteSet::PoseCell& placed = shown.Cells[i];
                // A pose cell with an index outside the set adds nothing to the extent.
                if (placed.Cell < 0 || placed.Cell >= m_pSpriteSet->Cells.GetCount()) continue;
                const FRect& bounds = m_pSpriteSet->Cells[placed.Cell].Bounds;
                // A negative scale swaps the two edges, hence the min and max below. Position 20
                // with bounds 0 to 10 and scale -1 gives cl 20 and cr 10, so the left edge is 10.
                const float cl = placed.Position.x + bounds.l * placed.Scale.x;
                const float cr = placed.Position.x + bounds.r * placed.Scale.x;
                const float ct = placed.Position.y + bounds.t * placed.Scale.y;
                const float cb = placed.Position.y + bounds.b * placed.Scale.y;
                // The first cell sets the box instead of being merged with the starting zeros,
                // which would stretch the box to the origin.
                l = any ? std::min(l, std::min(cl, cr)) : std::min(cl, cr);
                r = any ? std::max(r, std::max(cl, cr)) : std::max(cl, cr);
                t = any ? std::min(t, std::min(ct, cb)) : std::min(ct, cb);
                b = any ? std::max(b, std::max(ct, cb)) : std::max(ct, cb);
                any = true;
            }
            // Edges of 10 and 50 give a centre of 30.
            m_GearsCentre[0] = 0.5f * (l + r);
            m_GearsCentre[1] = 0.5f * (t + b);
        }
    }
    // Set whatever was missing, since Tick stays in the intro until the job is done and the
    // journey would stop there.
    SetJobDone(1);
    RaiseUIContextFlags(kOverlayFlag);
}

void ZBWiiUIContextCurtain::PlayIntro() {
    using namespace zbwiiuicontextcurtain;
    ZBWiiUIContext::PlayIntro();
    m_AnimationClock = 0.0f;
    // A draw from an earlier showing must not count: Tick starts the work only after a draw that
    // follows this point.
    m_Rendered = 0;
    // StartWork sets this again if the coming load is for the editor.
    m_EditorLoad = 0;
    // A remote lost while the curtain stands shows no error box.
    if (FUserManager* users = FtGetUserManager()) {
        // The lock is held for the whole walk over the users, so that count and entries belong
        // together.
        FLocked locked(users);
        for (int i = 0; i < users->GetUserCount(); i++) SetControllerCheck(users->GetUser(i), false);
    }
    // Finish subtracts this to log how long the curtain stood.
    m_StartTime = FApplication::StaticGetRunTime();
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextCurtain::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    m_AnimationClock = 0.0f;
    SetState(DISPLAY_OUTRO);
}

// Returns false and leaves the outputs untouched if the sprite, the label or the panel is missing.
// Either output pointer may be null.
bool ZBWiiUIContextCurtain::GetGearsPlace(float* x, float* y) const {
    if (!m_pGearsSprite || !m_pImageLabel || !m_pRootPanel) return false;
    // The label's centre, placed as the panel is drawn.
    const FRect rect = m_pImageLabel->GetRect();
    FVector3 centre(0.5f * (rect.l + rect.r), 0.5f * (rect.t + rect.b), 0.0f);
    // The same render transform that EventJobDone gave the panel is applied here, so the gears
    // stay on the label when the picture is scaled or moved.
    FtVec3TransformCoord(&centre, &centre, &m_pRootPanel->RenderTransform);
    if (x) *x = centre.x;
    if (y) *y = centre.y;
    return true;
}

void ZBWiiUIContextCurtain::Render(FScene* scene) {
    ZBWiiUIContext::Render(scene);
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    float x = 0.0f, y = 0.0f;
    if (device && IsJobDone() && GetGearsPlace(&x, &y)) {
        const float w = float(viewport->GetOutputWidth()), h = float(viewport->GetOutputHeight());
        FMatrix4 view, projection, place;
        view.LookAt(FVector3(0.0f, 0.0f, -1.0f), FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, 1.0f, 0.0f));
        // The projection spans the viewport's output width and height, so the translation below is
        // in output pixels.
        projection.Ortho(0.0f, h, 0.0f, w, 100.0f, -100.0f);
        FScene flat(device, view, projection, 0.0f, 0.0f);
        // Taking off the pose's own centre puts the middle of the gears on the label's centre:
        // with a label at x 320 and a centre of 30 the sprite moves by 290.
        FtMatrixTranslation(&place, x - m_GearsCentre[0], y - m_GearsCentre[1], 0.0f);
        device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
        device->SetBlendFunc(FGraphicsDevice::BLEND_SRCALPHA, FGraphicsDevice::BLEND_INVSRCALPHA);
        m_pGearsSprite->Draw(&flat, place, FVector4(1.0f, 1.0f, 1.0f, 1.0f), 0);
        device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
    }
    // Set even when no gears were drawn; a curtain without its picture must still let Tick start
    // the work.
    m_Rendered = 1;
}

// Tick asks this on each tick of the intro until it returns true, and the call can change the
// professor: from state 0 he is told to come in and the answer is no, until a later tick finds him
// in state 1 or 2.
bool ZBWiiUIContextCurtain::ProfessorLetsIn() {
    using namespace zbwiiuicontextcurtain;
    ZBWiiProfessorQueue* professor =
        m_pGame ? ZBWiiProfessorQueue::StaticOf(m_pGame->GetUIContext(kScreenProfessor)) : nullptr;
    // Without a professor the curtain goes on as if he stood ready.
    if (!professor) return true;
    const int32_t state = professor->GetProfessorState();
    if (state == kProfessorGone) {
        professor->SetProfessorState(kProfessorEnter);
        return false;
    }
    if (state >= kProfessorBusy) {
        // Returning true ends the asking, so these requests are appended once for each showing.
        for (int32_t request : kProfessorAfterBusy) professor->AppendRequest(request);
        return true;
    }
    // 1 and 2: he stands ready; 3 to 10: he is busy with something else.
    return state == 1 || state == 2;
}

// A level record takes precedence over the next screen. With neither, nothing starts and the
// curtain leaves as soon as the loader is idle.
void ZBWiiUIContextCurtain::StartWork() {
    using namespace zbwiiuicontextcurtain;
    if (!m_pGame) return;
    if (m_pLevelInfo) {
        // From here on Tick also makes the outro wait for the professor to be gone.
        if (m_pLevelInfo->ModeId == ZBWiiGame::MODE_EDITOR) m_EditorLoad = 1;
        m_pGame->LoadLevel(m_pLevelInfo);
    } else if (m_NextScreen >= 0) {
        // The step is queued before the mode changes.
        m_pGame->QueueStartUpStep(kStepMenuScreens);
        m_pGame->SetNewMode(ZBWiiGame::MODE_MENU, uint32_t(m_NextScreen));
    }
}

void ZBWiiUIContextCurtain::Tick(float dt) {
    using namespace zbwiiuicontextcurtain;
    ZBWiiUIContext::Tick(dt);
    if (m_pGearsSprite) m_pGearsSprite->Tick(dt);
    switch (State) {
        case DISPLAY_INTRO:
            // The job test comes first because ProfessorLetsIn has side effects; he isn't called
            // in while the pictures are still loading.
            if (IsJobDone() && ProfessorLetsIn()) SetState(DISPLAY_INTRO_DONE);
            break;
        case DISPLAY_INTRO_DONE:
            // The work starts once the curtain covers the picture.
            if (!m_Rendered) break;
            // The work starts before the state changes, so the loader is first asked whether it is
            // idle on a later tick, after the load has been requested.
            StartWork();
            SetState(DISPLAY_SHOWN);
            break;
        case DISPLAY_SHOWN: {
            // Idle means no thread in a load and no job queued, read at one
            // moment under the loader's lock; with jobs queued the loader
            // resumes its suspended threads (the HOME menu suspends them).
            FObjectLoader* loader = FtGetObjectLoader();
            // A missing loader counts as idle.
            if (loader && loader->IsBusy()) break;
            if (m_EditorLoad && m_pGame) {
                // He leaves before the editor opens.
                ZBWiiProfessorQueue* professor =
                    ZBWiiProfessorQueue::StaticOf(m_pGame->GetUIContext(kScreenProfessor));
                const int32_t state = professor ? professor->GetProfessorState() : kProfessorGone;
                // State 1 or 2 implies that the professor exists, since a missing one reads as
                // gone. PlayOutro follows in the same tick, so the request is appended once.
                if (state == 1 || state == 2) professor->AppendRequest(kProfessorLeave);
            }
            PlayOutro();
            break;
        }
        case DISPLAY_OUTRO:
            if (m_EditorLoad && m_pGame) {
                // Without a professor he has left already.
                const int32_t state = ZBWiiProfessorQueue::StaticStateOf(m_pGame->GetUIContext(kScreenProfessor));
                // Holds the outro on each tick until his state is 0; other loads pass straight
                // through.
                if (state != kProfessorGone) break;
            }
            SetState(DISPLAY_OUTRO_DONE);
            break;
        case DISPLAY_OUTRO_DONE:
            Finish();
            break;
        default: break;
    }
}

void ZBWiiUIContextCurtain::Finish() {
    using namespace zbwiiuicontextcurtain;
    if (FUserManager* users = FtGetUserManager()) {
        // The inner scope drops the lock before StaticStartLevelPlay takes it again.
        FLocked locked(users);
        // Only user 0 gets the controller check back here; the others get it in
        // StaticStartLevelPlay, and only in a multi-player level without help.
        if (users->GetUserCount() > 0) SetControllerCheck(users->GetUser(0), true);
    }
    // The record isn't cleared afterwards, so a later showing loads a level again unless
    // SetLoadLevelInfo is called with null.
    if (m_pLevelInfo) {
        StaticStartLevelPlay(m_pGame);
    } else {
        ReopenMenus();
    }
    const uint64_t now = FApplication::StaticGetRunTime();
    // Run time counts in microseconds: a difference of 2500000 is logged as 2.500 seconds.
    const float seconds = float(int64_t(now - m_StartTime)) * 0.000001f;
    FtLogf(FTextDevice::FORMAT_DEFAULT, kRule);
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"ZBWiiUIContextCurtain:: Displayed for %3.3f Seconds!\n", double(seconds));
    FtLogf(FTextDevice::FORMAT_DEFAULT, kRule);
    SetState(DISPLAY_HIDDEN);
}

// Does nothing when there is no game or CanOpenScreen refuses the screen.
void ZBWiiUIContextCurtain::Open(uint32_t from, uint32_t id, int argument) {
    if (m_pGame && CanOpenScreen(id)) m_pGame->NextUIContext(from, id, argument);
}

void ZBWiiUIContextCurtain::ReopenMenus() {
    using namespace zbwiiuicontextcurtain;
    if (!m_pGame || m_pGame->GetCurrentModeID() != ZBWiiGame::MODE_MENU) return;
    ZBWiiMode* menu = m_pGame->GetCurrentMode();
    // Falls back to screen 0 if the game has no current mode.
    const uint32_t screen = menu ? menu->GetLastActiveContext() : 0;
    if (StaticStandsOnScroll(screen)) {
        // Each screen is opened from the one before it: for screen 12 the order is 2, then 5, then
        // 12.
        Open(0, kScreenWall, 0);
        Open(kScreenWall, kScreenScroll, 0);
        Open(kScreenScroll, screen, -1);
    } else {
        Open(0, screen, 0);
    }
    m_pGame->SetScoresVisible(1);
}

void ZBWiiUIContextCurtain::StaticStartLevelPlay(ZBWiiGame* game) {
    using namespace zbwiiuicontextcurtain;
    ZBWiiMode* mode = game ? game->GetCurrentMode() : nullptr;
    // Accepts a null game, and leaves any mode that isn't a play mode as it is.
    if (!mode || !mode->IsKindOf(ZBWiiPlayMode::StaticGetClass())) return;
    ZBWiiPlayMode* play = static_cast<ZBWiiPlayMode*>(mode);
    play->SetPlayMode(ZBWiiPlayMode::PLAY_BUILDING);
    const uint32_t id = game->GetCurrentModeID();
    // A help level starts no task context in either mode, but a mode controller still gets its
    // task shown.
    const bool help = game->GetHelpLevel() != nullptr;
    if (id == ZBWiiGame::MODE_SINGLE_PLAYER) {
        if (play->GetModeController()) {
            // A tutorial shows the task its own way.
            play->SetTaskShown(1);
        } else if (!help) {
            play->StartTaskContext();
        }
    } else if (id == ZBWiiGame::MODE_MULTI_PLAYER && !help) {
        play->StartTaskContext();
        FUserManager* users = FtGetUserManager();
        if (!users) return;
        FLocked locked(users);
        // Starts at 1 because Finish has already dealt with user 0.
        for (int i = 1; i < users->GetUserCount(); i++) {
            FUser* user = users->GetUser(i);
            FObject* data = user ? user->GetUserData() : nullptr;
            // A user with other data, or with a negative player number, takes no part in the level
            // and keeps the check off.
            if (data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) &&
                static_cast<ZBWiiUserData*>(data)->GetPlayerNumber() >= 0) {
                SetControllerCheck(user, true);
            }
        }
    }
}
