/*
 * Keeps the settings controls have in common, such as padding, font, colours and tooltips, and
 * draws the background brush. Object fields hold counted references: the setters swap them,
 * loading moves them in, and the destructor drops them. Serialize reads its whole part of the
 * record into locals and checks the classes before it changes a field, so a failure there leaves
 * these settings as they were.
 */
#include "engine/ui/control.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/core/property.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/system/text.h"
#include "engine/ui/brush.h"
#include "engine/ui/font.h"

// Registered with the plain object constructor: only subclasses are made by class.
FIMPLEMENT_CLASS_CONSTRUCTOR(FControl, FUIElement, FObject)

int32_t FControl::EventIDSetFont = -1;

namespace control {
// Searches by name alone, so the named struct has to be registered before StaticInitClass asks for
// it.
FStruct* FindStruct(const char* name) {
    return static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName(name), FName::NONE, 1, -1));
}

// An object read for a field of the given class, or a failed archive naming the field.
bool Check(FArchive& archive, FObject* owner, FObject* object, FClass* expected, const wchar_t* field) {
    // Null is a valid value for each field. An archive that has already failed also passes, so the
    // first failure's reason is kept; the caller therefore tests the archive rather than this
    // result.
    if (!object || object->IsKindOf(expected) || archive.IsFailed()) return true;
    wchar_t reason[256];
    FtStrPrintFW(reason, 256, L"the %s of the control %s is of the wrong class", field,
                 static_cast<wchar_t*>(owner->GetName().GetString()));
    archive.Fail(reason);
    return false;
}

// Moves the caller's reference into the field without an AddRef, unlike the setters. The cast is
// unchecked, so Check has to come first. The field is updated before the old object is released,
// so code run by that release does not find the old pointer here.
template <typename T>
void Take(T*& field, FObject* object) {
    T* previous = field;
    field = static_cast<T*>(object);
    if (previous) previous->Release();
}
}  // namespace control

FControl::FControl(FUIContext* context)
    : FUIElement(context),
      SetFontHandlers(FMEM_HEAP_DEFAULT),
      TabIndex(0),
      Padding(0.0f, 0.0f, 0.0f, 0.0f),
      BackgroundBrush(nullptr),
      Font(nullptr),
      TextColor(0.0f, 0.0f, 0.0f, 1.0f),
      TextFormat(FORMAT_LEFT),
      ToolTipHead(nullptr),
      ToolTipText(nullptr) {
    RaiseUIElementFlags(FLAG_CLIP_TO_PARENT);
    SetFontHandlers.SetGrow(8);
    // The id is shared by the class, but each control passes its own handler list.
    RegisterEventOnce(EventIDSetFont, StaticGetClass(), "SetFont", SetFontHandlers, ROUTING_BUBBLE);
}

FControl::~FControl() {
    FtSafeRelease(ToolTipText);
    FtSafeRelease(ToolTipHead);
    FtSafeRelease(Font);
    FtSafeRelease(BackgroundBrush);
}

void FControl::StaticInitClass() {
    FName category("Control");
    new (ms_pClass, FName("Padding"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FControl, Padding), category, control::FindStruct("FRect"), 0);
    new (ms_pClass, FName("BackgroundBrush"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FControl, BackgroundBrush), category, FBrush::StaticGetClass(), 0);
    new (ms_pClass, FName("Font"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FControl, Font), category, FFont::StaticGetClass(), 0);
    new (ms_pClass, FName("TextColor"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FControl, TextColor), category, control::FindStruct("FColorVec4"), 0);
    new (ms_pClass, FName("TextFormat"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FControl, TextFormat), category, 0);
}

void FControl::SetBackgroundBrush(FBrush* brush) { FtReplaceCounted(BackgroundBrush, brush); }

void FControl::SetFont(FFont* font) {
    // Swapped before the event is raised, so handlers already see the new font. The event is
    // raised even when the same font is set again.
    FtReplaceCounted(Font, font);
    EventArgs args;
    OnSetFont(&args);
}

void FControl::OnSetFont(EventArgs* args) { RaiseEvent(EventIDSetFont, args); }

void FControl::SetToolTipHead(FText* text) { FtReplaceCounted(ToolTipHead, text); }

void FControl::PropertyChanged(FProperty* property) {
    FObject::PropertyChanged(property);
    // Padding changes the area left for children, so the arrangement has to be redone; the other
    // properties registered here do not trigger that.
    if (property && property->GetName() == FName("Padding")) InvalidateArrange();
}

void FControl::Render(FScene* scene) {
    // The base part is drawn first, so the background lies over anything it puts out.
    FUIElement::Render(scene);
    if (BackgroundBrush) BackgroundBrush->DrawRect(scene, ArrangedSize.w, ArrangedSize.h, GetVisualTransform());
}

void FControl::Serialize(FArchive& archive) {
    FUIElement::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t tabIndex = 0;
        float padding[4] = {}, color[4] = {};
        uint32_t format = 0;
        // The reads have to follow the order of the storing branch: tab index, padding, brush and
        // font, colour, format, then the two tooltip texts.
        archive >> tabIndex;
        for (float& value : padding) archive >> value;
        FObject* brush = archive.ReadObject();
        FObject* font = archive.ReadObject();
        for (float& value : color) archive >> value;
        archive >> format;
        FObject* head = archive.ReadObject();
        FObject* text = archive.ReadObject();
        // All four checks run, but after one fails the rest return at once and leave its message
        // alone.
        control::Check(archive, this, brush, FBrush::StaticGetClass(), L"BackgroundBrush");
        control::Check(archive, this, font, FFont::StaticGetClass(), L"Font");
        control::Check(archive, this, head, FText::StaticGetClass(), L"ToolTipHead");
        control::Check(archive, this, text, FText::StaticGetClass(), L"ToolTipText");
        // Covers failed reads as well as wrong classes. The locals own whatever was read, so each
        // non-null object is released before leaving.
        if (archive.IsFailed()) {
            for (FObject* object : {brush, font, head, text}) {
                if (object) object->Release();
            }
            return;
        }
        TabIndex = tabIndex;
        // The order is left, top, right, bottom: stored values 1, 2, 3, 4 give l 1, t 2, r 3, b 4.
        Padding = FRect(padding[0], padding[1], padding[2], padding[3]);
        control::Take(BackgroundBrush, brush);
        // Set directly rather than through SetFont, so loading raises no font event.
        control::Take(Font, font);
        TextColor = FColorVec4(color[0], color[1], color[2], color[3]);
        TextFormat = format;
        control::Take(ToolTipHead, head);
        control::Take(ToolTipText, text);
    } else if (archive.IsStoring()) {
        // Any change to this order or to a field's type has to be matched in the loading branch,
        // as the record carries no field names.
        archive << TabIndex << Padding.l << Padding.t << Padding.r << Padding.b;
        archive << static_cast<const FObject*>(BackgroundBrush) << static_cast<const FObject*>(Font);
        archive << TextColor.r << TextColor.g << TextColor.b << TextColor.a << TextFormat;
        archive << static_cast<const FObject*>(ToolTipHead) << static_cast<const FObject*>(ToolTipText);
    }
}
