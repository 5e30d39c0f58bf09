#include "game/ui/zbwiiuicontexttask.h"

#include <iterator>
#include <string>
#include <utility>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "engine/ui/dragbutton.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/services/zbwiiskmanager.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextmessageparts.h"
#include "game/ui/zbwiiuielementdata.h"

namespace zbwiiuicontexttask {

using N = ZBWiiScreenName;

enum NAME {
    NAME_PANEL,
    NAME_BOX,
    NAME_OK_PANEL,
    NAME_OK,
    NAME_TITLE,
    NAME_TEXT,
    NAME_SCORE_ICON,
    NAME_TIME_ICON,
    NAME_TOP_ICON,
    NAME_LOW_ICON,
    NAME_SCORE_TIME,
    NAME_TOP_LOW,
    NAME_SET,
    NAME_BOX_CELL,
    NAME_OK_PANEL_CELL,
    NAME_OK_CELL,
    NAME_TITLE_CELL,
    NAME_TEXT_CELL,
    NAME_SCORE_CELL,
    NAME_TIME_CELL,
    NAME_TOP_CELL,
    NAME_LOW_CELL,
    NAME_SLIDER_CELL,
    NAME_THUMB_CELL,
    NAME_COUNT,
};
const ZBWiiScreenName kNames[NAME_COUNT] = {
    {N::KIND_OBJECT, "TaskCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "TaskCanvasPanel", "FCanvasPanel", "TaskCanvasPanel"},
    {N::KIND_ELEMENT, "TaskOKCanvasPanel", "FCanvasPanel", "TaskCanvasPanel"},
    {N::KIND_ELEMENT, "TaskOKButton", "FButton", "TaskOKCanvasPanel"},
    {N::KIND_ELEMENT, "TaskTitleButton", "FButton", "TaskCanvasPanel"},
    {N::KIND_ELEMENT, "TaskTextButton", "FButton", "TaskCanvasPanel"},
    {N::KIND_ELEMENT, "TaskScoreIconLabel", "FControl", "TaskCanvasPanel"},
    {N::KIND_ELEMENT, "TaskTimeIconLabel", "FControl", "TaskCanvasPanel"},
    {N::KIND_ELEMENT, "TaskTopIconLabel", "FControl", "TaskCanvasPanel"},
    {N::KIND_ELEMENT, "TaskLowIconLabel", "FControl", "TaskCanvasPanel"},
    {N::KIND_ELEMENT, "TaskScoreTimeSlider", "FSlider", "TaskCanvasPanel"},
    {N::KIND_ELEMENT, "TaskTopLowSlider", "FSlider", "TaskCanvasPanel"},
    {N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
    {N::KIND_CELL, "TestBox0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "DialogButton1", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskTitleButton0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskTextButton0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "CoinIcon1", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskIcon0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskIcon1", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "TaskIcon2", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "EditorSlider0", nullptr, "UISpriteSet"},
    {N::KIND_CELL, "EditorDragButton0", nullptr, "UISpriteSet"},
};
const ZBWiiScreenNames kTable = {"ZBWiiUIContextTask", "UI", kNames, NAME_COUNT};
constexpr const char* kTextStorage = "Intro";
const ZBWiiScreenName kTexts[2] = {
    {N::KIND_TEXT, "UITaskNameDefaultText", "FText", nullptr},
    {N::KIND_TEXT, "UITaskDescDefaultText", "FText", nullptr},
};
const ZBWiiScreenNames kTextTable = {"ZBWiiUIContextTask", kTextStorage, kTexts, 2};

// The buttons' text: centred, at the top and on one line; centred in both
// directions and broken at words.
constexpr uint32_t kTitleFormat = 0x2 | 0x80 | 0x40;
constexpr uint32_t kTextFormat = 0x2 | 0x100 | 0x200;
constexpr int kUIFont = 1;
constexpr float kSwitchThumb = 0.25f;

FUIElement* Find(FUIElement* within, NAME name) {
    FUIElement* found = within ? within->FindChild(FName(kNames[name].Name)) : nullptr;
    FClass* wanted = FClass::StaticFindClass(kNames[name].ClassName);
    return found && wanted && found->IsKindOf(wanted) ? found : nullptr;
}

FColorVec4 TextColour(bool isDefault) {
    return isDefault ? FColorVec4(0.8f, 0.8f, 0.8f, 0.8f) : FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace zbwiiuicontexttask

FIMPLEMENT_CLASS(ZBWiiUIContextTask, ZBWiiUIContext)

int32_t ZBWiiUIContextTask::EventIDTypeChanged = -1;
int32_t ZBWiiUIContextTask::EventIDOkButtonPressed = -1;

const ZBWiiScreenNames& ZBWiiUIContextTask::StaticGetNames() { return zbwiiuicontexttask::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextTask::StaticGetTextNames() { return zbwiiuicontexttask::kTextTable; }

ZBWiiUIContextTask::ZBWiiUIContextTask(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_ChangedFlags(0),
      m_pSpriteSet(nullptr),
      m_pName(nullptr),
      m_pDescription(nullptr),
      m_pDefaultName(nullptr),
      m_pDefaultDescription(nullptr),
      m_pTitleButton(nullptr),
      m_pTextButton(nullptr),
      m_pTitleHighlight(nullptr),
      m_pTextHighlight(nullptr),
      m_pOkPanel(nullptr),
      m_pScoreTimeSlider(nullptr),
      m_pTopLowSlider(nullptr),
      m_pLoadedPanel(nullptr) {
    TypeChangedHandlers.SetGrow(8);
    OkButtonPressedHandlers.SetGrow(8);
    RegisterEventOnce(EventIDTypeChanged, StaticGetClass(), "TypeChanged", TypeChangedHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(EventIDOkButtonPressed, StaticGetClass(), "OkButtonPressed", OkButtonPressedHandlers,
                      ROUTING_BUBBLE);
}

ZBWiiUIContextTask::~ZBWiiUIContextTask() { ReleaseAll(); }

void ZBWiiUIContextTask::ReleaseAll() {
    if (ZBWiiSKManager* keyboard = Keyboard()) keyboard->RemoveAllEventHandlersWithReceiver(this);
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pName);
    FtSafeRelease(m_pDescription);
    FtSafeRelease(m_pDefaultName);
    FtSafeRelease(m_pDefaultDescription);
    FtSafeRelease(m_pTitleButton);
    FtSafeRelease(m_pTextButton);
    FtSafeRelease(m_pTitleHighlight);
    FtSafeRelease(m_pTextHighlight);
    FtSafeRelease(m_pOkPanel);
    FtSafeRelease(m_pScoreTimeSlider);
    FtSafeRelease(m_pTopLowSlider);
    FtSafeRelease(m_pLoadedPanel);
}

void ZBWiiUIContextTask::Exit() {
    ReleaseAll();
    ZBWiiUIContext::Exit();
}

ZBWiiSKManager* ZBWiiUIContextTask::Keyboard() const { return m_pGame ? m_pGame->GetKeyboard() : nullptr; }

// ---- loading -------------------------------------------------------------------------------

int ZBWiiUIContextTask::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontexttask;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) {
        EventJobDone(nullptr, nullptr);
        return 1;
    }
    job->SetOuter(this);
    // The 16:9 layout exactly when the camera's aspect is the float 16/9.
    job->LoadResource("UI", GetLayoutPanelName("Task"), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->LoadResource("UI", "UISpriteSet", reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->LoadText(FName(kTextStorage), FName(kTexts[0].Name), reinterpret_cast<FObject**>(&m_pDefaultName));
    job->LoadText(FName(kTextStorage), FName(kTexts[1].Name), reinterpret_cast<FObject**>(&m_pDefaultDescription));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextTask::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextTask::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontexttask;
    FtKeepOfClass(m_pLoadedPanel);
    FtKeepOfClass(m_pSpriteSet);
    FtKeepOfClass(m_pDefaultName);
    FtKeepOfClass(m_pDefaultDescription);
    if (FCanvasPanel* panel = m_pLoadedPanel) {
        m_pLoadedPanel = nullptr;
        ShowMenuPanel(panel);
        panel->Release();
    }
    FUIElement* box = Find(m_pRootPanel, NAME_BOX);
    FUIElement* okPanel = Find(box, NAME_OK_PANEL);
    const char* names[NAME_COUNT];
    for (int i = 0; i < NAME_COUNT; i++) names[i] = kNames[i].Name;
    const bool built = EndLoading(kTable.Storage, names, NAME_COUNT, [&](int i) -> bool {
        switch (i) {
            case NAME_PANEL: return m_pRootPanel != nullptr;
            case NAME_BOX: return box != nullptr;
            case NAME_OK_PANEL: return okPanel != nullptr;
            case NAME_OK: return Find(okPanel, NAME_OK) != nullptr;
            case NAME_SET: return m_pSpriteSet != nullptr;
            default:
                if (i < NAME_SET) return Find(box, NAME(i)) != nullptr;
                return m_pSpriteSet && m_pSpriteSet->FindCell(FName(kNames[i].Name)) >= 0;
        }
    });
    if (!built) return;

    auto brush = [&](NAME cell) {
        return new (this, FName::NONE, FName::NONE, 0)
            FSpriteBrush(m_pSpriteSet, FName(kNames[cell].Name), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
    };
    auto setBrush = [&](FUIElement* element, NAME cell) {
        FSpriteBrush* made = brush(cell);
        if (element->IsKindOf(FControl::StaticGetClass())) {
            static_cast<FControl*>(element)->SetBackgroundBrush(made);
        } else if (element->IsKindOf(FPanel::StaticGetClass())) {
            static_cast<FPanel*>(element)->SetBackgroundBrush(made);
        }
        FtSafeRelease(made);
    };
    setBrush(box, NAME_BOX_CELL);
    FtReplaceCounted(m_pOkPanel, static_cast<FCanvasPanel*>(okPanel));
    setBrush(okPanel, NAME_OK_PANEL_CELL);
    FButton* ok = static_cast<FButton*>(Find(okPanel, NAME_OK));
    setBrush(ok, NAME_OK_CELL);
    ZBWiiUIElementData::StaticAttach(ok, INDEX_OK);
    BindButtonEvents(ok);
    const HANDLER click = static_cast<HANDLER>(&ZBWiiUIContextTask::ButtonClick);
    ok->RemoveEventHandler(FButtonBase::EventIDClick, this, click);
    ok->AddEventHandler(FButtonBase::EventIDClick, this, click);

    struct TextButton {
        NAME Name;
        uint32_t Format;
        int32_t Index;
        NAME Cell;
        FButton** Kept;
        FSpriteBrush** Highlight;
    };
    const TextButton buttons[2] = {{NAME_TITLE, kTitleFormat, INDEX_TITLE, NAME_TITLE_CELL, &m_pTitleButton, &m_pTitleHighlight},
                                   {NAME_TEXT, kTextFormat, INDEX_TEXT, NAME_TEXT_CELL, &m_pTextButton, &m_pTextHighlight}};
    for (const TextButton& entry : buttons) {
        FButton* button = static_cast<FButton*>(Find(box, entry.Name));
        FtReplaceCounted(*entry.Kept, button);
        button->SetTextFormat(entry.Format);
        button->TextColor = FColorVec4(0.0f, 0.0f, 0.0f, 0.8f);
        button->SetFont(m_pGame ? m_pGame->GetFont(kUIFont) : nullptr);
        if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticAttach(button, entry.Index)) {
            data->m_Flags |= ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH;
        }
        FSpriteBrush* highlight = brush(entry.Cell);
        FtReplaceCounted(*entry.Highlight, highlight);
        FtSafeRelease(highlight);
        BindButtonEvents(button);
        button->RemoveEventHandler(FButtonBase::EventIDClick, this, click);
        button->AddEventHandler(FButtonBase::EventIDClick, this, click);
    }
    for (auto [label, cell] : {std::pair{NAME_SCORE_ICON, NAME_SCORE_CELL}, std::pair{NAME_TIME_ICON, NAME_TIME_CELL},
                               std::pair{NAME_TOP_ICON, NAME_TOP_CELL}, std::pair{NAME_LOW_ICON, NAME_LOW_CELL}}) {
        setBrush(Find(box, label), cell);
    }
    struct Switch {
        NAME Name;
        FSlider** Kept;
        HANDLER Drag;
    };
    const Switch switches[2] = {
        {NAME_SCORE_TIME, &m_pScoreTimeSlider, static_cast<HANDLER>(&ZBWiiUIContextTask::OnDragType)},
        {NAME_TOP_LOW, &m_pTopLowSlider, static_cast<HANDLER>(&ZBWiiUIContextTask::OnDragHighLow)}};
    for (const Switch& entry : switches) {
        FSlider* slider = static_cast<FSlider*>(Find(box, entry.Name));
        FtReplaceCounted(*entry.Kept, slider);
        slider->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        setBrush(slider, NAME_SLIDER_CELL);
        slider->Minimum = 0.0f;
        slider->Maximum = 1.0f;
        slider->StepSize = 1.0f;
        slider->LargeStepSize = 1.0f;
        slider->SetOrientation(FUIElement::ORIENTATION_HORIZONTAL);
        slider->SetSliderSize(kSwitchThumb);
        slider->InvalidateArrange();
        slider->RemoveEventHandler(FSlider::EventIDDrag, this, entry.Drag);
        slider->AddEventHandler(FSlider::EventIDDrag, this, entry.Drag);
        if (FDragButton* thumb = slider->GetDragButton()) {
            setBrush(thumb, NAME_THUMB_CELL);
            if (ZBWiiUIElementData* data = ZBWiiUIElementData::StaticAttach(thumb, -1)) {
                data->m_Flags |= ZBWiiUIElementData::FLAG_NO_HOVER_GROWTH;
            }
            BindButtonEvents(thumb);
        }
    }
    SetJobDone(1);
}

// ---- showing -------------------------------------------------------------------------------

void ZBWiiUIContextTask::ShowText(FButton* button, FText* text, bool isDefault) {
    if (!button) return;
    button->TextColor = zbwiiuicontexttask::TextColour(isDefault);
    button->SetContent(text);
}

void ZBWiiUIContextTask::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    m_ChangedFlags = 0;
    ZBWiiLevelSlotInfo* slot = m_pGame ? m_pGame->GetCurrentLevelSlotInfo() : nullptr;
    if (!slot) return;
    struct Shown {
        FText* Own;
        FText* Default;
        FText** Current;
        FButton* Button;
    };
    const Shown shown[2] = {{slot->GetLevelName(), m_pDefaultName, &m_pName, m_pTitleButton},
                            {slot->GetLevelDesc(), m_pDefaultDescription, &m_pDescription, m_pTextButton}};
    for (const Shown& entry : shown) {
        const bool own = entry.Own && entry.Own->GetLength() > 0;
        FtReplaceCounted(*entry.Current, own ? entry.Own : entry.Default);
        ShowText(entry.Button, *entry.Current, !own);
    }
}

void ZBWiiUIContextTask::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    VURorAvuveDezi* info = mode ? mode->GetLevelInfo() : nullptr;
    if (info) {
        const uint32_t flags = info->GetLevelFlags();
        for (auto [slider, bit] : {std::pair{m_pScoreTimeSlider, kScoreTimeBit}, std::pair{m_pTopLowSlider, kTopLowBit}}) {
            if (!slider) continue;
            float value = (flags & bit) ? 0.0f : 1.0f;
            if (value < slider->Minimum) value = slider->Minimum;
            if (value > slider->Maximum) value = slider->Maximum;
            slider->Value = value;
            slider->InvalidateArrange();
        }
    }
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextTask::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextTask::Tick(float dt) {
    ZBWiiUIContext::Tick(dt);
    switch (State) {
        case DISPLAY_INTRO: SetState(DISPLAY_INTRO_DONE); break;
        case DISPLAY_INTRO_DONE: SetState(DISPLAY_SHOWN); break;
        case DISPLAY_OUTRO_DONE: SetState(DISPLAY_HIDDEN); break;
        default: break;
    }
}

void ZBWiiUIContextTask::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (State == DISPLAY_OUTRO) SetState(DISPLAY_OUTRO_DONE);
}

// ---- input ---------------------------------------------------------------------------------

FButton* ZBWiiUIContextTask::GetOkButton() const {
    FUIElement* ok = m_pOkPanel ? m_pOkPanel->FindChild(FName("TaskOKButton")) : nullptr;
    return ok && ok->IsKindOf(FButton::StaticGetClass()) ? static_cast<FButton*>(ok) : nullptr;
}

void ZBWiiUIContextTask::ButtonClick(FObject*, void* arguments) {
    ZBWiiSKManager* keyboard = Keyboard();
    if (State != DISPLAY_SHOWN || (keyboard && keyboard->IsKeyboardOpen())) return;
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    FUIElement* focus = click && click->User ? GetFocusElement(click->User) : nullptr;
    if (!focus || !focus->IsKindOf(FButton::StaticGetClass())) return;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(focus);
    switch (data ? data->GetUIElementIndex() : -1) {
        case INDEX_TITLE:
            OpenKeyboard(m_pTitleButton, m_pDefaultName, kNameLimit,
                         static_cast<HANDLER>(&ZBWiiUIContextTask::EventLevelNameInputClosed));
            break;
        case INDEX_TEXT:
            OpenKeyboard(m_pTextButton, m_pDefaultDescription, kDescriptionLimit,
                         static_cast<HANDLER>(&ZBWiiUIContextTask::EventLevelDescInputClosed));
            break;
        case INDEX_OK: {
            OkButtonPressedArgs changed = {int32_t(m_ChangedFlags & CHANGED_NAME),
                                           int32_t(m_ChangedFlags & CHANGED_DESCRIPTION)};
            Raise(EventIDOkButtonPressed, &changed);
            if (State == DISPLAY_SHOWN) PlayOutro();
            break;
        }
        default:
            break;
    }
}

void ZBWiiUIContextTask::OpenKeyboard(FButton* button, FText* defaultText, int limit, HANDLER closed) {
    ZBWiiSKManager* keyboard = Keyboard();
    if (!keyboard || !button) return;
    keyboard->Open();
    keyboard->LimitStringLength(limit);
    // The keyboard starts from the text shown, unless that is the grey default.
    FObject* content = button->Content;
    if (content != defaultText) {
        const bool isText = content && content->IsKindOf(FText::StaticGetClass());
        keyboard->SetText(isText ? static_cast<const wchar_t*>(*static_cast<FText*>(content)) : L"");
    }
    keyboard->RemoveEventHandler(ZBWiiSKManager::EventIDCloseEvent, this, closed);
    keyboard->AddEventHandler(ZBWiiSKManager::EventIDCloseEvent, this, closed);
}

void ZBWiiUIContextTask::TakeTyped(void* arguments, int limit, uint32_t flag, FText*& shown, FButton* button,
                                   HANDLER closed) {
    const auto* closing = static_cast<const ZBWiiSKManager::CloseEventArgs*>(arguments);
    if (closing && closing->Result == ZBWiiSKManager::RESULT_CONFIRMED) {
        // What reaches the slot stays within the limit, whatever the keyboard gave.
        std::wstring typed = closing->Text ? closing->Text : L"";
        if (typed.size() > size_t(limit)) typed.resize(size_t(limit));
        FText* text = new (this, FName::NONE, FName::NONE, 0) FText();
        if (text) {
            static_cast<FString&>(*text) = typed.c_str();
            m_ChangedFlags |= flag;
            FtReplaceCounted(shown, text);
            ShowText(button, text, false);
            text->Release();
        }
    }
    if (ZBWiiSKManager* keyboard = Keyboard()) keyboard->RemoveEventHandler(ZBWiiSKManager::EventIDCloseEvent, this, closed);
}

void ZBWiiUIContextTask::EventLevelNameInputClosed(FObject*, void* arguments) {
    TakeTyped(arguments, kNameLimit, CHANGED_NAME, m_pName, m_pTitleButton,
              static_cast<HANDLER>(&ZBWiiUIContextTask::EventLevelNameInputClosed));
}

void ZBWiiUIContextTask::EventLevelDescInputClosed(FObject*, void* arguments) {
    TakeTyped(arguments, kDescriptionLimit, CHANGED_DESCRIPTION, m_pDescription, m_pTextButton,
              static_cast<HANDLER>(&ZBWiiUIContextTask::EventLevelDescInputClosed));
}

void ZBWiiUIContextTask::OnDragType(FObject* sender, void* arguments) {
    EventDragTypeSlider(sender, static_cast<FSlider::DragEventArgs*>(arguments));
}

void ZBWiiUIContextTask::OnDragHighLow(FObject* sender, void* arguments) {
    EventDragHighLowSlider(sender, static_cast<FSlider::DragEventArgs*>(arguments));
}

void ZBWiiUIContextTask::EventDragTypeSlider(FObject*, FSlider::DragEventArgs* arguments) {
    if (!arguments) return;
    RaiseTypeChanged(arguments->Value, m_pTopLowSlider ? m_pTopLowSlider->Value : 1.0f);
}

void ZBWiiUIContextTask::EventDragHighLowSlider(FObject*, FSlider::DragEventArgs* arguments) {
    if (!arguments) return;
    RaiseTypeChanged(m_pScoreTimeSlider ? m_pScoreTimeSlider->Value : 1.0f, arguments->Value);
}

void ZBWiiUIContextTask::RaiseTypeChanged(float scoreTime, float topLow) {
    TypeChangedArgs values = {scoreTime, topLow};
    Raise(EventIDTypeChanged, &values);
    if (ZBWiiEditorMode* editor = m_pGame ? m_pGame->GetCurrentEditorMode() : nullptr) editor->SetLevelModified(1);
}

void ZBWiiUIContextTask::Raise(int32_t event, void* arguments) {
    FObject* found = FObject::StaticGetObject(event);
    if (!found || !found->IsKindOf(FEvent::StaticGetClass())) return;
    FHold hold(this);
    HandleEvent(static_cast<FEvent*>(found), this, arguments);
}

void ZBWiiUIContextTask::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    if (!sender || !sender->IsKindOf(FControl::StaticGetClass())) return;
    FControl* control = static_cast<FControl*>(sender);
    FControl* tipOf = nullptr;
    if (sender->IsKindOf(FDragButton::StaticGetClass())) {
        FUIElement* owner = control->GetParent();
        if (owner && owner->IsKindOf(FSlider::StaticGetClass())) tipOf = static_cast<FControl*>(owner);
    } else if (control == m_pTitleButton) {
        m_pTitleButton->SetBackgroundBrush(m_pTitleHighlight);
    } else if (control == m_pTextButton) {
        m_pTextButton->SetBackgroundBrush(m_pTextHighlight);
        tipOf = control;
    } else if (control == GetOkButton()) {
        tipOf = control;
        StartUIHoverFX(control);
    }
    ZBWiiToolTips* tips = m_pGame ? ZBWiiToolTips::StaticOf(m_pGame->GetUIContext(kScreenToolTip)) : nullptr;
    if (tipOf && tips && State == DISPLAY_SHOWN) {
        const int32_t player = arguments && arguments->User ? arguments->User->GetUserIndex() : -1;
        tips->SetToolTipText(tipOf->ToolTipHead, tipOf->ToolTipText, player);
        tips->Enable(player, 1);
    }
}

void ZBWiiUIContextTask::ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    ZBWiiUIContext::ButtonMouseLeave(sender, arguments);
    if (sender == m_pTitleButton && m_pTitleButton) m_pTitleButton->SetBackgroundBrush(nullptr);
    if (sender == m_pTextButton && m_pTextButton) m_pTextButton->SetBackgroundBrush(nullptr);
}
