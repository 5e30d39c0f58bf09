// The gear wheel: a toothed wheel on a fixed bearing, placed on the grid, in
// two sizes by "Type": small (radius 0.5) for every value but 1, big
// (radius 1.0) for 1. When the run starts each gear makes its bearing (a
// revolute joint with a motor, idle) and meshes with every other shown gear
// at one of the distances the sizes and the placement grid give, coupling
// the two wheels by a gear joint so they turn in opposite directions at
// equal rim speed; gears that do not mesh pass through each other. With a
// belt wheel fitted ("Beltwheel", fitted on a new gear) its "Belt" slot
// takes a belt. A player whom "InteractiveID" allows cranks it by circling
// the remote (see ZBWiiCrank); the crank is drawn while some player may.
// Five colours, shown on both sizes.
//
// The model: a skeletal model with the bone "BoneRotationGW" for the wheel,
// body 0 the mount and the wheel's body at that bone's index, whose shapes
// "Collision" (the wheel's outline) and "OverlapBeltWheel01" each gear sizes
// in its own copy; the tag "Belt" at the wheel's centre; the model parts
// "GearWheelSmallMesh", "GearWheelBigMesh", "GearWheelBeltWheelMesh" and
// "GearWheelCrankMesh".
//
// Level record tail: u16 with the players in bits 0 to 3, the colour in 4 to
// 7, two bits carried from the record read in 8 and 9, and the type's
// lowest bit in 10.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FRevoluteJoint2D;
class FSkeleton;

class ZBWiiGearWheel : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiGearWheel, ZBWiiPart)

public:
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr int32_t TYPE_SMALL = 0;
    static constexpr int32_t TYPE_BIG = 1;
    static constexpr float SMALL_RADIUS = 0.5f;
    static constexpr float BIG_RADIUS = 1.0f;
    // The bits a gear that was never read writes in bits 8 and 9 of its tail.
    static constexpr int32_t NEW_RESERVED_BITS = 3;

    // Fixed, never rotated, damped 0.5 and 0.5 while running; asks for the
    // model, the description, the five colour shaders and the crank sound.
    ZBWiiGearWheel();
    // Releases the bearing, the crank sound and the skeleton copy.
    ~ZBWiiGearWheel() override;

    // Leaves the gears it meshes with, the belt destroyed, the slot let go.
    void Destroyed() override;
    // The bearing and the meshing with every other shown gear.
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    void Loose(int loose) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // The remote's motion subscribed, the crank pointer.
    void InteractionStart(const Interactive& interactive) override;
    // The motor off at once.
    void InteractionStop() override;
    // "Acceleration" of the player cranking the gear.
    virtual void Acceleration(FObject* sender, void* arguments);

    // Which meshes show, the highlight's size and the belt slot's state.
    void UpdatePartVisibility();
    // The wheel's shapes sized for the type.
    void UpdatePartGeometrie();

    // Whether gears of these types mesh at the distance m, and the ratio
    // the first turns at against the second.
    static bool Meshes(int32_t type, int32_t otherType, float m);
    static float Ratio(int32_t type, int32_t otherType);

    int32_t GetType() const { return m_iType; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetReservedBits() const { return m_iReservedBits; }
    int32_t GetWheelBody() const { return m_iWheelBody; }
    int32_t GetBeltSlot() const { return m_iBeltSlot; }
    int32_t GetSmallMesh() const { return m_iSmallMesh; }
    int32_t GetBigMesh() const { return m_iBigMesh; }
    int32_t GetBeltWheelMesh() const { return m_iBeltWheelMesh; }
    int32_t GetCrankMesh() const { return m_iCrankMesh; }
    FRevoluteJoint2D* GetBearing() const { return m_pBearing; }
    const FTArray<ZBWiiPart*>& GetMeshedGears() const { return m_apMeshedGears; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    const ZBWiiPart::Sample& GetCrankSample() const { return m_grCrankSample; }

    static void StaticInitClass() {}

private:
    // The radius the type is drawn and sized with.
    float Radius() const { return m_iType == TYPE_BIG ? BIG_RADIUS : SMALL_RADIUS; }
    void UpdateColors();
    // Joins the meshing pairs this gear makes with the gears already started.
    void MeshWithOthers();

    int32_t m_iType;
    int32_t m_iColor;
    int32_t m_iReservedBits;
    FSkeleton* m_pSkeleton;  // counted
    int32_t m_iWheelBody;
    FTArray<ZBWiiPart*> m_apMeshedGears;  // not counted: each leaves the others' lists when it goes
    int32_t m_iBeltWheelMesh;
    int32_t m_iCrankMesh;
    int32_t m_iSmallMesh;
    int32_t m_iBigMesh;
    int32_t m_iBeltSlot;
    FRevoluteJoint2D* m_pBearing;  // counted
    ZBWiiPart::Sample m_grCrankSample;
};
