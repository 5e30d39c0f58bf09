/*
 * Gives the part classes in one constants table their shared behaviour: being pulled by a player's
 * pointer, contact sounds, logic and info outputs, customise keys, the level record tail and
 * teardown. A part class passes in its own row, handlers and fields, so the functions keep no
 * state and work through the part's public operations. A drag runs from DragInteractionStart
 * through DragCursorChange, which stores the target, and DragPull, which turns it into a force, to
 * DragInteractionStop, which undoes the start. Export and import functions come in pairs and must
 * agree on field order and bit layout. The rest serves ropes, wind, explosions and particle
 * effects, where the caller owns the references left in the pointers it passed.
 */
#include "game/parts/zbwiipartbehaviours.h"

#include <cmath>
#include <cstring>

#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/math/random.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "game/systems/zbwiiwindvalue.h"

namespace zbwiipartbehaviours {

using B = ZBWiiPartBehaviours;

constexpr float kPi = 3.14159265358979323846f;
// The usual key set; the pinball's row spells out its own set because it has no colour key.
constexpr uint32_t kAllKeys = B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID;

// The classes that use the shared behaviours, with their constants.
const B::ClassConstants kClasses[] = {
    // class, drag, events, D, T, C, F, sound, THR, CAP, options, sample, outputs, keys, tail, colour, teardown
    {"ZBWiiTennisBall", true, B::EVENT_CURSOR_CHANGE, 5.0f, ZBWiiMotionCursor::TYPE_MOVE, 4.0f, 6.0f, true, 8.0f,
     800.0f, 0, "TennisBallBounceSample", B::OUTPUT_INFO, kAllKeys, B::TAIL_COLOR_U8, 3, B::TEARDOWN_LOGIC_FIRST},
    {"ZBWiiPinball", true, B::EVENT_CURSOR_CHANGE, 5.0f, ZBWiiMotionCursor::TYPE_MOVE, 4.0f, 6.0f, true, 8.0f, 900.0f,
     0, "PinballBounceSample", B::OUTPUT_INFO, B::KEY_LOOSE | B::KEY_INTERACTIVE_ID, B::TAIL_PLAYERS_U8, 0,
     B::TEARDOWN_LOGIC_FIRST},
    {"ZBWiiRubberDuck", true, B::EVENT_CURSOR_CHANGE | B::EVENT_SPECIAL_DOWN, 5.0f, ZBWiiMotionCursor::TYPE_MOVE, 4.0f,
     8.0f, false, 0.0f, 0.0f, 0, nullptr, B::OUTPUT_INFO, kAllKeys, B::TAIL_ROTATION_COLOR_U16, 3,
     B::TEARDOWN_LOGIC_FIRST},
    // The super ball is not pulled: its player's button makes it jump.
    {"ZBWiiSuperBall", false, B::EVENT_SPECIAL_DOWN | B::EVENT_SPECIAL_UP, 0.0f, ZBWiiMotionCursor::TYPE_NONE, 0.0f,
     0.0f, false, 0.0f, 0.0f, 0, nullptr, B::OUTPUT_INFO, kAllKeys,
     B::TAIL_COLOR_U8, 4, B::TEARDOWN_LOGIC_FIRST},
    {"ZBWiiBasketball", true, B::EVENT_CURSOR_CHANGE, 5.0f, ZBWiiMotionCursor::TYPE_MOVE, 9.0f, 8.0f, true, 8.0f,
     700.0f, 0, "BasketballBounceSample", B::OUTPUT_INFO, kAllKeys, B::TAIL_COLOR_U8, 4, B::TEARDOWN_LOGIC_FIRST},
    {"ZBWiiBowlingBall", true, B::EVENT_CURSOR_CHANGE, 3.5f, ZBWiiMotionCursor::TYPE_MOVE, 4.0f, 2.0f, true, 8.0f,
     800.0f, 0, "BowlingBallBounceSample", B::OUTPUT_INFO, kAllKeys, B::TAIL_COLOR_U8, 4, B::TEARDOWN_LOGIC_FIRST},
    {"ZBWiiWeight", true, B::EVENT_CURSOR_CHANGE, 2.5f, ZBWiiMotionCursor::TYPE_MOVE, 4.0f, 6.0f, true, 8.0f, 800.0f,
     0, "WeightBounceSample", B::OUTPUT_INFO, kAllKeys, B::TAIL_ROTATION_COLOR_U8, 4, B::TEARDOWN_ROPE_LOGIC_INFO},
    // The crate's sample is its material's; the wooden one is the default.
    {"ZBWiiCrate", true, B::EVENT_CURSOR_CHANGE, 5.0f, ZBWiiMotionCursor::TYPE_MOVE, 8.0f, 6.0f, true, 8.0f, 500.0f,
     0, "CrateWoodBounceSample", B::OUTPUT_INFO, kAllKeys, B::TAIL_ROTATION_TYPE_COLOR_U16, 4,
     B::TEARDOWN_LOGIC_FIRST},
    {"ZBWiiCage", true, B::EVENT_CURSOR_CHANGE, 5.0f, ZBWiiMotionCursor::TYPE_MOVE, 12.0f, 4.0f, true, 8.0f, 800.0f,
     0, "CageBounceSample", B::OUTPUT_LOGIC | B::OUTPUT_INFO | B::OUTPUT_INFO_IN, kAllKeys,
     B::TAIL_ROTATION_COLOR_U16, 4, B::TEARDOWN_ROPE_LOGIC_INFO},
    // The cart keeps its dampings while pulled, and is pulled mostly sideways.
    {"ZBWiiCart", true, B::EVENT_CURSOR_CHANGE, 0.0f, ZBWiiMotionCursor::TYPE_MOVE, 5.0f, 1.0f, true, 8.0f, 1000.0f,
     0, "CartBounceSample", B::OUTPUT_INFO, kAllKeys, B::TAIL_ROTATION_COLOR_TYPE_U16, 4, B::TEARDOWN_ROPE_LOGIC_INFO,
     B::DRAG_FLAT},
};
// Computed from the table, so a new row is counted without a change here.
constexpr int kClassCount = int(sizeof kClasses / sizeof kClasses[0]);

// The game of the part's level, when it is the game's own.
ZBWiiGame* GameOf(const ZBWiiPart* part) {
    // Each link may be null: a part can be outside a level, and a level outside a game. The class
    // test makes the static cast valid, so callers have one null result to check.
    FLevel* level = part ? part->GetLevel() : nullptr;
    FGame* game = level ? level->GetGame() : nullptr;
    return game && game->IsKindOf(ZBWiiGame::StaticGetClass()) ? static_cast<ZBWiiGame*>(game) : nullptr;
}

// The effects volume scales sounds on the television; a level of another
// game plays them unscaled.
float EffectsVolume(const ZBWiiPart* part) {
    ZBWiiGame* game = GameOf(part);
    if (!game) return 1.0f;
    // A volume that is not finite would spread into each volume multiplied by it, so it counts as
    // full volume.
    const float volume = game->GetEffectsVolume();
    return std::isfinite(volume) ? volume : 1.0f;
}

// Tests all three components, since one NaN or infinity is enough to spoil a length or a force.
bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Each event of the mask with its handler; names are made afresh so that
// none outlives the name table of one engine run.
template <typename Visit>
void ForEachEvent(uint32_t events, const B::Handlers& handlers, Visit visit) {
    const struct {
        uint32_t bit;
        const char* name;
        FObject::HANDLER handler;
    } all[] = {
        {B::EVENT_CURSOR_CHANGE, "CursorChange", handlers.CursorChange},
        {B::EVENT_SPECIAL_DOWN, "SpecialDown", handlers.SpecialDown},
        {B::EVENT_SPECIAL_UP, "SpecialUp", handlers.SpecialUp},
        {B::EVENT_TILT, "Tilt", handlers.Tilt},
    };
    // An event needs both its bit in the mask and a handler. Start and stop of a drag both walk
    // this list, so they must be given the same row and handlers, or a handler stays registered
    // after the stop.
    for (const auto& event : all) {
        if ((events & event.bit) && event.handler) visit(FName(event.name), event.handler);
    }
}

// Both dampings of every body changed by the step.
void StepDamping(ZBWiiPart* part, float step) {
    FPhysicsDevice* device = part->GetPhysicsDevice();
    // The step is relative: what the bodies have now is read and shifted. A drag adds 5.0 at its
    // start and takes 5.0 off at its stop, so a damping of 0.1 goes to 5.1 and back. A damping set
    // during the drag is shifted too, and a step of 0 touches nothing.
    if (!device || step == 0.0f) return;
    device->SetLinearDamping(part, -1, device->GetLinearDamping(part, -1) + step);
    device->SetAngularDamping(part, -1, device->GetAngularDamping(part, -1) + step);
}

// Lets the slot go on both sides, the partner's first, then the part's own.
void LetGoBothSides(ZBWiiPart* part, int slot) {
    // The partner is fetched before anything is let go, because the part's own slot is what names
    // the partner and the partner's slot index.
    ZBWiiPart* partner = part->GetConnectSlotPart(slot);
    if (partner) {
        // Held so that letting go cannot free it under the call.
        partner->AddRef();
        partner->Disconnect(part->GetConnectSlotPartSlot(slot));
    }
    // Runs also without a partner, so that the part's class sees the disconnect in either case.
    part->Disconnect(slot);
    if (partner) partner->Release();
}

// Lets go every slot whose system name matches. The slot count is read afresh on each pass,
// because Disconnect is virtual and a part class may change its slots there.
void LetGoSlotsNamed(ZBWiiPart* part, const FName& name) {
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotSystem(i) == name) LetGoBothSides(part, i);
    }
}

}  // namespace zbwiipartbehaviours

// ---- the table ------------------------------------------------------------------------

const ZBWiiPartBehaviours::ClassConstants* ZBWiiPartBehaviours::Find(const char* className) {
    using namespace zbwiipartbehaviours;
    if (!className) return nullptr;
    // The match is exact and case-sensitive. The result points into the constant table, so it
    // stays valid for the whole run and must not be freed.
    for (const ClassConstants& row : kClasses) {
        if (std::strcmp(row.ClassName, className) == 0) return &row;
    }
    return nullptr;
}

int ZBWiiPartBehaviours::GetClassCount() { return zbwiipartbehaviours::kClassCount; }

// An index outside the table gives the first row rather than an error, so a caller that must
// notice a bad index has to compare it with GetClassCount first.
const ZBWiiPartBehaviours::ClassConstants& ZBWiiPartBehaviours::GetClass(int index) {
    using namespace zbwiipartbehaviours;
    return kClasses[index >= 0 && index < kClassCount ? index : 0];
}

// ---- pointer drag ---------------------------------------------------------------------

void ZBWiiPartBehaviours::DragInteractionStart(ZBWiiPart* part, const ClassConstants& constants,
                                               const Handlers& handlers, const ZBWiiPart::Interactive& interactive) {
    using namespace zbwiipartbehaviours;
    if (!part) return;
    // The base body is named explicitly: a part class calls this function from its own
    // InteractionStart, and a virtual call would come straight back here.
    part->ZBWiiPart::InteractionStart(interactive);
    if (FEventManager* events = part->GetEventManager()) {
        ForEachEvent(constants.Events, handlers, [&](const FName& name, FObject::HANDLER handler) {
            events->AddEventHandler(name, part, handler);
        });
    }
    // The extra damping steadies the part while it is pulled. It must be matched by exactly one
    // DragInteractionStop, as the step adds up when the start runs twice.
    StepDamping(part, constants.DampingStep);
    // From here on only the pointer's look is at stake. An operation without a user leaves early
    // but already has its handlers and damping, which the stop removes again.
    if (interactive.UserIndex < 0) return;
    FUserManager* users = FtGetUserManager();
    if (!users) return;
    // The lock spans the range check and the use of the user, so the user list cannot change
    // between the two.
    FLocked lock(users);
    FUser* user = interactive.UserIndex < users->GetUserCount() ? users->GetUser(interactive.UserIndex) : nullptr;
    FObject* data = user ? user->GetUserData() : nullptr;
    // User data can be of another class, so its class is tested before the cast.
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
        cursor->SetMotionCursorType(constants.CursorType);
    }
}

// Undoes DragInteractionStart with the same row and handlers. Handlers go first, so no later
// pointer event writes the target that is cleared next; then the damping step is taken back, and
// the base stop ends the operation.
void ZBWiiPartBehaviours::DragInteractionStop(ZBWiiPart* part, const ClassConstants& constants,
                                              const Handlers& handlers, FVector3* dragTarget) {
    using namespace zbwiipartbehaviours;
    if (!part) return;
    if (FEventManager* events = part->GetEventManager()) {
        ForEachEvent(constants.Events, handlers, [&](const FName& name, FObject::HANDLER handler) {
            events->RemoveEventHandler(name, part, handler);
        });
    }
    if (dragTarget) *dragTarget = FVector3(0.0f, 0.0f, 0.0f);
    StepDamping(part, -constants.DampingStep);
    part->ZBWiiPart::InteractionStop();
}

// Turns a pointer event of the operating player into the world point the part is pulled to. Any
// early return leaves the previous target in place, so a bad or foreign event does not interrupt
// the pull. No force is applied here; DragPull does that.
void ZBWiiPartBehaviours::DragCursorChange(ZBWiiPart* part, void* arguments, FVector3* dragTarget) {
    using namespace zbwiipartbehaviours;
    if (!dragTarget) return;
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(part, arguments);
    // Other input reaches the handler under the same event, so the argument's name decides whether
    // it is a pointer position.
    if (!args || args->Name != FName("IMMPointerPosition")) return;
    const FVector2 pointer(args->Vector[0], args->Vector[1]);
    if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y)) return;
    ZBWiiGame* game = GameOf(part);
    if (!game) return;
    const FVector2 world = game->GetWorldFromCursorPos(pointer, FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
    // The target is written only when both coordinates are finite, and its z is then set to 0,
    // which draws a part that has drifted in depth back towards that plane.
    if (!std::isfinite(world.x) || !std::isfinite(world.y)) return;
    *dragTarget = FVector3(world.x, world.y, 0.0f);
}

// Applies the pull for the current target and returns the force used, or zero when there is none.
// The force points at the target and grows with the square of the distance up to a cap. It reads
// the target that DragCursorChange stored, so it has to be called repeatedly while the part is
// operated.
FVector3 ZBWiiPartBehaviours::DragPull(ZBWiiPart* part, const ClassConstants& constants, const FVector3& dragTarget) {
    using namespace zbwiipartbehaviours;
    const FVector3 none(0.0f, 0.0f, 0.0f);
    // A hidden part or one without an operator is not pulled, even when an old target is still
    // stored.
    if (!part || !part->IsVisible() || !(part->GetPartFlags() & ZBWiiPart::PART_OPERATED)) return none;
    FPhysicsDevice* device = part->GetPhysicsDevice();
    if (!device) return none;
    const FVector3& at = part->GetPosition();
    FVector3 d(dragTarget.x - at.x, dragTarget.y - at.y, dragTarget.z - at.z);
    if (!Finite(d)) return none;
    const float lengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
    float s = lengthSq;
    // The cap is compared with the squared distance. With a cap of 4, the pull stops growing at a
    // distance of 2.
    if (s > constants.DistanceCap) s = constants.DistanceCap;
    if (s < 0.0f) s = 0.0f;
    // A part almost at its target is left alone, which avoids jitter and keeps the division below
    // away from a zero length. Written as a negated test, it also turns NaN away.
    if (!(s > MIN_PULL_SQ)) return none;
    // Dividing by the length makes the direction a unit vector, so the force's size is factor
    // times s. With factor 6 and cap 4, a target 1 away gives 6, and one 3 away gives s = 4, scale
    // = 6 * 4 / 3 = 8 and a force of 8 * 3 = 24, the greatest possible.
    const float scale = constants.ForceFactor * s / std::sqrt(lengthSq);
    FVector3 force(d.x * scale, d.y * scale, d.z * scale);
    // Only the vertical share shrinks: a force of (10, 10) becomes (10, 1). The returned force has
    // this reduction in it.
    if (constants.DragOptions & DRAG_FLAT) force.y *= 0.1f;
    device->AddForce(part, -1, force, 0);
    return force;
}

void ZBWiiPartBehaviours::DragStart(ZBWiiPart* part, FVector3* dragTarget) {
    if (!part) return;
    // The base Start is called by name for the same reason as in the drag's start: the class's own
    // Start is what calls this. The target of an earlier run is then dropped.
    part->ZBWiiPart::Start();
    if (dragTarget) *dragTarget = FVector3(0.0f, 0.0f, 0.0f);
}

// ---- contact sound rule ---------------------------------------------------------------

float ZBWiiPartBehaviours::ContactStrengthFactor(ZBWiiPart* part, const ClassConstants& constants,
                                                 const FPhysicsDevice::Contact& contact) {
    using namespace zbwiipartbehaviours;
    FPhysicsDevice* device = part ? part->GetPhysicsDevice() : nullptr;
    // The cap is the divisor at the end, so a row without a positive cap, such as one that has no
    // contact sound, gives 0.
    if (!device || !(constants.Cap > 0.0f)) return 0.0f;
    const FVector3& r = contact.RelativeVelocity;
    const float relSq = r.x * r.x + r.y * r.y + r.z * r.z;
    // Slow touches are dropped before the physics device is asked for a velocity, so resting or
    // rolling contact costs little. The squares are compared, which saves a root.
    if (!std::isfinite(relSq) || relSq < MIN_RELATIVE_SPEED_SQ) return 0.0f;
    // The velocity is taken at the contact point and not at the centre, so the spin of the body
    // counts as well.
    const FVector3 v = device->GetPointVelocity(part, contact.OwnBody, contact.Position);
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A body at rest struck by another has no direction of its own: no sound.
    if (!std::isfinite(speed) || speed <= 0.0f) return 0.0f;
    const FVector3& n = contact.Normal;
    // The cosine of the angle between the part's own motion and the contact normal: -1 is a
    // head-on hit, 0 a graze.
    float c = (v.x * n.x + v.y * n.y + v.z * n.z) / speed;
    if (!std::isfinite(c)) return 0.0f;
    if (c < -1.0f) c = -1.0f;
    // Motion along the normal means the part is leaving the surface, and that makes no sound. The
    // lower clamp only catches rounding beyond -1.
    if (c > 0.0f) c = 0.0f;
    // A relative speed of 20 gives relSq 400; with c = -0.5 the strength is 200. With a threshold
    // of 8 and a cap of 800 the result is 200 / 800 = 0.25. A strength of 5 gives 0, and one of
    // 1000 is held at 800 and gives 1.
    float strength = relSq * -c;
    if (strength < constants.Threshold) return 0.0f;
    if (strength > constants.Cap) strength = constants.Cap;
    return strength / constants.Cap;
}

// Plays the part's sample for one contact, on the television and, for an operated part, also on
// the player's remote. The result is the strength factor, up to 1, or 0 when the contact was too
// weak, was with a rope, or came while the last sound was still playing. A positive result says a
// sound was asked for, not that a voice was found.
float ZBWiiPartBehaviours::ContactSound(ZBWiiPart* part, const ClassConstants& constants, ZBWiiPart::Sample& sample,
                                        FObject* sender, const FPhysicsDevice::Contact* contact) {
    using namespace zbwiipartbehaviours;
    if (!part) return 0.0f;
    // The entity's own contact handling comes before every test, so it also sees contacts that
    // make no sound.
    if (!(constants.SoundOptions & SOUND_NO_ENTITY_CONTACT)) part->FEntity::Contact(sender, contact);
    if (!contact) return 0.0f;
    const float factor = ContactStrengthFactor(part, constants, *contact);
    if (!(factor > 0.0f)) return 0.0f;
    if (!(constants.SoundOptions & SOUND_NO_ROPE_TEST) && ZBWiiClassLookup::IsA(contact->pOther, ZBWiiClassLookup::ROPE)) {
        return 0.0f;
    }
    FSoundDevice* sound = part->GetSoundDevice();
    if (!sound) return 0.0f;
    // One voice per part at a time.
    if (sample.Voice >= 0) {
        if (sound->IsPlaying(sample.Voice)) return 0.0f;
        sample.Voice = -1;
    }
    const float effects = EffectsVolume(part);
    const int32_t player = part->GetInteractive().UserIndex;
    // The player number picks the remote, so only 0 to 3 will do. An operated part without such a
    // user sounds on the television alone.
    const bool remote = (part->GetPartFlags() & ZBWiiPart::PART_OPERATED) && player >= 0 && player < 4 &&
                        !(constants.SoundOptions & SOUND_TELEVISION_ONLY);
    auto playRemote = [&] {
        const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, player);
        // The effects volume is meant for the television; the remote follows it only with this
        // option. With sample volume 1.0, factor 0.25 and effects 0.5, the television gets 0.125
        // and the remote 0.25, or 0.125 with the option.
        const float scale = (constants.SoundOptions & SOUND_REMOTE_SCALED) ? effects : 1.0f;
        if (voice >= 0) sound->SetVolume(voice, sample.Volume * factor * scale);
        return voice;
    };
    auto playTelevision = [&] {
        const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
        // Any negative answer is stored as -1, the one value the record uses for no voice.
        sample.Voice = voice >= 0 ? voice : -1;
        if (voice < 0) return;
        sound->SetVolume(voice, sample.Volume * factor * effects);
        // Only the television voice is placed at the contact point; the remote's voice has no
        // position set.
        sound->SetSoundPosition(voice, contact->Position);
    };
    if (constants.SoundOptions & SOUND_TELEVISION_FIRST) {
        // The record keeps the voice started last: the remote's, when it plays.
        playTelevision();
        if (remote) {
            const int voice = playRemote();
            if (voice >= 0) sample.Voice = voice;
        }
    } else {
        // In this order the remote's voice is not recorded, so the one-voice rule, UpdateVoice and
        // StopVoice follow the television's voice.
        if (remote) playRemote();
        playTelevision();
    }
    return factor;
}

// Clears the recorded voice once its sound has ended, so that a stale number is not taken for a
// sound in progress. Without a sound device nothing can be asked, and the number stays.
void ZBWiiPartBehaviours::UpdateVoice(ZBWiiPart* part, ZBWiiPart::Sample& sample) {
    if (!part || sample.Voice < 0) return;
    FSoundDevice* sound = part->GetSoundDevice();
    if (sound && !sound->IsPlaying(sample.Voice)) sample.Voice = -1;
}

// Silences the recorded voice and clears the record, so a second call does nothing. Teardown uses
// it so that the sound does not outlast its part.
void ZBWiiPartBehaviours::StopVoice(ZBWiiPart* part, ZBWiiPart::Sample& sample) {
    if (!part || sample.Voice < 0) return;
    FSoundDevice* sound = part->GetSoundDevice();
    if (!sound) return;
    if (sound->IsPlaying(sample.Voice)) sound->StopSound(sample.Voice);
    sample.Voice = -1;
}

// ---- outputs --------------------------------------------------------------------------

void ZBWiiPartBehaviours::BuildModelInstance(ZBWiiPart* part, uint32_t objectFlags) {
    // An existing instance is kept, which makes a repeated call harmless. The model must be loaded
    // first, so this belongs after the part's load job.
    if (!part || !part->GetModel() || part->GetModelInstance()) return;
    FSimpleModelInstance* instance = static_cast<FSimpleModelInstance*>(FObject::StaticConstructObject(
        FSimpleModelInstance::StaticGetClass(), part, FName::NONE, FName::NONE, objectFlags));
    if (!instance) return;
    instance->Init(part->GetModel());
    part->SetModelInstance(instance);
    // Gives up the reference from the creation once the part has been handed the instance; the
    // local pointer is not used after this.
    instance->Release();
}

void ZBWiiPartBehaviours::BuildOutputs(ZBWiiPart* part, ZBWiiLogicBase* logic, const ClassConstants& constants,
                                       int32_t logicOutTag, int32_t infoOutTag, int32_t infoInTag) {
    // A row without outputs gets no logic value at all, so such a part has nothing in the logic
    // system from here.
    if (!part || !logic || !constants.Outputs) return;
    const FName system("LogicSystem");
    ZBWiiLogicValue* value = new (part, FName::NONE, FName::NONE, 0) ZBWiiLogicValue();
    value->SetSystemName(system);
    logic->SetLogicValue(value);
    // One value is shared: the logic helper works on it, and the part lists it under the system's
    // name. A part that already has a value under that name keeps the old one, so this should run
    // once per part.
    part->AddSystemValue(system, value);
    // The creation reference is dropped only after both holders have been given the value.
    value->Release();
    // The shapes are created in the order logic out, info in, info out, which differs from the
    // order in which ConnectOutputs adds fresh ones.
    if (constants.Outputs & OUTPUT_LOGIC) logic->AddLogicOutShape(part, logicOutTag);
    if (constants.Outputs & OUTPUT_INFO_IN) logic->AddInfoInShape(part, infoInTag);
    if (constants.Outputs & OUTPUT_INFO) logic->AddInfoOutShape(part, infoOutTag);
}

int ZBWiiPartBehaviours::ConnectOutputs(ZBWiiPart* part, ZBWiiLogicBase* logic, const ClassConstants& constants,
                                        int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state,
                                        int32_t logicOutTag, int32_t infoOutTag, int32_t infoInTag) {
    // The partner is used below without another test, so this check must stay in front. A refused
    // connection changes nothing and returns 0.
    if (!part || !part->CanConnect(slot, partnerSlot, partner)) return 0;
    part->SetConnectSlotPartSlot(slot, partnerSlot);
    part->ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
    // Runs after the slot has its partner, because whether the part may be loose depends on its
    // joined logic and info slots.
    part->CheckLoose();
    // Without a logic helper the connection still stands; only the supply of fresh outputs is
    // skipped.
    if (!logic) return 1;
    // A full part takes no fresh output; that is no fault.
    auto room = [part] { return part->GetConnectSlotCount() < ZBWiiLogicBase::MAX_SLOTS; };
    // Connecting may use up the last free output, so another is added for the next wire. The room
    // is measured again before each kind: with one place left, a new logic output takes it and the
    // info shapes are then skipped.
    if ((constants.Outputs & OUTPUT_LOGIC) && room() && ZBWiiLogicBase::NeedNewLogicOut(part)) {
        logic->AddLogicOutShape(part, logicOutTag);
    }
    if ((constants.Outputs & OUTPUT_INFO) && room() && ZBWiiLogicBase::NeedNewInfoOut(part)) {
        logic->AddInfoOutShape(part, infoOutTag);
    }
    if ((constants.Outputs & OUTPUT_INFO_IN) && room() && ZBWiiLogicBase::NeedNewInfoIn(part)) {
        logic->AddInfoInShape(part, infoInTag);
    }
    return 1;
}

// Frees the part's own side of a slot and leaves the partner's side alone; LetGoBothSides handles
// both. It returns 1 even when the slot was free or does not exist.
int ZBWiiPartBehaviours::DisconnectOutput(ZBWiiPart* part, int slot) {
    if (!part) return 1;
    part->ZBWiiPart::Disconnect(slot);
    const ZBWiiPart::ConnectSlotData* data = part->GetConnectSlot(slot);
    // Setting a null partner releases the counted reference to the old one. Only a connected slot
    // is changed, so a withdrawn slot stays withdrawn.
    if (data && data->State == ZBWiiPart::SLOT_CONNECTED) part->ConnectSlot(slot, nullptr, -1, ZBWiiPart::SLOT_FREE);
    return 1;
}

// ---- customise keys -------------------------------------------------------------------

bool ZBWiiPartBehaviours::Customize(ZBWiiPart* part, const ClassConstants& constants, const FName& key, int32_t value,
                                    int32_t* colorIndex, int32_t colorModelPart) {
    // True means the key was handled here; on false the part class can go on to its own keys. A
    // key the row does not list also gives false: "Color" on a pinball falls through.
    if (!part) return false;
    if ((constants.Keys & KEY_LOOSE) && key == FName("Loose")) {
        part->Loose(value != 0 ? 1 : 0);
        return true;
    }
    if ((constants.Keys & KEY_COLOR) && key == FName("Color")) {
        // The reduced colour is what gets stored, so a value read back later may differ from the
        // one that was set.
        const int32_t color = ReduceColor(value);
        if (colorIndex) *colorIndex = color;
        // A negative model part means the class shows its colour by itself; the index is stored
        // all the same.
        if (colorModelPart >= 0) part->UpdateColorShader(color, colorModelPart);
        return true;
    }
    if ((constants.Keys & KEY_INTERACTIVE_ID) && key == FName("InteractiveID")) {
        part->SetPartInteractiveFlags(uint32_t(value));
        return true;
    }
    return false;
}

int32_t ZBWiiPartBehaviours::GetCustomizeValue(ZBWiiPart* part, const ClassConstants& constants, const FName& key,
                                               int32_t colorIndex) {
    // An unknown key answers 0, which looks the same as a stored 0, so the caller has to know
    // which keys its row lists.
    if (!part) return 0;
    if ((constants.Keys & KEY_LOOSE) && key == FName("Loose")) return part->IsLoose() ? 1 : 0;
    if ((constants.Keys & KEY_COLOR) && key == FName("Color")) return colorIndex;
    if ((constants.Keys & KEY_INTERACTIVE_ID) && key == FName("InteractiveID")) {
        return int32_t(part->GetPartInteractiveFlags());
    }
    return 0;
}

// ---- teardown -------------------------------------------------------------------------

void ZBWiiPartBehaviours::Teardown(ZBWiiPart* part, const ClassConstants& constants, ZBWiiPart::Sample* sample) {
    using namespace zbwiipartbehaviours;
    if (!part) return;
    // The wires attached to the part go with it.
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        // Destroying the partner may already free the slot; the steps below deal with those that
        // are still joined.
        if (ZBWiiPart* partner = part->GetConnectSlotPart(i)) partner->Destroy(0);
    }
    const FName logic("Logic");
    const FName info("Info");
    // Ropes go first, and only for rows that ask for it. Slots under names other than these three
    // are not let go here.
    if (constants.Teardown == TEARDOWN_ROPE_LOGIC_INFO) LetGoSlotsNamed(part, FName("Rope"));
    // The row decides which of the two systems lets go first; both are done in either case.
    if (constants.Teardown == TEARDOWN_INFO_FIRST) {
        LetGoSlotsNamed(part, info);
        LetGoSlotsNamed(part, logic);
    } else {
        LetGoSlotsNamed(part, logic);
        LetGoSlotsNamed(part, info);
    }
    // The voice is stopped last, and only for parts that pass a sample record.
    if (sample) StopVoice(part, *sample);
}

// ---- level record tail ----------------------------------------------------------------

uint32_t ZBWiiPartBehaviours::ColorPlayersValue(int32_t colorIndex, uint32_t players) {
    // Colour sits in bits 4 and up, the four players in bits 0 to 3: colour 3 with players 0 and 2
    // (mask 5) gives 0x35. Higher bits of the player mask are not stored.
    return (uint32_t(ReduceColor(colorIndex)) << 4) | (players & 0xF);
}

// The reverse of ColorPlayersValue: 0x35 sets the mask to 5 and returns colour 3. The colour is
// reduced again, so a damaged file cannot yield an index outside the range. The caller stores and
// shows it.
int32_t ZBWiiPartBehaviours::ApplyColorPlayers(ZBWiiPart* part, uint32_t value) {
    if (part) part->SetPartInteractiveFlags(value & 0xF);
    return ReduceColor(int32_t((value >> 4) & 0xF));
}

// Writes the rotation step, a word of colour and players with the class's own flags above them,
// then the extra outputs. Of the flags only bits 8 to 15 are kept: flags 0x0200 with colour 3 and
// mask 5 give 0x0235. ImportRotationWord reads the same fields in the same order.
int ZBWiiPartBehaviours::ExportRotationWord(ZBWiiPart* part, FArchive* archive, int32_t colorIndex,
                                            uint16_t flags) {
    if (!part || !archive) return 1;
    const uint32_t word = ColorPlayersValue(colorIndex, part->GetPartInteractiveFlags()) | (uint32_t(flags) & 0xFF00u);
    *archive << uint16_t(part->GetRotationStep()) << uint16_t(word);
    ZBWiiLogicBase::ExportLogicShapeInfo(part, archive);
    return 1;
}

// Reads what ExportRotationWord wrote. True means that everything was read and applied; on false
// the rotation, mask, colour and word are untouched. The colour is only handed back, so showing it
// on the model is left to the caller.
bool ZBWiiPartBehaviours::ImportRotationWord(ZBWiiPart* part, ZBWiiLogicBase* logic, FArchive* archive,
                                             int32_t logicOutTag, int32_t infoOutTag, int32_t* colorIndex,
                                             uint16_t* word) {
    if (!part || !logic || !archive || archive->IsFailed()) return false;
    uint16_t step = 0;
    uint16_t value = 0;
    *archive >> step >> value;
    if (archive->IsFailed()) return false;
    // The extra outputs first: their reader checks the stated count against
    // what is left before it adds any, so a tail cut short changes nothing.
    logic->ImportLogicShapeInfo(part, archive, logicOutTag, infoOutTag, ZBWiiLogicBase::SKIP_TAG,
                                ZBWiiLogicBase::SKIP_TAG);
    // Everything has been read by now. What follows only applies the values and cannot fail the
    // archive, so no half-read record reaches the part.
    if (archive->IsFailed()) return false;
    part->RotateToGrid(step);
    part->SetPartInteractiveFlags(value & 0xF);
    if (colorIndex) *colorIndex = ReduceColor(int32_t((value >> 4) & 0xF));
    // The whole word is handed back, so that the class can take its own flags from bits 8 to 15.
    if (word) *word = value;
    return true;
}

int ZBWiiPartBehaviours::ExportTail(ZBWiiPart* part, const ClassConstants& constants, FArchive* archive,
                                    int32_t colorIndex, int32_t typeIndex) {
    if (!part || !archive) return 1;
    const uint32_t players = part->GetPartInteractiveFlags();
    // The row's layout decides what is written. ImportTail must be given the same row, because
    // nothing in the tail says which layout it has.
    switch (constants.Tail) {
        case TAIL_COLOR_U8: *archive << uint8_t(ColorPlayersValue(colorIndex, players)); break;
        case TAIL_PLAYERS_U8: *archive << uint8_t(players & 0xF); break;
        case TAIL_ROTATION_COLOR_U16:
            *archive << uint16_t(part->GetRotationStep()) << uint16_t(ColorPlayersValue(colorIndex, players));
            break;
        case TAIL_ROTATION_COLOR_U8:
            *archive << uint16_t(part->GetRotationStep()) << uint8_t(ColorPlayersValue(colorIndex, players));
            break;
        case TAIL_ROTATION_TYPE_COLOR_U16: {
            // Two bits hold the type, but only 0 to 2 are in use; anything else is written as 0.
            const uint32_t type = typeIndex >= 0 && typeIndex <= 2 ? uint32_t(typeIndex) : 0u;
            // Players in bits 0 to 3, type in 4 and 5, colour from bit 6: mask 5, type 2 and
            // colour 3 give 5 + 0x20 + 0xC0 = 0xE5.
            const uint32_t word = (players & 0xF) | (type << 4) | (uint32_t(ReduceColor(colorIndex)) << 6);
            *archive << uint16_t(part->GetRotationStep()) << uint16_t(word);
            break;
        }
        case TAIL_ROTATION_COLOR_TYPE_U16: {
            // The type takes bit 8, above colour and players, and only its lowest bit is kept:
            // mask 5, colour 3 and type 1 give 0x135.
            const uint32_t word = ColorPlayersValue(colorIndex, players) | (uint32_t(typeIndex & 1) << 8);
            *archive << uint16_t(part->GetRotationStep()) << uint16_t(word);
            break;
        }
        default: break;
    }
    // The extra outputs follow the fields and depend on the row's outputs, not on its layout, so a
    // row without a tail of its own can still write them.
    if (constants.Outputs) ZBWiiLogicBase::ExportLogicShapeInfo(part, archive);
    return 1;
}

// Reads the tail ExportTail wrote for the same row and applies it to the part. It works in two
// phases, reading all and then applying, with the archive's failed state tested in between. The
// result is 1 even after a failed read, so a caller that needs to know must ask the archive.
int ZBWiiPartBehaviours::ImportTail(ZBWiiPart* part, ZBWiiLogicBase* logic, const ClassConstants& constants,
                                    FArchive* archive, int32_t* colorIndex, int32_t colorModelPart,
                                    int32_t logicOutTag, int32_t infoOutTag, int32_t infoInTag,
                                    int32_t* typeIndex) {
    if (!part || !archive) return 1;
    uint32_t value = 0;
    uint16_t rotation = 0;
    bool hasColor = false;
    switch (constants.Tail) {
        case TAIL_COLOR_U8: {
            uint8_t byte = 0;
            *archive >> byte;
            value = byte;
            hasColor = true;
            break;
        }
        case TAIL_PLAYERS_U8: {
            uint8_t byte = 0;
            *archive >> byte;
            value = byte;
            break;
        }
        // These three layouts have the same size, a rotation and a word; they differ only in the
        // meaning of the word's bits, which is sorted out further down.
        case TAIL_ROTATION_COLOR_U16:
        case TAIL_ROTATION_TYPE_COLOR_U16:
        case TAIL_ROTATION_COLOR_TYPE_U16: {
            uint16_t word = 0;
            *archive >> rotation >> word;
            value = word;
            hasColor = true;
            break;
        }
        case TAIL_ROTATION_COLOR_U8: {
            uint8_t byte = 0;
            *archive >> rotation >> byte;
            value = byte;
            hasColor = true;
            break;
        }
        default: break;
    }
    // A tail cut short leaves the part as it was: the extra outputs are read
    // first (their reader checks the stated count against what is left
    // before it adds any), and the fields apply only when all was there.
    if (archive->IsFailed()) return 1;
    // ExportTail writes this block whenever the row has outputs, so a logic helper must be given
    // for such a row, or the block stays in the archive ahead of whatever is read next.
    if (logic && constants.Outputs) {
        // A tag of -1 stands for a kind of output the row does not have.
        logic->ImportLogicShapeInfo(part, archive, (constants.Outputs & OUTPUT_LOGIC) ? logicOutTag : -1,
                                    (constants.Outputs & OUTPUT_INFO) ? infoOutTag : -1, -1,
                                    (constants.Outputs & OUTPUT_INFO_IN) ? infoInTag : -1);
        if (archive->IsFailed()) return 1;
    }
    if (hasColor) {
        // The crate's word keeps the colour above its type.
        const uint32_t shift = constants.Tail == TAIL_ROTATION_TYPE_COLOR_U16 ? 6 : 4;
        // 0xE5 shifted by 6 gives 3, and so does 0x35 shifted by 4. The mask drops what lies above
        // the colour, such as the cart's type bit in 0x135.
        const int32_t color = ReduceColor(int32_t((value >> shift) & 0xF));
        if (colorIndex) *colorIndex = color;
    }
    if (typeIndex && constants.Tail == TAIL_ROTATION_TYPE_COLOR_U16) {
        // Type 3 names no material: it reads as the first.
        const int32_t type = int32_t((value >> 4) & 0x3);
        *typeIndex = type <= 2 ? type : 0;
    }
    if (typeIndex && constants.Tail == TAIL_ROTATION_COLOR_TYPE_U16) *typeIndex = int32_t((value >> 8) & 0x1);
    // Layouts without a rotation leave the local at 0; applying that would turn the part to step
    // 0.
    if (constants.Tail == TAIL_ROTATION_COLOR_U16 || constants.Tail == TAIL_ROTATION_COLOR_U8 ||
        constants.Tail == TAIL_ROTATION_TYPE_COLOR_U16 || constants.Tail == TAIL_ROTATION_COLOR_TYPE_U16) {
        part->RotateToGrid(rotation);
    }
    // The players are in the lowest four bits of every layout. Without a tail nothing was read,
    // and the part's mask must not be overwritten with 0.
    if (constants.Tail != TAIL_NONE) part->SetPartInteractiveFlags(value & 0xF);
    // The colour to show is taken from the caller's field, so without that field the model keeps
    // its colour.
    if (hasColor && colorIndex && colorModelPart >= 0) part->UpdateColorShader(*colorIndex, colorModelPart);
    return 1;
}

// ---- ropes tied to the part's "Rope" slots ----------------------------------------------

void ZBWiiPartBehaviours::RopeLoose(ZBWiiPart* part, int loose) {
    if (!part) return;
    part->ZBWiiPart::Loose(loose);
    // Ropes matter only when the part has really come loose: the base may refuse because of a
    // joined logic or info slot. Fixing the part leaves its ropes as they are.
    if (!loose || !part->IsLoose()) return;
    const FName rope("Rope");
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = part->GetConnectSlotSystem(i) == rope ? part->GetConnectSlotPart(i) : nullptr;
        if (!partner) continue;
        partner->Loose(1);
        // A rope that cannot be loose keeps the part fixed.
        if (!partner->IsLoose()) {
            // The base body is used to fix the part again, so the class's own Loose is not entered
            // a second time.
            part->ZBWiiPart::Loose(0);
            break;
        }
    }
}

void ZBWiiPartBehaviours::RopeShow(ZBWiiPart* part, int show) {
    if (!part) return;
    part->ZBWiiPart::Show(show);
    // Only hiding reaches the ropes; showing the part again does not bring them back.
    if (show) return;
    const FName rope("Rope");
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = part->GetConnectSlotSystem(i) == rope ? part->GetConnectSlotPart(i) : nullptr;
        if (!partner) continue;
        // Held: hiding the rope may let its ends go.
        partner->AddRef();
        partner->Show(0);
        partner->Release();
        // The slot is looked up again after the call, as hiding the rope may already have freed
        // it. If it is still connected, the part's own side is freed here, which also releases the
        // rope.
        const ZBWiiPart::ConnectSlotData* data = part->GetConnectSlot(i);
        if (data && data->State == ZBWiiPart::SLOT_CONNECTED) part->ConnectSlot(i, nullptr, -1, ZBWiiPart::SLOT_FREE);
    }
}

// ---- wind receivers -------------------------------------------------------------------

ZBWiiWindValue* ZBWiiPartBehaviours::BuildWindReceivers(ZBWiiPart* part, const char* const* tagNames, int count,
                                                        ZBWiiSystemValue::PointShape** points, int32_t* tags) {
    // The caller's two arrays must hold count entries each. The entries of points must be null or
    // owned references on entry, since each old one is released before it is replaced.
    if (!part || !tagNames || !points || !tags || count < 1) return nullptr;
    FModel* model = part->GetModel();
    const FName windSystem("WindSystem");
    ZBWiiWindValue* value = new (part, FName::NONE, FName::NONE, 1) ZBWiiWindValue();
    value->SetSystemName(windSystem);
    for (int i = 0; i < count; i++) {
        // A tag of -1, for a missing model or an unknown name, is a valid result:
        // UpdateWindReceivers then puts that receiver at the part itself.
        tags[i] = model ? model->FindTag(FName(tagNames[i])) : -1;
        ZBWiiSystemValue::PointShape* point = new ZBWiiSystemValue::PointShape();
        ZBWiiWindValue::WindReceiverData* data = new ZBWiiWindValue::WindReceiverData();
        point->SetShapeData(data);
        // The point has been given the data, so the creation reference is dropped. The point's own
        // creation reference is kept and passes to the caller in points.
        data->Release();
        value->AddReceiverShape(point);
        point->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        FtSafeRelease(points[i]);
        points[i] = point;
    }
    part->AddSystemValue(windSystem, value);
    // The value's creation reference is not dropped here, so it passes to the caller, who must
    // release it.
    return value;
}

// Builds a wind value with one cone-shaped source of the given strength and lists it with the
// part. The caller receives three references to release: the value, the cone and its data. The two
// output pointers are overwritten without a release, so they must be empty on entry.
ZBWiiWindValue* ZBWiiPartBehaviours::BuildWindCone(ZBWiiPart* part, const ZBWii2DCone& shape, float strength,
                                                   ZBWiiSystemValue::ConeShape** cone,
                                                   ZBWiiWindValue::WindSourceData** data) {
    if (!part || !cone || !data) return nullptr;
    auto* value = static_cast<ZBWiiWindValue*>(FObject::StaticConstructObject(
        ZBWiiWindValue::StaticGetClass(), part, FName::NONE, FName::NONE, 1));
    if (!value) return nullptr;
    *cone = new ZBWiiSystemValue::ConeShape();
    *data = new ZBWiiWindValue::WindSourceData();
    (*cone)->SetCone(shape);
    (*data)->Strength = strength;
    (*cone)->SetShapeData(*data);
    value->AddSourceShape(*cone);
    part->AddSystemValue(FName("WindSystem"), value);
    // A source; it blows while also switched on (reached).
    (*cone)->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    return value;
}

// Builds an explosion value with a circular source and, when asked, a point that feels other
// explosions. The shapes and their data stay with the caller, who releases them, while the value
// itself is left to the part. Pointers passed in must be empty, as they are overwritten without a
// release.
void ZBWiiPartBehaviours::BuildExplosion(ZBWiiPart* part, float radius, float strength,
                                         ZBWiiSystemValue::CircleShape** source,
                                         ZBWiiExplosionValue::ExplosionSourceData** sourceData,
                                         ZBWiiSystemValue::PointShape** receiver,
                                         ZBWiiExplosionValue::ExplosionReceiverData** receiverData) {
    using V = ZBWiiSystemValue;
    if (!part || !source || !sourceData) return;
    ZBWiiExplosionValue* explosion = new (part, FName::NONE, FName::NONE, 0) ZBWiiExplosionValue();
    explosion->SetSystemName(FName("ExplosionSystem"));
    *source = new V::CircleShape();
    (*source)->SetShapeFlags(V::SHAPE_ACTIVE);
    (*source)->SetRadius(radius);
    *sourceData = new ZBWiiExplosionValue::ExplosionSourceData();
    (*sourceData)->Strength = strength;
    (*source)->SetShapeData(*sourceData);
    explosion->AddSourceShape(*source);
    // The receiver needs both of its pointers; with only one of them it is left out and neither is
    // written.
    if (receiver && receiverData) {
        *receiver = new V::PointShape();
        (*receiver)->SetShapeFlags(V::SHAPE_ACTIVE);
        *receiverData = new ZBWiiExplosionValue::ExplosionReceiverData();
        (*receiver)->SetShapeData(*receiverData);
        explosion->AddReceiverShape(*receiver);
    }
    part->AddSystemValue(FName("ExplosionSystem"), explosion);
    explosion->Release();
}

FParticleEmitter* ZBWiiPartBehaviours::CloneEmitter(FParticleSystem* system, const char* name, int32_t cluster) {
    if (!system || !name) return nullptr;
    // The system stays locked until the clone has its reference, so the clone cannot be removed
    // between the two steps.
    FLocked lock(system);
    FParticleEmitter* emitter = system->CloneEmitter(FName(name), FName::NONE, cluster);
    // This reference belongs to the caller, who must release it.
    if (emitter) emitter->AddRef();
    return emitter;
}

void ZBWiiPartBehaviours::AddEffects(ZBWiiPart* part, std::initializer_list<FParticleSystem*> systems,
                                     FLevel** particleLevel) {
    FLevel* level = part ? part->GetLevel() : nullptr;
    // Outside a level there is nowhere to add effects, and the remembered level stays as it was.
    if (!level) return;
    bool any = false;
    for (FParticleSystem* system : systems) {
        if (!system) continue;
        level->AddParticleSystem(system);
        any = true;
    }
    // The level is remembered, counted, so that RemoveEffects takes the systems out of the level
    // they were put into, even when the part has since moved to another. It is not touched when
    // the list held only nulls.
    if (any && particleLevel) FtReplaceCounted(*particleLevel, level);
}

void ZBWiiPartBehaviours::RemoveEffects(ZBWiiPart* part, std::initializer_list<Effect> effects,
                                        FLevel** particleLevel) {
    if (!particleLevel) return;
    // The part's present level serves only to find the particle cluster when no level was
    // remembered; systems are removed from a remembered level only.
    FLevel* level = *particleLevel ? *particleLevel : part ? part->GetLevel() : nullptr;
    const int32_t cluster = level ? level->GetClusterIndex() : 0;
    for (const Effect& effect : effects) {
        if (!effect.System) continue;
        // The emitter is switched off before the particles are destroyed, so that it cannot add
        // new ones in between.
        SetEmitter(effect.Emitter, false);
        effect.System->DestroyAllParticles(cluster);
        if (*particleLevel) (*particleLevel)->RemoveParticleSystem(effect.System);
    }
    // Gives back the reference AddEffects took, after the last use of the level.
    FtSafeRelease(*particleLevel);
}

// Ends an effect at once, including the particles already in flight, but leaves the system in the
// level so that it can be started again. RemoveEffects is the final form. Only particles of the
// level's own cluster are destroyed, which spares other levels that share the system.
void ZBWiiPartBehaviours::StopEffect(ZBWiiPart* part, FParticleSystem* system, FParticleEmitter* emitter,
                                     const FLevel* particleLevel) {
    if (system) {
        const FLevel* level = particleLevel ? particleLevel : part ? part->GetLevel() : nullptr;
        system->DestroyAllParticles(level ? level->GetClusterIndex() : 0);
    }
    SetEmitter(emitter, false);
}

// Moves each wind receiver to its tag on the model and clears the force it collected. It takes the
// arrays BuildWindReceivers filled, with the same count.
void ZBWiiPartBehaviours::UpdateWindReceivers(ZBWiiPart* part, ZBWiiSystemValue::PointShape* const* points,
                                              const int32_t* tags, int count) {
    if (!part || !points || !tags) return;
    // The part's transform may be out of date after a move; without this the receivers would lag
    // behind the part.
    if (part->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY) part->UpdateTransform();
    FModelInstance* instance = part->GetModelInstance();
    for (int i = 0; i < count; i++) {
        ZBWiiSystemValue::PointShape* point = points[i];
        if (!point) continue;
        if (tags[i] >= 0 && instance) {
            const FMatrix4 tag = instance->GetTagTransform(tags[i]);
            FMatrix4 placed;
            // The tag's transform is relative to the model, so it comes first and the part's
            // transform then carries it into the world. Swapping the two would turn the tag's
            // offset about the wrong origin.
            FtMatrixMultiply(&placed, &tag, &part->GetTransform());
            point->SetTransform(placed);
        } else {
            point->SetTransform(part->GetTransform());
        }
        if (ZBWiiSystemValue::ShapeData* data = point->GetShapeData()) {
            // The cast has no class test, so the points must carry the data type that
            // BuildWindReceivers attaches.
            ZBWiiWindValue::WindReceiverData* received = static_cast<ZBWiiWindValue::WindReceiverData*>(data);
            // Starts the next round from zero, so that force from the last one is not counted
            // twice.
            received->ForceX = 0.0f;
            received->ForceY = 0.0f;
        }
    }
}

// ---- helpers --------------------------------------------------------------------------

void ZBWiiPartBehaviours::ClearLogicPulse(ZBWiiPart* part, ZBWiiLogicBase* logic) {
    // A producer's template keeps its signal as it is.
    if (!part || !logic || (part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE)) return;
    for (int i = 0; i < logic->GetLogicOutCount(); i++) {
        ZBWiiLogicValue::Logic* shape = logic->GetLogicOut(i);
        // The signal and the players it came from are cleared together, so that no low output
        // still names a player.
        shape->ClearShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
        shape->SetPlayerMask(0);
    }
}

// Sets every logic output high and notes the players behind it in the mask. The outputs stay high
// until ClearLogicPulse is called, so a pulse needs both calls.
void ZBWiiPartBehaviours::RaiseLogicPulse(ZBWiiLogicBase* logic, uint32_t mask) {
    if (!logic) return;
    for (int i = 0; i < logic->GetLogicOutCount(); i++) {
        ZBWiiLogicValue::Logic* shape = logic->GetLogicOut(i);
        shape->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
        shape->SetPlayerMask(mask);
    }
}

void ZBWiiPartBehaviours::RandomModelOrientation(ZBWiiPart* part, uint32_t kind) {
    using zbwiipartbehaviours::kPi;
    if (!part) return;
    const float r1 = FtFRand();
    const float r2 = FtFRand();
    FMatrix4 orientation;
    if (kind == ORIENT_YAW_ROLL) {
        // 2r - 1 spreads a random number between 0 and 1 over -1 to 1. The yaw thus stays within
        // 45 degrees either way, while the roll may take any angle.
        FtMatrixRotationYawPitchRoll(&orientation, 0.25f * kPi * (2.0f * r2 - 1.0f), 0.0f, kPi * (2.0f * r1 - 1.0f));
    } else {
        // Here yaw and pitch both range over the full turn and the roll stays 0.
        FtMatrixRotationYawPitchRoll(&orientation, kPi * (2.0f * r2 - 1.0f), kPi * (2.0f * r1 - 1.0f), 0.0f);
    }
    // Only the model's offset is set; the part's own rotation and its grid step do not change.
    part->SetModelOffset(orientation);
}

// Saves a state number, or loads one and accepts it only from first to last. With a range of 0 to
// 3, a stored 7 is read and dropped, the old state stays and the archive does not count as failed.
// The value goes through a local, so a failed read cannot disturb the state.
template <class T>
void ZBWiiPartBehaviours::SerializeState(FArchive& archive, T& state, T first, T last) {
    if (!archive.IsLoading()) {
        archive << state;
        return;
    }
    if (archive.IsFailed()) return;
    T read = 0;
    archive >> read;
    if (archive.IsFailed()) return;
    if (read >= first && read <= last) state = read;
}

// The template's body is in this source file, so the types other files use must be instantiated
// here; a further type needs its own line or will not link.
template void ZBWiiPartBehaviours::SerializeState<int32_t>(FArchive&, int32_t&, int32_t, int32_t);
template void ZBWiiPartBehaviours::SerializeState<uint32_t>(FArchive&, uint32_t&, uint32_t, uint32_t);

// Takes a null emitter, so callers can pass effects that were never created.
void ZBWiiPartBehaviours::SetEmitter(FParticleEmitter* emitter, bool on) {
    if (emitter) emitter->Enable(on ? 1 : 0);
}

// Brings any integer into 0 to count - 1. The remainder in C++ takes the sign of the value, hence
// the correction: with count 5, 7 gives 2, and -1 gives remainder -1 and so 4. A count below 1
// gives 0, which also avoids a division by zero.
int32_t ZBWiiPartBehaviours::ReduceColor(int32_t value, int32_t count) {
    if (count < 1) return 0;
    const int32_t r = value % count;
    return r < 0 ? r + count : r;
}
