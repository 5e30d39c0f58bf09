// The step of a whole running level against its physics alone. A level of
// 100 parts, each a body on the game's Box2D device (taken from the start-up
// configuration, as the game takes it), with values of all eleven systems,
// is started as a played level starts and stepped as it runs: the device's
// simulation, then every entity's tick, the level info ticking the systems
// in their order. The other side steps the same device alone (simulate,
// wait, fetch) on the same bodies, each step between two untimed level
// steps, so the bodies are as the running level keeps them (the wind keeps
// them awake; left alone they fall asleep and cost far less, which is also
// shown). Rounds alternate between the two so a busy machine slows both
// alike; the best round of each (in the thread's processor time) counts. Goals: at least 3000 level steps a second on one
// core, and at most 1.5 times the physics step. To show where the step goes
// it also times each system's tick alone and the other entities' ticks
// alone, by class.
//
// What stands in for what: parts of the engine's part base carry the system
// values and shapes the real parts would (fans blowing cones, receivers of
// wind and blasts, a burning and heated parts, an explosive armed but not
// going off, a socket powering a laser and a tube blower through its slots,
// lamps over light sensors, a laser sent by two mirrors onto a target, logic
// connectors, a lightning generator and arrester, a water gun's drops over
// receivers); the tube and steam parts are stand-in classes registered under
// the blower's, straight tube's, boiler's, pipe's and machine's class names
// (as the tube and steam benchmarks do), and the lightning relay is the
// game's pinball. A bench entity empties the light sensors' and the laser's
// records each step as those parts do. The logic parts are not wired (the
// logic wire needs its part's content); the water drops are placed by hand
// in a cluster of their own and do not move.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/classbyname.h"
#include "bench/benchclasses.h"
#include "bench/benchengine.h"
#include "bench/benchmodels.h"
#include "bench/spanfiles.h"
#include "bench/benchshapes.h"
#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiilightningvalue.h"
#include "game/systems/zbwiilightvalue.h"
#include "game/systems/zbwiilogicvalue.h"
#include "game/systems/zbwiisteampipebase.h"
#include "game/systems/zbwiisteamvalue.h"
#include "game/systems/zbwiisystem.h"
#include "game/systems/zbwiitubebase.h"
#include "game/systems/zbwiiwatervalue.h"
#include "game/systems/zbwiiwindvalue.h"
#include "threadtime.h"

// A tube part with its ends and its air side built as a concrete tube builds them.
class BenchLevelTube : public ZBWiiTubeBase {
    FDECLARE_CLASS(BenchLevelTube, ZBWiiTubeBase)

public:
    BenchLevelTube() {}
    void Build() {
        EventJobDone(nullptr, nullptr);
        SetTubeSlot1(-1);
        SetTubeSlot2(-1);
    }
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(BenchLevelTube, ZBWiiTubeBase)

// A steam part with its pipe slots and steam value built as a concrete part builds them.
class BenchLevelSteam : public ZBWiiSteamPipeBase {
    FDECLARE_CLASS(BenchLevelSteam, ZBWiiSteamPipeBase)

public:
    BenchLevelSteam() {}
    void Build(int ends, float volume) {
        EventJobDone(nullptr, nullptr);
        for (int k = 0; k < ends; k++) AddPipeSlot(-1, -1);
        GetSteamValue()->SetVolume(volume);
    }
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(BenchLevelSteam, ZBWiiSteamPipeBase)

// What the light sensors and the laser do with their records each step:
// they read them and empty them.
class BenchLevelReaders : public FEntity {
    FDECLARE_CLASS(BenchLevelReaders, FEntity)

public:
    BenchLevelReaders() {}
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override {
        FEntity::Tick(dt, input, renderStep);
        for (ZBWiiLightValue::ReceiverData* d : Sensors) {
            d->Intensities.Empty(-1);
            d->Directions.Empty(-1);
        }
        for (ZBWiiLaserValue::Emitter* e : Emitters) e->PathPoints.Empty(-1);
    }
    std::vector<ZBWiiLightValue::ReceiverData*> Sensors;
    std::vector<ZBWiiLaserValue::Emitter*> Emitters;
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(BenchLevelReaders, FEntity)

namespace {

using V = ZBWiiSystemValue;
const int kParts = 100;
const int kSettle = 120;
const int kSteps = 300;
const int kRounds = 9;
const float kDt = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;
const uint32_t kOn = V::SHAPE_ACTIVE | V::SHAPE_REACHED;

FMatrix4 At(float x, float y, float degrees = 0.0f) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, 0.0f);
    if (degrees != 0.0f) {
        const float a = kPi * degrees / 180.0f;
        m.m[0][0] = std::cos(a), m.m[0][1] = -std::sin(a);
        m.m[1][0] = std::sin(a), m.m[1][1] = std::cos(a);
    }
    return m;
}

template <typename T>
T* Value(ZBWiiPart* part, const char* system) {
    if (V* had = part->GetSystemValue(FName(system))) return static_cast<T*>(had);
    T* value = new (part, FName::NONE, FName::NONE, 0) T();
    part->AddSystemValue(FName(system), value);
    value->Release();
    return value;
}

void JoinSlots(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
    a->ConnectSlot(slotA, b, -1, ZBWiiPart::SLOT_CONNECTED);
    a->SetConnectSlotPartSlot(slotA, slotB);
    b->ConnectSlot(slotB, a, -1, ZBWiiPart::SLOT_CONNECTED);
    b->SetConnectSlotPartSlot(slotB, slotA);
}

struct Scene {
    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;
    VURorAvuveDezi* info = nullptr;
    std::vector<FModel*> models;
    std::vector<ZBWiiPart*> parts;
    FParticleCluster* drops = nullptr;
    FClass* blower = nullptr;
    FClass* tube = nullptr;
    FClass* boiler = nullptr;
    FClass* pipe = nullptr;
    FClass* machine = nullptr;

    FModel* Model(float hx, float hy) {
        models.push_back(BenchBox(hx, hy));
        return models.back();
    }

    ZBWiiPart* Spawn(FClass* partClass, float x, float y, FModel* model, bool fixed) {
        const std::string name = "Part" + std::to_string(parts.size());
        auto* part = static_cast<ZBWiiPart*>(level->SpawnEntity(partClass, FName(name.c_str()), nullptr,
                                                                FVector3(x, y, 0.0f), FQuaternion(0, 0, 0, 1), -1));
        if (!part) return nullptr;
        part->SetModel(model);
        part->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE |
                               (fixed ? FEntity::FLAG_STATIC : 0u));
        part->UpdateTransform();
        parts.push_back(part);
        return part;
    }
    ZBWiiPart* Part(float x, float y, FModel* model, bool fixed) {
        return Spawn(ZBWiiPart::StaticGetClass(), x, y, model, fixed);
    }

    bool Build() {
        BenchLevelTube::StaticGetClass();
        BenchLevelSteam::StaticGetClass();
        BenchLevelReaders::StaticGetClass();
        blower = BenchStandIn<BenchLevelTube>("ZBWiiBlower");
        tube = BenchStandIn<BenchLevelTube>("ZBWiiTubeStraight");
        boiler = BenchStandIn<BenchLevelSteam>("ZBWiiSteamBoiler");
        pipe = BenchStandIn<BenchLevelSteam>("ZBWiiSteamPipeStraight");
        machine = BenchStandIn<BenchLevelSteam>("ZBWiiSteamMachine");
        ZBWiiClassLookup::Clear();

        game = static_cast<ZBWiiGame*>(
            FObject::StaticConstructObject(ZBWiiGame::StaticGetClass(), nullptr, FName("Zorbix Wii"), FName::NONE, 0));
        if (!game || !game->Init() || !game->GetPhysicsDevice()) return false;
        level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        level->EnableEditor(1);
        game->SetDefaultLevel(level);
        game->SetLevel(ZBWiiGame::LEVEL_DEFAULT);
        info = static_cast<VURorAvuveDezi*>(level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("LevelInfo"),
                                                               nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1),
                                                               -1));
        auto* readers = static_cast<BenchLevelReaders*>(level->SpawnEntity(
            BenchLevelReaders::StaticGetClass(), FName("Readers"), nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1));
        readers->RaiseEntityFlags(FEntity::FLAG_TICKABLE | FEntity::FLAG_TICK_RUN);

        FModel* small = Model(0.4f, 0.4f);
        FModel* floor = Model(40.0f, 0.5f);
        FModel* mirrorBody = Model(1.2f, 0.1f);
        FModel* wall = Model(0.2f, 1.5f);

        // 1 floor across the level.
        Part(0.0f, -2.0f, floor, true);
        // 4 fans blowing up (one pulling) and 8 parts taking wind and blasts.
        for (int i = 0; i < 4; i++) {
            const float x = -30.0f + 4.0f * float(i);
            ZBWiiPart* fan = Part(x, 0.0f, small, true);
            auto* data = new ZBWiiWindValue::WindSourceData();
            data->Strength = 30.0f;
            data->Suction = i == 3;
            auto* cone = new V::ConeShape();
            ZBWii2DCone c;
            c.SetDirection(FVector2(0.0f, 1.0f));
            c.SetRadius(6.0f);
            c.SetNearRadius(0.3f);
            c.SetApertureAngle(0.6f);
            cone->SetCone(c);
            BenchGive(Value<ZBWiiWindValue>(fan, "WindSystem"), cone, At(x, 0.0f), kOn, data, true);
        }
        for (int i = 0; i < 8; i++) {
            const float x = -31.0f + 2.0f * float(i), y = 3.0f + float(i % 2);
            ZBWiiPart* part = Part(x, y, small, false);
            BenchGive(Value<ZBWiiWindValue>(part, "WindSystem"), new V::PointShape(), At(x, y), V::SHAPE_ACTIVE,
                      new ZBWiiWindValue::WindReceiverData(), false);
            BenchGive(Value<ZBWiiExplosionValue>(part, "ExplosionSystem"), new V::PointShape(), At(x, y),
                      V::SHAPE_ACTIVE, new ZBWiiExplosionValue::ExplosionReceiverData(), false);
        }
        // 1 explosive, armed, not going off.
        {
            ZBWiiPart* bomb = Part(-20.0f, 0.0f, small, false);
            auto* data = new ZBWiiExplosionValue::ExplosionSourceData();
            data->Strength = 50.0f;
            BenchGive(Value<ZBWiiExplosionValue>(bomb, "ExplosionSystem"), new V::CircleShape(), At(-20.0f, 0.0f),
                      V::SHAPE_ACTIVE, data, true)
                ->SetRadius(3.0f);
        }
        // 2 burning parts and 4 heated ones.
        for (int i = 0; i < 6; i++) {
            const float x = -17.0f + 1.5f * float(i);
            ZBWiiPart* part = Part(x, 0.0f, small, true);
            auto* fire = Value<ZBWiiFireValue>(part, "FireSystem");
            if (i % 3 == 0) {
                BenchGive(fire, new V::CircleShape(), At(x, 0.0f), kOn, nullptr, true)->SetRadius(2.5f);
            }
            BenchGive(fire, new V::PointShape(), At(x, 0.0f), V::SHAPE_ACTIVE, new ZBWiiFireValue::Data(), false);
        }
        // 1 socket powering a laser, and through the same kind of join a
        // tube blower below; the laser goes by 2 mirrors onto a target.
        ZBWiiPart* socket = Part(-6.0f, 0.0f, small, true);
        {
            auto* output = new ZBWiiElectricityValue::Data();
            output->Level = 100.0f;
            BenchGive(Value<ZBWiiElectricityValue>(socket, "ElectricitySystem"), new V::PointShape(), At(-6.0f, 0.0f),
                      V::SHAPE_ACTIVE, output, true);
            ZBWiiPart* cannon = Part(-5.0f, 8.0f, small, true);
            readers->Emitters.push_back(BenchGive(Value<ZBWiiLaserValue>(cannon, "LaserSystem"),
                                                  new ZBWiiLaserValue::Emitter(), At(-5.0f, 8.0f), V::SHAPE_ACTIVE,
                                                  nullptr, true));
            BenchGive(Value<ZBWiiElectricityValue>(cannon, "ElectricitySystem"), new V::PointShape(), At(-5.0f, 8.0f),
                      V::SHAPE_ACTIVE, new ZBWiiElectricityValue::Data(), false);
            const int in = cannon->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Cable"), -1);
            const int out = socket->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Cable"), -1);
            JoinSlots(socket, out, cannon, in);
            for (int k = 0; k < 2; k++) {
                const float y = 8.0f + 6.0f * float(k);
                ZBWiiPart* mirror = Spawn(ZBWiiPart::StaticGetClass(), -1.0f, y, mirrorBody, true);
                auto* m = BenchGive(Value<ZBWiiLaserValue>(mirror, "LaserSystem"), new ZBWiiLaserValue::Mirror(),
                                    At(-1.0f, y), kOn, nullptr, false);
                m->SetBoneID(-1);
                m->SetShapeID(0);
                mirror->SetRotation(FQuaternion(0.0f, 0.0f, std::sin(kPi / 8.0f), std::cos(kPi / 8.0f)));
                mirror->UpdateTransform();
            }
            ZBWiiPart* target = Part(3.0f, 14.0f, wall, true);
            BenchGive(Value<ZBWiiLaserValue>(target, "LaserSystem"), new ZBWiiLaserValue::Hit(), At(3.0f, 14.0f),
                      V::SHAPE_ACTIVE, nullptr, false);
        }
        // 3 lamps over 6 sensors.
        for (int i = 0; i < 3; i++) {
            const float x = 6.0f + 4.0f * float(i);
            ZBWiiPart* lamp = Part(x, 6.0f, small, true);
            auto* data = new ZBWiiLightValue::SourceData();
            data->Intensity = 1.0f;
            BenchGive(Value<ZBWiiLightValue>(lamp, "LightSystem"), new V::CircleShape(), At(x, 6.0f), kOn, data, true)
                ->SetRadius(7.0f);
        }
        for (int i = 0; i < 6; i++) {
            const float x = 5.0f + 2.0f * float(i);
            auto* data = new ZBWiiLightValue::ReceiverData();
            readers->Sensors.push_back(data);
            BenchGive(Value<ZBWiiLightValue>(Part(x, 1.0f, small, true), "LightSystem"), new V::PointShape(),
                      At(x, 1.0f), V::SHAPE_ACTIVE, data, false);
        }
        // 4 parts with logic connectors, an output and an input each.
        for (int i = 0; i < 4; i++) {
            ZBWiiPart* gate = Part(20.0f + 1.5f * float(i), 0.0f, small, true);
            auto* logic = Value<ZBWiiLogicValue>(gate, "LogicSystem");
            for (int k = 0; k < 2; k++) {
                auto* connector = new ZBWiiLogicValue::Logic();
                connector->SetConnectionSlot(gate->AddConnectSlot(k ? ZBWiiPart::SLOT_SOCKET : ZBWiiPart::SLOT_PLUG, -1,
                                                                  FName("LogicWire"), -1));
                BenchGive(logic, connector, At(20.0f + 1.5f * float(i), 0.0f), V::SHAPE_ACTIVE, nullptr, k == 0);
            }
        }
        // A blower and 9 straight tubes in one chain, the blower powered.
        {
            std::vector<BenchLevelTube*> chain;
            for (int i = 0; i < 10; i++) {
                auto* t = static_cast<BenchLevelTube*>(Spawn(i == 0 ? blower : tube, 26.0f + float(i), 4.0f, small, true));
                t->Build();
                if (i == 0) {
                    auto* data = new ZBWiiElectricityValue::Data();
                    data->Level = 100.0f;
                    BenchGive(Value<ZBWiiElectricityValue>(t, "ElectricitySystem"), new V::PointShape(),
                              At(26.0f, 4.0f), V::SHAPE_ACTIVE, data, false);
                }
                if (!chain.empty()) JoinSlots(chain.back(), chain.back()->GetTubeSlot2(), t, t->GetTubeSlot1());
                chain.push_back(t);
            }
        }
        // A boiler, 8 pipes and a machine in one steam network.
        {
            std::vector<BenchLevelSteam*> net;
            for (int i = 0; i < 10; i++) {
                FClass* c = i == 0 ? boiler : (i == 9 ? machine : pipe);
                auto* s = static_cast<BenchLevelSteam*>(Spawn(c, 26.0f + float(i), 8.0f, small, true));
                s->Build(i == 0 || i == 9 ? 1 : 2, i == 0 ? 2.0f : 1.0f);
                if (i == 0) s->GetSteamValue()->Pressure = 10.0f;
                if (!net.empty()) JoinSlots(net.back(), net.back()->GetPipeSlot(net.size() == 1 ? 0 : 1), s, s->GetPipeSlot(0));
                net.push_back(s);
            }
        }
        // A lightning generator and arrester with a pinball between them.
        {
            ZBWiiPart* generator = Part(-30.0f, 10.0f, small, true);
            BenchGive(Value<ZBWiiLightningValue>(generator, "LightningSystem"), new V::PointShape(), At(-30.0f, 10.0f),
                      kOn, nullptr, true);
            Value<ZBWiiFireValue>(generator, "FireSystem");
            ZBWiiPart* arrester = Part(-24.0f, 10.0f, small, true);
            BenchGive(Value<ZBWiiLightningValue>(arrester, "LightningSystem"), new V::PointShape(), At(-24.0f, 10.0f),
                      V::SHAPE_ACTIVE, nullptr, false);
            if (FClass* pinball = FtFindClassByName("ZBWiiPinball")) Spawn(pinball, -27.0f, 10.0f, small, true);
        }
        // A water gun's 20 drops over 3 receivers.
        {
            ZBWiiPart* gun = Part(12.0f, 12.0f, small, true);
            drops = static_cast<FParticleCluster*>(FObject::StaticConstructObject(
                FParticleCluster::StaticGetClass(), nullptr, FName("BenchDrops"), FName::NONE, 0));
            drops->SetMaxParticleCount(100);
            for (int i = 0; i < 20; i++) {
                const int index = drops->SpawnParticle(nullptr, nullptr, level->GetClusterIndex());
                if (FParticle* drop = drops->GetParticle(index, level->GetClusterIndex())) {
                    drop->Position = FVector3(10.0f + 0.25f * float(i), 10.0f, 0.0f);
                }
            }
            auto* source = new ZBWiiWaterValue::WaterSourceData();
            source->SetCluster(drops);
            BenchGive(Value<ZBWiiWaterValue>(gun, "WaterSystem"), new V::PointShape(), At(12.0f, 12.0f),
                      V::SHAPE_ACTIVE, source, true);
            for (int i = 0; i < 3; i++) {
                const float x = 10.5f + 2.0f * float(i);
                BenchGive(Value<ZBWiiWaterValue>(Part(x, 10.0f, small, true), "WaterSystem"), new V::PointShape(),
                          At(x, 10.0f), V::SHAPE_ACTIVE, new ZBWiiWaterValue::WaterReceiverData(), false);
            }
        }
        // The rest: loose boxes dropped in rows.
        for (int i = 0; int(parts.size()) < kParts; i++) {
            Part(-36.0f + 1.2f * float(i % 20) + 0.3f * float((i / 20) % 2), 16.0f + 1.2f * float(i / 20), small, false);
        }
        return true;
    }

    void Destroy() {
        for (ZBWiiPart* part : parts) {
            for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
        }
        game->ReleaseDefaultLevel();
        level->Release();
        game->Exit();
        game->Release();
        for (FModel* model : models) model->Release();
        FtSafeRelease(drops);
        ZBWiiClassLookup::Clear();
        for (FClass* made : {blower, tube, boiler, pipe, machine}) BenchDropStandIn(made);
        BenchLevelReaders::StaticUnregisterClass();
        BenchLevelSteam::StaticUnregisterClass();
        BenchLevelTube::StaticUnregisterClass();
    }
};

}  // namespace

int main() {
    FConfigINI config(L"bench_level_step");
    StartBenchGame(config, size_t(128) << 20, size_t(256) << 20);
    _ZBRegisterGameClasses();
    DiscFiles files(ORVIX_DISC_DIR);
    if (!LoadHomeMenuStorages(files, "level_step")) return 1;
    int result = 0;
    double levelBest = 1e9, physicsBest = 1e9;
    Scene scene;
    if (!scene.Build()) {
        std::fprintf(stderr, "level_step: the game cannot be made with the Box2D device\n");
        result = 1;
    }
    FPhysicsDevice* device = result == 0 ? scene.game->GetPhysicsDevice() : nullptr;
    if (device) {
        FLevel* level = scene.level;
        // Started as the play mode starts a level.
        level->EnableEditor(0);
        level->Start();
        int bodies = 0;
        for (ZBWiiPart* part : scene.parts) bodies += device->IsPhysics(part) ? 1 : 0;
        std::printf("level of %zu parts, %d bodies; systems (sources/receivers):", scene.parts.size(), bodies);
        int empty = 0;
        for (int i = 0; i < scene.info->GetSystemCount(); i++) {
            ZBWiiSystem* system = scene.info->GetSystem(i);
            std::printf(" %s %d/%d", static_cast<const char*>(system->GetSystemName()), system->GetSourceCount(),
                        system->GetReceiverCount());
            if (system->GetSourceCount() + system->GetReceiverCount() == 0) empty++;
        }
        std::printf("\n");
        if (bodies < kParts || scene.info->GetSystemCount() < 11) {
            std::fprintf(stderr, "level_step: %d bodies, %d systems\n", bodies, scene.info->GetSystemCount());
            result = 1;
        }
        if (empty > 0) std::printf("(%d systems without nodes)\n", empty);
        uint32_t step = 0;
        for (int i = 0; i < kSettle; i++) level->Tick(kDt, nullptr, step++ & 1);
        // The physics side steps the device between untimed level steps,
        // so its bodies are in the state the running level keeps them in
        // (pushed by the wind, so awake); left alone they fall asleep and
        // the device's step costs a fraction of it.
        double aloneBest = 1e9;
        for (int round = 0; result == 0 && round < kRounds; round++) {
            const double l = Seconds([&] {
                for (int i = 0; i < kSteps; i++) level->Tick(kDt, nullptr, step++ & 1);
            });
            double p = 0.0;
            for (int i = 0; i < kSteps; i++) {
                level->Tick(kDt, nullptr, step++ & 1);
                p += Seconds([&] {
                    device->Simulate(kDt);
                    device->CheckSimulation(1);
                    device->FetchResults();
                });
            }
            const double alone = Seconds([&] {
                for (int i = 0; i < kSteps; i++) {
                    device->Simulate(kDt);
                    device->CheckSimulation(1);
                    device->FetchResults();
                }
            });
            if (l < levelBest) levelBest = l;
            if (p < physicsBest) physicsBest = p;
            if (alone < aloneBest) aloneBest = alone;
        }
        if (result == 0) {
            std::printf("physics step left alone (its bodies asleep after a while): %.3f us\n",
                        aloneBest / kSteps * 1e6);
        }
        // Where the level's step goes: each system's tick alone, in the
        // level info's order.
        if (result == 0) {
            std::printf("systems' ticks alone (us a step):");
            double all = 0.0;
            for (int i = 0; i < scene.info->GetSystemCount(); i++) {
                ZBWiiSystem* system = scene.info->GetSystem(i);
                double best = 1e9;
                for (int round = 0; round < 3; round++) {
                    const double t = Seconds([&] {
                        for (int k = 0; k < kSteps; k++) system->Tick(kDt, step & 1);
                    });
                    if (t < best) best = t;
                    level->Tick(kDt, nullptr, step++ & 1);  // the readers empty what the ticks left
                }
                all += best;
                std::printf(" %s %.2f", static_cast<const char*>(system->GetSystemName()), best / kSteps * 1e6);
            }
            std::printf("; together %.2f\n", all / kSteps * 1e6);
            // The other entities' ticks alone, by class.
            std::vector<std::pair<FClass*, double>> classes;
            for (int i = 0; i < level->GetEntityCount(); i++) {
                FEntity* entity = level->GetEntity(i);
                if (!entity || entity == scene.info) continue;
                const double t = Seconds([&] {
                    for (int k = 0; k < 100; k++) entity->Tick(kDt, nullptr, step & 1);
                });
                size_t c = 0;
                while (c < classes.size() && classes[c].first != entity->GetClass()) c++;
                if (c == classes.size()) classes.push_back({entity->GetClass(), 0.0});
                classes[c].second += t / 100.0;
            }
            std::printf("other ticks alone (us a step):");
            double others = 0.0;
            for (const auto& c : classes) {
                std::printf(" %s %.2f", static_cast<const char*>(c.first->GetName()), c.second * 1e6);
                others += c.second;
            }
            std::printf("; together %.2f\n", others * 1e6);
            level->Tick(kDt, nullptr, step++ & 1);
        }
        level->Stop();
    }
    if (scene.game) scene.Destroy();
    _ZBUnregisterGameClasses();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    if (result != 0) return result;
    std::printf("level step:   %.3f us (%.0f steps a second; goal: at least 3000)\n", levelBest / kSteps * 1e6,
                kSteps / levelBest);
    std::printf("physics step: %.3f us (between level steps)\n", physicsBest / kSteps * 1e6);
    std::printf("ratio: %.2f (goal: at most 1.5)\n", levelBest / physicsBest);
    return 0;
}
