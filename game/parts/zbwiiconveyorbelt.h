// The conveyor belt: a belt loop fixed on the grid, running round two wheels
// L = 2 to 6 units apart (size index 0 to 4, L = size + 2), which carries
// whatever lies on it at the wheels' speed. The first wheel turns on a
// revolute joint with a motor and is geared 1:1 to the second. The wheels
// are driven by a belt laid on the conveyor's belt wheel (its "Belt" slot,
// offered while "Beltwheel" fits one) or by a player whom "InteractiveID"
// allows cranking it (see ZBWiiCrankAngleMotor); in the editor the player
// operating it changes its length with the pad. "Flip" moves belt wheel,
// crank and axle to the other end. Five colours of belt.
//
// The model: a skeletal model with bones "ChildBone" (first wheel),
// "ChildBone2" (second wheel) and "ChildBone3" (the far end), one body per
// bone, body 0 holding the belt rectangle alone and the wheel bodies the
// shapes "ConveyorBelt3Overlap" and "ConveyorBelt2Overlap"; the mesh parts
// named in MESH_NAMES; the tags "Belt0" and "Belt1". The runs and the
// inside are modelled one unit long along +x and stretched by L.
//
// Level record tail: u16 rotation step; u16 players (bits 0 to 3), colour
// (4 to 7) and size index (8 to 10); u32 flip (any value but 0 flips).
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FRevoluteJoint2D;
class FSkeleton;
class FWiiShaderInstance;

class ZBWiiConveyorBelt : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiConveyorBelt, ZBWiiPart)

public:
    static constexpr int32_t DEFAULT_SIZE = 1;
    static constexpr int32_t MAX_SIZE = 4;
    static constexpr int32_t DEFAULT_COLOR = 4;
    // Below this the wheels count as standing still.
    static constexpr float STILL_SPEED = 0.001f;
    // The crank sounds while the motor turns faster than this.
    static constexpr float CRANK_SOUND_SPEED = 0.01f;
    // Pad directions that lengthen and shorten the belt in the editor.
    static constexpr int32_t STEER_LONGER = 9000;
    static constexpr int32_t STEER_SHORTER = 27000;

    // The belt's shader instances, in their order.
    enum PIECE { PIECE_UP, PIECE_RIGHT, PIECE_DOWN, PIECE_LEFT, PIECE_INSIDE, PIECE_COUNT };
    // The model parts, in their order.
    enum MESH {
        MESH_LEFT,
        MESH_RIGHT,
        MESH_UP,
        MESH_DOWN,
        MESH_INSIDE,
        MESH_WHEEL,
        MESH_CRANK,
        MESH_AXLE,
        MESH_WHEEL_FIRST,
        MESH_CRANK_FIRST,
        MESH_AXLE_FIRST,
        MESH_COUNT
    };
    static const char* const MESH_NAMES[MESH_COUNT];

    // Fixed, on a grid of 0.25 and turned in 15 degree steps, damped 0.5 and
    // 5.0 while running, with its belt wheel; asks for the model, the
    // description, the five belt shaders and the crank sound.
    ZBWiiConveyorBelt();
    ~ZBWiiConveyorBelt() override;

    // While shown: the belt surfaces move at the first wheel's speed, the
    // texture scrolls, and the crank steers the wheels while operated.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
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
    // In the editor mode, the operator's pad lengthens or shortens the belt.
    void EventSteer(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // "Acceleration" of the player cranking the conveyor.
    virtual void Acceleration(FObject* sender, void* arguments);

    // The skeleton, set-up and meshes stretched to the size.
    void UpdateModelInstance();
    // The belt texture placed for the belt position.
    void UpdateShaderInstance();
    // Axle, belt wheel, crank and the belt slot for flip and settings.
    void UpdatePartVisibility();

    // The belt length of the size index.
    float Length() const { return float(m_iSize + 2); }
    int32_t GetSize() const { return m_iSize; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetBeltSlot() const { return m_iBeltSlot; }
    float GetCrankAngle() const { return m_fCrankAngle; }
    float GetBeltPosition() const { return m_fBeltPosition; }
    float GetCrankSoundTimer() const { return m_fCrankSoundTimer; }
    int32_t GetBone(int i) const { return i >= 0 && i < 3 ? m_aiBones[i] : -1; }
    int32_t GetMeshPart(int i) const { return i >= 0 && i < MESH_COUNT ? m_aiMeshParts[i] : -1; }
    FWiiShaderInstance* GetShaderInstance(int piece) const {
        return piece >= 0 && piece < PIECE_COUNT ? m_apShaders[piece] : nullptr;
    }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    const ZBWiiPart::Sample& GetCrankSample() const { return m_grCrankSample; }
    // The motor joint the physics device made from the set-up, or null.
    FRevoluteJoint2D* GetMotorJoint() const;

    static void StaticInitClass() {}

private:
    void ApplyColor();
    // Destroys a belt on the belt slot and frees the slot.
    void DropBelt();

    float m_fCrankSoundInterval;
    int32_t m_iSize;
    int32_t m_iColor;
    int32_t m_iBeltSlot;
    FWiiShaderInstance* m_apShaders[PIECE_COUNT];  // counted
    FMatrix4 m_FirstWheelRest;
    float m_fCrankAngle;
    FMatrix4 m_SecondWheelRest;
    FMatrix4 m_ThirdBoneRest;
    FSkeleton* m_pSkeleton;  // counted
    int32_t m_aiBones[3];
    int32_t m_aiMeshParts[MESH_COUNT];
    int32_t m_aiBeltTags[2];
    float m_fBeltPosition;
    float m_fPreviousBeltPosition;
    ZBWiiPart::Sample m_grCrankSample;
    float m_fCrankSoundTimer;
    // Where the appended joints sit in the set-up: the motor and the second
    // wheel's bearing.
    int32_t m_iMotorJoint;
    int32_t m_iSecondJoint;
};
