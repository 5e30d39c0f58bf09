/*
 * Recognises gestures from a remote's motion readings. ProcessInputEvents does not use the event
 * queue: on each pass it calls Recognise for the mappings with handlers and each user, which reads
 * the device, advances the state kept for that gesture kind and remote, and fires when the gesture
 * is complete. Some kinds just report a present reading on every pass. Filters advance once per
 * call while time windows follow the run time, so the recognisers depend on regular calls.
 */
#include "engine/input/inputmapwiimotion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/application.h"
#include "engine/core/class.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/user.h"

FIMPLEMENT_CLASS(ZBWiiInputMapWiiMotion, FInputMap)

namespace {
// Readings beyond this are the accelerometer's limit, not the movement.
constexpr float kSaturated = 3.3999f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kHalfPi = 1.57079632679489661923f;

// The gesture windows go by the application's run time: a run by steps
// recognises the same gestures at the same steps every time.
int64_t NowMicroseconds() { return static_cast<int64_t>(FApplication::StaticGetRunTime()); }

double Seconds(int64_t since, int64_t now) { return static_cast<double>(now - since) * 1e-6; }

// Axis numbers 16, 17 and 18 serve as x, y and z throughout the recognisers.
float Axis(FInputDevice* device, int32_t remote, int axis, int raw = 0) {
    return device->GetControllerAxis(remote, static_cast<FInputDevice::AXIS>(axis), raw);
}

bool IsSaturated(float reading) { return reading < -kSaturated || reading > kSaturated; }

// The saturation rule with a substitute of last reading + decayed change.
void FollowAxis(float reading, float decay, float& last, float& change) {
    // While the reading is saturated the last change fades out in its place: from last 3.0 and
    // change 1.0 with decay 0.6, the next two steps give 3.6 and 3.96. This leaves a base from
    // which the next real reading is measured.
    if (IsSaturated(reading)) {
        change *= decay;
        last = last + change;
    } else {
        change = reading - last;
        last = reading;
    }
}

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The thrust recognisers: Punch follows x, y and z, PullY only y and z.
bool ThrustStep(ZBWiiInputMapWiiMotion::Thrust& s, FInputDevice* device, int32_t remote, bool followX,
                float velocityDecay, float threshold, float out[3]) {
    float reading[3] = {followX ? Axis(device, remote, 16) : 0.0f, Axis(device, remote, 17), Axis(device, remote, 18)};
    for (int a = 0; a < 3; a++) {
        if (a == 0 && !followX) continue;
        FollowAxis(reading[a], 0.6f, s.Last[a], s.Change[a]);
    }
    // Velocity is a fading sum of the changes, so a quick push can reach the threshold where a
    // slow drift stays below it.
    for (float& v : s.Velocity) v *= velocityDecay;
    float k = std::fabs(s.Change[2]);
    // Movement along z holds back the other axes: a z change of 0.5 gives them a weight of 0.75,
    // and from 1.0 up nothing is added.
    float w = 1.0f - k * k;
    if (w > 0.0f) {
        if (followX) s.Velocity[0] += w * s.Change[0];
        s.Velocity[1] += w * s.Change[1];
    }
    s.Velocity[2] = 0.0f;
    if (!followX) s.Velocity[0] = 0.0f;
    bool fire = false;
    // Frames spaces the firings: after one, the next can come 21 steps later at the earliest.
    // Clearing the velocity keeps the same thrust from counting again. The out vector is written
    // only when this returns true.
    if (Length(s.Velocity) >= threshold && s.Frames > 20) {
        std::memcpy(out, s.Velocity, sizeof(s.Velocity));
        s.Frames = 0;
        s.Velocity[0] = s.Velocity[1] = s.Velocity[2] = 0.0f;
        fire = true;
    }
    s.Frames++;
    return fire;
}
}  // namespace

void _FtRegisterInputMapWiiMotion() {
    FInputMap::StaticGetClass();
    ZBWiiInputMapWiiMotion::StaticGetClass();
}

void _FtUnregisterInputMapWiiMotion() { ZBWiiInputMapWiiMotion::StaticUnregisterClass(); }

// Hides the base's two-argument Fire; FirstInput keeps the 1 that PrepareArgs set. Receiver and
// callback are read at each firing because a handler may clear them during the pass.
void ZBWiiInputMapWiiMotion::Fire(EventArgs* arguments) {
    FObject* receiver = m_pReceiver;
    CALLBACK callback = m_Callback;
    if (receiver && callback) (receiver->*callback)(this, arguments);
}

ZBWiiInputMapWiiMotion::ZBWiiInputMapWiiMotion() {
    // Zero is the starting state the recognisers test for: a swing with Frames 0 has no stroke
    // yet, and a screw with FirstDirection 0 has no direction.
    std::memset(m_Shake, 0, sizeof(m_Shake));
    std::memset(m_SmoothShake, 0, sizeof(m_SmoothShake));
    std::memset(m_Pump, 0, sizeof(m_Pump));
    std::memset(m_Punch, 0, sizeof(m_Punch));
    std::memset(m_PullY, 0, sizeof(m_PullY));
    std::memset(m_Stab, 0, sizeof(m_Stab));
    std::memset(m_Screw, 0, sizeof(m_Screw));
    std::memset(m_Saw, 0, sizeof(m_Saw));
    std::memset(m_Swing, 0, sizeof(m_Swing));
    for (FVector2& center : m_CrankCenter) center = FVector2(0.0f, 0.0f);
}

void ZBWiiInputMapWiiMotion::SetCrankCenter(int32_t remote, const FVector2& center) {
    // A NaN center would turn every later crank angle of this remote into NaN, so a center that is
    // not finite is ignored and the old one stays.
    if (remote < 0 || remote >= REMOTE_COUNT || !std::isfinite(center.x) || !std::isfinite(center.y)) return;
    m_CrankCenter[remote] = center;
}

FVector2 ZBWiiInputMapWiiMotion::GetCrankCenter(int32_t remote) const {
    return remote >= 0 && remote < REMOTE_COUNT ? m_CrankCenter[remote] : FVector2(0.0f, 0.0f);
}

// Turns the angle so that 0 lies on negative y, and keeps it within 0 to two pi. Negative x gives
// about 1.57, positive y 3.14 and positive x 4.71. For (0, 0) atan2 gives 0, so a pointer exactly
// on the center also reads 4.71.
float ZBWiiInputMapWiiMotion::CrankAngle(float x, float y) {
    float a = std::atan2(y, x);
    if (a < 0.0f) a += kTwoPi;
    float angle = kTwoPi - a - kHalfPi;
    if (angle < 0.0f) angle += kTwoPi;
    return angle;
}

// A mapping's first input type and handler count decide everything here: modes, minimum states,
// condition masks and the second input are not looked at.
void ZBWiiInputMapWiiMotion::ProcessInputEvents() {
    EventArgs arguments;
    PrepareArgs(&arguments);
    if (!m_Enabled || !m_pReceiver || !m_Callback || !m_pEventManager) return;
    FInputDevice* device = GetInputDevice();
    if (!device) return;
    const FTArray<FUser*>& users = m_pEventManager->GetUsers();
    for (int m = 0; m < m_Mappings.GetCount(); m++) {
        FTMap<FName, InputMapping>::Iterator it(&m_Mappings, m);
        if (!it.IsValid() || it->Value.HandlerCount == 0) continue;
        // Kind and name are copied before any firing, since a handler may change the table.
        uint32_t kind = it->Value.Input1.Type;
        arguments.Name = it->Key;
        for (int u = 0; u < users.GetCount(); u++) {
            FUser* user = users[u];
            if (!user) continue;
            // State is kept for four remotes: any other user index has none.
            int32_t remote = user->GetUserIndex();
            if (remote < 0 || remote >= REMOTE_COUNT) continue;
            arguments.User = user;
            Recognise(kind, remote, device, &arguments);
        }
    }
}

// Collects the extremes of x and y for length seconds and decides on the first pass after that,
// whose own reading is not used. Both extremes start at 0, so the movement must pass the threshold
// on both sides: with 1.0, extremes of -1.2 and 1.1 fire, -1.2 and 0.9 do not. A new window starts
// either way.
bool ZBWiiInputMapWiiMotion::Shake(Window& window, float length, float threshold, FInputDevice* device,
                                   int32_t remote) {
    int64_t now = NowMicroseconds();
    if (Seconds(window.Start, now) < length) {
        float x = Axis(device, remote, 16), y = Axis(device, remote, 17);
        window.Min = std::min({window.Min, x, y});
        window.Max = std::max({window.Max, x, y});
        return false;
    }
    bool fire = window.Min < -threshold && window.Max > threshold;
    window.Min = window.Max = 0.0f;
    window.Start = now;
    return fire;
}

void ZBWiiInputMapWiiMotion::Recognise(uint32_t kind, int32_t r, FInputDevice* device, EventArgs* args) {
    switch (kind) {
        case KIND_SHAKE:
            if (Shake(m_Shake[r], 0.5f, 1.0f, device, r)) Fire(args);
            break;
        case KIND_SMOOTH_SHAKE:
            if (Shake(m_SmoothShake[r], 0.2f, 0.5f, device, r)) Fire(args);
            break;
        case KIND_PUMP: {
            Window& w = m_Pump[r];
            int64_t now = NowMicroseconds();
            if (Seconds(w.Start, now) < 0.15) {
                float y = Axis(device, r, 17);
                w.Min = std::min(w.Min, y);
                w.Max = std::max(w.Max, y);
                break;
            }
            if (w.Min < -0.5f && w.Max > 0.5f) {
                args->Vector[0] = 0.0f;
                // The stronger side is reported with its sign: -0.8 and 0.6 give -0.8, and a tie
                // gives the positive one.
                args->Vector[1] = std::fabs(w.Min) <= w.Max ? w.Max : w.Min;
                args->Vector[2] = 0.0f;
                Fire(args);
            }
            w.Min = w.Max = 0.0f;
            w.Start = now;
            break;
        }
        case KIND_PUNCH:
        case KIND_PULL_Y: {
            bool punch = kind == KIND_PUNCH;
            float out[3];
            if (ThrustStep(punch ? m_Punch[r] : m_PullY[r], device, r, punch, punch ? 0.95f : 0.9f,
                           punch ? 1.0f : 0.5f, out)) {
                args->Vector[0] = punch ? out[0] : 0.0f;
                args->Vector[1] = out[1];
                args->Vector[2] = 0.0f;
                Fire(args);
            }
            break;
        }
        case KIND_CRANK_CURSOR: {
            FVector2 p = device->GetMousePosition(r + FInputDevice::POINTER_ID_OFFSET);
            args->Vector[2] = CrankAngle(p.x - m_CrankCenter[r].x, p.y - m_CrankCenter[r].y);
            Fire(args);
            break;
        }
        case KIND_ACCELERATION:
            args->Vector[0] = Axis(device, r, 16, 1);
            args->Vector[1] = Axis(device, r, 17, 1);
            args->Vector[2] = Axis(device, r, 18, 1);
            Fire(args);
            break;
        case KIND_TILT: {
            FVector3 rotation = device->GetMouseRotation(r + FInputDevice::POINTER_ID_OFFSET);
            args->Vector[0] = rotation.x;
            args->Vector[1] = rotation.y;
            args->Vector[2] = rotation.z;
            Fire(args);
            break;
        }
        case KIND_STAB: {
            StabState& s = m_Stab[r];
            float z = Axis(device, r, 18);
            if (IsSaturated(z)) {
                s.Change *= 0.8f;
                s.Last = 2.0f * s.Change;
            } else {
                s.Change = z - s.Last;
                s.Last = z;
            }
            int64_t now = NowMicroseconds();
            // Changes of at least 0.1 feed a fading sum that fires on each such pass while it is
            // positive, so one stab can fire several times. A sum of 1.5 reports 0.9, and from
            // about 1.67 the report stays at 1.
            if (std::fabs(s.Change) >= 0.1f) {
                s.Moved = now;
                s.Accumulator = s.Accumulator * 0.95f + s.Change;
                if (s.Accumulator > 0.0f) {
                    args->Vector[2] = std::min(0.6f * s.Accumulator, 1.0f);
                    Fire(args);
                }
            } else if (s.Change >= 0.0f && Seconds(s.Moved, now) >= 1.0) {
                s.Accumulator = 0.0f;
            }
            break;
        }
        case KIND_SCREW: {
            ScrewState& s = m_Screw[r];
            float x = Axis(device, r, 16), z = Axis(device, r, 18);
            // A saturated axis goes on with its decayed change, added to the one before.
            float previousX = s.ChangeX, previousZ = s.ChangeZ;
            if (IsSaturated(x)) {
                s.ChangeX = previousX * 0.6f;
                x = previousX + s.ChangeX;
            } else {
                s.ChangeX = x - s.LastX;
            }
            if (IsSaturated(z)) {
                s.ChangeZ = previousZ * 0.6f;
                z = previousZ + s.ChangeZ;
            } else {
                s.ChangeZ = z - s.LastZ;
            }
            int64_t now = NowMicroseconds();
            // Only x movement with z nearly still counts. Reversals goes up when a change runs
            // against the first direction and the counted change before it did too, not at the
            // turn itself: changes of -0.5, 0.4, 0.3 and 0.3 take it to 0, 0, 1 and 2.
            if (std::fabs(s.ChangeZ) < 0.2f && std::fabs(s.ChangeX) >= 0.2f) {
                s.Moved = now;
                if (s.FirstDirection == 0.0f) s.FirstDirection = s.ChangeX;
                s.Peak = std::max(s.Peak, std::fabs(s.ChangeX));
                if (s.ChangeX > 0.0f && s.PreviousX >= 0.0f && s.FirstDirection < 0.0f) s.Reversals++;
                if (s.ChangeX <= 0.0f && s.PreviousX <= 0.0f && s.FirstDirection > 0.0f) s.Reversals++;
                s.PreviousX = s.ChangeX;
            } else if (Seconds(s.Moved, now) > 3.0) {
                s.Peak = s.FirstDirection = s.PreviousX = 0.0f;
                s.Reversals = 0;
            }
            if (s.Reversals >= 2) {
                // FirstDirection gives the sign and also a factor of the size: the changes above
                // give 0.5 * -0.5 = -0.25.
                args->Vector[2] = std::clamp(s.Peak * s.FirstDirection, -1.0f, 1.0f);
                Fire(args);
                s.Peak = s.FirstDirection = s.PreviousX = 0.0f;
                s.Reversals = 0;
            }
            s.LastX = x;
            s.LastZ = z;
            break;
        }
        case KIND_SAW: {
            SawState& s = m_Saw[r];
            float x = Axis(device, r, 16), y = Axis(device, r, 17), z = Axis(device, r, 18);
            // Outside this range of x and y the whole step is left out: the sum, the frame count
            // and the timeout below all stand still.
            if (x < -1.0f || x > 1.0f || y < -3.0f || y > 1.0f) break;
            if (IsSaturated(z)) {
                s.Change *= 0.7f;
                s.Last = 2.0f * s.Change;
            } else {
                s.Change = z - s.Last;
                s.Last = z;
            }
            int64_t now = NowMicroseconds();
            if (std::fabs(s.Change) >= 0.01f) {
                s.Moved = now;
                s.Accumulator = (s.Accumulator + s.Change) * 0.95f;
                if (s.Accumulator < s.Lowest) {
                    s.Lowest = s.Accumulator;
                    s.LowestFrame = s.Frames;
                }
                if (s.Accumulator > s.Highest) {
                    s.Highest = s.Accumulator;
                    s.HighestFrame = s.Frames;
                }
            }
            // A frame number of 0 means that no low is held; HighestFrame works the same way for
            // the high.
            if (s.LowestFrame > 0) {
                // A low followed by a climb past 0.1 fires 1, and the block below mirrors it with
                // -1. Say the sum falls to -0.5 and climbs to 0.15: 1 fires, the low is dropped
                // and the high of 0.15 stays, so a fall below -0.1 then fires -1. The pass that
                // finds the first extreme only arms the gesture.
                if (s.Armed && s.Accumulator > 0.1f) {
                    args->Vector[2] = 1.0f;
                    Fire(args);
                    s.Lowest = 0.0f;
                    s.LowestFrame = 0;
                    s.Accumulator = 0.0f;
                } else if (!s.Armed) {
                    s.Armed = 1;
                }
            }
            if (s.HighestFrame > 0) {
                if (s.Armed && s.Accumulator < -0.1f) {
                    args->Vector[2] = -1.0f;
                    Fire(args);
                    s.Highest = 0.0f;
                    s.HighestFrame = 0;
                    s.Accumulator = 0.0f;
                } else if (!s.Armed) {
                    s.Armed = 1;
                }
            }
            // Half a second without a change of at least 0.01 ends the sawing, and the next
            // extreme must arm it again.
            if (Seconds(s.Moved, now) > 0.5) {
                s.Accumulator = 0.0f;
                s.Armed = 0;
                s.Lowest = s.Highest = 0.0f;
                s.LowestFrame = s.HighestFrame = 0;
            }
            s.Frames++;
            break;
        }
        case KIND_SWING: {
            SwingState& s = m_Swing[r];
            float reading[3] = {Axis(device, r, 16), Axis(device, r, 17), Axis(device, r, 18)};
            for (int a = 0; a < 3; a++) FollowAxis(reading[a], 0.6f, s.Last[a], s.Change[a]);
            for (float& v : s.Velocity) v *= 0.9f;
            float k = std::fabs(s.Change[2]);
            float w = 1.0f - k * k;
            if (w > 0.0f) {
                s.Velocity[0] += w * s.Change[0];
                s.Velocity[1] += w * s.Change[1];
            }
            s.Velocity[2] = 0.0f;
            int64_t now = NowMicroseconds();
            if (Length(s.Velocity) >= 0.3f) {
                float d = s.Velocity[1];
                s.Moved = now;
                // The first strong step sets how many turns of y must pass before one fires.
                // Starting negative, the turn to positive takes Strokes from 1 to 0 and the turn
                // back fires. Starting positive, Strokes is 2 and one more turn is needed, so the
                // firing again falls on a turn to negative.
                if (s.Frames == 0) {
                    if (d > 0.0f) {
                        s.Strokes = 2;
                        s.Velocity[0] = s.Velocity[1] = s.Velocity[2] = 0.0f;
                    } else {
                        s.Strokes = 1;
                    }
                    s.Direction = d;
                } else if ((d > 0.0f && s.Direction < 0.0f) || (d < 0.0f && s.Direction > 0.0f)) {
                    if (s.Strokes == 0) {
                        args->Vector[1] = 1.0f;
                        Fire(args);
                        // The increment below brings this to 0, so the next strong step starts a
                        // new count.
                        s.Frames = -1;
                        s.Strokes = 1;
                        s.Velocity[0] = s.Velocity[1] = s.Velocity[2] = 0.0f;
                    } else {
                        s.Strokes--;
                    }
                    s.Direction = d;
                }
                s.Frames++;
            } else if (Seconds(s.Moved, now) > 1.0) {
                // More than a second without a strong step forgets the strokes, so separate
                // movements far apart do not add up to a swing.
                s.Frames = s.Strokes = 0;
                s.Velocity[0] = s.Velocity[1] = s.Velocity[2] = 0.0f;
            }
            break;
        }
        default:
            // PullZ and unknown kinds raise nothing.
            break;
    }
}
