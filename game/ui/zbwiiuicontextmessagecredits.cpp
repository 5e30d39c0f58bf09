/*
 * Shows a self-scrolling text in a box with a cancel button and then returns to the screen given
 * to InitParameter. Init loads the layout and sprite set in the background; EventJobDone dresses
 * the elements, puts a text scroller where the layout has its label and reports to EndLoading
 * which names were found. PlayIntro and PlayOutro also queue requests with the professor's screen,
 * and PreDraw ends both phases after one drawing. Tick applies the opener's show flags, advances
 * the text and, once the outro is done, opens the return screen.
 */
#include "game/ui/zbwiiuicontextmessagecredits.h"

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/label.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/textscroller.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextMessageCredits, ZBWiiUIContext)

namespace zbwiiuicontextmessagecredits {
constexpr const char* kStorage = "UIMainMenu";
// This screen's own number, given to NextUIContext as the screen being left; the next one is where
// the professor's queue is looked up.
constexpr uint32_t kScreenCredits = 58;
constexpr uint32_t kScreenProfessor = 69;
// The cancel button's element data index.
constexpr int32_t kCancelIndex = 1;
// The text: plain, black at 80 %, centred lines from the top broken at words.
constexpr uint32_t kTextFormat = 0x282;
constexpr int kSmallFont = 0;

// The values index kNames, so both must keep the same order. EventJobDone also uses them to tell
// EndLoading which element is meant.
enum NAME { NAME_PANEL, NAME_BOX, NAME_CANCEL_PANEL, NAME_CANCEL, NAME_LABEL };

using N = ZBWiiScreenName;
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "CreditsCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "CreditsBoxCanvasPanel", "FCanvasPanel", "CreditsCanvasPanel"},
    {N::KIND_ELEMENT, "MBCancelCanvasPanel", "FCanvasPanel", "CreditsBoxCanvasPanel"},
    {N::KIND_ELEMENT, "MBCancelButton", "FButton", "MBCancelCanvasPanel"},
    {N::KIND_ELEMENT, "CreditsLabel", "FLabel", "CreditsBoxCanvasPanel"},
};
const ZBWiiScreenNames kTable = {"ZBWiiUIContextMessageCredits", kStorage, kNames,
                                 int32_t(sizeof(kNames) / sizeof(kNames[0]))};
const ZBWiiScreenName kCells[] = {
    {N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
    {N::KIND_CELL, "TestBox0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton2", nullptr, "UISpriteSet"},
};
const ZBWiiScreenNames kCellTable = {"ZBWiiUIContextMessageCredits", "UI", kCells,
                                     int32_t(sizeof(kCells) / sizeof(kCells[0]))};

// The element of that name below the panel when it is of the class.
template <typename T>
T* Find(FUIElement* panel, const char* name) {
    // A null panel gives null, so lookups can be chained without tests between them. The class is
    // checked before the cast because a layout may use the name for another kind of element.
    FUIElement* element = panel ? panel->FindChild(FName(name)) : nullptr;
    return element && element->IsKindOf(T::StaticGetClass()) ? static_cast<T*>(element) : nullptr;
}

// A sprite brush of the cell in white, made with the element as its outer object.
FSpriteBrush* MakeBrush(FSpriteSet* set, FUIElement* element, const char* cell) {
    // Null when the set or the element is missing, which lets callers skip the background with one
    // test. Otherwise the caller owns a reference and releases it after handing the brush to the
    // element.
    if (!set || !element) return nullptr;
    return new (element, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName(cell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
}
}  // namespace zbwiiuicontextmessagecredits

int32_t ZBWiiUIContextMessageCredits::EventIDOkButtonPressed = -1;

const ZBWiiScreenNames& ZBWiiUIContextMessageCredits::StaticGetNames() { return zbwiiuicontextmessagecredits::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextMessageCredits::StaticGetCellNames() {
    return zbwiiuicontextmessagecredits::kCellTable;
}

ZBWiiUIContextMessageCredits::ZBWiiUIContextMessageCredits(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {
    m_OkHandlers.SetGrow(8);
    // The id is static and shared by all boxes of this class, while the handler list belongs to
    // this object.
    RegisterEventOnce(EventIDOkButtonPressed, StaticGetClass(), "OkButtonPressed", m_OkHandlers, ROUTING_BUBBLE);
}

ZBWiiUIContextMessageCredits::~ZBWiiUIContextMessageCredits() {
    // Exit is not called here, so the destructor releases the counted members itself. That
    // includes the scroller and the sprite set, which Exit leaves in place.
    FtSafeRelease(m_pTextScroller);
    FtSafeRelease(m_pCancelPanel);
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pLoadedPanel);
    m_OkHandlers.Empty(0);
}

int ZBWiiUIContextMessageCredits::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextmessagecredits;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Init still reports 1 without a job, but EventJobDone is then not scheduled and the box gets
    // no layout from here.
    if (!job) return 1;
    job->SetOuter(this);
    job->LoadResource(kStorage, GetLayoutPanelName("Credits"), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    // The loader writes straight into this slot, so a set kept from an earlier Init has to be
    // released first or its reference would be lost.
    FtSafeRelease(m_pSpriteSet);
    job->LoadResource("UI", "UISpriteSet", reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMessageCredits::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextMessageCredits::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmessagecredits;
    // The loader filled the slot through an FObject pointer, so the declared panel type is not yet
    // proven. The object is held as a plain FObject until its class has been checked, and the slot
    // is cleared so that Exit does not release it too.
    FObject* loaded = m_pLoadedPanel;
    m_pLoadedPanel = nullptr;
    if (loaded && loaded->IsKindOf(FCanvasPanel::StaticGetClass())) {
        ShowCanvasPanel(static_cast<FCanvasPanel*>(loaded));
        m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        m_pRootPanel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        if (m_pGame) m_pRootPanel->RenderTransform = m_pGame->GetRenderTransform();
    }
    // Drops the loader's reference whether or not the object was a panel; a panel that was shown
    // lives on through m_pRootPanel.
    FtSafeRelease(loaded);
    // The same class check for the sprite set. A wrong object is released, and the brushes below
    // are then not made.
    if (m_pSpriteSet && !m_pSpriteSet->IsKindOf(FSpriteSet::StaticGetClass())) FtSafeRelease(m_pSpriteSet);

    FCanvasPanel* box = Find<FCanvasPanel>(m_pRootPanel, kNames[NAME_BOX].Name);
    if (FSpriteBrush* brush = MakeBrush(m_pSpriteSet, box, "TestBox0")) {
        box->SetBackgroundBrush(brush);
        brush->Release();
    }
    // Lets the build run again without losing the reference to an earlier cancel panel.
    FtSafeRelease(m_pCancelPanel);
    if (FCanvasPanel* cancel = Find<FCanvasPanel>(box, kNames[NAME_CANCEL_PANEL].Name)) {
        m_pCancelPanel = cancel;
        // The member is counted and outlives this call, so it needs a reference besides the one of
        // the panel tree.
        cancel->AddRef();
        if (FSpriteBrush* brush = MakeBrush(m_pSpriteSet, cancel, "DialogButton0")) {
            cancel->SetBackgroundBrush(brush);
            brush->Release();
        }
    }
    if (FButton* button = Find<FButton>(m_pCancelPanel, kNames[NAME_CANCEL].Name)) {
        if (FSpriteBrush* brush = MakeBrush(m_pSpriteSet, button, "DialogButton2")) {
            button->SetBackgroundBrush(brush);
            brush->Release();
        }
        // EventSelect recognises the button by this index and not by its name, so without the
        // attached data a select on it would be ignored.
        ZBWiiUIElementData::StaticAttach(button, kCancelIndex);
        BindButtonEvents(button);
    }
    FLabel* label = Find<FLabel>(box, kNames[NAME_LABEL].Name);
    FtSafeRelease(m_pTextScroller);
    // The label serves as a placeholder: the scroller takes over its rectangle, so without the
    // label there is no place for the text and no scroller is made.
    if (box && label) {
        m_pTextScroller = new (nullptr, FName("CreditsText"), FName::NONE, 0) FTextScroller(this);
    }
    if (m_pTextScroller) {
        m_pTextScroller->Mode = FTextScroller::MODE_PLAIN;
        FText* text = FText::StaticLoadSafe("Intro", "CreditsText", -1);
        m_pTextScroller->SetText(text);
        FtSafeRelease(text);
        m_pTextScroller->ScrollerFlags |= FTextScroller::FLAG_RELAYOUT;
        // Without a game or a loaded font the scroller keeps the font it was made with.
        if (m_pGame && m_pGame->GetFont(kSmallFont)) m_pTextScroller->SetFont(m_pGame->GetFont(kSmallFont));
        m_pTextScroller->TextColor = FColorVec4(0.0f, 0.0f, 0.0f, 0.8f);
        m_pTextScroller->Padding = FRect(16.0f, 4.0f, 16.0f, 4.0f);
        m_pTextScroller->SetTextFormat(kTextFormat);
        // The scroller must be a child before the box can hold a rectangle for it. The creating
        // reference is kept in m_pTextScroller, unlike the brushes', because Tick goes on using
        // it.
        box->AddChild(m_pTextScroller);
        box->SetRect(m_pTextScroller, box->GetRect(label));
        box->InvalidateArrange();
    }
    // A layout that lacks an element of the table builds an unbuilt box: it
    // goes back to its opener as soon as it is shown.
    const char* required[sizeof(kNames) / sizeof(kNames[0]) + 1];
    // The five table rows keep their indices 0 to 4 and the sprite set follows as index 5, which
    // the switch below answers in its default case. A new row needs its own case there, or it
    // would be reported as found whenever the sprite set is.
    for (int i = 0; i < kTable.Count; i++) required[i] = kNames[i].Name;
    required[kTable.Count] = "UISpriteSet";
    EndLoading(kStorage, required, kTable.Count + 1, [&](int i) -> bool {
        switch (i) {
            case NAME_PANEL: return m_pRootPanel != nullptr;
            case NAME_BOX: return box != nullptr;
            case NAME_CANCEL_PANEL: return m_pCancelPanel != nullptr;
            case NAME_CANCEL: return Find<FButton>(m_pCancelPanel, kNames[NAME_CANCEL].Name) != nullptr;
            case NAME_LABEL: return label != nullptr;
            default: return m_pSpriteSet != nullptr;
        }
    });
}

void ZBWiiUIContextMessageCredits::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    m_NextUIContext = uint32_t(parameter);
}

void ZBWiiUIContextMessageCredits::Exit() {
    ZBWiiUIContext::Exit();
    // The cancel panel is emptied before it is let go. The scroller and the sprite set stay until
    // a new load replaces them or the box is destroyed.
    if (m_pCancelPanel) {
        m_pCancelPanel->RemoveAllChildren();
        FtSafeRelease(m_pCancelPanel);
    }
    FtSafeRelease(m_pLoadedPanel);
}

void ZBWiiUIContextMessageCredits::PlayIntro() {
    using namespace zbwiiuicontextmessagecredits;
    ZBWiiUIContext::PlayIntro();
    // Without a game, or when that screen has no professor queue, the box comes in without him.
    if (ZBWiiProfessorQueue* professor =
            ZBWiiProfessorQueue::StaticOf(m_pGame ? m_pGame->GetUIContext(kScreenProfessor) : nullptr)) {
        for (int32_t state : kProfessorIn) professor->AppendRequest(state);
    }
    // Both positions go back together: Tick moves the scroller to m_ScrollPosition, so clearing
    // the scroller alone would make the text jump to its old place at the next tick.
    if (m_pTextScroller) m_pTextScroller->ScrollPosition = 0.0f;
    m_ScrollPosition = 0.0f;
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextMessageCredits::PlayOutro() {
    using namespace zbwiiuicontextmessagecredits;
    ZBWiiUIContext::PlayOutro();
    if (ZBWiiProfessorQueue* professor =
            ZBWiiProfessorQueue::StaticOf(m_pGame ? m_pGame->GetUIContext(kScreenProfessor) : nullptr)) {
        // The closing request is queued before the check, because the run looked for ends with it.
        // If the box closes before he has begun, the queue then holds 7, 12, 8 and can be cleared
        // of all three.
        professor->AppendRequest(kProfessorOut);
        const int32_t run[3] = {kProfessorIn[0], kProfessorIn[1], kProfessorOut};
        professor->CheckQuequeSequence(run, 3);
    }
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextMessageCredits::PreDraw() {
    ZBWiiUIContext::PreDraw();
    // One state step for each drawing, so a box closed during its intro goes straight on to the
    // outro.
    if (State == DISPLAY_INTRO) {
        SetState(DISPLAY_SHOWN);
    } else if (State == DISPLAY_OUTRO) {
        SetState(DISPLAY_OUTRO_DONE);
    }
}

void ZBWiiUIContextMessageCredits::Tick(float dt) {
    using namespace zbwiiuicontextmessagecredits;
    // An unbuilt box does not leave its opener closed behind it.
    if (!IsBuilt() && State != DISPLAY_HIDDEN && m_NextUIContext != 0) {
        // The target is copied and cleared before the screen is opened, so neither a later tick
        // nor the end of the outro opens it again.
        const uint32_t next = m_NextUIContext;
        m_NextUIContext = 0;
        OpenScreen(next, 0);
    }
    ZBWiiUIContext::Tick(dt);
    // Requests made while the layout is loading wait here, since the cancel panel does not exist
    // yet. The pending flag says that the panel's visibility changes and the show flag says to
    // what: pending 1 with show 0 hides it, while pending 0 leaves it as it is.
    if (m_PendingFlags && IsJobDone()) {
        if ((m_PendingFlags & SHOW_CANCEL) && m_pCancelPanel) {
            m_pCancelPanel->SetVisibility((m_ShowFlags & SHOW_CANCEL) ? FUIElement::VISIBILITY_VISIBLE
                                                                     : FUIElement::VISIBILITY_HIDDEN);
        }
        m_PendingFlags = 0;
    }
    switch (State) {
        case DISPLAY_SHOWN:
            if (!m_pTextScroller) break;
            // Scaled by the time passed, so the speed does not depend on the tick rate: half a
            // second moves the text 8 units.
            m_ScrollPosition += kScrollSpeed * dt;
            m_pTextScroller->ScrollTo(m_ScrollPosition);
            // True once the lower edge of the view reaches the end of the text. A scroller 208
            // high with 8 units of vertical padding shows 200, so a text of 1000 wraps at position
            // 800, after 50 seconds. A text shorter than the view passes at every tick and so
            // stays at the top.
            if (m_pTextScroller->ArrangedSize.h - (m_pTextScroller->Padding.t + m_pTextScroller->Padding.b) +
                    m_pTextScroller->ScrollPosition >=
                m_pTextScroller->TextHeight) {
                // Only the counter is reset; the scroller follows at the next tick, so the last
                // lines stay for one more drawing.
                m_ScrollPosition = 0.0f;
            }
            break;
        case DISPLAY_OUTRO_DONE:
            // The return screen is requested before the box hides. Hiding then leaves this state,
            // so the request is made once for each closing.
            if (m_NextUIContext != 0 && CanOpenScreen(m_NextUIContext)) {
                m_pGame->NextUIContext(kScreenCredits, m_NextUIContext, 0);
            }
            SetState(DISPLAY_HIDDEN);
            break;
        default: break;
    }
}

void ZBWiiUIContextMessageCredits::EventSelect(FObject*, FInputMap::EventArgs* arguments) {
    using namespace zbwiiuicontextmessagecredits;
    if (State != DISPLAY_SHOWN) return;
    FUser* user = arguments ? arguments->User : nullptr;
    // Only a user registered with this screen may close it; an event without a user is ignored.
    if (!user || !Users.Find(user->GetUserIndex()).IsValid()) return;
    FUIElement* focus = GetFocusElement(user);
    if (!focus || !focus->IsKindOf(FButton::StaticGetClass())) return;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(focus);
    // The focus may be on another button, so the attached index has to match the one given in
    // EventJobDone.
    if (!data || data->GetUIElementIndex() != kCancelIndex) return;
    // Keeps the box alive if a handler releases it, as the state is still read afterwards.
    FHold hold(this);
    FObject* found = FObject::StaticGetObject(EventIDOkButtonPressed);
    if (found && found->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(found), this, arguments);
    // The box closes itself even when nobody subscribed, unless a handler has already started the
    // outro.
    if (State == DISPLAY_SHOWN) PlayOutro();
}
