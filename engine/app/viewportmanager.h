// The list of output windows that the frame loop walks, in list order, to
// tick the viewports' devices and render them. The platform's class creates
// the viewports and drops those nobody uses any more.
#pragma once

#include "engine/core/list.h"
#include "engine/core/object.h"

class FViewport;

class FViewportManager : public FObject {
    FDECLARE_CLASS(FViewportManager, FObject)

public:
    FViewportManager();
    // Releases every listed viewport, first to last, and empties the list.
    ~FViewportManager() override;

    // A new viewport, listed at the end; the caller holds the reference it
    // starts with, the list another one.
    virtual FViewport* CreateViewport() = 0;
    // Called once per pass of the frame loop.
    virtual void Update() = 0;

    // Adds a reference to the viewport for the list and lists it at the end.
    void AppendViewport(FViewport* viewport);
    FTList<FViewport*>& GetViewports() { return m_Viewports; }

protected:
    // One counted reference per listed viewport; node blocks of one node.
    FTList<FViewport*> m_Viewports;
};
