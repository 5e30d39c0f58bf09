/*
 * Turns a player's cranking of a part into motor speed, pointer shape and a repeating sound. Begin
 * sets the crank centre, adds the part's "Acceleration" handler and changes the cursor; the
 * handler can then pass its arguments to DriveMotor, which checks the operator, applies a Rule and
 * sets the motor. SoundStep is meant for repeated calls with a time step, and End undoes the
 * subscription and stills the motor. No state is held here: the sound timer and the sample belong
 * to the caller.
 */
#include "game/parts/zbwiicrank.h"

#include <cmath>

#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/core/name.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/input/inputmapwiimotion.h"
#include "engine/sound/sounddevice.h"
#include "engine/math/vector2.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"

namespace zbwiicrank {
// Made each time: the name table starts again with the engine.
FName AccelerationEvent() { return FName("Acceleration"); }
}  // namespace zbwiicrank

static_assert(ZBWiiCrank::CURSOR_TYPE == ZBWiiMotionCursor::TYPE_GRAB, "the crank shows the grabbing pointer");

const ZBWiiCrank::Rule ZBWiiCrank::BELT_WHEEL = {50.0f, 1000.0f, true};
// Unlike the belt wheel's, this rule does not ask for an operated part, so Motor turns it on the
// value alone.
const ZBWiiCrank::Rule ZBWiiCrank::GEAR_WHEEL = {10.0f, 500.0f, false};

bool ZBWiiCrank::Motor(const Rule& rule, float v, bool operated, float* speed, float* force) {
    // A value that is not finite returns false with the outputs untouched, so DriveMotor leaves
    // the motor as it was. A value inside the dead zone returns true with zero speed and force,
    // which does stop the drive.
    if (!std::isfinite(v)) return false;
    const bool turning = (operated || !rule.OnlyOperated) && std::fabs(v) > DEAD_ZONE;
    // The sign of v gives the direction: past the dead zone, a Factor of 50 turns -0.5 into -25.
    // The force does not grow with v.
    if (speed) *speed = turning ? rule.Factor * v : 0.0f;
    if (force) *force = turning ? rule.Force : 0.0f;
    return true;
}

bool ZBWiiCrank::OperatorValue(const ZBWiiPart* part, const void* arguments, float* v) {
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(part, arguments);
    if (!args) return false;
    if (v) *v = args->Vector[0];
    return true;
}

void ZBWiiCrank::Subscribe(ZBWiiPart* part, FObject::HANDLER handler) {
    FEventManager* events = part ? part->GetEventManager() : nullptr;
    if (events && handler) events->AddEventHandler(zbwiicrank::AccelerationEvent(), part, handler);
}

void ZBWiiCrank::Unsubscribe(ZBWiiPart* part, FObject::HANDLER handler) {
    FEventManager* events = part ? part->GetEventManager() : nullptr;
    // Must be given the same part and handler as Subscribe, since that pair is what was added.
    if (events && handler) events->RemoveEventHandler(zbwiicrank::AccelerationEvent(), part, handler);
}

void ZBWiiCrank::SetCrankCursor(int32_t userIndex) {
    if (userIndex < 0) return;
    FUserManager* users = FtGetUserManager();
    if (!users) return;
    // The lock is held until the cursor has been changed, covering the index check and the use of
    // the user's data.
    FLocked lock(users);
    FUser* user = userIndex < users->GetUserCount() ? users->GetUser(userIndex) : nullptr;
    FObject* data = user ? user->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
        cursor->SetMotionCursorType(CURSOR_TYPE);
    }
}

bool ZBWiiCrank::SetCrankCenter(ZBWiiPart* part, int32_t remote, const FVector3& world) {
    if (!part || !std::isfinite(world.x) || !std::isfinite(world.y) || !std::isfinite(world.z)) return false;
    FLevel* level = part->GetLevel();
    FGame* game = level ? level->GetGame() : nullptr;
    if (!game || !game->IsKindOf(ZBWiiGame::StaticGetClass())) return false;
    FEventManager* events = game->GetEventManager();
    FInputMap* map = events ? events->GetInputMap(FName("WiiMotionMap1")) : nullptr;
    if (!map || !map->IsKindOf(ZBWiiInputMapWiiMotion::StaticGetClass())) return false;
    const FVector2 screen = static_cast<ZBWiiGame*>(game)->GetCursorFromWorldPos(world);
    // Checked again after the projection, because a finite world position may still give a screen
    // position that is not finite.
    if (!std::isfinite(screen.x) || !std::isfinite(screen.y)) return false;
    static_cast<ZBWiiInputMapWiiMotion*>(map)->SetCrankCenter(remote, screen);
    return true;
}

void ZBWiiCrank::Begin(ZBWiiPart* part, int32_t userIndex, FObject::HANDLER handler, int32_t centreSlot) {
    if (!part) return;
    // A negative slot leaves the crank centre alone. The result is not looked at, so cranking
    // begins even if no centre could be set.
    if (centreSlot >= 0) SetCrankCenter(part, userIndex, part->GetConnectSlotTagPosition(centreSlot));
    Subscribe(part, handler);
    SetCrankCursor(userIndex);
}

void ZBWiiCrank::SoundStep(ZBWiiPart* part, float speed, float soundSpeed, float dt, float* timer,
                           ZBWiiPart::Sample& sample) {
    if (!part || !timer || !(part->GetPartFlags() & ZBWiiPart::PART_OPERATED)) return;
    // Written as a negated comparison so that a NaN speed also returns. The timer stands still
    // while the crank is slow or not operated.
    if (!(std::fabs(speed) > soundSpeed)) return;
    *timer -= dt;
    if (*timer > 0.0f) return;
    *timer = SOUND_PERIOD;
    // The timer was set to a full period, not increased by one, so overshoot is dropped and a long
    // step plays one sound only. A timer of 0 plays on the first step that is fast enough.
    PlayOnRemote(part, sample);
}

int ZBWiiCrank::PlayOnRemote(ZBWiiPart* part, ZBWiiPart::Sample& sample) {
    FSoundDevice* sound = part ? part->GetSoundDevice() : nullptr;
    if (!sound || !sample.Sound) return -1;
    const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY,
                                       part->GetInteractive().UserIndex);
    // When no voice was given, sample.Voice keeps its earlier value.
    if (voice < 0) return -1;
    sound->SetVolume(voice, sample.Volume);
    sample.Voice = voice;
    return voice;
}

void ZBWiiCrank::DriveMotor(ZBWiiPart* part, const Rule& rule, const void* arguments) {
    float v = 0.0f, speed = 0.0f, force = 0.0f;
    // Arguments that do not come from the part's operator end here, and the motor keeps its last
    // setting.
    if (!OperatorValue(part, arguments, &v)) return;
    if (!Motor(rule, v, (part->GetPartFlags() & ZBWiiPart::PART_OPERATED) != 0, &speed, &force)) return;
    ZBWiiSkeletalDevice::SetMotor(part, speed, force);
}

void ZBWiiCrank::End(ZBWiiPart* part, FObject::HANDLER handler, float* soundTimer) {
    // The handler goes first, so no later event can set the motor turning again after it is zeroed
    // below.
    Unsubscribe(part, handler);
    if (soundTimer) *soundTimer = 0.0f;
    ZBWiiSkeletalDevice::SetMotor(part, 0.0f, 0.0f);
}
