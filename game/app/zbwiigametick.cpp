// The game's frame tick, its rendering and the console's requests.
#include <cmath>

#include "engine/app/application.h"
#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/refcount.h"
#include "engine/graphics/camera.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/physics/physicsdevice.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/renderer.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/timerwii.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvas.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiibanner.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiremote.h"
#include "game/services/zbwiic24manager.h"
#include "game/services/zbwiihomemenu.h"
#include "game/services/zbwiiskmanager.h"
#include "game/ui/zbwiierrorbox.h"
#include "game/ui/zbwiiuicontext.h"
#include "platform/dvd/dvd.h"
#include "platform/os/ossystem.h"
#include "platform/vi/vi.h"
#include "platform/vi/viframe.h"

namespace zbwiigametick {
// Rounds of the wait for the loader's threads, 50 milliseconds apart.
constexpr int64_t kLoaderWaitMicroseconds = 50000;
// The third screen group is polled at most this often.
constexpr double kUIPollSeconds = 2.0;
// The video gamma setting of 1.0.
constexpr int32_t kGammaOne = 10;

// A zero, infinite or NaN length gives +z instead of a division, so the caller gets a usable
// direction even when the camera's eye and target coincide. The negated comparison is what catches
// NaN. For example (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
FVector3 Normalized(const FVector3& v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0f) || !std::isfinite(length)) return FVector3(0.0f, 0.0f, 1.0f);
    return FVector3(v.x / length, v.y / length, v.z / length);
}
}  // namespace zbwiigametick

// ---- console callbacks ---------------------------------------------------------------

void ZBWiiGame::ResetCallback() { ms_bResetCalled = 1; }
// Like the reset callback, it only raises a flag. The stopping and the system call are left to
// ServeConsoleRequest on the game's tick.
void ZBWiiGame::PowerCallback() { ms_bPowerCalled = 1; }
void ZBWiiGame::ReturnToMenuCallback() { ms_bReturnToMenuCalled = 1; }

// ---- helpers ---------------------------------------------------------------------------

ZBWiiErrorBox* ZBWiiGame::GetErrorBox() const {
    // The result is null for an empty slot as well as for a screen of another class, so callers
    // have to test it.
    return dynamic_cast<ZBWiiErrorBox*>(static_cast<FUIContext*>(m_apScreens[SCREEN_MESSAGE_ERROR]));
}

// The box comes up without buttons, so the player cannot dismiss it. CheckDrive and TickGame close
// it again once the condition they reported has passed.
void ZBWiiGame::ShowErrorBox(uint32_t message) {
    ZBWiiErrorBox* box = GetErrorBox();
    if (!box) return;
    box->SetErrorMsg(message);
    box->SetButtonMask(0);
    box->RaiseRebuildFlags(ZBWiiErrorBox::REBUILD_BUTTONS);
    NextUIContext(0, SCREEN_MESSAGE_ERROR, 0);
}

// A save that a profile has only requested counts as well as one under way. ServeConsoleRequest
// relies on this to hold back a restart or shutdown until nothing is left to write.
bool ZBWiiGame::IsSaveInProgress() {
    if (m_SaveInProgress) return true;
    if (m_pBanner && m_pBanner->IsBannerSaving()) return true;
    for (int i = 0; i < m_Profiles.GetCount(); i++) {
        if (m_Profiles[i] && (m_Profiles[i]->GetStateFlags() & ZBWiiProfile::STATE_SAVE_REQUESTED)) return true;
    }
    return false;
}

// Runs once in a tick: from ServeConsoleRequest when a console request is up, otherwise at the end
// of Tick's normal path. Saves therefore move on in both cases.
void ZBWiiGame::TickProfilesAndBanner(float dt, uint32_t step) {
    for (int i = 0; i < m_Profiles.GetCount(); i++) {
        if (ZBWiiProfile* profile = m_Profiles[i]) {
            // Keeps the profile alive until its Tick returns, even if its slot in m_Profiles is
            // released and refilled meanwhile, as ConfirmProfileDelete does.
            FHold hold(profile);
            profile->Tick(dt, step);
        }
    }
    if (m_pBanner) m_pBanner->Tick(dt, step);
}

// ---- Tick ------------------------------------------------------------------------------

void ZBWiiGame::CheckDrive() {
    ZBWiiUIContext* notice = m_apScreens[SCREEN_STRAP_USAGE];
    // While the strap notice is on display the drive is not looked at, so no disc message can
    // cover it.
    if (notice && notice->GetState() != ZBWiiUIContext::DISPLAY_HIDDEN) return;
    int32_t status = DVDGetDriveStatus();
    ZBWiiUIContext* boxScreen = m_apScreens[SCREEN_MESSAGE_ERROR];
    ZBWiiErrorBox* box = GetErrorBox();
    uint32_t message = 0;
    switch (status) {
        case DVD_STATE_NO_DISK: message = ZBWiiErrorBox::MESSAGE_NO_DISC; break;
        case DVD_STATE_WRONG_DISK: message = ZBWiiErrorBox::MESSAGE_WRONG_DISC; break;
        case DVD_STATE_RETRY: message = ZBWiiErrorBox::MESSAGE_RETRY; break;
        default: break;
    }
    if (message) {
        if (!box) return;
        // A different message already on display is first played out, and the new one follows on a
        // later tick, once the box is off display. If the box shows "no disc" and the drive then
        // reports a wrong disc, this tick starts the outro, the next ones wait, and then the
        // wrong-disc message is shown.
        if (!boxScreen->IsOnDisplay()) {
            ShowErrorBox(message);
        } else if (box->GetErrorMsg() != message && boxScreen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) {
            boxScreen->PlayOutro();
        }
        return;
    }
    // After a fatal drive error the reset and power callbacks are taken away and event delivery is
    // switched off. The flag is added to the manager's others, and nothing here takes it back.
    if (status == DVD_STATE_FATAL_ERROR) {
        OSSetResetCallback(nullptr);
        OSSetPowerCallback(nullptr);
        if (m_pEventManager) m_pEventManager->SetEventFlags(m_pEventManager->GetFlags() | FEventManager::FLAG_DELIVERY_OFF);
        return;
    }
    if (box && boxScreen->IsInWindow() && boxScreen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) {
        uint32_t shown = box->GetErrorMsg();
        // The drive has recovered, so only a message in the disc range is closed. The box is
        // shared with the save-memory and remote messages, which have to stay until their own
        // condition ends.
        if (shown >= ZBWiiErrorBox::MESSAGE_NO_DISC && shown <= ZBWiiErrorBox::MESSAGE_RETRY) boxScreen->PlayOutro();
    }
}

void ZBWiiGame::CheckSaveMemory() {
    // The results are shown before the check is made, so a finding raised further down reaches the
    // screen on a later tick at the earliest.
    if (m_SaveMemoryFlags & NAND_SHOW_RESULTS) DisplayResults();
    if (!(m_SaveMemoryFlags & NAND_CHECK_SPACE)) return;
    // Cleared first: a check that could not be made raises it again for the next tick.
    m_SaveMemoryFlags &= ~uint32_t(NAND_CHECK_SPACE);
    CheckNANDSpaceINodes();
    FFileSystem* files = FtGetFileSystem();
    // Read straight after the check, because it is the file system's last result. Without a file
    // system it counts as 0 and raises nothing. At most one of the three findings below is added.
    int result = files ? files->GetLastResult() : 0;
    if (result == -5 || result == -15) {
        m_SaveMemoryFlags |= NAND_FILE_CORRUPTED;
    } else if (result == -4) {
        m_SaveMemoryFlags |= NAND_MEMORY_DAMAGED;
    } else if (result == -64) {
        m_SaveMemoryFlags |= NAND_ACCESS_FAILED;
    }
}

// Silences sound and controller effects, then blocks until the loader's threads are idle. The jobs
// are removed before the wait, since queued ones would set the threads going again. The wait has
// no upper limit.
void ZBWiiGame::StopForConsoleCall() {
    if (m_pMainViewport) {
        if (FSoundDevice* sound = m_pMainViewport->GetSoundDevice()) sound->Exit();
        if (FInputDevice* input = m_pMainViewport->GetInputDevice()) input->StopAllEffects();
    }
    if (FObjectLoader* loader = FtGetObjectLoader()) {
        loader->RemoveAllJobs();
        // IsBusy resumes suspended threads while jobs are still queued.
        while (loader->IsBusy()) OSSleepTicks(OSMicrosecondsToTicks(zbwiigametick::kLoaderWaitMicroseconds));
    }
}

// Returns true whenever a request is up, whether it was carried out, handed to the HOME menu or is
// still waiting for a save. Tick then skips the game for that tick.
bool ZBWiiGame::ServeConsoleRequest(float dt, uint32_t step) {
    const bool reset = ms_bResetCalled != 0, power = ms_bPowerCalled != 0;
    const bool menu = ms_bReturnToMenuCalled != 0, dataManager = ms_bReturnToDataManagerCalled != 0;
    if (!reset && !power && !menu && !dataManager) return false;
    TickProfilesAndBanner(dt, step);
    // A request waits for a save in progress, whatever the error box shows:
    // the save completes first (the profiles and the banner keep ticking).
    if (IsSaveInProgress()) return true;
    // With the HOME menu open, a reset or power request is passed to its black-out, with 1 for
    // power and 0 for reset. The flags are cleared so the next tick does not start it again. The
    // two return requests go on to the shutdown below.
    if (m_pHomeMenu && m_pHomeMenu->IsMenuOpen() && !menu && !dataManager) {
        m_pHomeMenu->StartBlackOut(power ? 1 : 0);
        StaticClearRequests();
        return true;
    }
    StopForConsoleCall();
    Quit(0);
    VISetGamma(zbwiigametick::kGammaOne);
    VISetBlack(1);
    // The gamma and black settings take effect at a retrace after the flush, so the wait lets the
    // screen go black before the system call.
    VIFlush();
    VIWaitForRetrace();
    // Set before the call, so that Tick and Render do nothing more should control come back here.
    m_SystemCallMade = 1;
    // When several requests are up, reset wins over power, power over the data manager, and that
    // over the Wii menu. Power and menu raised together therefore switch the console off.
    if (reset) {
        OSReport("Restart.\n");
        OSRestart(0);
    } else if (power) {
        OSReport("Power off.\n");
        OSShutdownSystem();
    } else if (dataManager) {
        OSReport("Return to DataManager.\n");
        OSReturnToDataManager();
    } else {
        OSReport("Return to WiiMenu.\n");
        OSReturnToMenu();
    }
    return true;
}

void ZBWiiGame::TickGame(float dt, uint32_t step) {
    if (FObjectLoader* loader = FtGetObjectLoader()) loader->Tick(dt);
    // The message service: a worker started for waiting jobs, the handlers of ended ones called.
    if (m_pMessageService) static_cast<ZBWiiC24Manager*>(m_pMessageService)->Tick(dt);

    // Player one's remote gone: the error box, and nothing else of the game this step.
    FUserManager* users = FtGetUserManager();
    if (users) {
        for (int i = 0; i < users->GetUserCount(); i++) {
            FUser* user = users->GetUser(i);
            if (user && (user->GetUserFlags() & 0x1) && user->GetUserState() == 1) {
                ZBWiiUIContext* box = m_apScreens[SCREEN_MESSAGE_ERROR];
                // Another message already in the box is not overwritten, but the step still ends
                // at the return below. Only the loader and the message service have run by then.
                if (box && GetErrorBox() && box->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN) {
                    ShowErrorBox(ZBWiiErrorBox::MESSAGE_REMOTE_GONE);
                }
                return;
            }
        }
    }
    // Reached only when the player-one check above found nobody missing, so a box still showing
    // the remote message can go. Other messages are left alone.
    if (ZBWiiErrorBox* box = GetErrorBox()) {
        ZBWiiUIContext* boxScreen = m_apScreens[SCREEN_MESSAGE_ERROR];
        if (boxScreen->IsInWindow() && box->GetErrorMsg() == ZBWiiErrorBox::MESSAGE_REMOTE_GONE &&
            boxScreen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) {
            boxScreen->PlayOutro();
        }
    }
    // No mode runs while a switch is pending; the user manager's thread
    // changes no user meanwhile.
    if (m_pCurrentMode && m_CurrentModeID != MODE_SWITCHING) {
        FLocked locked(users);
        // The mode stays alive until its Tick returns, even if the game drops its own reference
        // during the call.
        FHold hold(m_pCurrentMode);
        m_pCurrentMode->Tick(dt, step);
    }
    TickMotionCursors(dt, step);
    if (m_pWindow) m_pWindow->Tick(dt, step);
    if (m_pEventManager) {
        FLocked locked(m_pEventManager);
        m_pEventManager->Tick(dt);
    }
    // The part help's remote model, while it is shown and once it has loaded.
    if (m_ShowRemoteModel && m_pRemoteModel && m_pRemoteModel->IsLoaded()) m_pRemoteModel->Tick(dt);
    if (m_pAwards) m_pAwards->Tick(dt);
    // Placed after the mode, the window and the events, so the current mode is not exchanged while
    // one of them is still working with it.
    SwitchMode();
    // Counts only steps that get this far: time with the remote gone, the HOME menu open or the
    // keyboard open is left out.
    m_RunningTime += dt;
}

void ZBWiiGame::Tick(float dt, uint32_t step) {
    // Once a console call has been made the run is ending: nothing more is served.
    if (m_SystemCallMade) return;
    // The drive and the save memory are checked before requests are served, so their messages can
    // still appear while a request waits for a save.
    CheckDrive();
    CheckSaveMemory();
    if (!ServeConsoleRequest(dt, step)) {
        if (g_bResetCaches) {
            if (FGraphicsDevice* graphics = m_pMainViewport ? m_pMainViewport->GetGraphicsDevice() : nullptr) {
                graphics->ResetCaches();
            }
            // Cleared even without a graphics device, so the request is dropped rather than kept
            // for later.
            g_bResetCaches = 0;
        }
        if ((m_DoneFlags & DONE_UI_SETTINGS) && m_StartUpQueue.GetCount() > 0) {
            // One step per tick, in queue order.
            const int32_t queued = m_StartUpQueue[0];
            // Taken off the queue before it runs, so the step sees the queue without itself.
            m_StartUpQueue.Remove(0);
            InitFromQueue(queued);
        }
        if ((m_StartedSteps & 0x100) && !(m_DoneFlags & DONE_THIRD_SCREEN_GROUP)) {
            // The run clock: a run by steps finds the group done at the same step every time.
            const uint64_t now = FApplication::StaticGetRunTime();
            // The run time is in microseconds: a difference of 2,500,000 gives 2.5 seconds and
            // polls, 1,500,000 does not.
            if (double(now - m_LastUIPollTime) * 0.000001 > zbwiigametick::kUIPollSeconds) {
                if (IsInitUIContextsJobDone(0x100)) m_DoneFlags |= DONE_THIRD_SCREEN_GROUP;
                m_LastUIPollTime = now;
            }
        }
        FSoundDevice* sound = m_pMainViewport ? m_pMainViewport->GetSoundDevice() : nullptr;
        if ((m_DoneFlags & DONE_UI_SOUNDS) && sound) {
            // A finished channel is forgotten, so that a later volume change, as in
            // SetActiveProfile, does not reach another sound playing on that number.
            if (m_MusicChannel >= 0 && !sound->IsPlaying(m_MusicChannel)) m_MusicChannel = -1;
            FCamera* camera = m_pLevel ? m_pLevel->GetCamera() : nullptr;
            if (camera) {
                FVector3 eye = camera->GetEye(), target = camera->GetTarget();
                FVector3 toward(target.x - eye.x, target.y - eye.y, target.z - eye.z);
                // The listener sits three quarters of the way from the eye to the target. With the
                // eye at the origin and the target at (0, 0, 8) it is at (0, 0, 6), facing (0, 0,
                // 1).
                sound->SetListenerPosition(
                    FVector3(eye.x + 0.75f * toward.x, eye.y + 0.75f * toward.y, eye.z + 0.75f * toward.z));
                sound->SetListenerOrientation(zbwiigametick::Normalized(toward), FVector3(0.0f, 1.0f, 0.0f));
            }
        }
        // Only one of the three runs in a tick, the HOME menu before the keyboard before the game.
        // Render chooses in the same order, so what is drawn is what is ticked.
        if (m_pHomeMenu && m_pHomeMenu->IsMenuOpen()) {
            m_pHomeMenu->Tick(dt, step);
        } else if (m_pKeyboard && m_pKeyboard->IsKeyboardOpen()) {
            m_pKeyboard->Tick(dt, step);
            // TickGame is skipped here, so events and cursors are ticked separately to keep the
            // keyboard usable.
            if (m_pEventManager) {
                FLocked locked(m_pEventManager);
                m_pEventManager->Tick(dt);
            }
            TickMotionCursors(dt, step);
        } else {
            TickGame(dt, step);
        }
        TickProfilesAndBanner(dt, step);
    }
    if (m_pMainViewport && !m_pMainViewport->IsVisible()) Quit(0);
}

// The help level is stepped here and in PostTick, each time after the base class has done its
// part.
void ZBWiiGame::PreTick(float dt) {
    FGame::PreTick(dt);
    if (m_pHelpLevel) m_pHelpLevel->PreTick(dt);
}

void ZBWiiGame::PostTick(float dt) {
    FGame::PostTick(dt);
    if (m_pHelpLevel) m_pHelpLevel->PostTick(dt);
}

// ---- Render ----------------------------------------------------------------------------

int ZBWiiGame::Render(FCanvas* canvas) {
    // From here on no new frame is drawn, so the last one presented stays up while the request
    // waits.
    if (ms_bResetCalled || ms_bPowerCalled || ms_bReturnToMenuCalled || m_SystemCallMade) return 1;
    // A new frame: the model drawing's warnings may be given again.
    m_DrawWarningsLogged = 0;
    FGame::Render(canvas);
    FGraphicsDevice* graphics = canvas ? canvas->GraphicsDevice : nullptr;
    if (!graphics) return 1;
    graphics->BeginScene();
    graphics->Clear(7, m_ClearColor);
    if (m_pHomeMenu && m_pHomeMenu->IsMenuOpen()) {
        // The frozen level, then the menu over it in place of the interface.
        ZBWiiMode* mode = m_pCurrentMode;
        // Holds the mode while it draws. A null mode is possible and leaves only the menu.
        FHold hold(mode);
        if (mode) mode->Render(canvas);
        m_pHomeMenu->Render();
    } else if (m_pKeyboard && m_pKeyboard->IsKeyboardOpen()) {
        m_pKeyboard->Render();
        graphics->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
        graphics->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
        DrawMotionCursors(graphics);
    } else {
        ZBWiiMode* mode = m_pCurrentMode;
        // The local pointer and the hold make Render and PostRender go to the same mode, even if
        // the current mode changes between them.
        FHold hold(mode);
        if (mode) mode->Render(canvas);
        graphics->Clear(2, FVector4(0.0f, 0.0f, 0.0f, 0.0f));
        if (m_pWindow) m_pWindow->Render(m_pUIScene);
        if (mode) {
            graphics->Clear(2, FVector4(0.0f, 0.0f, 0.0f, 0.0f));
            mode->PostRender(canvas);
        }
        graphics->Clear(2, FVector4(0.0f, 0.0f, 0.0f, 0.0f));
        // The part help's remote model, over the screens.
        if (m_ShowRemoteModel && m_pRemoteModel && m_pRemoteModel->IsLoaded()) {
            m_pRemoteModel->PreDraw();
            m_pRemoteModel->Render(m_pUIScene);
        }
        // Drawn after the remote model, so the window's second pass lies over it. The cursors come
        // last of all.
        if (m_pWindow) m_pWindow->PostRender(m_pUIScene);
        graphics->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
        graphics->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
        DrawMotionCursors(graphics);
    }
    // Undoes the blending switched on for the cursors, for whichever branch was taken.
    graphics->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
    graphics->EndScene();
    graphics->Present();
    return 1;
}
