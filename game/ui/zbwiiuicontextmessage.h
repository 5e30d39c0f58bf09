// The shared message box (screen 54): a 420 x 268 box centred on the
// picture with an icon, a wrapped text and an OK button, a Cancel button,
// both or neither. A screen that asks a question or gives a notice sets the
// button mask (0, 1 or 3) with the button change flag and the text,
// subscribes to "OkButtonPressed" and "CancelButtonPressed", shows the box
// with NextUIContext(own id, 54, 0) and closes it with PlayOutro from its
// handler. The box decides nothing itself. While it stands the game's named
// button inputs are off; it is drawn in the window's late pass, over the
// ordinary screens, and its intro and outro are instant: the drawing after
// PlayIntro makes it active, the drawing after PlayOutro ends the outro and
// the next tick closes it.
//
// A box whose layout lacks a name of its table cannot be answered by the
// player; it answers itself at its first active tick instead, with
// "CancelButtonPressed" when it offers Cancel, else "OkButtonPressed" (a box
// without buttons waits for its caller), and closes.
#pragma once

#include <cstdint>

#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FCanvasPanel;
class FSpriteSet;

class ZBWiiUIContextMessage : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextMessage, ZBWiiUIContext)

public:
    // For the registry: no input device.
    ZBWiiUIContextMessage() : ZBWiiUIContextMessage(nullptr) {}
    explicit ZBWiiUIContextMessage(FInputDevice* device);
    ~ZBWiiUIContextMessage() override;

    void Tick(float dt) override;
    // Nothing while change flags are pending (before the layout is built).
    void Render(FScene* scene) override;
    void Reset() override;
    // Builds what changed, then ends an intro or an outro.
    void PreDraw() override;
    // Starts the loading of the sprite set and the layout of "UI".
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // The game's named button inputs off, the pop-up sound, state 1.
    void PlayIntro() override;
    // The game's named button inputs on, state 2.
    void PlayOutro() override;
    void PreCacheUIContext() override;
    // Neither answers nor dismisses the box.
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // Replaces the text with a copy (null: empty); shown from the next drawing.
    void SetMessageText(const wchar_t* text);
    // Rebuilds what the change flags name, once the layout is loaded.
    void Build();
    // The loader's call once the sprite set and the layout are in.
    void EventJobDone(FObject* sender, void* arguments);
    // A button's "Click": raises the button's event unless the click is refused.
    void ButtonClick(FObject* sender, void* arguments);

    // Everything the box looks up: "UI", its sprite set, layout, elements and cells.
    static const ZBWiiScreenNames& StaticGetNames();

    static int32_t EventIDOkButtonPressed;
    static int32_t EventIDCancelButtonPressed;

    HandlerList m_OkHandlers;
    HandlerList m_CancelHandlers;
    // The icon number, button mask (1 initially) and change flags, as the
    // screens that open the box write them.
    ZBWiiUIContextMessageParts m_Parts;

private:
    // The answer of a box built without the whole of its layout.
    void Answer();
    // The loader's slots.
    FSpriteSet* m_pLoadedSpriteSet;
    FCanvasPanel* m_pLoadedBoxPanel;
    // Set once the incomplete box has answered this showing.
    int32_t m_Answered;
};
