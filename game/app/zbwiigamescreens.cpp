// The game's screen factory and its small screen services.
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/math/matrix4.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiwindow.h"
#include "game/services/zbwiihomemenu.h"
#include "game/ui/zbwiiuicontext.h"

namespace zbwiigamescreens {
// The class of each screen id; null for id 0.
const char* const kScreenClasses[ZBWiiGame::SCREEN_COUNT] = {
    nullptr,
    "ZBWiiUIContextStrapUsage",       // 1
    "ZBWiiUIContextWall",             // 2
    "ZBWiiUIContextLogoIntro",        // 3
    "ZBWiiUIContextProfileSelection",  // 4
    "ZBWiiUIContextScroll",           // 5
    "ZBWiiUIContextMain",             // 6
    "ZBWiiUIContextSlotSelection",    // 7
    "ZBWiiUIContextInbox",            // 8
    "ZBWiiUIContextBuddyList",        // 9
    "ZBWiiUIContextSelectIconMii",    // 10
    "ZBWiiUIContextMenuIngame",       // 11
    "ZBWiiUIContextMPLogin",          // 12
    "ZBWiiUIContextMPGameType",       // 13
    "ZBWiiUIContextMPLevelSelect",    // 14
    "ZBWiiUIContextMPCountDown",      // 15
    "ZBWiiUIContextMPSummary",        // 16
    "ZBWiiUIContextSPChapterSelect",  // 17
    "ZBWiiUIContextSPLevelSelect",    // 18
    "ZBWiiUIContextSPSummary",        // 19
    "ZBWiiUIContextOptions",          // 20
    "ZBWiiUIContextInventory", "ZBWiiUIContextInventory", "ZBWiiUIContextInventory",
    "ZBWiiUIContextInventory",  // 21 to 24
    "ZBWiiUIContextEditorCustomize", "ZBWiiUIContextEditorCustomize", "ZBWiiUIContextEditorCustomize",
    "ZBWiiUIContextEditorCustomize",  // 25 to 28
    "ZBWiiUIContextMenuEditor", "ZBWiiUIContextMenuEditor", "ZBWiiUIContextMenuEditor",
    "ZBWiiUIContextMenuEditor",  // 29 to 32
    "ZBWiiUIContextMenuEditorParts", "ZBWiiUIContextMenuEditorParts", "ZBWiiUIContextMenuEditorParts",
    "ZBWiiUIContextMenuEditorParts",  // 33 to 36
    "ZBWiiUIContextMenuEditorGravity", "ZBWiiUIContextMenuEditorGravity", "ZBWiiUIContextMenuEditorGravity",
    "ZBWiiUIContextMenuEditorGravity",  // 37 to 40
    "ZBWiiUIContextMenuEditorThemes", "ZBWiiUIContextMenuEditorThemes", "ZBWiiUIContextMenuEditorThemes",
    "ZBWiiUIContextMenuEditorThemes",  // 41 to 44
    "ZBWiiUIContextMenuEditorWind", "ZBWiiUIContextMenuEditorWind", "ZBWiiUIContextMenuEditorWind",
    "ZBWiiUIContextMenuEditorWind",  // 45 to 48
    "ZBWiiUIContextMenuEditorClear", "ZBWiiUIContextMenuEditorClear", "ZBWiiUIContextMenuEditorClear",
    "ZBWiiUIContextMenuEditorClear",  // 49 to 52
    "ZBWiiUIContextEncyclopedia",     // 53
    "ZBWiiUIContextMessage",          // 54
    "ZBWiiUIContextMessageError",     // 55
    "ZBWiiUIContextMessageSmall",     // 56
    "ZBWiiUIContextMessageLarge",     // 57
    "ZBWiiUIContextMessageCredits",   // 58
    "ZBWiiUIContextToolTip",          // 59
    "ZBWiiUIContextPartHelp",         // 60
    "ZBWiiUIContextSimState",         // 61
    "ZBWiiUIContextAwards",           // 62
    "ZBWiiUIContextAwardPopUp",       // 63
    "ZBWiiUIContextBudget",           // 64
    "ZBWiiUIContextTask",             // 65
    "ZBWiiUIContextScore",            // 66
    "ZBWiiUIContextIntro",            // 67
    "ZBWiiUIContextCurtain",          // 68
    "ZBWiiProfessor",                 // 69
};

// The first ids of the per-player groups of four.
const uint32_t kPlayerGroups[] = {21, 25, 29, 33, 37, 41, 45, 49};

}  // namespace zbwiigamescreens

// Yields -1 for a null object, for an object without a class and for a class that has no such
// event, so a caller must test for 0 or above before it hooks a handler.
int32_t ZBWiiGame::StaticFindEventID(FObject* object, const char* name) {
    FClass* objectClass = object ? object->GetClass() : nullptr;
    FEvent* event = objectClass ? objectClass->FindEvent(FName(name)) : nullptr;
    return event ? event->GetIndex() : -1;
}

// Both button switches below walk this one table, so whatever is turned off by name is turned on
// again by the same name. The size is fixed at 26: a name taken out without lowering it would
// leave a null entry that both loops hand to FName.
const char* const ZBWiiGame::kButtonEvents[26] = {
    "SpecialDown", "SpecialUp", "SpecialDirectDown", "SpecialDirectUp", "GrabStart", "GrabStop", "StartStop",
    "Menu",        "Pause",     "Minus",             "Plus",            "Steer",     "DpadLeft", "Shake",
    "Pump",        "Punch",     "CrankCursor",       "Acceleration",    "Tilt",      "PullY",    "PullZ",
    "Stab",        "Screw",     "Saw",               "Swing",           "SmoothShake",
};

// Id 0 and ids past the table give null. As the id is unsigned, a negative number passed in turns
// into a huge one and is refused by the same test.
const char* ZBWiiGame::StaticScreenClassName(uint32_t id) {
    return id >= 1 && id < uint32_t(SCREEN_COUNT) ? zbwiigamescreens::kScreenClasses[id] : nullptr;
}

// Bit n of the mask stands for the user with index n, which is how NextUIContext reads it. The
// early screens and id 10 belong to user 0 alone.
uint32_t ZBWiiGame::StaticScreenUserMask(uint32_t id) {
    if ((id >= 1 && id <= 5) || id == 10) return 1;
    for (uint32_t first : zbwiigamescreens::kPlayerGroups) {
        // The position inside a group of four picks the player: id 23 lies in the group starting
        // at 21, so it gives 1 << 2 = 4, the third player. The groups do not overlap, so at most
        // one can match.
        if (id >= first && id < first + 4) return 1u << (id - first);
    }
    // Bits 0 to 30, for a screen not tied to one player. CreateUIContext also takes this value as
    // the sign to leave the screen's own mask alone.
    return 0x7FFFFFFF;
}

// Makes a screen but does not enter it in m_apScreens, where GetUIContext looks. Null comes back
// for an unknown id, an unusable class or a failed construction.
FUIContext* ZBWiiGame::CreateUIContext(uint32_t id) {
    const char* className = StaticScreenClassName(id);
    if (!className) return nullptr;
    FClass* screenClass = FClass::StaticFindClass(className);
    // The null test has to come first. The derivation test is what makes the static_cast to
    // ZBWiiUIContext below valid.
    const bool usable = screenClass && screenClass->IsDerivedFrom(ZBWiiUIContext::StaticGetClass()) &&
                        screenClass->IsConstructible();
    if (!usable) {
        // Screens arrive with their classes: one line per id until then.
        uint32_t& logged = m_MissingScreensLogged[id / 32];
        // One bit per id, 32 to a word: id 37 uses bit 5 of word 1. Further attempts at the same
        // id still return null but log nothing.
        if (!(logged & (1u << (id % 32)))) {
            logged |= 1u << (id % 32);
            wchar_t name[64];
            int n = 0;
            // Widens the name character by character, which suffices for the plain ASCII names of
            // the table. It stops at 63 characters to leave room for the closing zero.
            for (; n < 63 && className[n]; n++) name[n] = wchar_t(className[n]);
            name[n] = 0;
            FtLogf(FTextDevice::FORMAT_DEV, L"Game: screen %u (%s) is not made: %s.\n", id, name,
                   screenClass ? L"its class is no game screen" : L"its class is not registered");
        }
        return nullptr;
    }
    ZBWiiUIContext* screen = static_cast<ZBWiiUIContext*>(
        FObject::StaticConstructObject(screenClass, this, FName::NONE, FName::NONE, 0));
    if (!screen) return nullptr;
    screen->InputDevice = m_pMainViewport ? m_pMainViewport->GetInputDevice() : nullptr;
    uint32_t mask = StaticScreenUserMask(id);
    if (mask != 0x7FFFFFFF) screen->UserMask = mask;
    if (id == SCREEN_OPTIONS) {
        // A screen without this event is still returned, only with no handler attached. The
        // handler passes the event's float on to ApplySoundVolume.
        int32_t volume = StaticFindEventID(screen, "Volume");
        if (volume >= 0) screen->AddEventHandler(volume, this, static_cast<HANDLER>(&ZBWiiGame::EventSoundVolume));
    }
    return screen;
}

ZBWiiUIContext* ZBWiiGame::GetUIContext(uint32_t id) const {
    return id < uint32_t(SCREEN_COUNT) ? m_apScreens[id] : nullptr;
}

// Refuses id 0, though GetUIContext accepts it, so slot 0 is never filled from here.
void ZBWiiGame::SetUIContext(uint32_t id, ZBWiiUIContext* screen) {
    if (id < 1 || id >= uint32_t(SCREEN_COUNT)) return;
    FtReplaceCounted(m_apScreens[id], screen);
}

// The screen is looked up only after the mode has been told, so a screen the mode sets during its
// event is the one shown. fromId goes to the mode and nowhere else: the old screen is not taken
// off the window here.
void ZBWiiGame::NextUIContext(uint32_t fromId, uint32_t toId, int parameter) {
    // The current mode hears of every change, also of one to a screen the
    // game has not got.
    if (ZBWiiMode* mode = GetCurrentMode()) {
        // Keeps the mode alive through its own event, which might lead to the game letting go of
        // it.
        FHold hold(mode);
        mode->UIContextChangedEvent(fromId, toId, parameter);
    }
    ZBWiiUIContext* screen = GetUIContext(toId);
    if (!screen) return;
    FClass* selection = FClass::StaticFindClass("ZBWiiUIContextProfileSelection");
    // Compares the exact class, so a derived one does not count. The flag is only ever set here,
    // not cleared.
    if (selection && screen->GetClass() == selection) m_ProfileSelectionShown = 1;
    FUser* users[32];
    int count = 0;
    if (FUserManager* manager = FtGetUserManager()) {
        for (int i = 0; i < manager->GetUserCount() && count < 32; i++) {
            FUser* user = manager->GetUser(i);
            int index = user ? user->GetUserIndex() : -1;
            // Index 31 is left out to match the 31 bits of the full mask. With a UserMask of 4,
            // only a user with index 2 is collected.
            if (index >= 0 && index < 31 && (screen->UserMask & (1u << index))) users[count++] = user;
        }
    }
    // When no user matches, the window gets a null list with a count of 0 rather than an empty
    // array.
    if (m_pWindow) m_pWindow->AddUIContext(screen, count ? users : nullptr, count, parameter);
    screen->RaiseUIContextFlags(FUIContext::FLAG_ACTIVE | FUIContext::FLAG_VISIBLE | FUIContext::FLAG_ACTIVATED);
}

int ZBWiiGame::GetMenuPosition(const FUser* user, int nearCursor) {
    return m_pWindow ? m_pWindow->GetMenuPosition(user, nearCursor) : -1;
}

// Works once: the flag is set at the end even if no screen or file system was found, so later
// calls do nothing.
void ZBWiiGame::DestroyIntro() {
    if (m_IntroDestroyed) return;
    for (uint32_t id : {uint32_t(SCREEN_INTRO), uint32_t(SCREEN_STRAP_USAGE), uint32_t(3)}) {
        if (!m_apScreens[id]) continue;
        // The window must let go first, while the pointer is still valid. The release then empties
        // the slot, and NextUIContext to that id ends after telling the mode.
        if (m_pWindow) m_pWindow->RemoveUIContext(m_apScreens[id]);
        FtSafeRelease(m_apScreens[id]);
    }
    if (FFileSystem* files = FtGetFileSystem()) {
        const wchar_t* const kCached[] = {L"UI\\font.ovs", L"UI\\loading.ovs", L"UI\\ui.ovs",
                                          L"UI\\uisounds.ovs", L"UI\\awards.ovs", L"UI\\intro.ovs"};
        for (const wchar_t* path : kCached) files->RemoveMappedBuffer(path);
    }
    m_IntroDestroyed = 1;
}

// Scales the height only, relative to 480 lines: an output of 528 gives 1.1. Without a viewport
// the factor is 1.
FMatrix4 ZBWiiGame::GetRenderTransform() const {
    FMatrix4 transform;
    float height = m_pMainViewport ? float(m_pMainViewport->GetOutputHeight()) : 480.0f;
    FtMatrixScaling(&transform, 1.0f, height / 480.0f, 1.0f);
    return transform;
}

// Keeps no count and no record of earlier states. Bindings outside the table are left as they are.
void ZBWiiGame::DisableAllButtonInputs() {
    if (!m_pEventManager) return;
    for (const char* name : kButtonEvents) m_pEventManager->SetBindingEnabled(FName(name), 0);
}

// Turns on every listed binding, even one that was already off before DisableAllButtonInputs ran.
void ZBWiiGame::EnableAllButtonInputs() {
    if (!m_pEventManager) return;
    for (const char* name : kButtonEvents) m_pEventManager->SetBindingEnabled(FName(name), 1);
}

// ---- handlers ------------------------------------------------------------------------

