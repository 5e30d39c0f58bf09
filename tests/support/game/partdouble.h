// A double of a part for the game's part suites, on the engine's test
// models, and a world to put parts in: the game harness with an initialised
// game, a level current on it, and a builder that spawns parts on the grid.
//
// ZBWiiTestPart (class "ZBWiiTestPart", registered by the world) accepts
// connections with the usual bodies, answers GetLimitedPosition from a
// scripted limit, IsConnecting from a scripted flag (counting each time it
// is asked) and IsBroken from another, keeps customise values by name, and
// notes every UpdateConnection and EventJobDone it gets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/math/vector2.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "support/game/gameharness.h"

class FClass;
class FLevel;
class FModel;

// A class registered under name whose objects are those of the double T:
// stands for a class the game finds by its name. FreeClassDouble unmakes it
// once no object of it is left.
FClass* MakeClassDouble(const char* name, FClass* super, int32_t size, void (*constructor)(void*),
                        void (*initHook)());
template <class T>
FClass* MakeClassDouble(const char* name) {
    return MakeClassDouble(name, T::StaticGetClass(), int32_t(sizeof(T)), &T::StaticConstructor, &T::StaticInitClass);
}
void FreeClassDouble(FClass* doubleClass);
// Lets the part's slot go on both sides, the partner's first.
void DetachBothSides(ZBWiiPart* part, int slot);

class ZBWiiTestPart : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiTestPart, ZBWiiPart)

public:
    ZBWiiTestPart();

    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    void UpdateConnection(ZBWiiPart* moved) override;
    // Writes the limit when one is set (and answers its distance), else the base.
    float GetLimitedPosition(const FVector2& wanted, FVector2* limited, int slot) override;
    bool IsConnecting(FTArray<ZBWiiPart*>* visited) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    bool IsBroken() const override;
    // Customise values are kept by name and read back (0 for a name never set).
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;

    // The usual composed resources of the name, then the extra entries.
    int QueueResources(const char* name, const JobEntry* extra = nullptr, int extraCount = 0,
                       const char* shaders = nullptr) {
        return QueuePartJob(name, extra, extraCount, shaders);
    }
    using ZBWiiPart::QueueJob;
    using ZBWiiPart::CustomizeColor;
    using ZBWiiPart::CustomizeBeltwheel;
    using ZBWiiPart::CustomizeLoose;
    using ZBWiiPart::CustomizeInteractiveID;
    using ZBWiiPart::CustomizeFlip;
    // Puts a shader (counted) among the five colour shaders.
    void SetColorShader(int index, FShader* shader);
    // Gives the part a description (counted; null: none).
    void SetDescription(FObject* description);

    static void StaticInitClass() {}

    // Scripted answers. Kept outside the object's memory, which the class
    // sizes: the part's number indexes them.
    struct Script {
        bool hasLimit = false;
        FVector2 limit{0, 0};
        float limitDistance = 0.0f;
        bool connecting = false;
        bool broken = false;
        std::map<std::string, int32_t> customized;
        int connectingAsked = 0;
        std::vector<std::string> calls;  // "UpdateConnection <name>", "EventJobDone"
    };
    Script& script();
    static void ResetScripts();

private:
    int32_t m_Number;
};

// A logic part double (class "ZBWiiTestLogicPart"): a logic value under
// "LogicSystem", one logic input and one logic output when made with
// Build(), the usual Connect followed by the fresh-connector rule (logic
// and info outputs at tag 0, info inputs at tag 1), and the record tail.
class ZBWiiTestLogicPart : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiTestLogicPart, ZBWiiPart)

public:
    static constexpr int OUT_TAG = 0;
    static constexpr int IN_TAG = 1;
    ZBWiiTestLogicPart() {}
    // The value and the first connectors, as a part builds itself.
    void Build(bool infoIn = false);
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override { return DisconnectUsual(slot); }
    bool IsLogicPart() const override { return true; }
    // The head, then the logic shape tail.
    int Export(FArchive* archive) override;
    int Import(FArchive* archive) override;

    static void StaticInitClass() {}
};

// Frees every slot of the level's parts (none without a level), their
// partners not told: connections hold the parts both ways, so they go
// before the level is emptied.
void FreeLevelConnections(FLevel* level);

// The harness with a game, a current level in its editing state and the
// test part class; parts are spawned through their class into the level.
class PartWorld {
public:
    // extraIni is appended to the harness's start-up configuration.
    explicit PartWorld(const std::string& extraIni = "");
    ~PartWorld();

    // A test part named name at grid position (x, y) of the level, visible,
    // with the crate model unless another (or none) is given.
    ZBWiiTestPart* Spawn(const char* name, const FVector2& position, FModel* model = reinterpret_cast<FModel*>(1));
    // A logic part double, built, at the position (no model).
    ZBWiiTestLogicPart* SpawnLogic(const char* name, const FVector2& position, bool infoIn = false);
    // The crate model of the engine's test models (one, kept by the world).
    FModel* Crate();
    // The arm (skeletal) model, kept by the world.
    FModel* Arm();
    // Makes a ring of connections: part i's slot 0 (kind 1) joined to part
    // i + 1's slot 1 (kind 2), the last to the first. Each part gets the two
    // slots "Rope" first.
    void Ring(const std::vector<ZBWiiTestPart*>& parts);
    // FreeLevelConnections for the world's level.
    void FreeConnections() { FreeLevelConnections(level); }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;

private:
    FModel* m_pCrate = nullptr;
    FModel* m_pArm = nullptr;
};
