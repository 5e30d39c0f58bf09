// ZBWiiPart: grid placement. A part's position is a whole number of position
// steps from the grid origin, its rotation a whole number of rotation steps
// and its scale a whole number of scale steps; the part keeps those numbers
// and builds its transform from them.
#include <cmath>
#include <cstdint>

#include "engine/input/inputmap.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiuserdata.h"
#include "engine/system/textdevice.h"
#include "game/parts/zbwiipart.h"

namespace zbwiipartgrid {
constexpr float kPi = 3.14159265358979323846f;
// The grid origin and the usable area.
constexpr float kOriginX = -8.0f;
constexpr float kMinX = -7.5f;
constexpr float kMaxX = 7.5f;
constexpr float kMinY = 0.0f;
constexpr float kMaxY = 11.5f;

// The nearest grid line, halves rounding up; no snapping without a step.
float Snap(float value, float step) {
    if (step == 0.0f) return value;
    return step * std::floor((value + 0.5f * step) / step);
}
// A cell number from a number of steps, rounded half up. Values outside
// what a cell can hold are held at its limits rather than converted
// undefined.
uint32_t Cell(float steps) {
    const float rounded = 0.5f + steps;
    if (!(rounded > 0.0f)) return 0;
    if (rounded >= 2147483647.0f) return 2147483647u;
    return uint32_t(int32_t(rounded));
}
}  // namespace zbwiipartgrid

void ZBWiiPart::SetPositionGridSize(const FVector2& step) {
    if (!(step.x > 0.0f) || !(step.y > 0.0f) || !std::isfinite(step.x) || !std::isfinite(step.y)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Part: a position grid step must be a positive number; kept %g, %g.\n",
               double(m_PositionStep.x), double(m_PositionStep.y));
        return;
    }
    m_PositionStep = step;
}

void ZBWiiPart::SetRotationGridSize(float degrees) {
    if (!(degrees >= 0.0f) || !std::isfinite(degrees)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Part: a rotation grid step must be 0 or more degrees; kept %g.\n",
               double(m_RotationStep));
        return;
    }
    m_RotationStep = degrees;
}

void ZBWiiPart::MoveTo(const FVector2& wanted) {
    using namespace zbwiipartgrid;
    if (!std::isfinite(wanted.x) || !std::isfinite(wanted.y)) return;
    FVector2 position(std::fmin(std::fmax(wanted.x, kMinX), kMaxX), std::fmin(std::fmax(wanted.y, kMinY), kMaxY));
    GetLimitedPosition(position, &position, -1);
    const FName logic("Logic");
    for (int i = 0; i < m_ConnectSlots.GetCount(); i++) {
        const ConnectSlotData& slot = m_ConnectSlots[i];
        if (slot.Name == logic || slot.State != SLOT_CONNECTED || !slot.Partner) continue;
        slot.Partner->GetLimitedPosition(position, &position, slot.PartnerSlot);
    }
    // A connector that cannot say where the part may go leaves it where it is.
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
    position.x = Snap(position.x, m_PositionStep.x);
    position.y = Snap(position.y, m_PositionStep.y);
    const uint32_t cx = Cell((-kOriginX + position.x) / m_PositionStep.x);
    const uint32_t cy = Cell(position.y / m_PositionStep.y);
    // An operated part goes back to its stored cell when the run stops.
    if (!(m_PartFlags & PART_OPERATED)) SetGridCell(cx, cy);
    MoveToGrid(cx, cy);
    for (int i = 0; i < m_ConnectSlots.GetCount(); i++) {
        ZBWiiPart* partner = m_ConnectSlots[i].Partner;
        if (!partner) continue;
        partner->AddRef();
        partner->UpdateConnection(this);
        partner->Release();
    }
}

void ZBWiiPart::MoveToGrid(uint32_t x, uint32_t y) {
    SetPosition(FVector3(float(x) * m_PositionStep.x + zbwiipartgrid::kOriginX, float(y) * m_PositionStep.y, 0.0f));
}

void ZBWiiPart::RotateTo(float angle) {
    using namespace zbwiipartgrid;
    if (!std::isfinite(angle)) return;
    float d = -angle * 180.0f / kPi;
    if (d < 0.0f) {
        d += 360.0f;
    } else if (d > 360.0f) {
        d -= 360.0f;
    }
    // Angles beyond a whole turn either way come into the turn as well.
    if (d < 0.0f || d > 360.0f) {
        d = std::fmod(d, 360.0f);
        if (d < 0.0f) d += 360.0f;
    }
    const float s = m_RotationStep;
    uint32_t n = 0;
    if (s != 0.0f) {
        d = Snap(d, s);
        n = Cell(d / s);
    }
    if (!(m_PartFlags & PART_OPERATED)) m_RotationStepNumber = n;
    RotateToGrid(n);
    for (int i = 0; i < m_ConnectSlots.GetCount(); i++) {
        ZBWiiPart* partner = m_ConnectSlots[i].Partner;
        if (!partner) continue;
        partner->AddRef();
        partner->UpdateConnection(this);
        partner->Release();
    }
}

void ZBWiiPart::RotateToGrid(uint32_t step) {
    m_RotationStepNumber = step;
    const float a = zbwiipartgrid::kPi * (float(step) * m_RotationStep) / 180.0f;
    SetRotation(FQuaternion(0.0f, 0.0f, std::sin(0.5f * a), std::cos(0.5f * a)));
}

float ZBWiiPart::GetRotationOffset() const {
    return zbwiipartgrid::kPi * (float(m_RotationStepNumber) * m_RotationStep) / 180.0f;
}

void ZBWiiPart::ScaleTo(const FVector2& scale) {
    using namespace zbwiipartgrid;
    if (!std::isfinite(scale.x) || !std::isfinite(scale.y)) return;
    const float sx = Snap(scale.x, m_ScaleStep.x);
    const float sy = Snap(scale.y, m_ScaleStep.y);
    m_ScaleCell[0] = Cell(sx / m_ScaleStep.x);
    m_ScaleCell[1] = Cell(sy / m_ScaleStep.y);
    ScaleToGrid(m_ScaleCell[0], m_ScaleCell[1]);
}

void ZBWiiPart::ScaleToGrid(uint32_t x, uint32_t y) {
    SetScale(FVector3(float(x) * m_ScaleStep.x, float(y) * m_ScaleStep.y, 1.0f));
}

void ZBWiiPart::EventCursorChange(FObject*, void* arguments) {
    // A part still loading is not moved.
    if (GetFlags() & FLAG_JOB_PENDING) return;
    FollowCursor(arguments);
}

void ZBWiiPart::FollowCursor(void* arguments) {
    using namespace zbwiipartgrid;
    // A part its player does not hold is not moved.
    if (!arguments) return;
    const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
    FObject* data = args->User ? args->User->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    ZBWiiUserData* record = static_cast<ZBWiiUserData*>(data);
    if (record->GetPartCurrent() != this) return;
    if (args->Name == FName("IMMPointerPosition")) {
        ZBWiiGame* game = GetGame();
        if (!game) game = record->GetGame();
        if (!game) return;
        const FVector2 pointer(args->Vector[0] + record->GetGrabOffset().x, args->Vector[1] + record->GetGrabOffset().y);
        if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y)) return;
        const FVector2 world = game->GetWorldFromCursorPos(pointer, FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
        MoveTo(FVector2(world.x, world.y));
    } else if (args->Name == FName("IMMPointerRotation")) {
        // The part turns twice as far as the remote, from where it was when the turn began.
        float a = 2.0f * args->Vector[2] - m_SteeringBase - 2.0f * m_SteeringReference;
        if (!std::isfinite(a)) return;
        if (a > kPi) {
            a -= 2.0f * kPi;
        } else if (a < -kPi) {
            a += 2.0f * kPi;
        }
        RotateTo(a);
    }
}
