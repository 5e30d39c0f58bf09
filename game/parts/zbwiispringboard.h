// The spring board: a fixed base with a sprung plate on top. The plate
// slides along the board's up axis on a slider joint whose motor holds it up
// gently; once a body presses it down more than half its travel, the motor
// drives it back up hard, with a force growing with the square of the
// compression, and throws the body up with a bounce sound. The coil spring
// between base and plate is a skinned mesh squeezed by a morph target that
// follows the same compression. It turns in steps of 15 degrees and can be
// made loose; it has no connect slots, logic or system values.
//
// Level record tail: the rotation step (u16).
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FMorphAnimation;
class FSkeleton;

class ZBWiiSpringBoard : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiSpringBoard, ZBWiiPart)

public:
    // Degrees of one rotation step.
    static constexpr float ROTATION_GRID = 15.0f;
    // The plate's travel below its rest.
    static constexpr float MAX_COMPRESSION = 0.3f;
    // Beyond this compression the motor pushes the plate back up.
    static constexpr float PUSH_THRESHOLD = 0.15f;
    // The motor while resting and while pushing; the force grows with the
    // square of the compression up to the cap.
    static constexpr float RESTING_SPEED = 5.0f;
    static constexpr float RESTING_FORCE = 20.0f;
    static constexpr float PUSH_SPEED = 800.0f;
    static constexpr float PUSH_FORCE_SCALE = 750.0f;
    static constexpr float FORCE_CAP = 1200.0f;
    // The plate springing up faster than this (units a second) sounds.
    static constexpr float BOUNCE_SPEED = 5.0f;

    // Fixed, ticked under its own lock, neither drawn nor ticked until the
    // modes take it into a level; a posed skeleton kept by the physics
    // device; asks for the model, the description, the spring's animation
    // and the bounce sample.
    ZBWiiSpringBoard();
    // Releases the skeleton, the animation and the sample.
    ~ZBWiiSpringBoard() override;

    // While shown: the motor from the compression, the bounce sound, the
    // spring's weight.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The bounce sound stopped.
    void Destroyed() override;
    // The posed skeleton drawn.
    void Start() override;
    // The own skeleton drawn again, the spring relaxed.
    void Stop() override;
    // The spring's weight into its palette, then every skin palette.
    void PreDraw(const unsigned long long& frame) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // Nothing connects to the board: CheckLoose, then refused.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The instance with its own skeleton, the set-up with the plate's slider.
    void EventJobDone(FObject* sender, void* arguments) override;

    // The motor's speed and maximum force at a compression.
    static void MotorFor(float compression, float* speed, float* force);

    // The plate's compression as the current skeleton poses it.
    float GetCompression() const;
    float GetSpringValue() const { return m_SpringValue; }
    float GetLastCompression() const { return m_LastCompression; }
    int32_t GetSpringMesh() const { return m_SpringMesh; }
    FSkeleton* GetRestSkeleton() const { return m_pRestSkeleton; }
    FMorphAnimation* GetSpringAnimation() const { return m_pSpringAnimation; }
    const FMatrix4& GetPlateRest() const { return m_PlateRest; }
    const ZBWiiPart::Sample& GetBounceSample() const { return m_BounceSample; }

    static void StaticInitClass() {}

private:
    FSkeleton* m_pRestSkeleton;  // counted
    FMatrix4 m_PlateRest;
    int32_t m_SpringMesh;
    FMorphAnimation* m_pSpringAnimation;  // counted; the board's own copy
    float m_SpringValue;
    float m_LastCompression;
    ZBWiiPart::Sample m_BounceSample;
};
