/*
 * Turns a loaded sprite set and layout into a working box: SetUp checks both against a name table,
 * hangs the panel in the screen's root and keeps a counted pointer to the elements it knows.
 * Missing elements stay null, and the later steps test for that instead of giving up. After SetUp,
 * changes travel through m_ChangeFlags: a caller alters the icon, mask or text and raises the bit,
 * and Build applies it and clears the word. Clicks go the other way, with StaticClickUser deciding
 * whether the user may act and ButtonIndex telling which button was meant.
 */
#include "game/ui/zbwiiuicontextmessageparts.h"

#include <cstdio>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/font.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/stackpanel.h"
#include "engine/ui/textblock.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuielementdata.h"

namespace zbwiiuicontextmessageparts {
// The names the parts look up, by their place in every box's table.
const char* const kSpriteSet = "SpriteSet";
const char* const kBackgroundCell = "MessageBox0";
const char* const kPanelCell = "DialogButton0";
const char* const kOkCell = "DialogButton1";
const char* const kCancelCell = "DialogButton2";
const char* const kIconCell = "DialogIcon%d";
const char* const kSmallFont = "SmallFont";

// A null object, a null class name and a name no class is registered under all give false. Objects
// of a derived class pass.
bool IsOf(FObject* object, const char* className) {
    FClass* wanted = className ? FClass::StaticFindClass(className) : nullptr;
    return object && wanted && object->IsKindOf(wanted);
}

}  // namespace zbwiiuicontextmessageparts

ZBWiiUIContextMessageParts::ZBWiiUIContextMessageParts(uint32_t buttonMask)
    : m_IconNumber(0),
      m_ButtonMask(buttonMask),
      m_ChangeFlags(0),
      m_pDataManagementText(nullptr),
      m_pSpriteSet(nullptr),
      m_pBoxPanel(nullptr),
      m_pStackPanel(nullptr),
      m_pOkPanel(nullptr),
      m_pCancelPanel(nullptr),
      m_pOkButton(nullptr),
      m_pCancelButton(nullptr),
      m_pDataManagementButton(nullptr),
      m_pIconLabel(nullptr),
      m_pTextBlock(nullptr),
      m_pMessageText(nullptr),
      m_SetUp(0),
      m_Whole(0) {}

// The two texts are dropped here because Release leaves them alone.
ZBWiiUIContextMessageParts::~ZBWiiUIContextMessageParts() {
    Release();
    FtSafeRelease(m_pMessageText);
    FtSafeRelease(m_pDataManagementText);
}

// No clamping is done. An output of 640 x 480 gives left 110, top 106, right 530 and bottom 374;
// an output narrower than 420 gives a negative left.
FRect ZBWiiUIContextMessageParts::StaticBoxRect(float outputWidth, float outputHeight) {
    const float left = 0.5f * (outputWidth - kBoxWidth);
    const float top = 0.5f * (outputHeight - kBoxHeight);
    return FRect(left, top, left + kBoxWidth, top + kBoxHeight);
}

// The message, the third button's caption and the change flags are kept on purpose: SetUp calls
// this first, and a text set before the loading ended must still be there for the first Build.
void ZBWiiUIContextMessageParts::Release() {
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pBoxPanel);
    FtSafeRelease(m_pStackPanel);
    FtSafeRelease(m_pOkPanel);
    FtSafeRelease(m_pCancelPanel);
    FtSafeRelease(m_pOkButton);
    FtSafeRelease(m_pCancelButton);
    FtSafeRelease(m_pDataManagementButton);
    FtSafeRelease(m_pIconLabel);
    FtSafeRelease(m_pTextBlock);
    m_SetUp = 0;
    m_Whole = 0;
}

// Only the box panel, the stack panel and the two button panels can serve as the searched element,
// and only once SetUp has stored them. An entry placed in the table before its container therefore
// comes back as missing.
FUIElement* ZBWiiUIContextMessageParts::Find(const ZBWiiScreenName& entry) const {
    FUIElement* within = nullptr;
    if (!entry.Within) return nullptr;
    if (m_pBoxPanel && m_pBoxPanel->GetName() == FName(entry.Within)) {
        within = m_pBoxPanel;
    } else if (m_pStackPanel && m_pStackPanel->GetName() == FName(entry.Within)) {
        within = m_pStackPanel;
    } else if (m_pOkPanel && m_pOkPanel->GetName() == FName(entry.Within)) {
        within = m_pOkPanel;
    } else if (m_pCancelPanel && m_pCancelPanel->GetName() == FName(entry.Within)) {
        within = m_pCancelPanel;
    }
    FUIElement* found = within ? within->FindChild(FName(entry.Name)) : nullptr;
    // SetUp casts the result to the type of its slot without a further test, so the class named in
    // the table has to fit that slot.
    return zbwiiuicontextmessageparts::IsOf(found, entry.ClassName) ? found : nullptr;
}

void ZBWiiUIContextMessageParts::SetBrush(FUIElement* element, const char* cell) {
    if (!element || !m_pSpriteSet) return;
    void* memory = FSpriteBrush::operator new(0, element, FName::NONE, FName::NONE, 0);
    if (!memory) return;
    FSpriteBrush* brush = ::new (memory) FSpriteBrush(m_pSpriteSet, FName(cell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
    // Panels and controls each have their own SetBackgroundBrush, so the kind must be known before
    // the cast.
    if (element->IsKindOf(FPanel::StaticGetClass())) {
        static_cast<FPanel*>(element)->SetBackgroundBrush(brush);
    } else if (element->IsKindOf(FControl::StaticGetClass())) {
        static_cast<FControl*>(element)->SetBackgroundBrush(brush);
    }
    // Gives up the reference from the creation; from here on the brush lives by what the element
    // holds.
    brush->Release();
}

void ZBWiiUIContextMessageParts::SetUpButton(ZBWiiUIContext* screen, FButton* button, const char* cell,
                                             int32_t index, FObject::HANDLER click) {
    if (!button) return;
    SetBrush(button, cell);
    // This index is what ButtonIndex reads back when the button is clicked.
    ZBWiiUIElementData::StaticAttach(button, index);
    screen->BindButtonEvents(button);
    if (click) button->AddEventHandler(FButtonBase::EventIDClick, screen, click);
}

int ZBWiiUIContextMessageParts::SetUp(ZBWiiUIContext* screen, const ZBWiiScreenNames& names, FSpriteSet* spriteSet,
                                      FCanvasPanel* boxPanel, FObject::HANDLER click) {
    using namespace zbwiiuicontextmessageparts;
    // Must come before the two assignments below, otherwise it would drop the references just
    // handed over.
    Release();
    m_pSpriteSet = spriteSet;
    m_pBoxPanel = boxPanel;
    // What the storage holds under a name need not be what the table asks:
    // the table's first object is the sprite set, its second the layout.
    std::vector<bool> found(size_t(names.Count), false);
    int objects = 0;
    for (int i = 0; i < names.Count; i++) {
        const ZBWiiScreenName& entry = names.Names[i];
        if (entry.Kind == ZBWiiScreenName::KIND_TEXT) found[size_t(i)] = true;  // a missing one reads "<MISSING>"
        if (entry.Kind != ZBWiiScreenName::KIND_OBJECT) continue;
        // The counter moves on with each object entry: the first is compared with the sprite set,
        // the second and later ones with the layout.
        FObject* object = objects++ == 0 ? static_cast<FObject*>(m_pSpriteSet) : static_cast<FObject*>(m_pBoxPanel);
        found[size_t(i)] = IsOf(object, entry.ClassName);
    }
    // The results are already noted in found, so an object of the wrong class can go; the null
    // tests below then skip it.
    if (m_pSpriteSet && !IsOf(m_pSpriteSet, "FSpriteSet")) FtSafeRelease(m_pSpriteSet);
    if (m_pBoxPanel && !IsOf(m_pBoxPanel, "FCanvasPanel")) FtSafeRelease(m_pBoxPanel);

    ZBWiiGame* game = screen->GetGame();
    if (m_pBoxPanel) {
        m_pBoxPanel->SetContext(screen);
        m_pBoxPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        // Stands in for the output size when there is no game or no main viewport.
        float width = 640.0f, height = 480.0f;
        if (FViewport* viewport = game ? game->GetMainViewport() : nullptr) {
            width = float(viewport->GetOutputWidth());
            height = float(viewport->GetOutputHeight());
        }
        if (FCanvasPanel* root = screen->GetCanvasPanel()) root->AddPanelElement(StaticBoxRect(width, height), m_pBoxPanel);
        SetBrush(m_pBoxPanel, kBackgroundCell);
    }
    // The elements in the table's order: each is looked for in the element
    // its entry names, which an earlier entry has found.
    for (int i = 0; i < names.Count; i++) {
        const ZBWiiScreenName& entry = names.Names[i];
        if (entry.Kind == ZBWiiScreenName::KIND_CELL) {
            // FindCell gives a negative index for an unknown cell. Without a sprite set all cells
            // count as missing.
            found[size_t(i)] = m_pSpriteSet && m_pSpriteSet->FindCell(FName(entry.Name)) >= 0;
            continue;
        }
        if (entry.Kind != ZBWiiScreenName::KIND_ELEMENT) continue;
        FUIElement* element = Find(entry);
        found[size_t(i)] = element != nullptr;
        if (!element) continue;
        const FName name(entry.Name);
        // An element whose name is not in this chain still counts as found, but no pointer to it
        // is kept. A new table entry that the box must work with needs a member and a branch here.
        FUIElement** slot = nullptr;
        if (name == FName("MBIconLabel")) {
            slot = &m_pIconLabel;
        } else if (name == FName("MBTextBlock")) {
            slot = &m_pTextBlock;
        } else if (name == FName("MBStackPanel")) {
            slot = reinterpret_cast<FUIElement**>(&m_pStackPanel);
        } else if (name == FName("MBOKCanvasPanel")) {
            slot = reinterpret_cast<FUIElement**>(&m_pOkPanel);
        } else if (name == FName("MBCancelCanvasPanel")) {
            slot = reinterpret_cast<FUIElement**>(&m_pCancelPanel);
        } else if (name == FName("MBOKButton")) {
            slot = reinterpret_cast<FUIElement**>(&m_pOkButton);
        } else if (name == FName("MBCancelButton")) {
            slot = reinterpret_cast<FUIElement**>(&m_pCancelButton);
        } else if (name == FName("BackToDataManagementButton")) {
            slot = reinterpret_cast<FUIElement**>(&m_pDataManagementButton);
        }
        // The slot takes its own counted reference, which Release gives back. Storing it at once
        // is what lets the following entries be searched inside this element.
        if (slot) FtReplaceCounted(*slot, element);
    }
    std::vector<const char*> list(size_t(names.Count), nullptr);
    for (int i = 0; i < names.Count; i++) list[size_t(i)] = names.Names[i].Name;
    // An incomplete table is reported but does not end the set-up; what was found is still dressed
    // below.
    m_Whole = screen->EndLoading(names.Storage, list.data(), names.Count, [&](int i) { return bool(found[size_t(i)]); });

    FFont* font = game ? game->GetFont(0) : nullptr;
    if (m_pTextBlock) {
        // The cast relies on the table asking for a text block under this name.
        FTextBlock* block = static_cast<FTextBlock*>(m_pTextBlock);
        block->TextFormat = kTextFormat;
        block->TextColor = FColorVec4(0.0f, 0.0f, 0.0f, 0.8f);
        FtReplaceCounted(block->Font, static_cast<FFont*>(font));
        block->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
    }
    if (m_pDataManagementButton) {
        FButton* button = m_pDataManagementButton;
        button->SetTextFormat(kTextFormat);
        button->TextColor = FColorVec4(0.0f, 0.0f, 0.0f, 0.8f);
        button->SetFont(font);
        button->SetContent(m_pDataManagementText);
        SetUpButton(screen, button, kBackgroundCell, INDEX_DATA_MANAGEMENT, click);
    }
    if (m_pStackPanel) {
        m_pStackPanel->SetParent(m_pBoxPanel);
        m_pStackPanel->SetDirection(FStackPanel::DIRECTION_LEFTTORIGHT);
        m_pStackPanel->SetAlignment(FStackPanel::ALIGN_CENTER);
    }
    SetBrush(m_pOkPanel, kPanelCell);
    SetBrush(m_pCancelPanel, kPanelCell);
    SetUpButton(screen, m_pOkButton, kOkCell, INDEX_OK, click);
    SetUpButton(screen, m_pCancelButton, kCancelCell, INDEX_CANCEL, click);
    // Set for an incomplete box too, so Build works on whatever is there; m_Whole tells the two
    // cases apart.
    m_SetUp = 1;
    // The icon label has no brush yet, so the first Build must make one. The buttons and the text
    // are not raised here and wait for their own bits.
    m_ChangeFlags |= CHANGE_ICON;
    return m_Whole;
}

void ZBWiiUIContextMessageParts::Build() {
    if (!m_SetUp) return;
    if (m_ChangeFlags & CHANGE_ICON) {
        char cell[64];
        // Icon number 2 gives the cell "DialogIcon2". The number is not checked against the sprite
        // set.
        std::snprintf(cell, sizeof(cell), zbwiiuicontextmessageparts::kIconCell, int(m_IconNumber));
        SetBrush(m_pIconLabel, cell);
    }
    if (m_ChangeFlags & CHANGE_BUTTONS) {
        auto show = [](FUIElement* element, bool visible) {
            if (element) element->SetVisibility(visible ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN);
        };
        // The OK and cancel buttons are shown through their panels, the third button directly. A
        // mask of 0x3 shows the first two and hides the third.
        show(m_pOkPanel, (m_ButtonMask & BUTTON_OK) != 0);
        show(m_pCancelPanel, (m_ButtonMask & BUTTON_CANCEL) != 0);
        show(m_pDataManagementButton, (m_ButtonMask & BUTTON_DATA_MANAGEMENT) != 0);
        // The row is centred, so a change in what is visible calls for a new measure and
        // arrangement.
        if (m_pStackPanel) {
            m_pStackPanel->InvalidateArrange();
            m_pStackPanel->InvalidateMeasure();
        }
    }
    if ((m_ChangeFlags & CHANGE_TEXT) && m_pTextBlock) {
        FTextBlock* block = static_cast<FTextBlock*>(m_pTextBlock);
        FtReplaceCounted(block->Text, m_pMessageText);
        block->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
    }
    // Clears the text bit even when there is no text block, so such a change is not tried again.
    m_ChangeFlags = 0;
}

// If the allocation fails the message stays null and the flag is raised all the same; Build then
// hands the null on to the text block. A bare nullptr fits both overloads equally, so a caller has
// to give it a type.
void ZBWiiUIContextMessageParts::SetText(const wchar_t* text) {
    FtSafeRelease(m_pMessageText);
    if (void* memory = FText::operator new(0, nullptr, FName::NONE, FName::NONE, 0)) {
        m_pMessageText = ::new (memory) FText();
        *static_cast<FString*>(m_pMessageText) = text ? text : L"";
    }
    m_ChangeFlags |= CHANGE_TEXT;
}

void ZBWiiUIContextMessageParts::SetText(FText* text) {
    FtReplaceCounted(m_pMessageText, text);
    m_ChangeFlags |= CHANGE_TEXT;
}

// The user named by the click is looked up again by index, and the screen must hold that very
// object under the same index. A slot since taken by another user is therefore refused.
FUser* ZBWiiUIContextMessageParts::StaticClickUser(ZBWiiUIContext* screen, void* arguments) {
    const FUIElement::EventArgs* args = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* clicking = args ? args->User : nullptr;
    FUserManager* manager = FtGetUserManager();
    if (!clicking || !manager) return nullptr;
    const int index = clicking->GetUserIndex();
    FUser* user = manager->FindUser(index);
    // Without a user a default-made result of the same type is used, so the test below covers both
    // cases.
    auto held = user ? screen->Users.Find(index) : decltype(screen->Users.Find(index))();
    if (!held.IsValid() || held->Value != user) return nullptr;
    FUIElement* focus = FUIContext::GetFocusElement(user);
    if (!focus || !focus->IsKindOf(FButton::StaticGetClass())) return nullptr;
    FObject* data = user->GetUserData();
    // User data of another class, or none at all, does not block the click; only a current part
    // does.
    if (data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) &&
        static_cast<ZBWiiUserData*>(data)->GetPartCurrent()) {
        return nullptr;
    }
    return user;
}

int32_t ZBWiiUIContextMessageParts::ButtonIndex(FObject* sender) const {
    // The null test is needed: a null sender would equal the pointer of a button this box lacks.
    // The comparison also proves the sender is an element before the cast.
    if (!sender || (sender != m_pOkButton && sender != m_pCancelButton && sender != m_pDataManagementButton)) return 0;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(static_cast<FUIElement*>(sender));
    return data ? data->GetUIElementIndex() : 0;
}
