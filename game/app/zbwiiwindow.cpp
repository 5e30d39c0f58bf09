/*
 * Brings screens into the window and takes them out, starting each one only once its resources are
 * loaded. A screen that is ready is activated inside the add call; one still loading sits in
 * PendingContexts until Tick finds its job done, moves it to Contexts and activates it there.
 * Removal clears a screen from both lists before its handlers and users go. Contexts also serves
 * two lookups made under the window's lock: which screens a leaving or returning player affects,
 * and which corners the open editor menus occupy.
 */
#include "game/app/zbwiiwindow.h"

#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/uicontext.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/ui/zbwiiuicontext.h"

FIMPLEMENT_CLASS(ZBWiiWindow, FWindow)

namespace zbwiiwindow {
bool IsLoading(FUIContext* context) { return (context->GetFlags() & FObject::FLAG_JOB_PENDING) != 0; }

// A screen's activation when it enters the window.
void Activate(FUIContext* context, int parameter) {
    // A context that is not a ZBWiiUIContext skips these three steps and only has its layout
    // updated. The parameter is set before the intro starts, so the intro can already rely on it.
    if (ZBWiiUIContext* screen = dynamic_cast<ZBWiiUIContext*>(context)) {
        screen->ActivateEventHandler();
        screen->InitParameter(parameter);
        screen->PlayIntro();
    }
    context->UpdateLayout();
}
}  // namespace zbwiiwindow

void ZBWiiWindow::AddUIContext(FUIContext* context, FUser** users, int count, int parameter) {
    if (!context) return;
    FLocked locked(this);
    // A screen shown again while it is still listed (or still waiting for
    // its loading) is not listed a second time: it takes the users and,
    // once loaded, starts again.
    bool pending = false;
    for (int i = 0; i < PendingContexts.GetCount(); i++) {
        if (PendingContexts[i].Context == context) {
            PendingContexts[i].Parameter = parameter;
            pending = true;
        }
    }
    if (pending || IsListed(context)) {
        for (int i = 0; users && i < count; i++) {
            if (users[i]) context->AddUser(users[i]);
        }
    } else {
        FWindow::AddUIContext(context, users, count, parameter);
    }
    // A screen the engine's add has just taken in while it is still loading is skipped here and
    // left to Tick.
    if (!pending && !zbwiiwindow::IsLoading(context)) zbwiiwindow::Activate(context, parameter);
}

void ZBWiiWindow::Tick(float dt, uint32_t step) {
    // Runs backwards so that Remove(i) shifts only entries already visited.
    for (int i = PendingContexts.GetCount() - 1; i >= 0; i--) {
        if (i >= PendingContexts.GetCount()) continue;  // an activation removed entries
        FUIContext* context = PendingContexts[i].Context;
        // A null entry does not count as loading: it falls through, is removed and then skipped.
        if (context && zbwiiwindow::IsLoading(context)) continue;
        // The parameter is copied and the entry removed before activation, because activation may
        // change the list and i would then point elsewhere.
        const int parameter = PendingContexts[i].Parameter;
        PendingContexts.Remove(i);
        if (!context) continue;
        FLocked locked(this);
        context->AddRef();
        if (context->UIContextFlags & FUIContext::FLAG_EXCLUSIVE) {
            Contexts.Insert(context, Contexts.Begin(), 0);
        } else {
            Contexts.Insert(context, Contexts.End(), 1);
        }
        zbwiiwindow::Activate(context, parameter);
    }
    FWindow::Tick(dt, step);
}

void ZBWiiWindow::RemoveUIContext(FUIContext* context) {
    // Held across the removal, so the screen outlives its handlers' removal.
    if (context) context->AddRef();
    // The pending sweep, the handlers and the users follow the engine's removal; the reference
    // taken above is given back last, since each of those steps still uses the screen.
    FWindow::RemoveUIContext(context);
    // A screen still waiting for its loading leaves the pending list too.
    {
        FLocked locked(this);
        for (int i = PendingContexts.GetCount() - 1; i >= 0; i--) {
            if (PendingContexts[i].Context == context) PendingContexts.Remove(i);
        }
    }
    if (!context) return;
    if (ZBWiiUIContext* screen = dynamic_cast<ZBWiiUIContext*>(context)) screen->DeactivateEventHandler();
    context->RemoveAllUsers();
    context->Release();
}

void ZBWiiWindow::UserStateChanged(FObject*, void* arguments) {
    const auto* change = static_cast<const FUserManager::StateChange*>(arguments);
    if (!change) return;
    // State 3 to 1 is a departure and 0 to 2 a return; 2 to 3 is neither and changes nothing.
    const bool gone = change->NewState == 1 && change->OldState != 1;
    const bool back = change->NewState >= 2 && change->OldState <= 1;
    if (!gone && !back) return;
    FUserManager* users = FtGetUserManager();
    FUser* user = users ? users->FindUser(change->Channel) : nullptr;
    if (!user) return;
    const int index = user->GetUserIndex();
    FLocked locked(this);
    for (auto it = Contexts.Begin(); it.IsValid(); ++it) {
        FUIContext* context = *it;
        if (gone) {
            context->RemoveUser(user);
        } else if (index >= 0 && index < 31 && (context->UserMask & (1u << index))) {
            // Only screens whose UserMask holds the player's bit take the player back: index 2
            // tests 0x4.
            context->AddUser(user);
        }
    }
}

int ZBWiiWindow::GetMenuPosition(const FUser* user, int nearCursor) {
    FGame* owner = GetGame();
    ZBWiiGame* game =
        owner && owner->IsKindOf(ZBWiiGame::StaticGetClass()) ? static_cast<ZBWiiGame*>(owner) : nullptr;
    ZBWiiMode* mode = game ? game->GetCurrentMode() : nullptr;
    if (!mode || !mode->IsKindOf(ZBWiiPlayMode::StaticGetClass())) return -1;
    // The corners the editor menus standing in the window hold.
    FTArray<int> used;
    {
        FLocked locked(this);
        for (auto it = Contexts.Begin(); it.IsValid(); ++it) {
            const ZBWiiEditorMenu* menu = dynamic_cast<const ZBWiiEditorMenu*>(*it);
            const int32_t position = menu ? menu->GetMenuPosition() : -1;
            if (position >= 0) used.PushBack(position);
        }
    }
    // The lock is released by now and the corners are in a local copy; the hold keeps the mode
    // alive during the call.
    FHold hold(mode);
    return static_cast<ZBWiiPlayMode*>(mode)->GetMenuPositionArray(user, used, nearCursor);
}
