/*
 * Draws one counted brush over an element's arranged area and carries that reference through
 * loading, storing and destruction. The brush may be null: drawing then stops after the base
 * element's part.
 */
#include "engine/ui/image.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/ui/brush.h"

FIMPLEMENT_CLASS(FImage, FUIElement)

FImage::FImage() : FUIElement(nullptr), Brush(nullptr) {}

FImage::~FImage() { FtSafeRelease(Brush); }

void FImage::StaticInitClass() {
    new (ms_pClass, FName("Brush"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FImage, Brush), FName("Image"), FBrush::StaticGetClass(), 0);
}

void FImage::Render(FScene* scene) {
    FUIElement::Render(scene);
    if (Brush) Brush->DrawRect(scene, ArrangedSize.w, ArrangedSize.h, GetVisualTransform());
}

void FImage::Serialize(FArchive& archive) {
    FUIElement::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        // The reference that comes back belongs to this method: it is either moved into Brush or
        // released on the failure path below.
        FObject* brush = archive.ReadObject();
        if (brush && !brush->IsKindOf(FBrush::StaticGetClass())) {
            wchar_t reason[256];
            FtStrPrintFW(reason, 256, L"the Brush of the image %s is no brush",
                         static_cast<wchar_t*>(GetName().GetString()));
            archive.Fail(reason);
        }
        if (archive.IsFailed()) {
            if (brush) brush->Release();
            return;
        }
        // The member is switched before the old brush is released, so Brush does not point at an
        // object that may just have been freed.
        FBrush* previous = Brush;
        Brush = static_cast<FBrush*>(brush);
        if (previous) previous->Release();
    } else if (archive.IsStoring()) {
        archive << static_cast<const FObject*>(Brush);
    }
}
