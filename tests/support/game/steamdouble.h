// Steam-part doubles for the steam suites: a steam part (class
// "ZBWiiTestSteamPart", derived from the steam-pipe base) on small test
// models with a tag and a bracket part at each pipe end and a mount part,
// made as the boiler, the straight, curved and T pipes, the valve and the
// steam machine. Those class names are registered for the doubles while a
// world lives (a real class of such a name steps out of the class registry
// until the world goes), so the steam system types the doubles by their
// exact class as it types the real parts. A double reports itself static
// while mounted and shows its brackets when set static, as the concrete
// parts do; the boiler and the machine have a logic output as their first
// connect slot, ahead of their one pipe slot.
//
// SteamWorld is the game harness with a level, the steam classes and the
// particle system "SteamPipeDefaultSteamPSys" built in code (one cluster and
// the emitter "SteamPipeDefaultSteamEmitter").
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/vector2.h"
#include "game/systems/zbwiisteampipebase.h"

class EffectBuilder;
class FClass;
class FLevel;
class FModel;
class FParticleCluster;
class GameHarness;
class ZBWiiGame;

class ZBWiiTestSteamPart : public ZBWiiSteamPipeBase {
    FDECLARE_CLASS(ZBWiiTestSteamPart, ZBWiiSteamPipeBase)

public:
    // Model parts of the test models: the bracket of pipe end k is part k.
    static constexpr int MOUNT_PART = 3;

    ZBWiiTestSteamPart() : m_Mounted(0), m_StaticSets(0) {}

    // Builds the part as a concrete steam part does once its resources are
    // there: the base's steam side (with the particle system when one is
    // given), a logic output first when asked, one pipe slot per pipe end
    // of the model with its transform, and the steam value's volume and
    // diameter.
    void Build(FParticleSystem* particles, int ends, bool logicFirst, float volume, float diameter);
    // Mounts or unmounts the part and lets the chain follow.
    void Mount(int mounted);
    // Changes the mounting without telling the chain (a stale chain).
    void MountQuietly(int mounted) { m_Mounted = mounted ? 1 : 0; }
    int IsMounted() const { return m_Mounted; }
    int IsPipeStatic() override { return m_Mounted; }
    void SetPipeStatic(int on) override;
    int IsBracketVisible(int slot) override;
    // Whether the model part draws (its shown bit).
    bool IsModelPartShown(int part) const;
    int32_t GetStaticSets() const { return m_StaticSets; }
    // The pressure in the part's steam value (0 without one).
    float Pressure() const;
    void SetPressure(float pressure);

    static void StaticInitClass() {}

private:
    int32_t m_Mounted;
    int32_t m_StaticSets;
};

class SteamWorld {
public:
    enum Kind { BOILER, STRAIGHT, CURVED, TPIECE, VALVE, MACHINE, KIND_COUNT };
    static const char* ClassName(Kind kind);

    SteamWorld();
    ~SteamWorld();

    // A built steam part of the kind at the position, turned by angle
    // (radians) about z, visible, on the level. Pipe ends in the part's own
    // frame, each end's +x pointing out of the pipe:
    //  straight pipe and valve: (-1, 0) and (1, 0);
    //  curved pipe: (-1, 0) and (0, 1) pointing up;
    //  T-piece: (-1, 0), (1, 0) and (0, 1) pointing up;
    //  boiler: (1, 0); machine: (-1, 0).
    // Volumes: 1 unless given (a valve's diameter 1 unless given).
    // particles false builds it without the particle system.
    ZBWiiTestSteamPart* Spawn(Kind kind, const char* name, const FVector2& position, float angle = 0.0f,
                              float volume = 1.0f, float diameter = 1.0f, bool particles = true);
    // Joins pipe end a of one part to pipe end b of another (numbered from
    // 0) on both sides through Connect; 1 when both sides took it.
    static int Join(ZBWiiSteamPipeBase* one, int a, ZBWiiSteamPipeBase* other, int b);
    static void Separate(ZBWiiSteamPipeBase* one, int a, ZBWiiSteamPipeBase* other, int b);

    FParticleSystem* Particles() const;
    FParticleCluster* Cluster() const { return m_pCluster; }
    // Live particles of the cluster in the level's buffer.
    int ParticleCount() const;

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;
    // Parts spawned while set hold a plain system value under "SteamSystem"
    // ahead of their steam value, which is then not taken.
    bool foreignValue = false;

private:
    FModel* Model(Kind kind);

    std::unique_ptr<EffectBuilder> m_pEffect;
    FParticleCluster* m_pCluster = nullptr;
    FModel* m_apModels[KIND_COUNT] = {};
    std::vector<FClass*> m_aClasses;
    // Kinds whose real class stepped aside for the double.
    std::vector<int> m_aSwapped;
};
