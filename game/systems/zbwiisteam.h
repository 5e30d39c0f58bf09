// The steam system ("SteamSystem"). When a run starts it takes the level's
// visible steam parts that are no producer templates as pipe assemblies, in
// entity order, links each to the assemblies joined at its pipe slots, and
// forms one pipe system for every connected network that holds a boiler.
// Every step it balances the pressure of each pipe system: boilers push
// steam into the pipes, open pipe slots let it out, steam machines draw it,
// and the pipes' common pressure and the machines' pressure are written back
// into their steam values. Boilers keep their own pressure. The networks hold
// for the whole run; connections changed during a run count from the next.
//
// A step that would divide by a zero volume (a boiler joined straight to a
// machine, a lone boiler with an open slot) is left out, and a pipe system
// whose pressures or volumes are not finite numbers is passed over for the
// step, so no part is ever given a pressure that is not a finite number.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "game/systems/zbwiisystem.h"

class ZBWiiSteamPipeBase;
class ZBWiiSteamValue;

class ZBWiiSteam : public ZBWiiSystem {
    FDECLARE_CLASS(ZBWiiSteam, ZBWiiSystem)

public:
    enum TYPE : uint32_t {
        TYPE_OTHER = 0,
        TYPE_BOILER = 1,
        TYPE_STRAIGHT = 2,
        TYPE_CURVED = 3,
        TYPE_TPIECE = 4,
        TYPE_VALVE = 5,
        TYPE_MACHINE = 6,
    };
    // Each open end counted adds this to a pipe system's open volume.
    static constexpr float OPEN_END_VOLUME = 10000000.0f;

    struct PipeAssembly {
        PipeAssembly() { Links.SetGrow(8); }
        ZBWiiSteamPipeBase* Part = nullptr;  // not counted: the level holds it for the run
        uint32_t Type = TYPE_OTHER;
        // Per pipe slot: the index of the assembly joined there, -1 open.
        FTArray<int32_t> Links;
        ZBWiiSteamValue* Value = nullptr;  // not counted: the part holds it
        int32_t Visited = 0;
    };

    struct PipeSystem {
        PipeSystem() {
            Producers.SetGrow(8);
            Consumers.SetGrow(8);
            Pipes.SetGrow(8);
            OpenEnds.SetGrow(8);
        }
        // Assembly indices: boilers, steam machines, pipes and valves, and
        // one entry per open pipe slot of any member.
        FTArray<int32_t> Producers;
        FTArray<int32_t> Consumers;
        FTArray<int32_t> Pipes;
        FTArray<int32_t> OpenEnds;
        float ProducerVolume = 0.0f;
        float ConsumerVolume = 0.0f;
        float PipeVolume = 0.0f;
        float OpenVolume = 0.0f;
    };

    ZBWiiSteam();
    ~ZBWiiSteam() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Builds the assemblies, their links and the pipe systems of the run.
    void Start(FLevel* level) override;
    // The base's only; the assemblies stay until the next start.
    void Stop(FLevel* level) override;
    // Balances the pressure of every pipe system; neither argument is used.
    void Tick(float dt, uint32_t step) override;
    // Forgets the part in its assembly too: it is neither read nor written
    // again this run (the network keeps its shape and volumes).
    void RemoveEntity(FEntity* entity) override;
    void UpdateVisualizationData() override;
    FColorVec4 GetColor() const override;
    int GetLineCount() const override;
    const FVector3* GetLinePtr() const override;
    int GetTextCount() const override;
    const Text* GetTextPtr() const override;

    // Links assembly index to the assemblies joined at its pipe slots, on both sides.
    void ConnectPipeAssembly(int index);
    // Adds the network reachable from assembly index, depth first, to the
    // pipe system and marks its assemblies visited.
    void GetSystemVolume(int index, PipeSystem* system);

    // The assembly type of the part's exact class.
    static uint32_t TypeOf(const ZBWiiSteamPipeBase* part);

    int GetAssemblyCount() const { return m_aPipeAssemblies.GetCount(); }
    const PipeAssembly& GetAssembly(int i) const { return m_aPipeAssemblies[i]; }
    int GetPipeSystemCount() const { return m_aPipeSystems.GetCount(); }
    const PipeSystem& GetPipeSystem(int i) const { return m_aPipeSystems[i]; }

    static void StaticInitClass() {}

private:
    // Balances one pipe system; false when it was passed over.
    bool TickSystem(PipeSystem& system);

    FTArray<PipeAssembly> m_aPipeAssemblies;
    FTArray<PipeSystem> m_aPipeSystems;
    // Set once a pipe system was passed over this run (logged once).
    int32_t m_Warned;
};
