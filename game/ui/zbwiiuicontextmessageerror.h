// The system error box (screen 55): the game's own messages (no disc, the
// wrong disc, a disc that cannot be read, the save memory being written, full
// or failing, the first remote lost), one of eleven fixed texts of "Intro"
// chosen by an index. It looks like the message box and is built the same
// way, but synchronously, from "Intro", when the game initialises it, so it
// can show before any loader job has run and without the disc; it has a third
// button back to the console's data management; and the window draws it
// last, above every other screen, the message box included, which ignores
// clicks while it stands. The game shows it through ZBWiiErrorBox.
#pragma once

#include <cstdint>

#include "game/ui/zbwiierrorbox.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FText;

class ZBWiiUIContextMessageError : public ZBWiiUIContext, public ZBWiiErrorBox {
    FDECLARE_CLASS(ZBWiiUIContextMessageError, ZBWiiUIContext)

public:
    // The highest error index; slot n - 1 of the texts holds index n's.
    static constexpr uint32_t kMessageCount = 11;

    // For the registry: no input device.
    ZBWiiUIContextMessageError() : ZBWiiUIContextMessageError(nullptr) {}
    explicit ZBWiiUIContextMessageError(FInputDevice* device);
    ~ZBWiiUIContextMessageError() override;

    void Tick(float dt) override;
    // Nothing while change flags are pending.
    void Render(FScene* scene) override;
    void Reset() override;
    void PreDraw() override;
    // Loads and builds the box at once from "Intro".
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    void PlayIntro() override;
    void PlayOutro() override;
    void PreCacheUIContext() override;
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // ZBWiiErrorBox. An index outside 1 to 11 is refused (logged): the index
    // and the text stay as they were.
    void SetErrorMsg(uint32_t index) override;
    uint32_t GetErrorMsg() const override { return m_ErrorIndex; }
    void SetButtonMask(uint32_t mask) override { m_Parts.m_ButtonMask = mask; }
    void RaiseRebuildFlags(uint32_t flags) override { m_Parts.m_ChangeFlags |= flags; }

    void Build();
    void EventJobDone(FObject* sender, void* arguments);
    void ButtonClick(FObject* sender, void* arguments);

    // Everything the box looks up: "Intro", its sprite set, layout, elements, cells and texts.
    static const ZBWiiScreenNames& StaticGetNames();

    static int32_t EventIDOkButtonPressed;
    static int32_t EventIDCancelButtonPressed;
    static int32_t EventIDReturnToDataManagerButtonPressed;

    HandlerList m_OkHandlers;
    HandlerList m_CancelHandlers;
    HandlerList m_ReturnHandlers;
    ZBWiiUIContextMessageParts m_Parts;

private:
    uint32_t m_ErrorIndex;
    FText* m_apErrorTexts[12];  // counted; slot 11 stays empty
};
