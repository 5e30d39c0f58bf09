// A brush that fills its rectangle with one cell of a sprite set: the cell's
// bounds box is stretched over the rectangle, placed on whole units so texels
// are not smeared between pixels, and turned like the element. The cell is
// chosen once, by name, at construction.
//
// Stored after the brush's part: SpriteSet (object reference), Color (four
// float32). The cell and the operations are not stored: a brush read from
// storage has no cell and draws nothing.
#pragma once

#include <cstdint>

#include "engine/core/name.h"
#include "engine/math/colorvec4.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector4.h"
#include "engine/ui/brush.h"

class FSpriteSet;

class FSpriteBrush : public FBrush {
    FDECLARE_CLASS(FSpriteBrush, FBrush)

public:
    // No set, no cell, white, both operations Modulate.
    FSpriteBrush();
    // Set (counted), the cell's name (-1 when the set has none of that name)
    // and colour.
    FSpriteBrush(FSpriteSet* spriteSet, const FName& cell, const FVector4& color);
    ~FSpriteBrush() override;

    // A sprite-set reference of another class fails the archive and leaves
    // the brush as it was.
    void Serialize(FArchive& archive) override;
    // Nothing without a set, without a cell of the set, or for a cell whose
    // bounds have no width or height. Copies the brush's operations into the
    // set, where they stay after the draw.
    void DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) override;

    void SetColorOp(int32_t op) { ColorOp = op; }

    // Color, SpriteSet in the category "Brush".
    static void StaticInitClass();

    FSpriteSet* SpriteSet;
    FColorVec4 Color;
    int32_t CellIndex;
    int32_t ColorOp;
    int32_t AlphaOp;

private:
    // The turn and scaling DrawRect last made and the angle and scales it
    // was made from, compared bit for bit: a brush mostly draws at one size.
    float m_TurnKey[3];
    FMatrix4 m_TurnMade;
    bool m_HasTurnMade;
};
