// The base of everything that fills a rectangle of the user interface: UI
// elements hold brushes (an image's picture, a control's background) and ask
// them to draw their arranged rectangle through a scene. A brush draws at once
// on the scene's graphics device; nothing is queued.
//
// Stored after the mutable object's part: Opacity (float32, archive order).
// Opacity is stored and reflected only; no brush applies it when drawing.
#pragma once

#include "engine/core/mutable.h"

class FArchive;
class FGraphicsDevice;
class FMatrix4;
class FMesh;
class FScene;

class FBrush : public FMutable {
    FDECLARE_CLASS(FBrush, FMutable)

public:
    // Opacity 1.
    FBrush();

    void Serialize(FArchive& archive) override;

    // Fills the rectangle (0, 0) to (width, height) of the transform's space.
    virtual void DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) = 0;

    // "Opacity" in the category "Brush".
    static void StaticInitClass();

    float Opacity;

protected:
    // The quad of a colour or image brush: the unit square with texture
    // coordinates on the same corners, made once per class.
    static FMesh* StaticCreateUnitQuad();
    // Projection (4), view (8) and world (16) matrices of the scene and a
    // rectangle of width x height under transform, four registers each.
    static void StaticSetMatrices(FGraphicsDevice* device, const FScene* scene, float width, float height,
                                  const FMatrix4& transform);
};
