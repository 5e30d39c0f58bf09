// The paddle wheel: a wheel of one, two or four blades ("Type" 0, 1, 2)
// turning freely on an axle in a fixed stand. Wind and blasts push its
// blades at two points each; a player whom "InteractiveID" allows cranks it
// by swinging the remote ("Acceleration" drives the axle's motor at 10 x
// the swing with a torque of 500, or lets it coast within 0.03 of rest),
// and the crank sound plays on that player's remote every 0.8 s while the
// motor turns faster than 0.5. Its belt wheel ("Beltwheel", on by default)
// offers a "Belt" slot on the wheel; the tip of each blade a "Rope" slot.
// Fewer blades make the ropes of the blades taken away go, and their slots
// unavailable.
//
// Each wheel has its own deep copy of the model's physics set-up: the blade
// shapes it adds to the wheel's geometry are its own.
//
// The model: a skeletal model with the bones root (the stand, body 0) and
// "BoneRotation" (the wheel, body 1, without blade shapes of its own), the
// bone tags "Joint" (the axle on the stand), "Wind1" to "Wind8" (two per
// blade), "Belt" and "Rope0" to "Rope3", and the parts "PaddleBeltWheel",
// "PaddleWheelCrankMesh" and "PaddleWheel0" to "PaddleWheel3".
//
// Level record tail: u16 rotation step; u8 colour (bits 4 to 7) and
// players (bits 0 to 3); u8 blade type.
#pragma once

#include <cstdint>

#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwindvalue.h"

class FArchive;
class FGeometry;
class FRevoluteJoint2D;
class FSkeleton;

class ZBWiiPaddleWheel : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiPaddleWheel, ZBWiiPart)

public:
    static constexpr int BLADE_COUNT = 4;
    static constexpr int POINT_COUNT = 8;
    // The crank sounds while the axle's motor turns faster than this, at
    // most once in ZBWiiCrank::SOUND_PERIOD.
    static constexpr float CRANK_SOUND_SPEED = 0.5f;
    static constexpr float DAMPING = 0.5f;

    // One blade: its collision rectangle and overlap box.
    struct Blade {
        float CentreX, CentreY;
        float HalfX, HalfY;
    };
    static const Blade BLADES[BLADE_COUNT];

    // Fixed, on a grid of 0.25, turned in 15 degree steps, damped 0.5, with
    // its belt wheel; asks for the model, the description, the colour
    // shaders and the crank sound.
    ZBWiiPaddleWheel();
    // Releases the points, the values, the crank sound and the skeleton.
    ~ZBWiiPaddleWheel() override;

    // While shown: the crank sound; the points in use placed with the blades
    // and their received wind cleared.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The crank sound stopped; every partner destroyed; belts and ropes let go.
    void Destroyed() override;
    // The wheel follows its body; the points of the blade type in use.
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // Hidden: belts and ropes hidden and their slots freed.
    void Show(int show) override;
    void Loose(int loose) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // The crank: the player's crank centre at the belt wheel, "Acceleration".
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;

    // "Acceleration" of the operating player drives the axle.
    virtual void Acceleration(FObject* sender, void* arguments);

    // Blades, meshes, slots, crank and belt wheel for the settings.
    void UpdatePartVisibility();
    // The colour on the four blade meshes.
    void UpdateModelInstance();

    // The wind and blast points a blade type uses: 2, 4, 8, or 0 for a
    // type outside 0 to 2.
    static int PointsFor(int32_t type);

    // The running axle joint, or null.
    FRevoluteJoint2D* GetAxleJoint() const;
    // The wheel body's geometry in this wheel's set-up, or null.
    FGeometry* GetWheelGeometry() const;
    int32_t GetBladeType() const { return m_iBladeType; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetBeltSlot() const { return m_iBeltSlot; }
    int32_t GetRopeSlot(int i) const { return i >= 0 && i < BLADE_COUNT ? m_aiRopeSlots[i] : -1; }
    int32_t GetBladeMesh(int i) const { return i >= 0 && i < BLADE_COUNT ? m_aiBladeMeshes[i] : -1; }
    int32_t GetWindTag(int i) const { return i >= 0 && i < POINT_COUNT ? m_aiWindTags[i] : -1; }
    int32_t GetBeltWheelMesh() const { return m_iBeltWheelMesh; }
    int32_t GetCrankMesh() const { return m_iCrankMesh; }
    int32_t GetRotationBone() const { return m_iRotationBone; }
    int32_t GetActivePoints() const { return m_iActivePoints; }
    int32_t GetBaseShapeCount() const { return m_iBaseShapeCount; }
    float GetCrankSoundTimer() const { return m_fCrankSoundTimer; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    ZBWiiSystemValue::PointShape* GetWindPoint(int i) const {
        return i >= 0 && i < POINT_COUNT ? m_apWindPoints[i] : nullptr;
    }
    ZBWiiSystemValue::PointShape* GetExplosionPoint(int i) const {
        return i >= 0 && i < POINT_COUNT ? m_apExplosionPoints[i] : nullptr;
    }
    const ZBWiiPart::Sample& GetCrankSample() const { return m_grCrankSample; }

    static void StaticInitClass() {}

private:
    void DropBelt();
    void DropRope(int slot);

    int32_t m_iBladeType;
    int32_t m_iColor;
    int32_t m_iBeltSlot;
    ZBWiiPart::Sample m_grCrankSample;
    float m_fCrankSoundTimer;
    FSkeleton* m_pSkeleton;  // counted
    int32_t m_iRotationBone;
    int32_t m_iBeltWheelMesh;
    int32_t m_iCrankMesh;
    int32_t m_aiBladeMeshes[BLADE_COUNT];
    int32_t m_aiRopeSlots[BLADE_COUNT];
    int32_t m_aiWindTags[POINT_COUNT];
    ZBWiiWindValue* m_pWindValue;                              // counted
    ZBWiiSystemValue::PointShape* m_apWindPoints[POINT_COUNT];  // counted
    int32_t m_iActivePoints;
    ZBWiiExplosionValue* m_pExplosionValue;                          // counted
    ZBWiiSystemValue::PointShape* m_apExplosionPoints[POINT_COUNT];  // counted
    int32_t m_iBaseShapeCount;
    bool m_bComplete;
};
