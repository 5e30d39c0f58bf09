// The adapter is deterministic: one scene, built and stepped the same way,
// ends with the same bits in every body, twice in one process and in another
// process (whose memory lies elsewhere).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2distancejoint.h"
#include "engine/physics/b2fixedjoint.h"
#include "engine/physics/b2gearjoint.h"
#include "engine/physics/b2mousejoint.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2prismaticjoint.h"
#include "engine/physics/b2revolutejoint.h"
#include "engine/physics/b2world.h"

// Folds a stepped physics scene into one 64-bit number and compares that number between runs.
// RunScene builds the world and steps it while a Reporter hashes the callbacks, then adds the
// final state of the bodies to the same hash. One test calls it twice in this process. The other
// starts this program again with a copy of environ plus one variable naming a pipe; the child's
// copy of the test finds that variable, writes its number to the pipe and returns instead of
// starting a further process.
extern char** environ;

namespace orvix2d {

namespace {
// Set in the environment of the second process: the pipe it writes its bits to.
constexpr const char* kPipeVariable = "ORVIX_B2_DETERMINISM_PIPE";

// 64-bit FNV-1a. The result depends on the order of the words as well as their values, so reports
// or bodies that arrive in another order change it too.
class Hash {
public:
    // Takes the word lowest byte first by shifting, so the result does not depend on the machine's
    // byte order. An int argument would be ambiguous between this and the float overload, which is
    // why callers cast or write 4u.
    void Add(uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            m_value ^= (word >> (8 * i)) & 0xFFu;
            m_value *= 1099511628211ull;
        }
    }
    void Add(float value) {
        uint32_t bits;
        // Hashes the bit pattern, not the numeric value: 0.0f and -0.0f compare equal as floats
        // but count as different here.
        std::memcpy(&bits, &value, sizeof bits);
        Add(bits);
    }
    void Add(const FVector2& v) {
        Add(v.x);
        Add(v.y);
    }
    uint64_t Value() const { return m_value; }

private:
    uint64_t m_value = 14695981039346656037ull;
};

// Hashes every report and changes some contacts' friction, as the device will.
class Reporter : public b2ContactListener, public b2DestructionListener, public b2BoundaryListener {
public:
    void Add(const b2ContactPoint* p, b2ContactModify& m) override { Report(1, p, m); }
    void Persist(const b2ContactPoint* p, b2ContactModify& m) override { Report(2, p, m); }
    void Remove(const b2ContactPoint* p, b2ContactModify& m) override { Report(3, p, m); }
    // Only the kind of event is hashed. The pointer is left out because addresses differ between
    // processes and would make equal runs look different.
    void SayGoodbye(b2Joint*) override { hash.Add(4u); }
    void SayGoodbye(b2Body*) override { hash.Add(5u); }
    void Violation(b2Body* body) override {
        hash.Add(6u);
        hash.Add(body->GetPosition());
    }
    // Running hash of the reports in callback order; RunScene continues from a copy of it.
    Hash hash;

private:
    void Report(uint32_t kind, const b2ContactPoint* p, b2ContactModify& m) {
        hash.Add(kind);
        hash.Add(p->position);
        hash.Add(p->normal);
        hash.Add(p->normalForce);
        hash.Add(p->id);
        // Packs the two one-byte indices into separate bytes: shapes 3 and 4 give 3 * 256 + 4 =
        // 772, while 4 and 3 give 1028, so a swapped pair is noticed.
        hash.Add(static_cast<uint32_t>(p->shape1->GetShapeIndex() << 8 | p->shape2->GetShapeIndex()));
        // The choice depends on the indices alone, so it repeats exactly between runs: 1 and 2 add
        // up to 3 and get the friction, 1 and 3 do not.
        if ((p->shape1->GetShapeIndex() + p->shape2->GetShapeIndex()) % 3 == 0) {
            m.flags |= b2ContactModify::e_friction;
            m.friction = 0.1f;
        }
    }
};

// Makes a body with one shape: kind 0 is a circle, 1 a box and any other value a pentagon. The
// index goes into the shape, where Reporter reads it back to tell contacts apart without using
// addresses.
b2Body* Body(b2World& world, const FVector2& position, float angle, int kind, uint8_t index) {
    b2BodyDef bd;
    bd.position = position;
    bd.angle = angle;
    b2Body* body = world.CreateBody(&bd);
    if (kind == 0) {
        b2CircleDef cd;
        cd.radius = 0.35f;
        cd.density = 1.5f;
        cd.restitution = 0.3f;
        cd.shapeIndex = index;
        body->CreateShape(&cd);
    } else {
        b2PolygonDef pd;
        if (kind == 1) {
            pd.SetAsBox(0.5f, 0.25f);
        } else {
            pd.vertexCount = 5;
            // The five corners are convex and run counter-clockwise; keep both when changing them.
            pd.vertices[0] = FVector2(-0.4f, -0.3f);
            pd.vertices[1] = FVector2(0.4f, -0.3f);
            pd.vertices[2] = FVector2(0.5f, 0.1f);
            pd.vertices[3] = FVector2(0.0f, 0.45f);
            pd.vertices[4] = FVector2(-0.5f, 0.1f);
        }
        pd.density = 1.0f;
        pd.friction = 0.6f;
        pd.shapeIndex = index;
        body->CreateShape(&pd);
    }
    // Has to follow CreateShape, since the mass is worked out from the shapes already on the body.
    body->SetMassFromShapes();
    return body;
}

// Builds a busy scene, steps it 300 times and hashes every body and report.
uint64_t RunScene() {
    b2AABB box;
    box.lowerBound = FVector2(-30, -20);
    box.upperBound = FVector2(30, 40);
    b2World world(box, FVector2(0, -39.24f), true);
    Reporter reporter;
    world.SetContactListener(&reporter);
    world.SetDestructionListener(&reporter);
    world.SetBoundaryListener(&reporter);

    b2BodyDef gd;
    // The slab's half height is 1, so a centre at y = -1 puts its top at y = 0, just under the
    // lowest row of bodies at 0.6.
    gd.position = FVector2(0, -1);
    b2Body* ground = world.CreateBody(&gd);
    b2PolygonDef slab;
    slab.SetAsBox(20, 1);
    slab.surfaceVelocity = 0.5f;
    ground->CreateShape(&slab);
    slab.SetAsBox(1, 0.2f, FVector2(4, 3), 0.3f);
    slab.isSensor = true;
    slab.shapeIndex = 9;
    ground->CreateShape(&slab);

    std::vector<b2Body*> bodies;
    for (int i = 0; i < 40; ++i) {
        // Twelve columns to a row: body 39 has column 3 and row 3, so it starts at (-3.3, 3.9).
        // The 40 bodies fill three rows and four places of a fourth.
        const FVector2 p(-6.0f + 0.9f * static_cast<float>(i % 12), 0.6f + 1.1f * static_cast<float>(i / 12));
        bodies.push_back(Body(world, p, 0.13f * static_cast<float>(i), i % 3, static_cast<uint8_t>(i)));
    }
    world.EnableCollision(bodies[3], bodies[4], 0);
    bodies[7]->SetLinearVelocity(FVector2(30, 5));

    b2Body* g = world.GetGroundBody();
    // Indices from 200 up keep the jointed bodies distinct from the grid's 0 to 39.
    b2Body* wheel = Body(world, FVector2(-12, 6), 0, 0, 200);
    b2Body* crank = Body(world, FVector2(-9, 6), 0, 1, 201);
    b2RevoluteJointDef rd;
    rd.Initialize(g, wheel, FVector2(-12, 6), FVector2(-12, 6));
    rd.enableMotor = true;
    rd.motorSpeed = 3;
    rd.maxMotorTorque = 200;
    b2Joint* axle = world.CreateJoint(&rd);
    rd.Initialize(g, crank, FVector2(-9, 6), FVector2(-9, 6));
    // The def is used a second time, so the motor set for the wheel is switched off before the
    // crank's joint is made.
    rd.enableMotor = false;
    rd.enableLimit = true;
    rd.lowerAngle = -2;
    rd.upperAngle = 2;
    b2Joint* pivot = world.CreateJoint(&rd);
    b2GearJointDef gear;
    gear.Initialize(wheel, crank);
    // The gear refers to two existing joints, so axle and pivot must be created before it.
    gear.joint1 = axle;
    gear.joint2 = pivot;
    gear.ratio = 2;
    world.CreateJoint(&gear);

    b2Body* carriage = Body(world, FVector2(10, 8), 0, 1, 202);
    b2PrismaticJointDef pd;
    pd.Initialize(g, carriage, FVector2(10, 8), FVector2(10, 8), FVector2(1, 0.2f));
    pd.enableLimit = true;
    pd.lowerTranslation = -3;
    pd.upperTranslation = 3;
    pd.enableMotor = true;
    pd.motorSpeed = 1;
    pd.maxMotorForce = 100;
    world.CreateJoint(&pd);

    b2FixedJointDef fd;
    fd.Initialize(bodies[20], bodies[21], bodies[20]->GetPosition(), bodies[20]->GetPosition());
    // A finite break force lets the weld give way during the run; the joint's goodbye then enters
    // the hash.
    fd.breakForce = 60;
    world.CreateJoint(&fd);
    b2DistanceJointDef dd;
    dd.Initialize(bodies[30], bodies[35], bodies[30]->GetPosition(), bodies[35]->GetPosition());
    dd.frequencyHz = 3;
    dd.dampingRatio = 0.4f;
    world.CreateJoint(&dd);
    b2MouseJointDef md;
    md.body1 = g;
    md.body2 = bodies[39];
    md.target = FVector2(0, 12);
    md.maxForce = 400;
    world.CreateJoint(&md);

    for (int step = 0; step < 300; ++step) {
        if (step == 100) world.ApplyExplosion(FVector2(0, 0), 600, 6);
        // At x = 28 the body is beyond the slab, which ends at x = 20, so it falls towards the
        // world's lower bound at y = -20.
        if (step == 150) bodies[10]->SetXForm(FVector2(28, 30), 1);
        world.Step(1.0f / 60.0f, 40, 5);
    }
    Hash hash = reporter.hash;
    // Walks the world's own list, so the order of the bodies must repeat between runs as well as
    // their state.
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) {
        hash.Add(b->GetPosition());
        hash.Add(b->GetAngle());
        hash.Add(b->GetLinearVelocity());
        hash.Add(b->GetAngularVelocity());
        hash.Add(static_cast<uint32_t>(b->GetFlags()));
    }
    hash.Add(static_cast<uint32_t>(world.GetJointCount()));
    hash.Add(static_cast<uint32_t>(world.GetContactCount()));
    // The reporter is declared after the world and so is destroyed before it. The world still
    // reports its ground body while being destroyed, and without these resets it would call a dead
    // listener.
    world.SetContactListener(nullptr);
    world.SetDestructionListener(nullptr);
    world.SetBoundaryListener(nullptr);
    return hash.Value();
}

// Runs this test again in a new process of this program; its bits come back
// through a pipe. Empty when the process could not run.
std::string RunInAnotherProcess(const char* testName) {
    char program[4096];
    // One byte is held back because readlink does not write a terminating zero.
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return "";
    program[length] = '\0';
    int fds[2];
    if (pipe(fds) != 0) return "";
    const std::string filter = std::string("--gtest_filter=") + testName;
    char* argv[] = {program, const_cast<char*>(filter.c_str()), nullptr};
    // The child inherits the write end under the same descriptor number, so passing the number as
    // text is enough. This string and filter must outlive the spawn, as env and argv point into
    // them.
    const std::string pipeEntry = std::string(kPipeVariable) + "=" + std::to_string(fds[1]);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        // The one test runs whole there, in no shard of this run.
        if (std::strncmp(*e, "GTEST_", 6) == 0) continue;
        env.push_back(*e);
    }
    env.push_back(const_cast<char*>(pipeEntry.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The other run's test report is not wanted on this one's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Returns an error number rather than setting errno; zero means the child was started.
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading, or read would not see the end of the
    // pipe and the loop would hang after the child exits.
    close(fds[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[64];
        ssize_t got;
        while ((got = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
        int status = 0;
        waitpid(pid, &status, 0);
        // A crash or a failed assertion in the child also yields empty text, so a partly written
        // number is not compared.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text.clear();
    }
    close(fds[0]);
    return text;
}
}  // namespace

TEST(AdapterDeterminism, TheSameSceneEndsWithTheSameBitsTwice) {
    const uint64_t first = RunScene();
    // Something between the runs leaves the allocator in another state.
    std::vector<std::vector<char>> clutter;
    // The blocks range from 16 to 16 + 37 * 99 = 3679 bytes and stay allocated through the second
    // run.
    for (int i = 0; i < 100; ++i) clutter.emplace_back(static_cast<size_t>(16 + 37 * i));
    const uint64_t second = RunScene();
    EXPECT_EQ(first, second);
}

TEST(AdapterDeterminism, AnotherProcessEndsWithTheSameBits) {
    // Runs in both processes, before the roles part at the variable check below.
    const uint64_t mine = RunScene();
    if (const char* fd = std::getenv(kPipeVariable)) {
        // This is the other process: hand the bits back.
        const std::string text = std::to_string(mine);
        const int out = std::atoi(fd);
        // If the write falls short, the assertion makes the child exit with failure and the parent
        // gets empty text. At most 20 digits are sent.
        ASSERT_EQ(write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(out);
        return;
    }
    // The name must match this test's suite and name exactly; otherwise the filter selects nothing
    // and no number comes back.
    const std::string theirs = RunInAnotherProcess("AdapterDeterminism.AnotherProcessEndsWithTheSameBits");
    ASSERT_FALSE(theirs.empty()) << "the other process did not run";
    EXPECT_EQ(theirs, std::to_string(mine));
}

}  // namespace orvix2d
