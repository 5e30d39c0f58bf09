// The tube air system ("TubeSystem"). When a run starts it takes the level's
// ball-tube parts as assemblies and links each to the assemblies joined at
// its two ends. Every step, while the run has a blower, it works out for
// each tube the net push of the powered blowers on either side, and from it
// the ends where air enters and leaves the tube, the open ones among them,
// and the flow, which it writes into the tube's value. A powered blower
// pushes air out of its end 1 and draws it in at its end 2. Funnels stay out
// of the links. The links hold for the whole run.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "game/systems/zbwiisystem.h"

class ZBWiiTubeBase;
class ZBWiiTubeValue;

class ZBWiiTube : public ZBWiiSystem {
    FDECLARE_CLASS(ZBWiiTube, ZBWiiSystem)

public:
    enum TYPE : int32_t {
        TYPE_OTHER = 0,  // the funnel, and any class not named below
        TYPE_BLOWER = 1,
        TYPE_STRAIGHT = 2,
        TYPE_CURVED = 3,
        TYPE_TILTING = 4,
    };

    struct TubeAssembly {
        ZBWiiTubeBase* Part = nullptr;  // not counted: the level holds it for the run
        int32_t Type = TYPE_OTHER;
        TubeAssembly* Neighbour1 = nullptr;  // joined at the part's end 1
        TubeAssembly* Neighbour2 = nullptr;  // joined at end 2
        // The net blower push found beyond end 1 and beyond end 2.
        float SideForce1 = 0.0f;
        float SideForce2 = 0.0f;
    };

    ZBWiiTube();
    ~ZBWiiTube() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Collects the visible tubes that are no producer templates, in entity
    // order, and links them when the run has a blower.
    void Start(FLevel* level) override;
    // Empties both lists.
    void Stop(FLevel* level) override;
    // Recomputes every tube's value while the run has a blower.
    void Tick(float dt, uint32_t step) override;
    void UpdateVisualizationData() override;
    FColorVec4 GetColor() const override;
    int GetLineCount() const override;
    const FVector3* GetLinePtr() const override;
    int GetTextCount() const override;
    const Text* GetTextPtr() const override;

    // Links a to the assemblies whose parts are joined to its ends.
    void ConnectTubeAssembly(TubeAssembly* a);
    // Adds into force the push of the powered blowers met walking from
    // current away from from; slot is current's end the walk entered by.
    // The walk ends at an open end or back at start.
    void GetWindForceOnSlot(TubeAssembly* start, TubeAssembly* current, TubeAssembly* from, int slot, float* force);
    // Writes the assembly's ends and flow into its part's tube value.
    void SetAssemblyDirection(TubeAssembly* q);

    // The assembly type of the part's exact class.
    static int32_t TypeOf(const ZBWiiTubeBase* part);
    // Whether the blower part receives more than the least electricity;
    // false without an electricity value, receiver shape or level record.
    static bool IsPowered(const ZBWiiTubeBase* part);

    int GetAssemblyCount() const { return m_aAssemblies.GetCount(); }
    const TubeAssembly& GetAssembly(int i) const { return m_aAssemblies[i]; }
    int GetBlowerCount() const { return m_apBlowers.GetCount(); }

    static void StaticInitClass() {}

private:
    // The part's value under the system's name when it is a tube value.
    ZBWiiTubeValue* ValueOf(const ZBWiiTubeBase* part) const;

    FTArray<TubeAssembly> m_aAssemblies;
    FTArray<TubeAssembly*> m_apBlowers;
};
