// The conveyor belt's cost in a running level: 20 conveyors (3 units long)
// carrying 100 boxes, five dropped on each, stepped 600 times on the Box2D
// device, against the same level whose belts are plain static bodies (the
// belt's rectangle and the two wheels' circles) with their surface velocity
// set once. The parts' wheels are spun at the same speed before every step,
// as a belt laid on them would; the conveyors then carry at their wheels'
// speed, so what they add is their own tick (surface velocities on every
// shape of three bodies, the texture scroll, the crank's motor) and their
// skeletal bodies' poses. The parts are built from this build's disc
// storages. Rounds alternate between the two so a busy machine slows both
// alike; the best round of each (in the thread's processor time) counts.
// Goal: at most 1.2 times the plain level.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/benchengine.h"
#include "bench/spanfiles.h"
#include "bench/threadtime.h"
#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/parts/zbwiiconveyorbelt.h"

namespace {

constexpr int kConveyors = 20;
constexpr int kBoxesEach = 5;
constexpr int kSteps = 600;
constexpr int kRounds = 5;
constexpr float kDt = 1.0f / 60.0f;
// The wheels' spin in radians a second (the belt then runs at 0.3 x 3).
constexpr float kSpin = 3.0f;
// The conveyors keep their first size: the wheels 3 units apart.
constexpr int kSize = ZBWiiConveyorBelt::DEFAULT_SIZE;
constexpr float kLength = float(kSize + 2);
// The belt's half height and the wheels' radius, as the disc's model has them.
constexpr float kHalfHeight = 0.3f;
constexpr float kWheelRadius = 0.3f;
constexpr float kBoxHalf = 0.15f;

// The game's physics device is set in its set-up from the configuration;
// the benchmark gives a bare game its device through the member itself.
struct DeviceAccess : FGame {
    static FPhysicsDevice* FGame::*Member() { return &DeviceAccess::m_pPhysicsDevice; }
};

// The disc's storages the parts load from, served from memory by path.
class DiscFiles : public FStorage::FileSource {
public:
    bool Add(const char* path) {
        std::ifstream file(std::string(ORVIX_DISC_DIR) + "/" + path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.empty()) return false;
        const std::string narrow(path);
        m_Files[std::wstring(narrow.begin(), narrow.end())] = std::move(bytes);
        return true;
    }
    FArchive* Open(const wchar_t* path, uint32_t) override {
        auto found = m_Files.find(path);
        if (found == m_Files.end()) return nullptr;
        return new (L"DiscFiles") SpanFile(found->second.data(), static_cast<uint32_t>(found->second.size()));
    }
    void FindFiles(const wchar_t*, FTArray<FString>&) override {}

private:
    std::map<std::wstring, std::vector<uint8_t>> m_Files;
};

// Conveyor i's centre: four columns 8 apart, five rows 3 apart.
FVector3 Place(int i) { return FVector3(-12.0f + 8.0f * float(i % 4), -8.0f + 3.0f * float(i / 4), 0.0f); }

// A simple model of the shapes, density 0 (static) or 1.
FSimpleModel* Model(const std::vector<FGeometry::Shape*>& shapes, float density) {
    auto* model = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
    auto* geometry = new (nullptr, FName::NONE, FName::NONE, 0) FGeometry();
    auto* material = new (nullptr, FName::NONE, FName::NONE, 0) FMaterial();
    material->Density = density;
    material->DynamicFriction = 0.8f;
    material->StaticFriction = 0.8f;
    for (FGeometry::Shape* shape : shapes) {
        geometry->AddShape(shape);
        shape->Release();
    }
    model->SetGeometry(geometry);
    model->SetMaterial(material);
    geometry->Release();
    material->Release();
    return model;
}
FSimpleModel* BoxModel() {
    auto* box = new FGeometry::RectangleShape();
    box->HalfSize = FVector2(kBoxHalf, kBoxHalf);
    return Model({box}, 1.0f);
}
// The plain belt: the rectangle between the wheels and the two wheels.
FSimpleModel* BeltModel() {
    auto* run = new FGeometry::RectangleShape();
    run->HalfSize = FVector2(0.5f * kLength, kHalfHeight);
    auto* first = new FGeometry::CircleShape();
    first->Radius = kWheelRadius;
    first->Position = FVector2(-0.5f * kLength, 0.0f);
    auto* second = new FGeometry::CircleShape();
    second->Radius = kWheelRadius;
    second->Position = FVector2(0.5f * kLength, 0.0f);
    return Model({run, first, second}, 0.0f);
}

struct Run {
    FGame* game = nullptr;
    FLevel* level = nullptr;
    FPhysicsDevice* device = nullptr;
    std::vector<ZBWiiConveyorBelt*> conveyors;
    std::vector<FEntity*> boxes;
    int built = 0;

    FEntity* Plain(FModel* model, const FVector3& at) {
        FEntity* entity =
            level->SpawnEntity(FEntity::StaticGetClass(), FName::NONE, nullptr, at, FQuaternion(0, 0, 0, 1), -1);
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_TICKABLE);
        entity->SetModel(model);
        return entity;
    }

    Run(FPhysicsDevice* physics, bool parts) : device(physics) {
        game = static_cast<FGame*>(
            FObject::StaticConstructObject(FGame::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        device->AddRef();
        game->*DeviceAccess::Member() = device;
        level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        // Built in the editor, then started once, as the play mode does.
        level->EnableEditor(1);
        game->SetLevel(level);
        std::vector<FEntity*> belts;
        FSimpleModel* belt = parts ? nullptr : BeltModel();
        for (int i = 0; i < kConveyors; i++) {
            if (parts) {
                auto* conveyor = static_cast<ZBWiiConveyorBelt*>(FObject::StaticConstructObject(
                    ZBWiiConveyorBelt::StaticGetClass(), level, FName::NONE, FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
                conveyor->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
                level->SpawnEntity(conveyor, nullptr, Place(i), FQuaternion(0, 0, 0, 1), -1);
                conveyor->Release();
                conveyors.push_back(conveyor);
                built += conveyor->GetSize() == kSize && conveyor->GetBone(0) >= 0;
            } else {
                belts.push_back(Plain(belt, Place(i)));
                built++;
            }
        }
        if (belt) belt->Release();
        FSimpleModel* box = BoxModel();
        for (int i = 0; i < kConveyors; i++) {
            for (int k = 0; k < kBoxesEach; k++) {
                const FVector3 at = Place(i) + FVector3(-1.2f + 0.6f * float(k), kHalfHeight + kBoxHalf + 0.05f, 0.0f);
                boxes.push_back(Plain(box, at));
            }
        }
        box->Release();
        level->EnableEditor(0);
        level->Start();
        // The plain belts run at the wheels' speed from the start, set once.
        for (FEntity* plain : belts) device->SetSurfaceVelocity(plain, -1, -1, FVector3(0.0f, 0.0f, -kSpin));
    }
    ~Run() {
        level->Stop();
        game->SetLevel(nullptr);
        level->Empty();
        level->Release();
        game->Release();
    }
    double Steps() {
        return Seconds([&] {
            for (int i = 0; i < kSteps; i++) {
                for (ZBWiiConveyorBelt* conveyor : conveyors) {
                    device->SetAngularVelocity(conveyor, conveyor->GetBone(0), FVector3(0.0f, 0.0f, -kSpin));
                }
                level->Tick(kDt, nullptr, uint32_t(i));
            }
        });
    }
    // How far the boxes went to the right on average.
    float MeanX() {
        float sum = 0.0f;
        for (FEntity* box : boxes) sum += box->GetPosition().x;
        return boxes.empty() ? 0.0f : sum / float(boxes.size());
    }
};

}  // namespace

int main() {
    StartBenchEngine(size_t(256) << 20, size_t(512) << 20);
    DiscFiles files;
    int result = 0;
    const char* const paths[] = {"Parts/conveyorbelt.ovs", "Parts/partscommon.ovs"};
    for (const char* path : paths) {
        if (!files.Add(path)) {
            std::fprintf(stderr, "conveyors: no storage %s in %s\n", path, ORVIX_DISC_DIR);
            result = 1;
        }
    }
    FStorage::StaticSetFileSource(&files);
    _ZBRegisterGameClasses();
    for (const wchar_t* path : {L"Parts/conveyorbelt.ovs", L"Parts/partscommon.ovs"}) {
        if (result == 0 && !FStorage::StaticLoadStorage(path, 1, 0)) {
            std::fprintf(stderr, "conveyors: %ls could not be read\n", path);
            result = 1;
        }
    }
    auto* device = new (nullptr, FName("Device"), FName::NONE, 0) ZBWiiPhysicsDeviceBox2D();
    device->Init();
    double partsBest = 1e9, plainBest = 1e9;
    float partsX = 0.0f, plainX = 0.0f;
    for (int round = 0; round < kRounds && result == 0; round++) {
        {
            Run run(device, true);
            if (run.built != kConveyors) {
                std::fprintf(stderr, "conveyors: %d of %d conveyors built\n", run.built, kConveyors);
                result = 1;
                break;
            }
            const float before = run.MeanX();
            const double t = run.Steps();
            if (t < partsBest) partsBest = t;
            if (round == 0) partsX = run.MeanX() - before;
        }
        {
            Run run(device, false);
            const float before = run.MeanX();
            const double t = run.Steps();
            if (t < plainBest) plainBest = t;
            if (round == 0) plainX = run.MeanX() - before;
        }
    }
    device->Exit();
    device->Release();
    _ZBUnregisterGameClasses();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    if (result) return result;
    std::printf("the boxes moved %.2f on the conveyors, %.2f on the plain belts\n", partsX, plainX);
    std::printf("%d conveyors carrying %d boxes, %d steps: %.1f ms\n", kConveyors, kConveyors * kBoxesEach, kSteps,
                partsBest * 1e3);
    std::printf("the same level with plain static belts:   %.1f ms\n", plainBest * 1e3);
    std::printf("ratio: %.2f (goal: at most 1.2)\n", partsBest / plainBest);
    return 0;
}
