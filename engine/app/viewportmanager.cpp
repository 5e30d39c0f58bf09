/*
 * Keeps viewports alive while they are listed: each append takes one reference and destruction
 * returns it, so a viewport appended twice is also released twice.
 */
#include "engine/app/viewportmanager.h"

#include "engine/app/viewport.h"
#include "engine/core/class.h"

FIMPLEMENT_CLASS_CONSTRUCTOR(FViewportManager, FObject, FObject)

FViewportManager::FViewportManager() : m_Viewports(0, FMEM_HEAP_DEFAULT, 1) {}

FViewportManager::~FViewportManager() {
    for (FTList<FViewport*>::Iterator it = m_Viewports.Begin(); it; ++it) (*it)->Release();
    m_Viewports.Empty(1);
}

void FViewportManager::AppendViewport(FViewport* viewport) {
    if (!viewport) return;
    viewport->AddRef();
    m_Viewports.Insert(viewport, m_Viewports.End(), 1);
}
