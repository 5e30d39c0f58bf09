/*
 * Draws one cell of a shared sprite set stretched over a rectangle. The constructor resolves the
 * cell's name to an index once; DrawRect checks that index against the set again, because
 * Serialize can replace the set underneath it. DrawRect turns the rectangle, the cell's bounds and
 * the transform into scales, an angle and a whole-unit position, and hands the resulting matrix to
 * the set's DrawCell. The brush holds one reference to its set, taken at construction or by
 * loading and dropped in the destructor.
 */
#include "engine/ui/spritebrush.h"

#include <cmath>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/core/structproperty.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/system/strfn.h"
#include "engine/ui/spriteset.h"

FIMPLEMENT_CLASS(FSpriteBrush, FBrush)

FSpriteBrush::FSpriteBrush()
    : SpriteSet(nullptr),
      Color(1.0f, 1.0f, 1.0f, 1.0f),
      CellIndex(-1),
      ColorOp(2),
      AlphaOp(2),
      m_TurnKey{},
      m_TurnMade(FMatrix4::IDENTITY),
      m_HasTurnMade(false) {}

FSpriteBrush::FSpriteBrush(FSpriteSet* spriteSet, const FName& cell, const FVector4& color)
    : SpriteSet(spriteSet),
      Color(color.x, color.y, color.z, color.w),
      CellIndex(-1),
      ColorOp(2),
      AlphaOp(2),
      m_TurnKey{},
      m_TurnMade(FMatrix4::IDENTITY),
      m_HasTurnMade(false) {
    if (SpriteSet) {
        SpriteSet->AddRef();
        // An unknown name gives -1, which DrawRect treats as nothing to draw.
        CellIndex = SpriteSet->FindCell(cell);
    }
}

FSpriteBrush::~FSpriteBrush() { FtSafeRelease(SpriteSet); }

void FSpriteBrush::StaticInitClass() {
    FName brush("Brush");
    FStruct* color = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FColorVec4"), FName::NONE, 1, -1));
    new (ms_pClass, FName("Color"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FSpriteBrush, Color), brush, color, 0);
    new (ms_pClass, FName("SpriteSet"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FSpriteBrush, SpriteSet), brush, FSpriteSet::StaticGetClass(), 0);
}

void FSpriteBrush::Serialize(FArchive& archive) {
    FBrush::Serialize(archive);
    if (archive.IsLoading()) {
        if (archive.IsFailed()) return;
        // The brush owns the reference read here. Until it is kept in SpriteSet, each return below
        // has to release it.
        FObject* object = archive.ReadObject();
        if (object && !object->IsKindOf(FSpriteSet::StaticGetClass())) {
            object->Release();
            wchar_t reason[160];
            FtStrPrintFW(reason, 160, L"FSpriteBrush %hs: the sprite-set reference is not a sprite set",
                         static_cast<const char*>(GetName()));
            archive.Fail(reason);
            return;
        }
        // Read into locals, so a stream that ends inside the colour leaves the old set and colour
        // in place.
        float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (float& channel : color) archive >> channel;
        if (archive.IsFailed()) {
            if (object) object->Release();
            return;
        }
        // The new reference is held before the old one goes, so reading the same set again cannot
        // drop its count to zero in between.
        FSpriteSet* previous = SpriteSet;
        SpriteSet = static_cast<FSpriteSet*>(object);
        if (previous) previous->Release();
        Color = FColorVec4(color[0], color[1], color[2], color[3]);
    } else if (archive.IsStoring()) {
        archive.WriteObject(SpriteSet);
        archive << Color.r << Color.g << Color.b << Color.a;
    }
}

void FSpriteBrush::DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) {
    // The cell may have been chosen before the set was loaded again.
    if (!SpriteSet || CellIndex < 0 || CellIndex >= SpriteSet->Cells.GetCount()) return;
    const FRect& bounds = SpriteSet->Cells[CellIndex].Bounds;
    const float bw = bounds.r - bounds.l, bh = bounds.b - bounds.t;
    // Both lengths are divisors below.
    if (bw == 0.0f || bh == 0.0f) return;

    // Both lengths are measured along the transform's first axis, the height
    // two units longer than given.
    FVector2 across(width, 0.0f), down(height + 2.0f, 0.0f), a, b;
    FtVec2TransformNormal(&a, &across, &transform);
    FtVec2TransformNormal(&b, &down, &transform);
    // With an identity transform, a 100 by 30 rectangle and bounds of 50 by 16 give sx = 100 / 50
    // = 2 and sy = 32 / 16 = 2.
    const float sx = a.Magnitude() / bw;
    const float sy = b.Magnitude() / bh;
    // The bounds' top-left corner on the transform's origin, snapped down to a whole unit.
    const float tx = std::floor(transform.m[0][3] - bounds.l * sx);
    // For example, an origin of 10.5, a bounds top of 4 and a scale of 2 give floor(10.5 - 8) = 2.
    const float ty = std::floor(transform.m[1][3] - bounds.t * sy);
    // The angle of the transform's second axis.
    FVector2 axis(0.0f, 1.0f), d;
    FtVec2TransformNormal(&d, &axis, &transform);
    FtVec2Normalize(&d, &d);
    // Rounding in the normalisation can leave d.y just outside -1 to 1, where acos returns NaN.
    const float k = FtClamp(d.y, -1.0f, 1.0f);
    // acos covers half a turn, so the sign of d.x picks the half: d = (0, 1) gives 0, (-1, 0)
    // gives a quarter turn and (1, 0) three quarters.
    const float angle = d.x <= 0.0f ? std::acos(k) : 2.0f * FT_PI - std::acos(k);

    const float key[3] = {angle, sx, sy};
    if (!m_HasTurnMade || memcmp(key, m_TurnKey, sizeof key) != 0) {
        FMatrix4 rotation, scaling;
        FtMatrixRotationZ(&rotation, angle);
        FtMatrixScaling(&scaling, sx, sy, 0.0f);
        FtMatrixMultiply(&m_TurnMade, &rotation, &scaling);
        memcpy(m_TurnKey, key, sizeof key);
        m_HasTurnMade = true;
    }
    FMatrix4 translation, cell;
    FtMatrixTranslation(&translation, tx, ty, 0.0f);
    FtMatrixMultiply(&cell, &m_TurnMade, &translation);

    // DrawCell takes no operations as arguments; it passes the set's own fields to the shader, so
    // they must be written before the call.
    SpriteSet->ColorOp = ColorOp;
    SpriteSet->AlphaOp = AlphaOp;
    SpriteSet->DrawCell(scene, CellIndex, cell, FVector4(Color.r, Color.g, Color.b, Color.a), nullptr, 0);
}
