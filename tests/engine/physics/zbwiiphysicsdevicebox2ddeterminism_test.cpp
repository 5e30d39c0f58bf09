// The physics device gives the same world, bit for bit, every time the same
// level runs: here twice in one process, with Stop, Reset and Start between
// the runs (the program physics_trace checks two processes).
#include "engine/physics/joint.h"
#include "physicsdevicefixture.h"

namespace zbwiiphysicsdevicebox2ddeterminism_test {

class PhysicsDeviceDeterminismTest : public PhysicsDeviceFixture {
protected:
    // The state after every step of one run.
    std::vector<std::vector<uint32_t>> Run(const std::vector<FJoint*>& joints, int steps) {
        FtStartPhysicsReferenceLevel(level, device, joints);
        std::vector<std::vector<uint32_t>> trace;
        for (int i = 0; i < steps; i++) {
            device->Simulate(kStep);
            device->CheckSimulation(1);
            device->FetchResults();
            trace.emplace_back();
            FtCapturePhysicsState(level, device, trace.back());
        }
        return trace;
    }
};

TEST_F(PhysicsDeviceDeterminismTest, ARunRepeatedAfterStopAndResetIsBitIdentical) {
    std::vector<FJoint*> joints;
    FtBuildPhysicsReferenceLevel(level, joints);
    ASSERT_EQ(level->GetEntityCount(), 100);
    PhysicsPlacements start = FtSavePhysicsPlacements(level);
    std::vector<std::vector<uint32_t>> first = Run(joints, 180);
    EXPECT_EQ(device->GetWorld()->GetBodyCount(), 101);
    EXPECT_EQ(device->GetWorld()->GetJointCount(), 7);
    device->Stop();
    device->Reset();
    FtRestorePhysicsPlacements(level, start);
    std::vector<std::vector<uint32_t>> second = Run(joints, 180);
    ASSERT_EQ(first.size(), second.size());
    for (size_t step = 0; step < first.size(); step++) ASSERT_EQ(first[step], second[step]) << "step " << step;
    // The world moved: the trace is not a still picture.
    EXPECT_NE(first.front(), first.back());
    device->Stop();
    device->Reset();
    for (FJoint* joint : joints) joint->Release();
}

}  // namespace zbwiiphysicsdevicebox2ddeterminism_test
