// The sheet: a bendable plate (a slide) whose centre line is a spline
// through five mount points (knots) in the sheet's own frame. In the level
// editor a player who grabs it at a mount drags that knot alone and the
// plate bends to follow; grabbed elsewhere, and always outside the editor,
// it moves and turns as a whole. From the curve it builds the plate's mesh
// (a cross-section outline swept along the curve, three segments per unit
// of length) and its collision geometry: a quad per segment for the fixed
// body of the run, a box per four segments and a pin per mount for the
// placement tests, and a probe under each mount for the mount check. The
// curve is at most 10.0 long; the placement test refuses a curve whose
// non-adjacent pieces cross.
//
// Level record tail: colour (byte), the curve's flag word, the knot count
// (5), per knot kind, second word, position, incoming and outgoing tangent
// (eleven 32-bit words), the rotation step (u16).
#pragma once

#include <cstdint>

#include "engine/math/spline.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FGeometry;
class FMesh;
class FShape;
class FSimpleModelInstance;

class ZBWiiSheet : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiSheet, ZBWiiPart)

public:
    static constexpr int KNOT_COUNT = 5;
    // Spline samples per knot interval.
    static constexpr int32_t CURVE_RESOLUTION = 256;
    static constexpr float MAX_LENGTH = 10.0f;
    // Plate segments per unit of curve length.
    static constexpr float SEGMENTS_PER_UNIT = 3.0f;
    // Bytes of one stored knot.
    static constexpr uint32_t KNOT_RECORD_SIZE = 44;
    static constexpr int32_t KNOT_KIND = 3;
    static constexpr int32_t DEFAULT_COLOR = 4;
    // The self-crossing test: how far a piece reaches past its end, and the
    // line test's tolerances.
    static constexpr float CROSSING_REACH = 0.125f;
    static constexpr float CROSSING_TOLERANCE = 0.01f;
    // Mount pins and probes.
    static constexpr float PIN_DEPTH = 0.5f;
    static constexpr float PIN_HEIGHT = 1.0f;
    static constexpr float PIN_RADIUS = 0.1f;
    static constexpr float PROBE_DROP = 0.15f;
    static constexpr float PROBE_RADIUS = 0.1f;

    // A straight curve of five knots from (-2.5, 0) to (2.5, 0), fixed, the
    // five mount slots; asks for the model, the description, the outline and
    // the five colour shaders.
    ZBWiiSheet();
    // Releases the outline.
    ~ZBWiiSheet() override;

    // The base's test; for the placement test (mask 4) also a curve whose
    // non-adjacent pieces cross.
    int OverlapTest(ZBWiiEntity* ignore, int mask, int collectAll, int* count) override;
    // A held knot follows the position (no grid, no clamp; undone past the
    // longest curve); else the sheet moves as a whole. The highlight then
    // marks the middle knot.
    void MoveTo(const FVector2& position) override;
    // Ignored while a knot is held.
    void RotateTo(float angle) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // "Sheet1" to "Sheet5": the knots.
    int GetTagCount() const override;
    FName GetTagName(int index) const override;
    int GetTag(const FName& name, FMatrix4* out) override;
    FMatrix4 GetTagTransform(int index) override;
    int FindTag(const FName& name) override;
    // The mounts are handles, not sockets: CheckLoose, then refused.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The instance, its parts, the plate's own mesh, plate and geometry.
    void EventJobDone(FObject* sender, void* arguments) override;
    // The knot MoveTo moves (0 to 4), or -1 for the whole sheet.
    void HitSlot(int slot) override;
    int GetHitSlot() const override;

    // The plate mesh swept from the outline along the curve.
    void UpdatePlate();
    // The collision geometry from the curve.
    void UpdateGeometry();

    FSpline& GetCurve() { return m_Curve; }
    FShape* GetProfile() const { return m_pProfile; }
    int32_t GetPlateSegmentCount() const { return m_PlateSegmentCount; }
    int32_t GetPlatePart() const { return m_PlatePart; }
    int32_t GetMountPart(int k) const { return k >= 0 && k < KNOT_COUNT ? m_aMountParts[k] : -1; }
    int32_t GetCapPart(int k) const { return k >= 0 && k < 2 ? m_aCapParts[k] : -1; }
    int32_t GetColor() const { return m_Color; }
    // The plate part's mesh, or null.
    FMesh* GetPlateMesh() const;
    // The instance's geometry, or null.
    FGeometry* GetSheetGeometry() const;

    static void StaticInitClass() {}

private:
    // The five knots of a new sheet.
    void MakeStraightCurve();
    // The mount and cap parts placed at their knots.
    void PlaceMountParts();
    FSimpleModelInstance* SimpleInstance() const;

    FShape* m_pProfile;  // counted
    FSpline m_Curve;
    int32_t m_aMountParts[KNOT_COUNT];
    int32_t m_aCapParts[2];
    int32_t m_PlatePart;
    int32_t m_PlateSegmentCount;
    int32_t m_HitSlot;
    int32_t m_Color;
};
