// An element that fills its arranged area with one brush: a colour, a
// texture rectangle or a sprite.
//
// Stored record after the element's: the brush (object reference).
#pragma once

#include "engine/ui/uielement.h"

class FBrush;

class FImage : public FUIElement {
    FDECLARE_CLASS(FImage, FUIElement)

public:
    // No context.
    FImage();
    ~FImage() override;

    // A brush that is no brush fails the archive and changes nothing.
    void Serialize(FArchive& archive) override;
    // The style, then the brush over the arranged size.
    void Render(FScene* scene) override;

    // "Brush" in the category "Image".
    static void StaticInitClass();

    FBrush* Brush;  // counted
};
