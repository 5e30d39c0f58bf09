// Ball-tube doubles for the tube suites: a tube part (class "ZBWiiTestTube",
// derived from the tube part base) on a small test model with two bracket
// parts, a mount part and a tag at each end, shaped as the straight or the
// curved tube. A double reports itself static while mounted and shows its
// brackets when set static, as the concrete tubes do; one made as the
// blower carries an electricity value with one receiver shape whose level
// the suite sets. The doubles serve the tube base's own suites; the tube
// system's run on the real parts (Part).
//
// TubeWorld is the game harness on a physics device that journals the
// velocities it is given, with a level, the tube classes and the particle
// system "TubePSys" built in code (a cluster and the emitters
// "TubeBlowEmitter" and "TubeSuckEmitter"); the real parts load their
// storages from the built disc.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiitubebase.h"
#include "support/modules/testdevices.h"

class EffectBuilder;
class FClass;
class FLevel;
class FModel;
class FPhysicsDevice;
class GameHarness;
class ZBWiiGame;

class ZBWiiTestTube : public ZBWiiTubeBase {
    FDECLARE_CLASS(ZBWiiTestTube, ZBWiiTubeBase)

public:
    // Model parts and tags of the test model.
    static constexpr int BRACKET1_PART = 0;
    static constexpr int BRACKET2_PART = 1;
    static constexpr int MOUNT_PART = 2;

    ZBWiiTestTube() : m_Mounted(0), m_StaticSets(0) {}

    // Builds the part as a concrete tube does once its resources are there:
    // the base's air side (with the particle system when one is given), the
    // two ends at the model's tags, the wind tags and the end transforms.
    void Build(FParticleSystem* particles);
    // Mounts or unmounts the tube and lets the chain follow.
    void Mount(int mounted);
    int IsMounted() const { return m_Mounted; }
    int IsTubeStatic() override { return m_Mounted; }
    void SetTubeStatic(int on) override;
    int IsBracketVisible(int slot) override;
    // Whether the model part draws (its shown bit).
    bool IsModelPartShown(int part) const;
    int32_t GetStaticSets() const { return m_StaticSets; }

    static void StaticInitClass() {}

private:
    int32_t m_Mounted;
    int32_t m_StaticSets;
};

// A physics device that keeps every linear velocity it is given.
class FVelocityJournalDevice : public FTestPhysicsDevice {
    FDECLARE_CLASS(FVelocityJournalDevice, FTestPhysicsDevice)

public:
    struct Set {
        FEntity* entity;
        int body;
        FVector3 velocity;
    };
    FVelocityJournalDevice() {}
    int SetLinearVelocity(FEntity* entity, int body, const FVector3& velocity) override;
    static std::vector<Set>& Sets();
};

class TubeWorld {
public:
    enum Kind { STRAIGHT, CURVED, TILTING, FUNNEL, BLOWER, KIND_COUNT };
    static const char* ClassName(Kind kind);

    TubeWorld();
    ~TubeWorld();

    // A built double shaped as the kind at the position, turned by angle (radians)
    // about z, visible, on the level. A straight tube, the funnel and the
    // blower run from end 1 at (-1, 0) to end 2 at (1, 0), each end's +x
    // pointing out; a curved or tilting tube from (-1, 0) to (0, 1), end 2
    // pointing up. particles false builds it without the particle system.
    ZBWiiTestTube* Spawn(Kind kind, const char* name, const FVector2& position, float angle = 0.0f,
                         bool particles = true);
    // The real part of the kind, loaded from the built disc, at the
    // position, visible, ticked and drawn.
    ZBWiiTubeBase* Part(Kind kind, const char* name, const FVector2& position, float angle = 0.0f);
    // Joins end a of one tube to end b of another (ends 1 or 2) on both sides.
    static void Join(ZBWiiTubeBase* one, int a, ZBWiiTubeBase* other, int b);
    static void Separate(ZBWiiTubeBase* one, int a, ZBWiiTubeBase* other, int b);
    static int Slot(ZBWiiTubeBase* tube, int end) { return end == 1 ? tube->GetTubeSlot1() : tube->GetTubeSlot2(); }
    // The blower's electricity level (its first receiver shape's record).
    static void SetPower(ZBWiiTubeBase* blower, float level);
    // The blower's electricity value, or null.
    static ZBWiiElectricityValue* Power(ZBWiiTubeBase* blower);

    FParticleSystem* Particles() const;
    FPhysicsDevice* Device() const;

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;
    // Blowers spawned while set get their electricity value.
    bool blowerPower = true;
    // Tubes spawned while set hold a plain system value under "TubeSystem"
    // ahead of their tube value, which is then not taken.
    bool foreignValue = false;

private:
    FModel* Model(Kind kind);

    std::unique_ptr<EffectBuilder> m_pEffect;
    FModel* m_apModels[2] = {nullptr, nullptr};  // straight, curved
    bool m_bDiscServed = false;
};
