/*
 * Builds a control's visual children by cloning a template's prototypes and pointing their wires
 * at the content. SetContent and Serialize both lead to OnTemplateChanged, which does the cloning.
 * UpdateWires reads the Content field rather than an argument, so that field has to be set before
 * either change method runs. The clones are hidden, and this class's own Render and ArrangeCore
 * handle them.
 */
#include "engine/ui/contentcontrol.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/core/style.h"
#include "engine/core/wire.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/formattedicontext.h"
#include "engine/ui/formattedtext.h"
#include "engine/ui/textblock.h"
#include "engine/ui/uitemplate.h"

// Registered with the plain object constructor: only subclasses are made by class.
FIMPLEMENT_CLASS_CONSTRUCTOR(FContentControl, FControl, FObject)

namespace contentcontrol {
// Allocates the object's memory by class and constructs in place. The caller owns the new object's
// first reference and gets null when the allocation fails.
template <typename T>
T* Make() {
    void* memory = FObject::StaticAllocateObject(T::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1);
    return memory ? ::new (memory) T() : nullptr;
}
}  // namespace contentcontrol

FContentControl::FContentControl(FUIContext* context) : FControl(context), Content(nullptr), Template(nullptr) {}

FContentControl::~FContentControl() {
    FtSafeRelease(Template);
    FtSafeRelease(Content);
}

void FContentControl::StaticInitClass() {
    FName category("ContentControl");
    new (ms_pClass, FName("Content"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FContentControl, Content), category, FObject::StaticGetClass(), 0);
    new (ms_pClass, FName("Template"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FContentControl, Template), category, FUITemplate::StaticGetClass(), 0);
}

void FContentControl::SetContent(FObject* content) {
    FObject* old = Content;
    // The new reference is taken before the old one is dropped, so setting the same object again
    // cannot destroy it in between.
    if (content) content->AddRef();
    Content = content;
    // The old content is released only after this call, so overrides can still use the pointer
    // they are given.
    OnContentChanged(old, content);
    if (old) old->Release();
    // Applied before the text block is built, so a font, colour or format the style sets on this
    // control reaches the block.
    if (Style) Style->Apply(this);
    // Other content keeps the current template; its wires were already moved in OnContentChanged.
    if (!Content || !Content->IsInstanceOf(FText::StaticGetClass())) return;

    // A text content: a template of one hidden text block in the control's settings.
    FUITemplate* made = contentcontrol::Make<FUITemplate>();
    FTextBlock* block = contentcontrol::Make<FTextBlock>();
    // If either object is missing, the one that was made is released and the previous template
    // stays in place.
    if (!made || !block) {
        if (made) made->Release();
        if (block) block->Release();
        return;
    }
    block->RaiseUIElementFlags(FLAG_CLIP_TO_PARENT);
    FtReplaceCounted(block->Text, static_cast<FText*>(Content));
    block->TextColor = TextColor;
    // The text and colour were written straight to the fields, so the block has to be told to
    // rebuild its layout.
    block->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
    // The formatted text object is swapped only when the format differs from the block's own; the
    // FORMAT_ICONTEXT bit picks the kind that lays out pictures.
    if (TextFormat != block->TextFormat) {
        block->TextFormat = TextFormat;
        block->SetFormattedText((TextFormat & FORMAT_ICONTEXT) ? new FFormattedIconText() : new FFormattedText());
    }
    FtReplaceCounted(block->Font, Font);
    block->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
    made->AddChild(block);
    // Drops the creating reference; the template's child list now keeps the block.
    block->Release();
    FUITemplate* previous = Template;
    Template = made;  // the local reference moves into the field
    OnTemplateChanged(previous, made);
    if (previous) previous->Release();
}

void FContentControl::OnContentChanged(FObject* oldContent, FObject* newContent) {
    // Runs for null content too, so the wires let go of the old object before the children are
    // rebuilt.
    for (auto it = Children.Begin(); it.IsValid(); ++it) UpdateWires(*it, oldContent);
    if (!newContent) OnTemplateChanged(Template, Template);
}

void FContentControl::UpdateWires(FUIElement* element, FObject* oldContent) {
    const FTArray<FMutable::Entry>& mutators = element->GetMutators();
    for (int i = 0; i < mutators.GetCount(); i++) {
        FMutator* mutator = mutators[i].pMutator;
        if (mutator && mutator->IsKindOf(FWire::StaticGetClass())) static_cast<FWire*>(mutator)->SetSource(Content);
    }
    // A nested content control offers an empty walk, so wires inside it keep following its own
    // content, while wires on that control itself are redirected.
    for (auto it = element->BeginChildren(); it.IsValid(); ++it) UpdateWires(*it, oldContent);
}

void FContentControl::OnTemplateChanged(FUITemplate*, FUITemplate* newTemplate) {
    // Comes before the null test, so a null template leaves the control with no children.
    RemoveAllChildren();
    if (!newTemplate) return;
    // The template stays alive while its elements are copied.
    newTemplate->AddRef();
    for (auto it = newTemplate->Elements.Begin(); it.IsValid(); ++it) {
        FUIElement* prototype = *it;
        // An element of a class that cannot be made (an abstract base) has no copy.
        FClass* objectClass = prototype->GetClass();
        FObject* object = objectClass && objectClass->IsConstructible()
                              ? prototype->Clone(FName::NONE, GetStorage(), nullptr, 1, 0)
                              : nullptr;
        // A failed copy is logged and skipped, so the remaining prototypes still get their clones.
        if (!object || !object->IsKindOf(FUIElement::StaticGetClass())) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FContentControl %s: the template element %s could not be copied\n",
                   static_cast<wchar_t*>(GetName().GetString()),
                   static_cast<wchar_t*>(prototype->GetName().GetString()));
            if (object) object->Release();
            continue;
        }
        FUIElement* clone = static_cast<FUIElement*>(object);
        // A copy is made through its record, which holds no formatted text: a
        // text block copied from one laying out pictures lays them out too.
        FClass* blockClass = FTextBlock::StaticGetClass();
        if (prototype->IsKindOf(blockClass) && clone->IsKindOf(blockClass)) {
            FTextBlock* source = static_cast<FTextBlock*>(prototype);
            FTextBlock* copy = static_cast<FTextBlock*>(clone);
            if (dynamic_cast<FFormattedIconText*>(source->FormattedText) &&
                !dynamic_cast<FFormattedIconText*>(copy->FormattedText)) {
                copy->SetFormattedText(new FFormattedIconText());
            }
        }
        // Wired before it joins the children, so the clone is already bound to the content when
        // AddChild runs.
        UpdateWires(clone, Content);
        AddChild(clone);
        // Hiding does not stop the drawing: Render below calls each child without looking at its
        // visibility.
        clone->SetVisibility(VISIBILITY_HIDDEN);
        clone->Release();
    }
    newTemplate->Release();
}

void FContentControl::Render(FScene* scene) {
    FControl::Render(scene);
    for (auto it = Children.Begin(); it.IsValid(); ++it) (*it)->Render(scene);
}

void FContentControl::ArrangeCore(const FRect& rect) {
    // With padding 4, 2, 4, 2 a rectangle of 0, 0, 100, 50 becomes 4, 2, 96, 48, and each child
    // gets that whole area.
    FRect inner(rect.l + Padding.l, rect.t + Padding.t, rect.r - Padding.r, rect.b - Padding.b);
    for (auto it = Children.Begin(); it.IsValid(); ++it) {
        FUIElement* child = *it;
        // The transform holds the padding offset alone, (4, 2) in the example above, without the
        // rectangle's own corner.
        FtMatrixTranslation(&child->LayoutTransform, Padding.l, Padding.t, 0.0f);
        child->Arrange(inner);
    }
}

void FContentControl::Serialize(FArchive& archive) {
    FControl::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        FObject* content = archive.ReadObject();
        FObject* stored = archive.ReadObject();
        if (stored && !stored->IsKindOf(FUITemplate::StaticGetClass()) && !archive.IsFailed()) {
            wchar_t reason[256];
            FtStrPrintFW(reason, 256, L"the Template of the content control %s is no template",
                         static_cast<wchar_t*>(GetName().GetString()));
            archive.Fail(reason);
        }
        // Both references were handed over by the archive, so they are released here, and the
        // current content and template stay untouched.
        if (archive.IsFailed()) {
            if (content) content->Release();
            if (stored) stored->Release();
            return;
        }
        FUITemplate* previous = Template;
        // The field takes over the reference that was read, so there is no AddRef.
        Template = static_cast<FUITemplate*>(stored);
        // Content is still the old object here, so the clones are wired to it until SetContent
        // redirects them.
        OnTemplateChanged(previous, Template);
        if (previous) previous->Release();
        // Comes after the template because a text content replaces the template just set with its
        // own. SetContent takes its own reference, so the one read is released next.
        SetContent(content);
        if (content) content->Release();
    } else if (archive.IsStoring()) {
        // The two nulls keep the record in the shape the loading branch reads; loading them clears
        // both fields and the children.
        archive << static_cast<const FObject*>(nullptr) << static_cast<const FObject*>(nullptr);
    }
}
