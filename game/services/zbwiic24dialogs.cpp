/*
 * Gives the message service's screens their common steps: loading a layout with its texts, filling
 * labels, wording errors and showing notices in the game's one message box. Nothing is stored
 * here; the state lives in the screen, the box and the slots the caller passes in. A screen calls
 * Load, then KeepLoaded from its done handler. For a notice, OpenBox fills the box, subscribes the
 * screen and hides it, and CloseBox undoes this, so both need the same pair of handlers.
 */
#include "game/services/zbwiic24dialogs.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/class.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/services/zbwiic24manager.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessage.h"

namespace ZBWiiC24Dialogs {
namespace {
constexpr uint32_t kScreenMessage = 54;
constexpr uint32_t kScreenToolTip = 59;
}  // namespace

// Null without a game or when the context is not a message box; the callers here check for it.
ZBWiiUIContextMessage* MessageBox(ZBWiiGame* game) {
    return game ? FtCast<ZBWiiUIContextMessage>(game->GetUIContext(kScreenMessage)) : nullptr;
}

ZBWiiC24Manager* Manager(ZBWiiGame* game) { return game ? game->GetMessageService() : nullptr; }

void SetHints(ZBWiiGame* game, uint32_t mask) {
    ZBWiiToolTips* tips = game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
    if (tips) tips->SetButtonHintMask(mask);
}

// A null text gives an empty string, so ErrorText can assign the result directly. Otherwise the
// characters belong to the text and last no longer than it does.
const wchar_t* Chars(const FText* text) { return text ? static_cast<const wchar_t*>(*text) : L""; }

// The caller owns the returned reference and must release it, as SetLabelText does. Characters
// after an embedded zero are lost, because the value passes through c_str().
FText* MakeText(const std::wstring& value) {
    FText* text = new (nullptr, FName::NONE, FName::NONE, 0) FText();
    if (text) static_cast<FString&>(*text) = value.c_str();
    return text;
}

// Without a loader or job, done is called at once, before Load returns, with null arguments and
// the slots untouched, so the handler must cope with both. Otherwise the slots are filled later
// and must outlive the job; texts and slots both need count entries.
void Load(ZBWiiUIContext* screen, const char* layout, FCanvasPanel** panel, FSpriteSet** sprites,
          const char* const* texts, FText** slots, int count, FObject::HANDLER done) {
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) {
        (screen->*done)(nullptr, nullptr);
        return;
    }
    job->SetOuter(screen);
    job->LoadResource("UIEditor", screen->GetLayoutPanelName(layout), reinterpret_cast<FObject**>(panel));
    job->LoadResource("UI", "UISpriteSet", reinterpret_cast<FObject**>(sprites));
    for (int t = 0; t < count; t++) {
        job->LoadText(FName("Intro"), FName(texts[t]), reinterpret_cast<FObject**>(&slots[t]));
    }
    // Added before the job is handed over, so its completion cannot be missed.
    job->AddCallback(screen, done);
    loader->ProcessJob(job);
    job->Release();
}

// Load filled these slots through FObject pointers, so the classes are dealt with before any typed
// use.
void KeepLoaded(ZBWiiUIContext* screen, FCanvasPanel** panel, FSpriteSet** sprites, FText** slots, int count) {
    FtKeepOfClass(*panel);
    FtKeepOfClass(*sprites);
    for (int t = 0; t < count; t++) FtKeepOfClass(slots[t]);
    // The panel leaves its slot, is shown, and only then loses the slot's reference, which may be
    // all that keeps it alive until the screen has it. A second call finds the slot null and shows
    // nothing. Sprites and texts stay with the caller.
    if (FCanvasPanel* loaded = *panel) {
        *panel = nullptr;
        screen->ShowCanvasPanel(loaded);
        loaded->Release();
    }
}

void SetShown(FUIElement* element, bool shown) {
    if (!element) return;
    const int32_t wanted = shown ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN;
    // SetVisibility is called only on a real change, so repeated calls with the same value cost
    // nothing more.
    if (element->Visibility != wanted) element->SetVisibility(wanted);
}

void SetLabelText(FLabel* label, const std::wstring& value) {
    if (!label) return;
    FText* text = MakeText(value);
    label->SetContent(text);
    // Drops the reference from MakeText; the label must hold its own by now.
    if (text) text->Release();
}

// Stops at count or at the first zero unit, whichever comes first: units 72, 105, 0, 33 with count
// 4 give "Hi". Null units give an empty string. Each unit becomes one wchar_t, so surrogate pairs
// are not joined.
std::wstring FromUnits(const uint16_t* units, int count) {
    std::wstring value;
    for (int i = 0; units && i < count && units[i]; i++) value.push_back(wchar_t(units[i]));
    return value;
}

// The number is added even when there is no manager to supply a message; only the data limit
// result goes without one.
std::wstring ErrorText(ZBWiiGame* game, int32_t result, int32_t code) {
    std::wstring text;
    if (ZBWiiC24Manager* manager = Manager(game)) text = Chars(manager->GetErrorMsg(result));
    if (result != ZBWiiC24Manager::RESULT_DATA_LIMIT) {
        char number[32];
        // The sign is dropped and the number padded to six digits: -42 becomes " (000042)". A code
        // of 0 gets the fixed number below.
        if (code != 0) {
            std::snprintf(number, sizeof(number), " (%06i)", std::abs(code));
        } else {
            std::snprintf(number, sizeof(number), " (109999)");
        }
        for (const char* c = number; *c; c++) text.push_back(wchar_t(*c));
    }
    // The room includes a terminator, so at most kTextRoom - 1 characters remain. The cut is at
    // the end, so an overlong message loses its number first.
    if (text.size() >= kTextRoom) text.resize(kTextRoom - 1);
    return text;
}

// Replaces only the first "%s" and copies everything else as it stands, so a percent sign in the
// name or format is never interpreted. "%s and %s" with "Lab" gives "Lab and %s"; with room 6 that
// is cut to the five characters "Lab a". Room 0 means no limit, and a null format gives an empty
// string.
std::wstring FillName(const wchar_t* format, const std::wstring& name, size_t room) {
    std::wstring out;
    bool used = false;
    for (const wchar_t* c = format ? format : L""; *c; c++) {
        if (!used && c[0] == L'%' && c[1] == L's') {
            out += name;
            used = true;
            // Steps onto the "s"; the loop's own step then passes it.
            c++;
        } else {
            out.push_back(*c);
        }
    }
    if (room > 0 && out.size() >= room) out.resize(room - 1);
    return out;
}

// The events are looked up by name on the box itself. A null handler, or an event the box does not
// have (a negative id), is skipped.
void Subscribe(ZBWiiUIContext* screen, FObject::HANDLER ok, FObject::HANDLER cancel) {
    ZBWiiUIContextMessage* box = MessageBox(screen ? screen->GetGame() : nullptr);
    if (!box) return;
    const int32_t okEvent = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
    const int32_t cancelEvent = ZBWiiGame::StaticFindEventID(box, "CancelButtonPressed");
    if (ok && okEvent >= 0) box->AddEventHandler(okEvent, screen, ok);
    if (cancel && cancelEvent >= 0) box->AddEventHandler(cancelEvent, screen, cancel);
}

// Must be given the handlers that Subscribe got, or the old ones stay on the shared box and the
// screen still hears its buttons.
void Unsubscribe(ZBWiiUIContext* screen, FObject::HANDLER ok, FObject::HANDLER cancel) {
    ZBWiiUIContextMessage* box = MessageBox(screen ? screen->GetGame() : nullptr);
    if (!box) return;
    const int32_t okEvent = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
    const int32_t cancelEvent = ZBWiiGame::StaticFindEventID(box, "CancelButtonPressed");
    if (ok && okEvent >= 0) box->RemoveEventHandler(okEvent, screen, ok);
    if (cancel && cancelEvent >= 0) box->RemoveEventHandler(cancelEvent, screen, cancel);
}

void ChangeBox(ZBWiiGame* game, uint32_t buttons, const std::wstring& text) {
    ZBWiiUIContextMessage* box = MessageBox(game);
    if (!box) return;
    box->m_Parts.m_ButtonMask = buttons;
    // The mask alone is only stored; this flag marks it as changed. OpenBox does this before the
    // box comes up.
    box->m_Parts.m_ChangeFlags |= ZBWiiUIContextMessageParts::CHANGE_BUTTONS;
    box->SetMessageText(text.c_str());
}

bool OpenBox(ZBWiiUIContext* screen, uint32_t buttons, const std::wstring& text, FObject::HANDLER ok,
             FObject::HANDLER cancel) {
    ZBWiiGame* game = screen ? screen->GetGame() : nullptr;
    // Also covers a null screen or game, so the code below can use both unchecked. On false
    // nothing has changed: no handler is added and the screen stays visible.
    if (!MessageBox(game)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"The game has no message box: a friend level's notice is not shown\n");
        return false;
    }
    ChangeBox(game, buttons, text);
    Subscribe(screen, ok, cancel);
    SetHints(game, 0);
    // The screen hides itself behind the box, and CloseBox raises the flag again. A screen that
    // opens a box without closing it stays hidden.
    screen->UIContextFlags &= ~uint32_t(FUIContext::FLAG_VISIBLE);
    game->NextUIContext(0, kScreenMessage, 0);
    return true;
}

void CloseBox(ZBWiiUIContext* screen, FObject::HANDLER ok, FObject::HANDLER cancel) {
    if (!screen) return;
    Unsubscribe(screen, ok, cancel);
    SetHints(screen->GetGame(), ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
    ZBWiiUIContextMessage* box = MessageBox(screen->GetGame());
    // The outro plays only from the shown state. The hints and the screen's visibility are
    // restored either way, even when there is no box.
    if (box && box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) box->PlayOutro();
    screen->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
}
}  // namespace ZBWiiC24Dialogs
