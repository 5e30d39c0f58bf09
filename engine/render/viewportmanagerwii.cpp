/*
 * Hands out viewports that the manager's list goes on referencing beside their creator, and drops
 * them once the list is the last holder.
 */
#include "engine/render/viewportmanagerwii.h"

#include "engine/core/class.h"
#include "engine/render/viewportwii.h"

FIMPLEMENT_CLASS(FViewportManagerWii, FViewportManager)

void _FtRegisterViewportManagerWii() { FViewportManagerWii::StaticGetClass(); }
void _FtUnregisterViewportManagerWii() { FViewportManagerWii::StaticUnregisterClass(); }

FViewport* FViewportManagerWii::CreateViewport() {
    FViewportWii* viewport = new (this, FName("FViewportWii"), FName::NONE, FLAG_ANONYMOUS) FViewportWii();
    if (!viewport) return nullptr;
    AppendViewport(viewport);
    return viewport;
}

void FViewportManagerWii::Update() {
    FTList<FViewport*>::Iterator it = m_Viewports.Last();
    while (it) {
        // The step back comes before the removal because Remove takes away the node this iterator
        // stands on.
        FTList<FViewport*>::Iterator previous = it;
        --previous;
        FViewport* viewport = *it;
        if (viewport->GetRefCount() == 1) {
            m_Viewports.Remove(it);
            viewport->Release();
        }
        it = previous;
    }
}
