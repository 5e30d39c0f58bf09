/*
 * Loads, fills and runs a box that shows one of eleven fixed error texts and reports which of its
 * buttons was clicked. Init does all the loading in one call and marks the job done itself;
 * SetErrorMsg then picks the text, and pending change flags in m_Parts make PreDraw build the box
 * before it is drawn. PlayIntro turns the game's button inputs off and PlayOutro turns them on
 * again. PreDraw moves the state from intro to shown and from outro to outro-done, and Tick then
 * hides the box. A click ends in one of three events and does not itself close the box.
 */
#include "game/ui/zbwiiuicontextmessageerror.h"

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"

namespace zbwiiuicontextmessageerror {
const char* const kStorage = "Intro";

// Everything the box looks up, in the order it does: the texts of the error
// indices 1 to 11 come first among the texts, in index order.
const ZBWiiScreenName kNames[] = {
    {ZBWiiScreenName::KIND_OBJECT, "MessageErrorBoxSpriteSet", "FSpriteSet", nullptr},
    {ZBWiiScreenName::KIND_OBJECT, "MessageErrorBoxCanvasPanel", "FCanvasPanel", nullptr},
    {ZBWiiScreenName::KIND_TEXT, "DISC_01Text", "FText", nullptr},
    {ZBWiiScreenName::KIND_TEXT, "DISC_02Text", "FText", nullptr},
    {ZBWiiScreenName::KIND_TEXT, "DISC_03Text", "FText", nullptr},
    {ZBWiiScreenName::KIND_TEXT, "DISC_04Text", "FText", nullptr},
    {ZBWiiScreenName::KIND_TEXT, "NAND_01Text", "FText", nullptr},
    {ZBWiiScreenName::KIND_TEXT, "NAND_02Text", "FText", nullptr},
    {ZBWiiScreenName::KIND_TEXT, "NAND_03Text", "FText", nullptr},
    {ZBWiiScreenName::KIND_TEXT, "NAND_07Text", "FText", nullptr},
    {ZBWiiScreenName::KIND_TEXT, "NAND_08Text", "FText", nullptr},
    {ZBWiiScreenName::KIND_TEXT, "NAND_12Text", "FText", nullptr},
    {ZBWiiScreenName::KIND_TEXT, "CONT_10Text", "FText", nullptr},
    {ZBWiiScreenName::KIND_TEXT, "BackToDataManagementButtonText", "FText", nullptr},
    {ZBWiiScreenName::KIND_ELEMENT, "BackToDataManagementButton", "FButton", "MessageErrorBoxCanvasPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBIconLabel", "FLabel", "MessageErrorBoxCanvasPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBTextBlock", "FTextBlock", "MessageErrorBoxCanvasPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBStackPanel", "FStackPanel", "MessageErrorBoxCanvasPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBOKCanvasPanel", "FCanvasPanel", "MBStackPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBCancelCanvasPanel", "FCanvasPanel", "MBStackPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBOKButton", "FButton", "MBOKCanvasPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBCancelButton", "FButton", "MBCancelCanvasPanel"},
    {ZBWiiScreenName::KIND_CELL, "MessageBox0", nullptr, "MessageErrorBoxSpriteSet"},
    {ZBWiiScreenName::KIND_CELL, "DialogButton0", nullptr, "MessageErrorBoxSpriteSet"},
    {ZBWiiScreenName::KIND_CELL, "DialogButton1", nullptr, "MessageErrorBoxSpriteSet"},
    {ZBWiiScreenName::KIND_CELL, "DialogButton2", nullptr, "MessageErrorBoxSpriteSet"},
    {ZBWiiScreenName::KIND_CELL, "DialogIcon0", nullptr, "MessageErrorBoxSpriteSet"},
};
// Init reads the first fourteen entries by position: 0 is the sprite set, 1 the layout, 2 to 12
// the error texts and 13 the caption. Inserting an entry among them shifts what Init loads.
const ZBWiiScreenNames kTable = {"ZBWiiUIContextMessageError", kStorage, kNames,
                                 int32_t(sizeof(kNames) / sizeof(kNames[0]))};
// The place of the first error text and of the caption in the table.
constexpr int kFirstErrorText = 2;
// With eleven messages this is 2 + 11 = 13, the entry of BackToDataManagementButtonText, so the
// caption has to follow the last error text directly.
constexpr int kCaption = kFirstErrorText + int(ZBWiiUIContextMessageError::kMessageCount);

// Looks the event up by its id at each call and does nothing if the id gives no object or an
// object that is not an FEvent. The box both handles the event and is passed as its sender.
void Raise(FObject* box, int32_t event, void* arguments) {
    FObject* found = FObject::StaticGetObject(event);
    if (found && found->IsKindOf(FEvent::StaticGetClass())) {
        box->HandleEvent(static_cast<FEvent*>(found), box, arguments);
    }
}
}  // namespace zbwiiuicontextmessageerror

FIMPLEMENT_CLASS(ZBWiiUIContextMessageError, ZBWiiUIContext)

int32_t ZBWiiUIContextMessageError::EventIDOkButtonPressed = -1;
int32_t ZBWiiUIContextMessageError::EventIDCancelButtonPressed = -1;
int32_t ZBWiiUIContextMessageError::EventIDReturnToDataManagerButtonPressed = -1;

const ZBWiiScreenNames& ZBWiiUIContextMessageError::StaticGetNames() { return zbwiiuicontextmessageerror::kTable; }

// The event ids are static and shared by all boxes, while the handler lists belong to one box, so
// each constructor passes its own lists along with the same ids.
ZBWiiUIContextMessageError::ZBWiiUIContextMessageError(FInputDevice* device)
    : ZBWiiUIContext(device), m_Parts(0), m_ErrorIndex(0), m_apErrorTexts{} {
    m_OkHandlers.SetGrow(8);
    m_CancelHandlers.SetGrow(8);
    m_ReturnHandlers.SetGrow(8);
    RegisterEventOnce(EventIDOkButtonPressed, StaticGetClass(), "OkButtonPressed", m_OkHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(EventIDCancelButtonPressed, StaticGetClass(), "CancelButtonPressed", m_CancelHandlers,
                      ROUTING_BUBBLE);
    RegisterEventOnce(EventIDReturnToDataManagerButtonPressed, StaticGetClass(), "ReturnToDataManagerButtonPressed",
                      m_ReturnHandlers, ROUTING_BUBBLE);
    RaiseUIContextFlags(FLAG_TOP_OVERLAY);
}

ZBWiiUIContextMessageError::~ZBWiiUIContextMessageError() {
    // A virtual call inside a destructor runs this class's version, so the parts and texts are
    // released here even if a derived class overrides Exit.
    Exit();
    m_OkHandlers.Empty(0);
    m_CancelHandlers.Empty(0);
    m_ReturnHandlers.Empty(0);
}

// Runs synchronously: on return the loads have been tried, the parts set up and the job marked
// done. The result is 1 even if something was not found; IsBuilt is what Tick asks about that.
int ZBWiiUIContextMessageError::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextmessageerror;
    ZBWiiUIContext::Init(game);
    if (void* memory = FCanvasPanel::operator new(0, this, FName("ZBWiiUIContextMessageError"), FName::NONE, 0)) {
        FCanvasPanel* root = ::new (memory) FCanvasPanel(this);
        root->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        ShowCanvasPanel(root);
        // Gives up the reference held since creation, so the root must not be used below this line
        // through this pointer.
        root->Release();
    }
    FObject* spriteSet = FStorage::StaticLoadObject(kStorage, kNames[0].Name, uint32_t(-1), 0);
    FObject* boxPanel = FStorage::StaticLoadObject(kStorage, kNames[1].Name, uint32_t(-1), 0);
    // Releasing before loading lets Init run again without leaking the earlier texts. Slot i takes
    // entry 2 + i: slot 4 takes entry 6, NAND_01Text, which is error index 5.
    for (uint32_t i = 0; i < kMessageCount; i++) {
        FtSafeRelease(m_apErrorTexts[i]);
        m_apErrorTexts[i] = FText::StaticLoadSafe(kStorage, kNames[kFirstErrorText + int(i)].Name, -1);
    }
    FtSafeRelease(m_Parts.m_pDataManagementText);
    m_Parts.m_pDataManagementText = FText::StaticLoadSafe(kStorage, kNames[kCaption].Name, -1);
    // The loader's slots take whatever the storage holds; SetUp checks the classes.
    m_Parts.SetUp(this, StaticGetNames(), reinterpret_cast<FSpriteSet*>(spriteSet),
                  reinterpret_cast<FCanvasPanel*>(boxPanel),
                  static_cast<HANDLER>(&ZBWiiUIContextMessageError::ButtonClick));
    // There is no loader job to call back, so the callback is run by hand. Build returns early
    // until the job counts as done.
    EventJobDone(nullptr, nullptr);
    return 1;
}

void ZBWiiUIContextMessageError::EventJobDone(FObject*, void*) { SetJobDone(1); }

void ZBWiiUIContextMessageError::Exit() {
    ZBWiiUIContext::Exit();
    m_Parts.Release();
    for (FText*& text : m_apErrorTexts) FtSafeRelease(text);
}

void ZBWiiUIContextMessageError::SetErrorMsg(uint32_t index) {
    // Zero must be refused as well as 12 and above: the index is unsigned, so index - 1 would wrap
    // to 4294967295 and read far outside the array.
    if (index < 1 || index > kMessageCount) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextMessageError: no message %u (1 to %u); the box keeps %u.\n",
               index, kMessageCount, m_ErrorIndex);
        return;
    }
    m_ErrorIndex = index;
    // The slots start out null and are filled by Init, so a call before Init hands a null text to
    // the parts.
    m_Parts.SetText(m_apErrorTexts[index - 1]);
}

void ZBWiiUIContextMessageError::Build() {
    // Returning here leaves the change flags set, so the next PreDraw tries again.
    if (!IsJobDone()) return;
    m_Parts.Build();
}

void ZBWiiUIContextMessageError::PreDraw() {
    // Building comes before the base class's PreDraw, so that it already works on the new text and
    // buttons.
    if (m_Parts.m_ChangeFlags) Build();
    ZBWiiUIContext::PreDraw();
    // There is no animation to wait for: intro and outro each last until the next PreDraw.
    if (State == DISPLAY_INTRO) {
        SetState(DISPLAY_SHOWN);
    } else if (State == DISPLAY_OUTRO) {
        SetState(DISPLAY_OUTRO_DONE);
    }
}

void ZBWiiUIContextMessageError::Render(FScene* scene) {
    // Flags still set here were raised after PreDraw or could not be built yet, so the contents
    // may not match what was asked for.
    if (m_Parts.m_ChangeFlags) return;
    ZBWiiUIContext::Render(scene);
}

void ZBWiiUIContextMessageError::Tick(float dt) {
    // A box built without the whole of its layout cannot be answered: it
    // closes at its first tick, through its outro, which gives the game its
    // named button inputs back.
    if (!IsBuilt() && (State == DISPLAY_INTRO || State == DISPLAY_SHOWN)) PlayOutro();
    ZBWiiUIContext::Tick(dt);
    // The last step of closing. PreDraw sets DISPLAY_OUTRO_DONE, so a box being closed needs a
    // PreDraw and then a Tick before it is hidden.
    if (State == DISPLAY_OUTRO_DONE) SetState(DISPLAY_HIDDEN);
}

void ZBWiiUIContextMessageError::Reset() { ZBWiiUIContext::Reset(); }

void ZBWiiUIContextMessageError::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    if (ZBWiiGame* game = GetGame()) {
        // Undone by PlayOutro alone in this class, so closing the box by setting its state
        // directly would leave the game without its button inputs.
        game->DisableAllButtonInputs();
        game->PlayMBPopUpSample(nullptr);
    }
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextMessageError::PlayOutro() {
    if (ZBWiiGame* game = GetGame()) game->EnableAllButtonInputs();
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextMessageError::PreCacheUIContext() { ZBWiiUIContext::PreCacheUIContext(); }

// Empty override, like EventBack below: the base class's handling does not run and the box is
// answered through ButtonClick.
void ZBWiiUIContextMessageError::EventSelect(FObject*, FInputMap::EventArgs*) {}

void ZBWiiUIContextMessageError::EventBack(FObject*, FInputMap::EventArgs*) {}

void ZBWiiUIContextMessageError::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    ZBWiiUIContext::ButtonMouseEnter(sender, arguments);
}

void ZBWiiUIContextMessageError::ButtonClick(FObject* sender, void* arguments) {
    // Clicks during the intro or once the outro has begun are dropped.
    if (State != DISPLAY_SHOWN) return;
    if (!ZBWiiUIContextMessageParts::StaticClickUser(this, arguments)) return;
    int32_t event = -1;
    switch (m_Parts.ButtonIndex(sender)) {
        case ZBWiiUIContextMessageParts::INDEX_OK: event = EventIDOkButtonPressed; break;
        case ZBWiiUIContextMessageParts::INDEX_CANCEL: event = EventIDCancelButtonPressed; break;
        case ZBWiiUIContextMessageParts::INDEX_DATA_MANAGEMENT: event = EventIDReturnToDataManagerButtonPressed; break;
        // A sender that is none of the three buttons raises nothing.
        default: return;
    }
    // A handler may drop the last other reference to the box, so this one keeps it alive until
    // Raise has returned.
    FHold hold(this);
    zbwiiuicontextmessageerror::Raise(this, event, arguments);
}
