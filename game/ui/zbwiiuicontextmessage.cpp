/*
 * Puts a question or notice over the current screen and reports the chosen button to subscribers
 * as a routed event. Init starts a background load, EventJobDone passes the results to m_Parts,
 * and PreDraw rebuilds whatever the change flags mark before anything is rendered. A showing runs
 * through the states in order: PlayIntro enters the intro, a drawing makes the box active,
 * PlayOutro starts the outro, a drawing finishes it and a tick hides the box. Clicks count only in
 * the active state; when the layout is not built, Tick lets the box answer for itself.
 */
#include "game/ui/zbwiiuicontextmessage.h"

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"

namespace zbwiiuicontextmessage {
// Everything the box looks up, in the order it does.
const ZBWiiScreenName kNames[] = {
    {ZBWiiScreenName::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
    {ZBWiiScreenName::KIND_OBJECT, "MessageBoxCanvasPanel", "FCanvasPanel", nullptr},
    {ZBWiiScreenName::KIND_ELEMENT, "MBIconLabel", "FLabel", "MessageBoxCanvasPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBTextBlock", "FTextBlock", "MessageBoxCanvasPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBStackPanel", "FStackPanel", "MessageBoxCanvasPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBOKCanvasPanel", "FCanvasPanel", "MBStackPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBCancelCanvasPanel", "FCanvasPanel", "MBStackPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBOKButton", "FButton", "MBOKCanvasPanel"},
    {ZBWiiScreenName::KIND_ELEMENT, "MBCancelButton", "FButton", "MBCancelCanvasPanel"},
    {ZBWiiScreenName::KIND_CELL, "MessageBox0", nullptr, "UISpriteSet"},
    {ZBWiiScreenName::KIND_CELL, "DialogButton0", nullptr, "UISpriteSet"},
    {ZBWiiScreenName::KIND_CELL, "DialogButton1", nullptr, "UISpriteSet"},
    {ZBWiiScreenName::KIND_CELL, "DialogButton2", nullptr, "UISpriteSet"},
    {ZBWiiScreenName::KIND_CELL, "DialogIcon0", nullptr, "UISpriteSet"},
};
// The count is taken from the array, 14 rows as it stands, so an added row needs no second edit.
const ZBWiiScreenNames kTable = {"ZBWiiUIContextMessage", "UI", kNames, int32_t(sizeof(kNames) / sizeof(kNames[0]))};
}  // namespace zbwiiuicontextmessage

FIMPLEMENT_CLASS(ZBWiiUIContextMessage, ZBWiiUIContext)

int32_t ZBWiiUIContextMessage::EventIDOkButtonPressed = -1;
// Both ids are static and so shared by every box, while the handler lists registered with them
// belong to one object. Until a constructor has registered the events they hold -1, the value
// Answer also uses for "no event".
int32_t ZBWiiUIContextMessage::EventIDCancelButtonPressed = -1;

const ZBWiiScreenNames& ZBWiiUIContextMessage::StaticGetNames() { return zbwiiuicontextmessage::kTable; }

ZBWiiUIContextMessage::ZBWiiUIContextMessage(FInputDevice* device)
    : ZBWiiUIContext(device),
      m_Parts(ZBWiiUIContextMessageParts::BUTTON_OK),
      m_pLoadedSpriteSet(nullptr),
      m_pLoadedBoxPanel(nullptr),
      m_Answered(0) {
    m_OkHandlers.SetGrow(8);
    m_CancelHandlers.SetGrow(8);
    RegisterEventOnce(EventIDOkButtonPressed, StaticGetClass(), "OkButtonPressed", m_OkHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(EventIDCancelButtonPressed, StaticGetClass(), "CancelButtonPressed", m_CancelHandlers,
                      ROUTING_BUBBLE);
    RaiseUIContextFlags(FLAG_OVERLAY);
}

ZBWiiUIContextMessage::~ZBWiiUIContextMessage() {
    // Inside a destructor this call resolves to this class's own Exit, which gives back the parts
    // and any loader slot still filled.
    Exit();
    m_OkHandlers.Empty(0);
    m_CancelHandlers.Empty(0);
}

int ZBWiiUIContextMessage::Init(ZBWiiGame* game) {
    ZBWiiUIContext::Init(game);
    // Memory and construction are separate steps, so a failed allocation leaves the box without
    // this root panel. The Release below drops the creating reference once the panel has been
    // handed to ShowCanvasPanel.
    if (void* memory = FCanvasPanel::operator new(0, this, FName("ZBWiiUIContextMessage"), FName::NONE, 0)) {
        FCanvasPanel* root = ::new (memory) FCanvasPanel(this);
        root->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        ShowCanvasPanel(root);
        root->Release();
    }
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Init reports 1 even without a job. EventJobDone is then not scheduled from here, so nothing
    // in Init leads to the layout being built.
    if (!job) return 1;
    job->SetOuter(this);
    job->LoadResource("UI", "UISpriteSet", reinterpret_cast<FObject**>(&m_pLoadedSpriteSet));
    job->LoadResource("UI", "MessageBoxCanvasPanel", reinterpret_cast<FObject**>(&m_pLoadedBoxPanel));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMessage::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextMessage::EventJobDone(FObject*, void*) {
    // The slots are emptied before the references go on to m_Parts; otherwise Exit would release
    // the same objects a second time.
    FSpriteSet* spriteSet = m_pLoadedSpriteSet;
    FCanvasPanel* boxPanel = m_pLoadedBoxPanel;
    m_pLoadedSpriteSet = nullptr;
    m_pLoadedBoxPanel = nullptr;
    m_Parts.SetUp(this, StaticGetNames(), spriteSet, boxPanel,
                  static_cast<HANDLER>(&ZBWiiUIContextMessage::ButtonClick));
    // Build does nothing until this is set, so it has to follow SetUp.
    SetJobDone(1);
}

void ZBWiiUIContextMessage::Exit() {
    ZBWiiUIContext::Exit();
    m_Answered = 0;
    m_Parts.Release();
    // These are still filled when the box exits after the loader wrote them but before
    // EventJobDone took them over.
    FtSafeRelease(m_pLoadedSpriteSet);
    FtSafeRelease(m_pLoadedBoxPanel);
}

void ZBWiiUIContextMessage::SetMessageText(const wchar_t* text) { m_Parts.SetText(text); }

void ZBWiiUIContextMessage::Build() {
    // Returning here leaves the change flags untouched, so PreDraw tries again at the next drawing
    // and a text set during loading is not lost.
    if (!IsJobDone()) return;
    m_Parts.Build();
}

void ZBWiiUIContextMessage::PreDraw() {
    // Building comes before the state step, so a box becoming active already has its new text and
    // buttons.
    if (m_Parts.m_ChangeFlags) Build();
    ZBWiiUIContext::PreDraw();
    if (State == DISPLAY_INTRO) {
        SetState(DISPLAY_SHOWN);
    } else if (State == DISPLAY_OUTRO) {
        SetState(DISPLAY_OUTRO_DONE);
    }
}

void ZBWiiUIContextMessage::Render(FScene* scene) {
    if (m_Parts.m_ChangeFlags) return;
    ZBWiiUIContext::Render(scene);
}

void ZBWiiUIContextMessage::Tick(float dt) {
    if (IsBuilt()) {
        ZBWiiUIContext::Tick(dt);
    } else {
        // Its callers wait for the answer: the box is not closed unanswered
        // as other screens without their layout are.
        FUIContext::Tick(dt);
        Answer();
    }
    // Answer can at most start the outro in this tick; a drawing has to pass before the state
    // tested here is reached.
    if (State == DISPLAY_OUTRO_DONE) SetState(DISPLAY_HIDDEN);
}

void ZBWiiUIContextMessage::Answer() {
    // At the first active tick of each showing; a box without buttons waits.
    if (State != DISPLAY_SHOWN || m_Answered) return;
    // Cancel is tested first, so a box offering both buttons (mask 3) answers Cancel, mask 1
    // answers OK, and mask 0 leaves the event at -1. That last case returns without marking the
    // box answered, so a button added later is still picked up.
    const uint32_t mask = m_Parts.m_ButtonMask;
    int32_t event = -1;
    if (mask & ZBWiiUIContextMessageParts::BUTTON_CANCEL) {
        event = EventIDCancelButtonPressed;
    } else if (mask & ZBWiiUIContextMessageParts::BUTTON_OK) {
        event = EventIDOkButtonPressed;
    }
    if (event < 0) return;
    // Marked before the event is raised, so a handler that causes another tick cannot get a second
    // answer.
    m_Answered = 1;
    // A handler may drop the last outside reference to the box; the hold keeps it alive for the
    // state test that follows.
    FHold hold(this);
    FUIElement::EventArgs args;
    FObject* found = FObject::StaticGetObject(event);
    if (found && found->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(found), this, &args);
    // The handler may already have closed the box, and a second PlayOutro would repeat the outro.
    if (State == DISPLAY_SHOWN) PlayOutro();
}

void ZBWiiUIContextMessage::Reset() { ZBWiiUIContext::Reset(); }

void ZBWiiUIContextMessage::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    m_Answered = 0;
    if (ZBWiiGame* game = GetGame()) {
        // Paired with EnableAllButtonInputs in PlayOutro: a showing ended by any other route would
        // leave the inputs off.
        game->DisableAllButtonInputs();
        game->PlayMBPopUpSample(nullptr);
    }
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextMessage::PlayOutro() {
    if (ZBWiiGame* game = GetGame()) game->EnableAllButtonInputs();
    SetState(DISPLAY_OUTRO);
}


void ZBWiiUIContextMessage::PreCacheUIContext() { ZBWiiUIContext::PreCacheUIContext(); }

void ZBWiiUIContextMessage::EventSelect(FObject*, FInputMap::EventArgs*) {}

void ZBWiiUIContextMessage::EventBack(FObject*, FInputMap::EventArgs*) {}

void ZBWiiUIContextMessage::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    ZBWiiUIContext::ButtonMouseEnter(sender, arguments);
}

void ZBWiiUIContextMessage::ButtonClick(FObject* sender, void* arguments) {
    // A second click after a handler has started the outro is dropped here, so one showing does
    // not deliver two answers.
    if (State != DISPLAY_SHOWN) return;
    // The system error box stands above every other screen: its message comes first.
    ZBWiiGame* game = GetGame();
    ZBWiiUIContext* error = game ? game->GetUIContext(ZBWiiGame::SCREEN_MESSAGE_ERROR) : nullptr;
    if (error && error->IsInWindow()) return;
    if (!ZBWiiUIContextMessageParts::StaticClickUser(this, arguments)) return;
    int32_t event = -1;
    // The sender decides the event; anything but the two known buttons is ignored.
    switch (m_Parts.ButtonIndex(sender)) {
        case ZBWiiUIContextMessageParts::INDEX_OK: event = EventIDOkButtonPressed; break;
        case ZBWiiUIContextMessageParts::INDEX_CANCEL: event = EventIDCancelButtonPressed; break;
        default: return;
    }
    // Unlike Answer, a click does not close the box afterwards: the subscriber's handler does
    // that, and the hold covers a handler that also lets go of the box.
    FHold hold(this);
    FObject* found = FObject::StaticGetObject(event);
    if (found && found->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(found), this, arguments);
}
