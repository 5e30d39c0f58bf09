// The level info: its settings and the three editor events, one object of
// every system and highlighter class in registration order, the ticks by
// level state, the run's gravity, the environment and the sun it makes,
// the global wind effect, and the order in which it lets its objects go.
#include "game/parts/vuroravuvedezi.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/staticlight.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/directionallight.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/particles/physicsoperator.h"
#include "engine/particles/velocityoperator.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "game/app/registration.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiientity.h"
#include "game/parts/zbwiihighlighter.h"
#include "game/systems/zbwiisystem.h"
#include "game/themes/zbwiienvironment.h"
#include "support/game/partdouble.h"
#include "support/storagebuilder.h"

namespace vuroravuvedezitest {

// Exact comparison with no tolerance. It takes -0.0 and 0.0 as equal, so a test that cares about
// the sign of a zero has to check that separately, and a NaN component makes any two vectors
// differ.
bool Same(const FVector3& a, const FVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Same(const FVector4& a, const FVector4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// What the doubles were asked, in order: "<class>.<call>".
std::vector<std::string>& Journal() {
    // One list shared by all doubles and all tests of the process, made on first use. The fixture
    // clears it before and after each test, and tests clear it again midway to drop the entries of
    // their own setup.
    static std::vector<std::string> journal;
    return journal;
}
// The name comes from the object's class at run time, not from the class whose method is running,
// so a call inherited by SystemDoubleB is noted as "SystemDoubleB.Tick".
void Note(const FObject* object, const char* call) {
    Journal().push_back(std::string(static_cast<const char*>(object->GetClass()->GetName())) + "." + call);
}

// System doubles; the third derives from the first.
class SystemDoubleA : public ZBWiiSystem {
    FDECLARE_CLASS(SystemDoubleA, ZBWiiSystem)
public:
    // Keeps the game it was given so that a test can compare it with the world's game, and returns
    // 1 without calling the base.
    int Init(ZBWiiGame* game) override {
        Note(this, "Init");
        initGame = game;
        return 1;
    }
    void Exit() override { Note(this, "Exit"); }
    // Notes the call first, then passes it to the base, because the tick test reads GetLevel()
    // afterwards and expects the level there after a start and null after a stop.
    void Start(FLevel* level) override {
        Note(this, "Start");
        ZBWiiSystem::Start(level);
    }
    void Stop(FLevel* level) override {
        Note(this, "Stop");
        ZBWiiSystem::Stop(level);
    }
    // Ticks are only noted. The order of the entries is what the tests compare, so neither the
    // time step nor the second argument is kept.
    void Tick(float, uint32_t) override { Note(this, "Tick"); }
    // Stays null until Init has run, so a system that was made but never initialised fails the
    // comparison with the world's game.
    ZBWiiGame* initGame = nullptr;
    static void StaticInitClass() {}
};
// Derives from a class that can itself be constructed. The level info must make an object of both,
// so a search that kept only the most derived classes would miss SystemDoubleA.
class SystemDoubleB : public SystemDoubleA {
    FDECLARE_CLASS(SystemDoubleB, SystemDoubleA)
public:
    static void StaticInitClass() {}
};
class SystemDoubleC : public SystemDoubleA {
    FDECLARE_CLASS(SystemDoubleC, SystemDoubleA)
public:
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(SystemDoubleA, ZBWiiSystem)
FIMPLEMENT_CLASS(SystemDoubleB, SystemDoubleA)
FIMPLEMENT_CLASS(SystemDoubleC, SystemDoubleA)

class HighlighterDouble : public ZBWiiHighlighter {
    // The highlighters' counterpart of the system doubles. It writes to the same journal, so the
    // order between highlighters and systems can be read from one list.
    FDECLARE_CLASS(HighlighterDouble, ZBWiiHighlighter)
public:
    int Init(ZBWiiGame*) override {
        Note(this, "Init");
        return 1;
    }
    void Exit() override { Note(this, "Exit"); }
    void Tick(float) override { Note(this, "Tick"); }
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(HighlighterDouble, ZBWiiHighlighter)

// A class registered by hand: name, base, in-place constructor.
FClass* HandClass(const char* name, FClass* super, FStruct::CONSTRUCTOR constructor, int32_t size) {
    // Memory and object are made in two steps, so the class can't be deleted in the usual way:
    // whoever calls this puts the result in handClasses, and TearDown runs the destructor and
    // frees the memory.
    void* memory = FtMalloc(sizeof(FClass), L"new", FMEM_HEAP_DEFAULT, alignof(FClass));
    FClass* c = ::new (memory) FClass(name, size, constructor, &FObject::StaticInitClass);
    // The base is set before Register, so the class already has its place in the hierarchy when it
    // becomes known to searches by name or by base.
    c->SetSuperClass(super);
    c->SetClass(FClass::StaticGetClass());
    c->Register();
    return c;
}

// Holds the world and the hand-made classes of one test. The world isn't made in SetUp: each test
// calls MakeWorld itself, before it makes or spawns a level info.
class LevelInfoTest : public ::testing::Test {
protected:
    void SetUp() override { Journal().clear(); }
    void TearDown() override {
        // The world goes first, since its level still holds objects of the classes that are
        // unregistered and freed below.
        delete world;
        world = nullptr;
        // Emptied before the hand-made classes are freed, so that a class found by name isn't
        // remembered past the end of its memory.
        ZBWiiClassLookup::Clear();
        for (FClass* c : handClasses) {
            // Undoes HandClass step by step: the placement new is matched by an explicit
            // destructor call, the FtMalloc by FtFree.
            c->~FClass();
            FtFree(c);
        }
        // Derived classes are unregistered before SystemDoubleA, their base. This runs for every
        // test, also for those that never asked for the doubles.
        SystemDoubleC::StaticUnregisterClass();
        SystemDoubleB::StaticUnregisterClass();
        SystemDoubleA::StaticUnregisterClass();
        HighlighterDouble::StaticUnregisterClass();
        Journal().clear();
    }
    void MakeWorld() { world = new PartWorld(); }
    // A level info spawned into the world's level.
    VURorAvuveDezi* Spawn() {
        // The level owns the spawned info and the caller gets a plain pointer, so a test that
        // needs the info past DestroyEntity has to add a reference first.
        FEntity* entity = world->level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                                    FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and
        // can't be used in a function that returns one.
        EXPECT_NE(entity, nullptr);
        return static_cast<VURorAvuveDezi*>(entity);
    }
    // An object of the game's class family made without a level.
    static VURorAvuveDezi* Loose() {
        // The caller holds the only reference and must release it. Spawned has not run on such an
        // info, so it has no systems, highlighters, environment or sun.
        return static_cast<VURorAvuveDezi*>(FObject::StaticConstructObject(
            VURorAvuveDezi::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    }
    FPhysicsDevice* Physics() const { return world->game->GetPhysicsDevice(); }
    // Picks the journal entries that contain the given text, in the order they were noted. Passing
    // ".Init" gives the Init calls of systems and highlighters alike.
    std::vector<std::string> Calls(const std::string& part) const {
        std::vector<std::string> out;
        for (const std::string& call : Journal()) {
            if (call.find(part) != std::string::npos) out.push_back(call);
        }
        return out;
    }
    // The class names of count objects, in order.
    template <class Get>
    static std::vector<std::string> ClassNames(int count, Get get) {
        // Takes the count and a getter so that systems and highlighters, which are reached through
        // different methods, are read by the same loop.
        std::vector<std::string> names;
        for (int i = 0; i < count; i++) names.push_back(static_cast<const char*>(get(i)->GetClass()->GetName()));
        return names;
    }
    // The constructible classes of the game's registration list derived
    // from the base, in the list's order.
    static std::vector<std::string> GameClassNames(FClass* base) {
        // Works out the expected names from the game's own registration list instead of writing
        // them down, so a system added to the game doesn't break these tests.
        std::vector<std::string> names;
        int count = 0;
        const ZBGameClass* classes = ZBGetGameClasses(&count);
        for (int i = 0; i < count; i++) {
            // Skips entries that have no class getter. The test below then drops names not
            // registered at the moment, classes of another family and classes that can't be
            // constructed.
            if (!classes[i].GetClass) continue;
            FClass* c = FClass::StaticFindClass(classes[i].Name);
            if (c && c->IsDerivedFrom(base) && c->IsConstructible()) names.push_back(classes[i].Name);
        }
        return names;
    }
    // The systems' class names in list order, and the game's own.
    static std::vector<std::string> SystemNames(const VURorAvuveDezi* info) {
        return ClassNames(info->GetSystemCount(), [info](int i) { return info->GetSystem(i); });
    }
    static std::vector<std::string> GameSystemNames() { return GameClassNames(ZBWiiSystem::StaticGetClass()); }
    // The highlighters' class names in list order, and the game's own.
    static std::vector<std::string> HighlighterNames(const VURorAvuveDezi* info) {
        return ClassNames(info->GetHighlighterCount(), [info](int i) { return info->GetHighlighter(i); });
    }
    static std::vector<std::string> GameHighlighterNames() {
        return GameClassNames(ZBWiiHighlighter::StaticGetClass());
    }

    // Null until MakeWorld. TearDown deletes it in either case, since deleting a null pointer does
    // nothing.
    PartWorld* world = nullptr;
    // Classes made by HandClass, freed in TearDown once the world and its entities are gone.
    std::vector<FClass*> handClasses;
};

TEST_F(LevelInfoTest, StartsWithTheSettingsDefaultsAndTicksInEveryStateAheadOfTheParts) {
    MakeWorld();
    VURorAvuveDezi* info = Loose();
    ASSERT_NE(info, nullptr);
    // 72 steps of 5 degrees make one full turn of 360, so a step number from 0 to 71 names each
    // direction once.
    EXPECT_EQ(info->GetWindStepCount(), 72);
    EXPECT_EQ(info->GetWindDegreesPerStep(), 5);
    EXPECT_EQ(info->GetTheme(), 5u);
    EXPECT_EQ(info->GetGravity(), 0u);
    EXPECT_EQ(info->GetLevelFlags(), 0u);
    EXPECT_EQ(info->GetWindRotationStep(), 0);
    EXPECT_EQ(info->GetWindForceLevel(), 0);
    EXPECT_EQ(info->GetLevelSetting(), 0u);
    EXPECT_EQ(info->GetLevelSlot(), -1);
    // Nothing has been made yet: the lists, the light and the environment are filled by Spawned,
    // which a loose info has not been through.
    EXPECT_EQ(info->GetSystemCount(), 0);
    EXPECT_EQ(info->GetHighlighterCount(), 0);
    EXPECT_EQ(info->GetDirectionalLight(), nullptr);
    EXPECT_EQ(info->GetEnvironment(), nullptr);
    EXPECT_EQ(info->GetSortOrder(), 50);
    // All three flags have to be set, so the masked value is compared with the whole mask and not
    // just with zero.
    const uint32_t ticks = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
    EXPECT_EQ(info->GetEntityFlags() & ticks, ticks);
    info->SetTheme(7);
    EXPECT_EQ(info->GetTheme(), 7u);
    info->Release();
}

TEST_F(LevelInfoTest, GlobalWindForceFollowsItsLevelAndIsNoneOutsideTheTable) {
    MakeWorld();
    VURorAvuveDezi* info = Loose();
    // Levels 0 to 4 are in the table. 5 is the first value past its end and 255 the largest a byte
    // can hold; both must give no wind rather than a read beyond the table.
    const struct {
        uint8_t level;
        float force;
    } cases[] = {{0, 0.0f}, {1, 0.66f}, {2, 3.0f}, {3, 7.0f}, {4, 14.0f}, {5, 0.0f}, {255, 0.0f}};
    for (const auto& c : cases) {
        info->SetWindForceLevel(c.level);
        EXPECT_EQ(info->GetGlobalWindForce(), c.force) << int(c.level);
    }
    info->Release();
}

TEST_F(LevelInfoTest, WindRotationEventCountsBackAndAnyIntegerLandsOnAStep) {
    MakeWorld();
    VURorAvuveDezi* info = Loose();
    // The step is 72 minus the value, brought into 0 to 71: 1 gives 71, and 100 gives -28, which
    // is 44. INT_MAX leaves 55 when divided by 72 and so gives 17; INT_MIN leaves -56 and gives
    // 56. Taking INT_MIN from 72 before reducing it would overflow.
    const struct {
        int32_t value;
        uint8_t step;
    } cases[] = {
        {0, 0}, {1, 71}, {71, 1}, {72, 0},
        // Above the count the remainder went negative and wrapped the byte.
        {73, 71}, {100, 44}, {144, 0}, {-1, 1}, {-72, 0}, {INT_MAX, 17}, {INT_MIN, 56},
    };
    for (const auto& c : cases) {
        int32_t value = c.value;
        info->EventGlobalWindRotation(nullptr, &value);
        EXPECT_EQ(info->GetWindRotationStep(), c.step) << c.value;
    }
    // No argument block changes nothing.
    info->EventGlobalWindRotation(nullptr, nullptr);
    // 56 is what the last row, INT_MIN, left behind.
    EXPECT_EQ(info->GetWindRotationStep(), 56);
    info->Release();
}

TEST_F(LevelInfoTest, WindForceEventTruncatesToALevelAndAnythingElseIsCalm) {
    MakeWorld();
    VURorAvuveDezi* info = Loose();
    const float inf = std::numeric_limits<float>::infinity();
    // The fraction is cut off towards zero, so 4.99 is level 4 and both 0.99 and -0.5 are level 0.
    // Converting 1e30, an infinity or a NaN to an integer is undefined in C++, so the range has to
    // be tested while the value is still a float.
    const struct {
        float value;
        uint8_t level;
    } cases[] = {
        {2.7f, 2}, {1.0f, 1}, {4.99f, 4}, {4.0f, 4}, {5.0f, 0}, {-1.0f, 0}, {0.99f, 0}, {-0.5f, 0},
        {1e30f, 0}, {-1e30f, 0}, {inf, 0}, {-inf, 0}, {std::nanf(""), 0},
    };
    for (const auto& c : cases) {
        // Starts each row from level 3, which no row expects, so a result of 0 shows that the
        // event wrote it and did not just leave the old level.
        info->SetWindForceLevel(3);
        float value = c.value;
        info->EventGlobalWindForce(nullptr, &value);
        EXPECT_EQ(info->GetWindForceLevel(), c.level) << c.value;
    }
    info->Release();
}

TEST_F(LevelInfoTest, MultiplayerSettingsSetEachFlagByAZeroAndKeepTheOtherBits) {
    MakeWorld();
    VURorAvuveDezi* info = Loose();
    // The first value controls 0x10 and the second 0x20: zero leaves the flag set, anything else
    // clears it. With 1 and 0, 0x31 becomes 0x21. Bit 0x01 belongs to neither and must survive. In
    // the last row -0.0 compares equal to zero, while NaN does not and so clears 0x20.
    const struct {
        float first, second;
        uint32_t flags;
    } cases[] = {
        {0.0f, 0.0f, 0x31}, {1.0f, 0.0f, 0x21}, {0.0f, 2.0f, 0x11}, {1.0f, 1.0f, 0x01},
        {-0.0f, std::nanf(""), 0x11},
    };
    for (const auto& c : cases) {
        info->SetLevelFlags(0x31);
        // The event reads its argument as a block of two floats, so both must lie next to each
        // other in this order.
        float values[2] = {c.first, c.second};
        info->EventMPSettings(nullptr, values);
        EXPECT_EQ(info->GetLevelFlags(), c.flags) << c.first << " " << c.second;
    }
    info->Release();
}

TEST_F(LevelInfoTest, SpawnedMakesOneObjectOfEveryClassInTheOrderTheClassesWereRegistered) {
    MakeWorld();
    // Two freed slots in the object table: the classes registered next take
    // them last-freed first, so the table's order is not theirs.
    FObject* first = new (nullptr, FName::NONE, FName::NONE, 0) FObject();
    FObject* second = new (nullptr, FName::NONE, FName::NONE, 0) FObject();
    ASSERT_LT(first->GetIndex(), second->GetIndex());
    first->Release();
    second->Release();
    // The first StaticGetClass call registers the class, so these three lines fix the order A, B,
    // C that the info's list has to show.
    SystemDoubleA::StaticGetClass();
    SystemDoubleB::StaticGetClass();
    SystemDoubleC::StaticGetClass();
    // Guards the setup. A must sit at the higher index of the two reused slots; if it didn't,
    // table order and registration order would agree and the test could not tell them apart.
    ASSERT_GT(SystemDoubleA::StaticGetClass()->GetIndex(), SystemDoubleB::StaticGetClass()->GetIndex());
    // A base registered with its base's constructor makes no objects.
    handClasses.push_back(HandClass("SystemDoubleAbstract", ZBWiiSystem::StaticGetClass(),
                                    &ZBWiiSystem::StaticConstructor, int32_t(sizeof(ZBWiiSystem))));
    HighlighterDouble::StaticGetClass();

    VURorAvuveDezi* info = Spawn();
    // The game's classes were registered when the world was made, so they come before the doubles.
    std::vector<std::string> expected = GameSystemNames();
    for (const char* name : {"SystemDoubleA", "SystemDoubleB", "SystemDoubleC"}) expected.push_back(name);
    EXPECT_EQ(SystemNames(info), expected);
    std::vector<std::string> highlighters = GameHighlighterNames();
    highlighters.push_back("HighlighterDouble");
    EXPECT_EQ(HighlighterNames(info), highlighters);
    // Each once, with the level's game; the game's systems share the list.
    EXPECT_EQ(Calls(".Init"), (std::vector<std::string>{"SystemDoubleA.Init", "SystemDoubleB.Init",
                                                         "SystemDoubleC.Init", "HighlighterDouble.Init"}));
    for (int i = 0; i < info->GetSystemCount(); i++) {
        ZBWiiSystem* system = info->GetSystem(i);
        // B and C derive from A, so this one check covers the three doubles and makes the cast
        // below valid. The game's own systems fail it and are passed over.
        if (system->IsKindOf(SystemDoubleA::StaticGetClass())) {
            EXPECT_EQ(static_cast<SystemDoubleA*>(system)->initGame, world->game);
        }
    }
    // A second notice makes nothing twice.
    const int systems = info->GetSystemCount();
    // Called directly, since the spawn has already given the first notice. The counts must not
    // grow and the highlighters must keep their order.
    info->Spawned();
    EXPECT_EQ(info->GetSystemCount(), systems);
    EXPECT_EQ(HighlighterNames(info), highlighters);
}

TEST_F(LevelInfoTest, WithoutSystemOrHighlighterClassesTheListsStayEmpty) {
    MakeWorld();
    VURorAvuveDezi* info = Spawn();
    // No double is registered here. The lists are compared with what the game's registration list
    // yields, so they are empty only as far as the game itself has no constructible class of that
    // family.
    EXPECT_EQ(SystemNames(info), GameSystemNames());
    EXPECT_EQ(HighlighterNames(info), GameHighlighterNames());
}

TEST_F(LevelInfoTest, SpawnedMakesTheEnvironmentAndTheSun) {
    MakeWorld();
    // Counted before the spawn so that the test doesn't depend on how many entities the world
    // starts with.
    const int before = world->level->GetEntityCount();
    VURorAvuveDezi* info = Spawn();

    ASSERT_NE(info->GetEnvironment(), nullptr);
    ASSERT_TRUE(info->GetEnvironment()->IsKindOf(ZBWiiEnvironment::StaticGetClass()));
    const ZBWiiEnvironment* environment = static_cast<const ZBWiiEnvironment*>(info->GetEnvironment());
    EXPECT_EQ(environment->GetOuter(), info);
    EXPECT_EQ(environment->GetStorage(), world->level->GetStorage());
    // Compared without tolerance, so these must be the very values the info hands to its
    // environment.
    EXPECT_TRUE(Same(environment->GetAmbientLight(), FVector4(0.8f, 0.5f, 0.5f, 1.0f)));
    EXPECT_TRUE(Same(environment->GetFogColor(), FVector4(0.8f, 0.5f, 0.2f, 1.0f)));
    EXPECT_EQ(environment->GetFogStart(), 1.0f);
    EXPECT_EQ(environment->GetFogEnd(), 550.0f);
    EXPECT_EQ(environment->GetFogNear(), 1.0f);
    EXPECT_EQ(environment->GetFogFar(), 1000.0f);

    // The level info, then the static light that carries the sun.
    ASSERT_EQ(world->level->GetEntityCount(), before + 2);
    FEntity* entity = world->level->GetEntity(before + 1);
    ASSERT_TRUE(entity->IsKindOf(FStaticLight::StaticGetClass()));
    EXPECT_EQ(entity->GetStorage(), world->level->GetStorage());
    EXPECT_TRUE(Same(entity->GetPosition(), FVector3(0, 0, 0)));
    FQuaternion turned;
    // Built through the same call and from the same angles as the light's rotation, so the four
    // components can be compared exactly.
    turned.RotationYawPitchRoll(0.3f, 0.3f, 0.5f);
    EXPECT_EQ(entity->GetRotation().x, turned.x);
    EXPECT_EQ(entity->GetRotation().y, turned.y);
    EXPECT_EQ(entity->GetRotation().z, turned.z);
    EXPECT_EQ(entity->GetRotation().w, turned.w);
    // The light was turned, so its transform must be marked for an update; otherwise the sun could
    // keep its old direction.
    EXPECT_NE(entity->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY, 0u);

    FDirectionalLight* sun = info->GetDirectionalLight();
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(entity->GetLight(), sun);
    EXPECT_EQ(sun->GetOuter(), entity);
    EXPECT_EQ(sun->GetStorage(), world->level->GetStorage());
    EXPECT_TRUE(Same(sun->GetColor(), FVector4(1, 1, 1, 1)));
    EXPECT_EQ(sun->GetRadius(), 20.0f);
    EXPECT_NE(sun->GetLightFlags() & FLight::Flag::CastShadows, 0u);
    EXPECT_NE(sun->GetLightFlags() & FLight::Flag::On, 0u);

    // Destroyed lets the sun go; the static light keeps its own reference.
    sun->AddRef();
    world->level->DestroyEntity(info, 1);
    EXPECT_EQ(entity->GetLight(), sun);
    sun->Release();
}

TEST_F(LevelInfoTest, TicksHighlightersWhileEditingAndSystemsWhileRunningOrPaused) {
    MakeWorld();
    SystemDoubleA::StaticGetClass();
    SystemDoubleB::StaticGetClass();
    HighlighterDouble::StaticGetClass();
    VURorAvuveDezi* info = Spawn();
    FLevel* level = world->level;
    // Drops the Init entries of the spawn, so that only ticks are compared.
    Journal().clear();

    // The world's level begins in editor mode, so the first tick reaches the highlighter and
    // neither of the systems.
    level->Tick(1.0f / 60, nullptr, 0);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"HighlighterDouble.Tick"}));
    EXPECT_EQ(info->GetSortOrder(), 50);

    Journal().clear();
    // The editor is switched off before the start. From there the sort order is 0 instead of 50,
    // and it returns to 50 once the level is stopped and the editor is on again.
    level->EnableEditor(0);
    level->Start();
    EXPECT_EQ(info->GetSortOrder(), 0);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"SystemDoubleA.Start", "SystemDoubleB.Start"}));
    // The last system is SystemDoubleB, as the doubles were registered after the game's classes.
    // Its Start passes the level on to the base, which keeps it until Stop.
    EXPECT_EQ(info->GetSystem(info->GetSystemCount() - 1)->GetLevel(), level);

    Journal().clear();
    level->Tick(1.0f / 60, nullptr, 1);
    // Pausing must not silence the systems: one tick while running and one while paused, for two
    // systems, give the four entries expected below.
    level->Pause();
    level->Tick(1.0f / 60, nullptr, 2);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"SystemDoubleA.Tick", "SystemDoubleB.Tick", "SystemDoubleA.Tick",
                                                   "SystemDoubleB.Tick"}));
    level->Resume();

    Journal().clear();
    level->Stop();
    level->EnableEditor(1);
    EXPECT_EQ(info->GetSortOrder(), 50);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"SystemDoubleA.Stop", "SystemDoubleB.Stop"}));
    EXPECT_EQ(info->GetSystem(info->GetSystemCount() - 1)->GetLevel(), nullptr);
    // The snapshot read back keeps the objects the info made.
    EXPECT_TRUE(info->GetEnvironment()->IsKindOf(ZBWiiEnvironment::StaticGetClass()));
    // The fog distance is read again to show that the environment kept its values through start
    // and stop, and not just its class.
    EXPECT_EQ(static_cast<ZBWiiEnvironment*>(info->GetEnvironment())->GetFogFar(), 1000.0f);
}

TEST_F(LevelInfoTest, RunGravityFollowsTheSettingUnlessAGravityMachineIsLive) {
    MakeWorld();
    VURorAvuveDezi* info = Spawn();
    FPhysicsDevice* device = Physics();
    ASSERT_NE(device, nullptr);
    // Settings 0, 1 and 2 have a gravity of their own; 3 and everything above it, up to the
    // largest value, fall back to -1.
    const struct {
        uint32_t setting;
        FVector3 gravity;
    } settings[] = {
        {0, FVector3(0, -39.24f, 0)}, {1, FVector3(0, -4.0f, 0)}, {2, FVector3(0, -0.0f, 0)},
        {3, FVector3(0, -1.0f, 0)},   {0xFFFFFFFFu, FVector3(0, -1.0f, 0)},
    };
    for (const auto& c : settings) {
        // A value no setting yields, so a Start that sets nothing is noticed.
        device->SetGravity(FVector3(5, 5, 5));
        info->SetGravity(c.setting);
        info->Start();
        EXPECT_TRUE(Same(device->GetGravity(), c.gravity)) << c.setting;
        // Same can't tell -0.0 from 0.0, so the sign is checked here. It matters for setting 2,
        // whose gravity is a negative zero.
        EXPECT_TRUE(std::signbit(device->GetGravity().y)) << c.setting;
        info->Stop();
    }

    // A gravity machine makes its own gravity: found by its class's name.
    handClasses.push_back(HandClass("ZBWiiGravityMachine", ZBWiiEntity::StaticGetClass(),
                                    &ZBWiiEntity::StaticConstructor, int32_t(sizeof(ZBWiiEntity))));
    // The starts above ran while no class of this name was registered. The lookup is emptied so
    // that an earlier miss can't hide the class made just now.
    ZBWiiClassLookup::Clear();
    // Spawned before the other machine, which makes it the first one found. Whether this one is
    // visible decides the outcome, though the second is visible throughout.
    FEntity* hidden = world->level->SpawnEntity(handClasses.back(), FName("Hidden"), nullptr, FVector3(0, 0, 0),
                                                FQuaternion(0, 0, 0, 1), -1);
    FEntity* shown = world->level->SpawnEntity(handClasses.back(), FName("Shown"), nullptr, FVector3(0, 0, 0),
                                               FQuaternion(0, 0, 0, 1), -1);
    shown->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    // The rows build on each other, and the one that destroys the first machine must stay last,
    // since that entity can't be used again. There the machine is hidden before it goes: if it
    // still counted, the gravity would stay at 5, 5, 5 instead of becoming zero.
    const struct {
        const char* what;
        bool hideFirst;
        bool destroyFirst;
        FVector3 gravity;
    } machines[] = {
        {"the first is hidden: the gravity stays", true, false, FVector3(5, 5, 5)},
        {"the first is shown: no gravity", false, false, FVector3(0, 0, 0)},
        {"a destroyed first is passed over", true, true, FVector3(0, 0, 0)},
    };
    for (const auto& c : machines) {
        if (c.hideFirst) {
            hidden->ClearEntityFlags(FEntity::FLAG_VISIBLE);
        } else {
            hidden->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        }
        if (c.destroyFirst) world->level->DestroyEntity(hidden, 0);
        device->SetGravity(FVector3(5, 5, 5));
        // Setting 1 alone would give -4, so neither expected result can come from the setting.
        info->SetGravity(1);
        info->Start();
        EXPECT_TRUE(Same(device->GetGravity(), c.gravity)) << c.what;
        info->Stop();
    }
}

// A wind effect made in code and stored as the storage "Wind": the wind
// emitter, another emitter, and the cluster with the speed operator and a
// physics operator.
struct WindStorage {
    // Has to be made before the level info, which asks for the effect as soon as it is
    // constructed. Without speedOperator the cluster lacks its velocity operator; without
    // particleSystem an object of another class is stored under the effect's name.
    WindStorage(PartWorld* world, const char* file, bool speedOperator = true, bool particleSystem = true) {
        // Declared outside the block below so that only the bytes outlive the builder, and the
        // load has to make its objects from them.
        std::vector<uint8_t> bytes;
        {
            StorageBuilder builder("Wind");
            if (!particleSystem) {
                builder.Add<FText>("WindGlobalPSys");
            } else {
                FParticleSystem* system = builder.Add<FParticleSystem>("WindGlobalPSys");
                FParticleCluster* cluster = builder.Add<FParticleCluster>("WindGlobalPSys.WindGlobalCluster");
                system->AddCluster(cluster);
                FParticleEmitter* other = builder.Add<FParticleEmitter>("WindGlobalPSys.OtherEmitter");
                FParticleEmitter* wind = builder.Add<FParticleEmitter>("WindGlobalPSys.WindGlobalEmitter");
                // Added ahead of the wind emitter, so code that took the first emitter instead of
                // finding it by name would switch the wrong one.
                system->AddEmitter(other);
                system->AddEmitter(wind);
                // Stored switched off, so an emitter found enabled later was enabled by the level
                // info.
                wind->Disable();
                if (speedOperator) {
                    cluster->AddOperator(
                        builder.Add<FVelocityOperator>("WindGlobalPSys.WindGlobalCluster.FVelocityOperator02"));
                }
                cluster->AddOperator(builder.Add<FPhysicsOperator>("WindGlobalPSys.WindGlobalCluster.Physics"));
            }
            bytes = builder.Build();
        }
        // Widens the name one character at a time, which is enough for the plain ASCII names used
        // here.
        std::wstring path = std::wstring(L"Systems/") + std::wstring(file, file + strlen(file));
        world->harness->files->Add(path.c_str(), bytes);
        storage = FStorage::StaticLoadStorage(path.c_str(), 0, 0);
    }
    // Null when the load fails, which the tests check before they spawn an info.
    FStorage* storage = nullptr;
};

// A turn about the z axis as a quaternion, made from half the angle: 90 degrees gives z and w of
// about 0.707. The sign matters, as the tests compare components: 355 degrees gives w of about
// -0.999, while -5 degrees, the same rotation, would give +0.999.
FQuaternion WindTurn(float degrees) {
    const float a = 3.14159265358979323846f * degrees / 180.0f;
    return FQuaternion(0.0f, 0.0f, std::sin(a / 2.0f), std::cos(a / 2.0f));
}

TEST_F(LevelInfoTest, LoadedWindEffectJoinsTheLevelAndFollowsTheWindSettings) {
    MakeWorld();
    WindStorage wind(world, "wind.ovs");
    ASSERT_NE(wind.storage, nullptr);
    VURorAvuveDezi* info = Spawn();
    FParticleSystem* system = info->GetWindParticleSystem();
    ASSERT_NE(system, nullptr);
    FParticleEmitter* emitter = system->FindEmitter(FName("WindGlobalEmitter"));
    FParticleEmitter* other = system->FindEmitter(FName("OtherEmitter"));
    FParticleCluster* cluster = system->FindCluster(FName("WindGlobalCluster"));
    ASSERT_TRUE(emitter && other && cluster);
    // Both operators are looked up by the names WindStorage gave them. The cast isn't checked, so
    // the names and types here must match that constructor.
    auto* speed = static_cast<FVelocityOperator*>(cluster->GetOperator(cluster->FindOperator(FName("FVelocityOperator02"))));
    auto* physics = static_cast<FPhysicsOperator*>(cluster->GetOperator(cluster->FindOperator(FName("Physics"))));

    // In the level once, its physics operator given the game's device.
    const auto& list = world->level->GetParticleSystems();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0].pSystem, system);
    EXPECT_EQ(list[0].UseCount, 1);
    EXPECT_EQ(physics->GetPhysicsDevice(), Physics());
    // No wind: every emitter off.
    EXPECT_FALSE(other->IsEnabled());
    EXPECT_FALSE(emitter->IsEnabled());

    // Value 54 is step 72 - 54 = 18, and 18 times 5 is 90 degrees; value 1 is step 71, or 355
    // degrees. Force 4.5 is cut to level 4, whose speed is 14. The rows depend on their order:
    // calm switches the emitter off but leaves the speed at the 14 of the row before.
    const struct {
        const char* what;
        int32_t rotation;
        float force;
        bool enabled;
        float speed;
        float degrees;
    } cases[] = {
        {"level 1", 0, 1.0f, true, 0.66f, 0.0f},
        {"a quarter turn", 54, 1.0f, true, 0.66f, 90.0f},
        {"level 4", 1, 4.5f, true, 14.0f, 355.0f},
        {"calm again", 1, 0.0f, false, 14.0f, 355.0f},
    };
    for (const auto& c : cases) {
        int32_t rotation = c.rotation;
        float force = c.force;
        info->EventGlobalWindRotation(nullptr, &rotation);
        info->EventGlobalWindForce(nullptr, &force);
        EXPECT_EQ(emitter->IsEnabled(), c.enabled) << c.what;
        EXPECT_EQ(speed->GetVelocity(), c.speed) << c.what;
        const FQuaternion expected = WindTurn(c.degrees);
        EXPECT_NEAR(emitter->GetRotation().z, expected.z, 1e-6f) << c.what;
        EXPECT_NEAR(emitter->GetRotation().w, expected.w, 1e-6f) << c.what;
        EXPECT_FALSE(other->IsEnabled()) << c.what;
    }
    // The level file's wind, set directly, shows too.
    info->SetWindForceLevel(3);
    EXPECT_TRUE(emitter->IsEnabled());
    EXPECT_EQ(speed->GetVelocity(), 7.0f);
}

TEST_F(LevelInfoTest, AsksTheLoaderForTheWindEffectInTheBackgroundOrAtOnce) {
    MakeWorld();
    // Installed before an info is made, because the request goes out during construction. With
    // hold set the jobs are recorded and not run.
    FRecordingObjectLoader* loader = world->harness->InstallRecordingLoader();
    loader->hold = true;
    const struct {
        uint32_t objectFlags;
        uint32_t jobFlags;
    } cases[] = {{0, FObjectLoader::JOB_BACKGROUND}, {VURorAvuveDezi::FLAG_LOAD_AT_ONCE, 0}};
    for (const auto& c : cases) {
        // Leaves one job per row, so index 0 is the job of the info made next.
        loader->jobs.clear();
        FObject* info = FObject::StaticConstructObject(VURorAvuveDezi::StaticGetClass(), nullptr, FName::NONE,
                                                       FName::NONE, c.objectFlags);
        ASSERT_EQ(loader->jobs.size(), 1u);
        EXPECT_EQ(loader->jobs[0].flags, c.jobFlags);
        // The order of the parts matters: the resource comes before the call, so the effect is
        // loaded by the time the info is told.
        EXPECT_EQ(loader->jobs[0].parts, (std::vector<std::string>{"resource Wind/WindGlobalPSys", "call"}));
        ASSERT_EQ(loader->jobs[0].calls.size(), 1u);
        EXPECT_TRUE(loader->jobs[0].calls[0] == static_cast<FObject::HANDLER>(&VURorAvuveDezi::EventJobDone));
        // Until the job is done the info has no effect to show the wind on.
        float force = 3.0f;
        // Must be harmless with no effect loaded: the level is stored, but there is no emitter to
        // switch.
        static_cast<VURorAvuveDezi*>(info)->EventGlobalWindForce(nullptr, &force);
        EXPECT_EQ(static_cast<VURorAvuveDezi*>(info)->GetWindParticleSystem(), nullptr);
        info->Release();
    }
}

TEST_F(LevelInfoTest, WindEffectLoadedBeforeTheInfoHadALevelJoinsTheLevelWhenSpawned) {
    MakeWorld();
    WindStorage wind(world, "wind.ovs");
    ASSERT_NE(wind.storage, nullptr);
    VURorAvuveDezi* info = Loose();
    // The effect arrived during construction, when there was no level to add it to. The info
    // therefore has to hold it and hand it over in Spawned.
    ASSERT_NE(info->GetWindParticleSystem(), nullptr);
    EXPECT_EQ(world->level->GetParticleSystems().GetCount(), 0);
    world->level->SpawnEntity(info, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    // Gives back the reference from Loose. The level now keeps the info alive, which is why it can
    // still be used below.
    info->Release();
    ASSERT_EQ(world->level->GetParticleSystems().GetCount(), 1);
    EXPECT_EQ(world->level->GetParticleSystems()[0].pSystem, info->GetWindParticleSystem());
    EXPECT_EQ(world->level->GetParticleSystems()[0].UseCount, 1);
    // A second notice must not add the effect again, or its use count would rise to 2.
    info->Spawned();
    EXPECT_EQ(world->level->GetParticleSystems()[0].UseCount, 1);
}

TEST_F(LevelInfoTest, WindEffectWithoutItsSpeedOperatorStaysOff) {
    MakeWorld();
    WindStorage wind(world, "nospeed.ovs", false);
    ASSERT_NE(wind.storage, nullptr);
    VURorAvuveDezi* info = Spawn();
    ASSERT_NE(info->GetWindParticleSystem(), nullptr);
    float force = 2.0f;
    // The level is stored as usual, but without an operator to carry the speed the emitter isn't
    // switched on.
    info->EventGlobalWindForce(nullptr, &force);
    EXPECT_EQ(info->GetWindForceLevel(), 2);
    EXPECT_FALSE(info->GetWindParticleSystem()->FindEmitter(FName("WindGlobalEmitter"))->IsEnabled());
}

TEST_F(LevelInfoTest, WindEffectOfAnotherClassIsRefusedWithAnError) {
    MakeWorld();
    WindStorage text(world, "text.ovs", true, false);
    ASSERT_NE(text.storage, nullptr);
    VURorAvuveDezi* info = Spawn();
    EXPECT_EQ(info->GetWindParticleSystem(), nullptr);
    // The message is looked for by object and storage name, and must be logged exactly once.
    EXPECT_EQ(world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L"\"WindGlobalPSys\" of \"Wind\""), 1);
    EXPECT_EQ(world->level->GetParticleSystems().GetCount(), 0);
    float force = 2.0f;
    // With the effect refused there is no particle system, and the event must still store its
    // level.
    info->EventGlobalWindForce(nullptr, &force);
    EXPECT_EQ(info->GetWindForceLevel(), 2);
}

TEST_F(LevelInfoTest, ReleasingTheInfoExitsHighlightersThenStopsAndExitsEachSystem) {
    MakeWorld();
    SystemDoubleA::StaticGetClass();
    SystemDoubleB::StaticGetClass();
    HighlighterDouble::StaticGetClass();
    VURorAvuveDezi* info = Spawn();
    // Keeps the info alive through DestroyEntity, so that the exits happen at the Release below
    // and not while the level is still letting go.
    info->AddRef();
    world->level->DestroyEntity(info, 1);
    Journal().clear();
    info->Release();
    // Each system is stopped and exited before the next one is touched, rather than all stopped
    // first. The stop comes even though the level was never started.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"HighlighterDouble.Exit", "SystemDoubleA.Stop", "SystemDoubleA.Exit",
                                                   "SystemDoubleB.Stop", "SystemDoubleB.Exit"}));
}

TEST_F(LevelInfoTest, ALoaderJobThatOutlivesTheLevelEndsTheInfoWithoutReachingTheLevel) {
    MakeWorld();
    SystemDoubleA::StaticGetClass();
    // A level of its own, apart from the world's, so that it can be freed while the info is still
    // held.
    FLevel* level = new (nullptr, FName("Gone"), FName("Puzzle"), 0) FLevel();
    level->SetGame(world->game);
    level->EnableEditor(1);
    FEntity* entity = level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                         FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    ASSERT_NE(entity, nullptr);
    VURorAvuveDezi* info = static_cast<VURorAvuveDezi*>(entity);
    // A job still waiting for its call holds the info, as the wind job does.
    FObjectLoader* loader = FtGetObjectLoader();
    ASSERT_NE(loader, nullptr);
    FObjectLoader::Job* job = loader->CreateJob(0);
    // Makes the info the job's outer, which keeps it alive after the level has let go of it.
    job->SetOuter(info);
    job->AddCallback(info, static_cast<FObject::HANDLER>(&VURorAvuveDezi::EventJobDone));
    level->Empty();
    level->Release();
    // Cleared after the level is gone, so the entries compared below can only come from the end of
    // the job.
    Journal().clear();
    // The call is skipped for an info its level let go of; the job's end ends
    // the info, which stops its systems without the freed level.
    loader->ProcessJob(job);
    // Drops the last hold on the info, so neither pointer may be used after this line.
    job->Release();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"SystemDoubleA.Stop", "SystemDoubleA.Exit"}));
}

}  // namespace vuroravuvedezitest
