// What the roster screen and the inbox share of the message box (screen 54)
// and the tool tips (screen 59): a box is opened with its text, buttons and
// answers over a screen that stops drawing meanwhile, and closed again; the
// text of a failed job is the manager's text for the result with the
// platform's error number. The box is used only when screen 54 is the
// game's message box.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/object.h"

class FCanvasPanel;
class FLabel;
class FSpriteSet;
class FText;
class FUIElement;
class ZBWiiC24Manager;
class ZBWiiGame;
class ZBWiiUIContext;
class ZBWiiUIContextMessage;

namespace ZBWiiC24Dialogs {
// Room of the error text and of the texts the screens assemble, in units.
constexpr size_t kTextRoom = 512;

ZBWiiUIContextMessage* MessageBox(ZBWiiGame* game);
ZBWiiC24Manager* Manager(ZBWiiGame* game);
// The tool-tip screen's button-hint mask (nothing without the screen).
void SetHints(ZBWiiGame* game, uint32_t mask);
// The text's characters, empty for none.
const wchar_t* Chars(const FText* text);
// A new text (one reference) of the characters; null when memory runs out.
FText* MakeText(const std::wstring& value);
// The element shown or hidden (its visibility changed only when it differs).
void SetShown(FUIElement* element, bool shown);
// The label's content a new text of the characters.
void SetLabelText(FLabel* label, const std::wstring& value);
// One loader job for the screen (its outer object): the layout of the
// camera's aspect from "UIEditor" into panel, "UISpriteSet" of "UI" into
// sprites and the texts of "Intro" into their slots, then done; without a
// loader done runs at once.
void Load(ZBWiiUIContext* screen, const char* layout, FCanvasPanel** panel, FSpriteSet** sprites,
          const char* const* texts, FText** slots, int count, FObject::HANDLER done);
// What the job loaded kept only when of its class; the panel becomes the
// screen's root (its slot emptied).
void KeepLoaded(ZBWiiUIContext* screen, FCanvasPanel** panel, FSpriteSet** sprites, FText** slots, int count);
// The units up to the first zero one and never beyond count.
std::wstring FromUnits(const uint16_t* units, int count);
// The manager's text for the result (empty when it has none), then, unless
// the result is the data limit, " (%06i)" of the code's absolute value, or
// " (109999)" for code 0; at most kTextRoom - 1 units.
std::wstring ErrorText(ZBWiiGame* game, int32_t result, int32_t code);
// The format with its first "%s" replaced by the name; every other "%"
// stands as it is; at most room - 1 units.
std::wstring FillName(const wchar_t* format, const std::wstring& name, size_t room);

// The box's text, buttons (the change flag raised) and answers (null: none)
// set; hints hidden; the screen no longer drawn; the box shown. False (logged)
// when the game's screen 54 is no message box.
bool OpenBox(ZBWiiUIContext* screen, uint32_t buttons, const std::wstring& text, FObject::HANDLER ok,
             FObject::HANDLER cancel);
// The box's text and buttons replaced while it stands.
void ChangeBox(ZBWiiGame* game, uint32_t buttons, const std::wstring& text);
// Subscribes or unsubscribes the screen's answers (null: none) at the box.
void Subscribe(ZBWiiUIContext* screen, FObject::HANDLER ok, FObject::HANDLER cancel);
void Unsubscribe(ZBWiiUIContext* screen, FObject::HANDLER ok, FObject::HANDLER cancel);
// The answers unsubscribed, hints shown, the box's outro when it is active,
// the screen drawn again.
void CloseBox(ZBWiiUIContext* screen, FObject::HANDLER ok, FObject::HANDLER cancel);
}  // namespace ZBWiiC24Dialogs
