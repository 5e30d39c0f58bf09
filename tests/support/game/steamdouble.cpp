/*
 * Sets up a steam world in which one double takes the place of each steam part class, with models
 * built in code. The SteamWorld constructor unregisters the real classes and registers new ones
 * under their names that all construct ZBWiiTestSteamPart; the destructor puts the real ones back
 * once the parts are gone. Spawn finds the class by name, supplies the kind's shared model and
 * calls Build, which adds pipe slots in tag order. Join and Separate address both parts of a pair,
 * since each keeps its own side of a connection.
 */
#include "support/game/steamdouble.h"

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/class.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particlesystem.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiisteamboiler.h"
#include "game/parts/zbwiisteammachine.h"
#include "game/parts/zbwiisteampipecurved.h"
#include "game/parts/zbwiisteampipestraight.h"
#include "game/parts/zbwiisteampipetpiece.h"
#include "game/parts/zbwiisteampipevalve.h"
#include "game/systems/zbwiisteamvalue.h"
#include "support/game/endsdouble.h"
#include "support/game/gameharness.h"
#include "support/game/partdouble.h"
#include "support/modules/effectbuilder.h"
#include "support/modules/testmodels.h"

FIMPLEMENT_CLASS(ZBWiiTestSteamPart, ZBWiiSteamPipeBase)

namespace steamdouble {
constexpr float kPi = 3.14159265358979323846f;

// The angle is in radians and points out of the part: the left end (-1, 0) has pi, the upper end
// (0, 1) has pi / 2.
struct End {
    float x, y, angle;
};
// Only the first count entries of ends are filled in; the others are zero and must not be taken
// for real ends.
struct Shape {
    int count;
    End ends[3];
};

// Rows are picked by the numeric kind without a range check, so they must follow the order of the
// enumeration and kind must be below KIND_COUNT.
const Shape& ShapeOf(SteamWorld::Kind kind) {
    static const Shape shapes[SteamWorld::KIND_COUNT] = {
        {1, {{1.0f, 0.0f, 0.0f}}},                                            // boiler
        {2, {{-1.0f, 0.0f, kPi}, {1.0f, 0.0f, 0.0f}}},                        // straight
        {2, {{-1.0f, 0.0f, kPi}, {0.0f, 1.0f, kPi / 2.0f}}},                  // curved
        {3, {{-1.0f, 0.0f, kPi}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, kPi / 2.0f}}},  // T-piece
        {2, {{-1.0f, 0.0f, kPi}, {1.0f, 0.0f, 0.0f}}},                        // valve
        {1, {{-1.0f, 0.0f, kPi}}},                                            // machine
    };
    return shapes[kind];
}

// Three bracket quads and a mount quad, and a tag at each pipe end.
FModel* BuildSteamModel(SteamWorld::Kind kind) {
    // Tag k marks end k. Build depends on this when it uses k both as tag index and as pipe index.
    const char* tags[3] = {"End1", "End2", "End3"};
    const Shape& shape = ShapeOf(kind);
    std::vector<EndTag> ends;
    for (int k = 0; k < shape.count; k++) ends.push_back({tags[k], shape.ends[k].x, shape.ends[k].y, shape.ends[k].angle});
    return BuildEndsModel("SteamShader", SteamWorld::ClassName(kind), {"Bracket1", "Bracket2", "Bracket3", "Mount"},
                          ends);
}

// The real class of each kind, taken out of the registry while a world's
// double holds its name (none for a kind without one).
struct RealClass {
    void (*Unregister)();
    FClass* (*Get)();
};
// The table holds functions, not classes, so reading it registers nothing. Get also serves to
// register a class again after Unregister. Rows follow the order of the kinds.
const RealClass& RealOf(SteamWorld::Kind kind) {
    static const RealClass real[SteamWorld::KIND_COUNT] = {
        {&ZBWiiSteamBoiler::StaticUnregisterClass, &ZBWiiSteamBoiler::StaticGetClass},
        {&ZBWiiSteamPipeStraight::StaticUnregisterClass, &ZBWiiSteamPipeStraight::StaticGetClass},
        {&ZBWiiSteamPipeCurved::StaticUnregisterClass, &ZBWiiSteamPipeCurved::StaticGetClass},
        {&ZBWiiSteamPipeTPiece::StaticUnregisterClass, &ZBWiiSteamPipeTPiece::StaticGetClass},
        {&ZBWiiSteamPipeValve::StaticUnregisterClass, &ZBWiiSteamPipeValve::StaticGetClass},
        {&ZBWiiSteamMachine::StaticUnregisterClass, &ZBWiiSteamMachine::StaticGetClass},
    };
    return real[kind];
}
}  // namespace steamdouble

// ---- the steam part double ------------------------------------------------------------

void ZBWiiTestSteamPart::Build(FParticleSystem* particles, int ends, bool logicFirst, float volume, float diameter) {
    SetParticleSystem(particles);
    // Completion is triggered by hand here, before slots are added and tag transforms are read.
    EventJobDone(nullptr, nullptr);
    // This plug takes a connect slot ahead of the pipes, so pipe numbers and connect slot numbers
    // differ. GetPipeSlot and FindPipeSlot convert between them.
    if (logicFirst) AddConnectSlot(SLOT_PLUG, 0, FName("Logic"), -1);
    for (int k = 0; k < ends; k++) {
        // A slot and its transform are added in pairs, so that both lists keep the same index.
        AddPipeSlot(k, k);
        AddPipeSlotTransform(GetTagTransform(k));
    }
    m_MountPart = MOUNT_PART;
    // Without a steam value the volume and diameter are dropped, and the part is still built.
    if (ZBWiiSteamValue* value = GetSteamValue()) {
        value->SetVolume(volume);
        value->SetDiameter(diameter);
    }
    UpdateBracketVisibility(0);
}

void ZBWiiTestSteamPart::Mount(int mounted) {
    // Any non-zero argument is stored as 1, and stored before the calls below so that they work
    // with the new state.
    m_Mounted = mounted ? 1 : 0;
    ZBWiiSignalSteps::ShowModelPart(this, m_MountPart, m_Mounted != 0);
    MountChanged();
}

// Counts calls, including those that change nothing. A mounted part stays static: with on 0 and
// m_Mounted 1, the base class and the brackets still receive 1.
void ZBWiiTestSteamPart::SetPipeStatic(int on) {
    m_StaticSets++;
    ZBWiiSteamPipeBase::SetPipeStatic(on || m_Mounted);
    UpdateBracketVisibility(on || m_Mounted);
}

bool ZBWiiTestSteamPart::IsModelPartShown(int part) const {
    return ModelPartHas(GetModelInstance(), part, MODEL_PART_SHOWN);
}

int ZBWiiTestSteamPart::IsBracketVisible(int slot) {
    // The argument is a connect slot. One that is no pipe, such as the logic plug, gives a
    // negative index and counts as not visible.
    const int k = FindPipeSlot(slot);
    return k >= 0 && IsModelPartShown(GetBracketPart(k)) ? 1 : 0;
}

// A part without a steam value reads as 0, and SetPressure leaves such a part unchanged.
float ZBWiiTestSteamPart::Pressure() const { return GetSteamValue() ? GetSteamValue()->Pressure : 0.0f; }

void ZBWiiTestSteamPart::SetPressure(float pressure) {
    if (GetSteamValue()) GetSteamValue()->Pressure = pressure;
}

// ---- the world ------------------------------------------------------------------------

const char* SteamWorld::ClassName(Kind kind) {
    // The order must follow the kinds. These names serve as registry keys and are also passed to
    // BuildEndsModel.
    static const char* const names[KIND_COUNT] = {"ZBWiiSteamBoiler",     "ZBWiiSteamPipeStraight",
                                                  "ZBWiiSteamPipeCurved", "ZBWiiSteamPipeTPiece",
                                                  "ZBWiiSteamPipeValve",  "ZBWiiSteamMachine"};
    return kind >= 0 && kind < KIND_COUNT ? names[kind] : "";
}

SteamWorld::SteamWorld() {
    harness = new GameHarness();
    game = harness->MakeGame();
    harness->Init(game);
    // Registered first because it becomes the superclass of the classes made below.
    ZBWiiTestSteamPart::StaticGetClass();
    for (int k = 0; k < KIND_COUNT; k++) {
        const char* name = ClassName(Kind(k));
        if (FClass::StaticFindClass(name)) {
            // The real class steps aside for the world's life.
            const steamdouble::RealClass& real = steamdouble::RealOf(Kind(k));
            // Without a way to unregister, the real class would keep its name and no double would
            // be made; Spawn then returns null for that kind.
            if (!real.Unregister) continue;
            real.Unregister();
            m_aSwapped.push_back(k);
        }
        // Allocated by hand to match the destructor, which calls ~FClass itself and frees the
        // memory with FtFree.
        void* memory = FtMalloc(sizeof(FClass), L"new", FMEM_HEAP_DEFAULT, alignof(FClass));
        // Size and constructor are the double's, so spawning by the real name creates a
        // ZBWiiTestSteamPart.
        FClass* made = ::new (memory) FClass(name, int32_t(sizeof(ZBWiiTestSteamPart)),
                                             &ZBWiiTestSteamPart::StaticConstructor, &ZBWiiTestSteamPart::StaticInitClass);
        // Spawn's IsDerivedFrom check relies on this link before it casts.
        made->SetSuperClass(ZBWiiTestSteamPart::StaticGetClass());
        made->SetClass(FClass::StaticGetClass());
        made->Register();
        m_aClasses.push_back(made);
    }
    // Drops lookups remembered from before the swap; the destructor does the same before the real
    // classes return.
    ZBWiiClassLookup::Clear();
    m_pEffect = std::make_unique<EffectBuilder>("SteamPipeDefaultSteamPSys", "PartsCommon");
    m_pCluster = m_pEffect->Cluster("SteamCluster", 1000);
    m_pEffect->Emitter("SteamPipeDefaultSteamEmitter", {m_pCluster});
    level = new (nullptr, FName("Level"), FName("Puzzle"), 0) FLevel();
    level->EnableEditor(1);
    game->SetLevel(level);
}

SteamWorld::~SteamWorld() {
    // Joined slots hold the parts both ways: they go before the level does.
    FreeLevelConnections(level);
    game->SetLevel(nullptr);
    game->SetHelpLevel(nullptr);
    if (level) {
        level->Empty();
        level->Release();
    }
    // The effect outlives the level's contents, because the parts were handed its particle system.
    m_pEffect.reset();
    for (FModel*& model : m_apModels) {
        // Gives up the cache's own reference, after the level has been emptied of the parts that
        // used the model.
        if (model) model->Release();
        model = nullptr;
    }
    game->Exit();
    ZBWiiClassLookup::Clear();
    // The parts are gone by now, so no object is left in the level whose class is destroyed here.
    for (FClass* made : m_aClasses) {
        made->~FClass();
        FtFree(made);
    }
    m_aClasses.clear();
    ZBWiiTestSteamPart::StaticUnregisterClass();
    // The real classes can take their names back only after the doubles' classes have been
    // destroyed. Only those swapped out are registered again.
    for (int k : m_aSwapped) steamdouble::RealOf(Kind(k)).Get();
    m_aSwapped.clear();
    delete harness;
}

FParticleSystem* SteamWorld::Particles() const { return m_pEffect ? m_pEffect->System() : nullptr; }

int SteamWorld::ParticleCount() const {
    // Particles are counted for this level's cluster index, or index 0 without a level; no cluster
    // gives 0.
    return m_pCluster ? m_pCluster->GetParticleCount(level ? level->GetClusterIndex() : 0) : 0;
}

FModel* SteamWorld::Model(Kind kind) {
    // Built on first request and kept, so parts of one kind share a model. The caller gets a
    // borrowed pointer.
    if (!m_apModels[kind]) m_apModels[kind] = steamdouble::BuildSteamModel(kind);
    return m_apModels[kind];
}

ZBWiiTestSteamPart* SteamWorld::Spawn(Kind kind, const char* name, const FVector2& position, float angle, float volume,
                                      float diameter, bool particles) {
    FClass* partClass = FClass::StaticFindClass(ClassName(kind));
    // Guards the cast below: a real class under this name would not be the double's type.
    if (!partClass || !partClass->IsDerivedFrom(ZBWiiTestSteamPart::StaticGetClass())) return nullptr;
    auto* part =
        static_cast<ZBWiiTestSteamPart*>(SpawnWithModel(level, partClass, name, position, angle, Model(kind)));
    if (!part) return nullptr;
    // The plain value is added before Build, which looks for the part's steam value.
    if (foreignValue) AddPlainSystemValue(part, "SteamSystem");
    part->Build(particles ? Particles() : nullptr, steamdouble::ShapeOf(kind).count, kind == BOILER || kind == MACHINE,
                volume, diameter);
    return part;
}

int SteamWorld::Join(ZBWiiSteamPipeBase* one, int a, ZBWiiSteamPipeBase* other, int b) {
    // a and b are pipe numbers, while Connect expects connect slots.
    const int sa = one->GetPipeSlot(a), sb = other->GetPipeSlot(b);
    const int first = one->Connect(sa, sb, other, ZBWiiPart::SLOT_CONNECTED);
    const int second = other->Connect(sb, sa, one, ZBWiiPart::SLOT_CONNECTED);
    // Both sides have been tried by now, so a refusal by the first does not skip the second. The
    // result is 1 only if both accepted.
    return first && second ? 1 : 0;
}

void SteamWorld::Separate(ZBWiiSteamPipeBase* one, int a, ZBWiiSteamPipeBase* other, int b) {
    // Each part frees its own slot, so both calls are needed to undo Join.
    one->Disconnect(one->GetPipeSlot(a));
    other->Disconnect(other->GetPipeSlot(b));
}
