// The console's viewport manager: the application makes exactly this class
// when it is made. It creates console viewports on request and, once per
// pass of the frame loop, releases the viewports nobody but its list still
// references.
#pragma once

#include "engine/app/viewportmanager.h"

class FViewportManagerWii : public FViewportManager {
    FDECLARE_CLASS(FViewportManagerWii, FViewportManager)

public:
    FViewportManagerWii() {}

    // A new FViewportWii named "FViewportWii" (outer the manager, flags 4),
    // listed at the end; the caller holds the reference it starts with and
    // then calls its Init. Null when it cannot be allocated.
    FViewport* CreateViewport() override;
    // Walks the list from the last viewport to the first and releases every
    // viewport whose only reference is the list's, which destroys it.
    void Update() override;
};

void _FtRegisterViewportManagerWii();
void _FtUnregisterViewportManagerWii();
