// Steps the physics device's reference level and prints one line per step:
// a hash of the bit patterns of every body's position and angle. Two runs of
// this program must print the same lines (ctest compares them), which shows
// that nothing in a run depends on the process (addresses, allocation order).
#include <cstdio>
#include <vector>

#include "engine/app/level.h"
#include "engine/physics/joint.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/core.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"
#include "support/modules/physicsworld.h"

int main() {
    const int steps = 240;
    HostMemManager memory;
    LogCapture log;
    int count = 0;
    const FClassFamily* families = FtGetPhysicsTestClassFamilies(&count);
    FtInit(nullptr, &memory, &log, nullptr, nullptr, families, count);
    FLevel* level = new (nullptr, FName("Level"), FName("Puzzle"), 0) FLevel();
    auto* device = new (nullptr, FName("Device"), FName::NONE, 0) ZBWiiPhysicsDeviceBox2D();
    device->Init();
    std::vector<FJoint*> joints;
    FtBuildPhysicsReferenceLevel(level, joints);
    FtStartPhysicsReferenceLevel(level, device, joints);
    std::vector<uint32_t> bits;
    for (int step = 0; step < steps; step++) {
        device->Simulate(1.0f / 60.0f);
        device->FetchResults();
        bits.clear();
        FtCapturePhysicsState(level, device, bits);
        // FNV-1a over the words.
        uint64_t hash = 1469598103934665603ull;
        for (uint32_t word : bits) {
            for (int b = 0; b < 4; b++) {
                hash ^= (word >> (8 * b)) & 0xFF;
                hash *= 1099511628211ull;
            }
        }
        printf("%d %016llx\n", step, static_cast<unsigned long long>(hash));
    }
    device->Stop();
    device->Exit();
    device->Release();
    for (FJoint* joint : joints) joint->Release();
    level->Release();
    FtExit();
    return 0;
}
