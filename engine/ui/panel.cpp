/*
 * Stores and reloads a panel's ordered children and moves a user's focus among its child controls.
 * Loading collects the whole record as held plain objects and touches the panel's children and
 * background only after every check has passed. The Tab key arrives in KeyDownPreview, which the
 * constructor registers on the panel itself, goes through the virtual TabNext or TabPrev and ends
 * in Tab, which chooses by TabIndex in a single walk over the children.
 */
#include "engine/ui/panel.h"

#include <climits>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/math/vector4.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/system/user.h"
#include "engine/ui/brush.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/control.h"
#include "engine/ui/uicontext.h"

// Registered with the plain object constructor: only subclasses are made by class.
FIMPLEMENT_CLASS_CONSTRUCTOR(FPanel, FUIElement, FObject)

namespace panel {
// Only marks the archive as failed; the caller still owns the objects it has read and must release
// them.
void Refuse(FArchive& archive, FObject* panel, const wchar_t* what) {
    wchar_t reason[256];
    FtStrPrintFW(reason, 256, L"the panel %s: %s", static_cast<wchar_t*>(panel->GetName().GetString()), what);
    archive.Fail(reason);
}
}  // namespace panel

FPanel::FPanel(FUIContext* context) : FUIElement(context), BackgroundBrush(nullptr), GuideBrush(nullptr) {
    // The memory comes from the object system and the brush is constructed in place; if there is
    // none, GuideBrush stays null. No AddRef follows, because the new object's first reference is
    // the one the destructor releases.
    void* memory = FObject::StaticAllocateObject(FColorBrush::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0);
    if (memory) GuideBrush = ::new (memory) FColorBrush(FVector4(0.75f, 0.75f, 0.75f, 1.0f));
    AddEventHandler(EventIDKeyDownPreview, this, static_cast<HANDLER>(&FPanel::KeyDownPreview));
}

FPanel::~FPanel() {
    FtSafeRelease(GuideBrush);
    FtSafeRelease(BackgroundBrush);
}

void FPanel::StaticInitClass() {
    FName category("Panel");
    new (ms_pClass, FName("BackgroundBrush"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FPanel, BackgroundBrush), category, FBrush::StaticGetClass(), 0);
    new (ms_pClass, FName("GuideBrush"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FPanel, GuideBrush), category, FBrush::StaticGetClass(), 0);
}

void FPanel::SetBackgroundBrush(FBrush* brush) { FtReplaceCounted(BackgroundBrush, brush); }

void FPanel::Render(FScene* scene) {
    FUIElement::Render(scene);
    if (BackgroundBrush) BackgroundBrush->DrawRect(scene, ArrangedSize.w, ArrangedSize.h, GetVisualTransform());
}

FObject* FPanel::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) {
    FObject* object = FUIElement::Clone(name, storage, outer, flags, deep);
    // A shallow copy or a panel without a background needs nothing more than the base's clone. The
    // class test guards the cast below.
    if (!object || !deep || !BackgroundBrush || !object->IsKindOf(StaticGetClass())) return object;
    FPanel* copy = static_cast<FPanel*>(object);
    FObject* brush = BackgroundBrush->Clone(FName::NONE, storage, copy, flags, deep);
    if (brush && brush->IsKindOf(FBrush::StaticGetClass())) {
        FBrush* previous = copy->BackgroundBrush;
        copy->BackgroundBrush = static_cast<FBrush*>(brush);  // the clone's own reference
        if (previous) previous->Release();
    } else if (brush) {
        // A clone that is no brush cannot be stored, so its reference is given back and the copy
        // keeps the background the base's clone gave it.
        brush->Release();
    }
    return copy;
}

void FPanel::Serialize(FArchive& archive) {
    FUIElement::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t count = 0;
        archive >> count;
        // Each child takes at least a 4-byte reference.
        if (archive.IsFailed() || !archive.CheckCount(count, 4, L"panel children")) return;
        // Children stay plain objects until every one is known to be an
        // element: a damaged record may name an object of any class.
        std::vector<FObject*> children;
        FObject* brush = nullptr;
        for (int32_t i = 0; i < count && !archive.IsFailed(); i++) {
            FObject* object = archive.ReadObject();
            if (!object) continue;
            // The object is recorded before it is checked, so that the clean-up below releases a
            // refused child as well.
            children.push_back(object);
            // This test must come first: the next branch casts the object to an element.
            if (!object->IsKindOf(FUIElement::StaticGetClass())) {
                panel::Refuse(archive, this, L"a child is no UI element");
            } else if (object == this || static_cast<FUIElement*>(object)->HasChild(this)) {
                panel::Refuse(archive, this, L"a child would contain the panel itself");
            }
        }
        if (!archive.IsFailed()) brush = archive.ReadObject();
        if (brush && !brush->IsKindOf(FBrush::StaticGetClass())) {
            panel::Refuse(archive, this, L"the BackgroundBrush is no brush");
        }
        if (archive.IsFailed()) {
            // Gives back each reference read so far, the refused one included; the panel has not
            // taken over any of them yet.
            for (FObject* child : children) child->Release();
            if (brush) brush->Release();
            return;
        }
        for (FObject* child : children) {
            // The qualified call bypasses a subclass's AddChild override during loading. The
            // reading's own reference is dropped once the child has been added.
            FUIElement::AddChild(static_cast<FUIElement*>(child));
            child->Release();
        }
        FBrush* previous = BackgroundBrush;
        BackgroundBrush = static_cast<FBrush*>(brush);
        if (previous) previous->Release();
    } else if (archive.IsStoring()) {
        // The children are written in their current order, which loading restores by adding them
        // one after another.
        archive << static_cast<int32_t>(Children.GetCount());
        for (auto it = Children.Begin(); it.IsValid(); ++it) archive << static_cast<const FObject*>(*it);
        archive << static_cast<const FObject*>(BackgroundBrush);
    }
}

// ---- focus navigation -------------------------------------------------------

void FPanel::KeyDownPreview(FObject*, void* arguments) {
    KeyEventArgs* args = static_cast<KeyEventArgs*>(arguments);
    if (!args) return;
    if (args->Key == KEY_TAB) {
        if (args->Modifiers & MODIFIER_SHIFT) TabPrev(args->User);
        else TabNext(args->User);
    }
    // The key's bubbling twin is still raised.
    args->Handled = 0;
}

void FPanel::TabNext(FUser* user) { Tab(user, true); }
void FPanel::TabPrev(FUser* user) { Tab(user, false); }

// Picks the nearest TabIndex beyond the current one, or wraps to the far end. With indices 1, 3
// and 5 and the focus on 3, forward gives 5 and backward gives 1; from 5, forward finds no target
// and falls back to 1.
void FPanel::Tab(FUser* user, bool forward) {
    if (!user) return;
    FClass* controlClass = FControl::StaticGetClass();
    FControl* current = nullptr;
    if (Context) {
        FUIElement* focus = FUIContext::GetFocusElement(user);
        // A focus outside this panel, or on an element that is no control, counts as no current
        // control.
        if (focus && HasChild(focus) && focus->IsKindOf(controlClass)) current = static_cast<FControl*>(focus);
    }
    // Without a current control, forward starts at 0 so that the lowest index wins, and backward
    // starts at INT_MAX so that the highest wins.
    int32_t reference = current ? current->TabIndex : (forward ? 0 : INT_MAX);
    int32_t best = forward ? INT_MAX : -1;
    int32_t fallbackBest = forward ? INT_MAX : -1;
    FControl* target = nullptr;
    FControl* fallback = nullptr;
    for (auto it = Children.Begin(); it.IsValid(); ++it) {
        FUIElement* child = *it;
        if (!child->IsKindOf(controlClass) || !child->IsVisible()) continue;
        FControl* control = static_cast<FControl*>(child);
        int32_t index = control->TabIndex;
        // An index of 0 or less keeps a control out of the tab order altogether, for the fallback
        // too.
        if (index < 1) continue;
        // A later candidate replaces an earlier one only with a strictly better index.
        if (forward) {
            if (index > reference && index < best) {
                best = index;
                target = control;
            }
            // The fallback ignores the reference, so it ends up as the lowest index of all: the
            // place to wrap to.
            if (index < fallbackBest) {
                fallbackBest = index;
                fallback = control;
            }
        } else {
            if (index < reference && index > best) {
                best = index;
                target = control;
            }
            if (index > fallbackBest) {
                fallbackBest = index;
                fallback = control;
            }
        }
    }
    // If no visible control has an index of 1 or more, both are null and the focus stays where it
    // is.
    if (target) target->Focus(user);
    else if (fallback) fallback->Focus(user);
}
