/*
 * Takes a cannon's ball from construction to its bounces. The constructor clears the drawing and
 * ticking flags and queues one job for the model and the bounce sample; EventJobDone raises the
 * same flags again and turns contact reports on. From then on Contact passes hits to the shared
 * sound rule, which works on m_BounceSample, the state that Stop and the destructor later clear
 * up.
 */
#include "game/parts/zbwiicannonball.h"

#include "engine/app/model.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"

FIMPLEMENT_CLASS(ZBWiiCannonBall, ZBWiiPart)

namespace zbwiicannonball {
using B = ZBWiiPartBehaviours;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr float kDamping = 2.0f;
// No drag, outputs or settings: the bounce rule 8 and 800 alone.
const B::ClassConstants kConstants = {"ZBWiiCannonBall",
                                      false,
                                      0,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_NONE,
                                      0.0f,
                                      0.0f,
                                      true,
                                      8.0f,
                                      800.0f,
                                      0,
                                      "CannonBallBounceSample",
                                      0,
                                      0,
                                      B::TAIL_NONE,
                                      0,
                                      B::TEARDOWN_LOGIC_FIRST};
}  // namespace zbwiicannonball

const ZBWiiPartBehaviours::ClassConstants& ZBWiiCannonBall::Constants() { return zbwiicannonball::kConstants; }

ZBWiiCannonBall::ZBWiiCannonBall() : m_BounceSample() {
    using namespace zbwiicannonball;
    // EventJobDone raises this same mask, so a flag added to it is handled at both ends.
    ClearEntityFlags(kDrawnAndTicked);
    ClearPartFlags(PART_PICKABLE);
    SetDamping(kDamping, kDamping);
    const JobEntry entries[] = {
        {"Cannon", "CannonBallModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"Cannon", Constants().SoundName, reinterpret_cast<FObject**>(&m_BounceSample.Sound), FSample::StaticGetClass()},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

// The job writes the sound through the address given in the constructor; that reference is given
// back here.
ZBWiiCannonBall::~ZBWiiCannonBall() { FtSafeRelease(m_BounceSample.Sound); }

void ZBWiiCannonBall::Spawned() {
    ZBWiiPart::Spawned();
    // Cleared after the base call, so that nothing the base does to the visible flag can undo it.
    ClearEntityFlags(FLAG_VISIBLE);
}

void ZBWiiCannonBall::Stop() {
    ZBWiiPartBehaviours::StopVoice(this, m_BounceSample);
    ZBWiiPart::Stop();
}

void ZBWiiCannonBall::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, Constants(), m_BounceSample, sender, contact);
}

void ZBWiiCannonBall::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    RaiseEntityFlags(zbwiicannonball::kDrawnAndTicked);
    // Contact reports begin only once the job is done, when the bounce sample has been dealt with.
    PhysicsFlags |= PHYSICS_CONTACTS;
}
