/*
 * Adds up the scores of the watched players on each step of a running level, shows the sum on
 * three digit cylinders and fires the logic output once a target is met. Customize and Import set
 * the target, Start picks the opening state from it, and Tick moves that state along. The
 * cylinders and mesh indices come from EventJobDone, and until then UpdateShader and
 * UpdateModelInstance do nothing. Wires, the shared parts of the record and the output levels are
 * handled by ZBWiiSignalSteps.
 */
#include "game/parts/zbwiicounter.h"

#include <algorithm>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"

namespace zbwiicounter {
// Units, tens, hundreds.
const char* const kCylinderMeshes[ZBWiiCounter::CYLINDER_COUNT] = {"CounterCylinder3Mesh", "CounterCylinder2Mesh",
                                                                    "CounterCylinder1Mesh"};
// Passed to ReduceColor both for the "Color" setting and for a loaded record, so the two ways in
// bring a colour into range by the same rule.
constexpr int32_t kColorCount = 5;
}  // namespace zbwiicounter

FIMPLEMENT_CLASS(ZBWiiCounter, ZBWiiPart)

ZBWiiCounter::ZBWiiCounter()
    : m_iState(STATE_COUNTING),
      m_iTarget(0),
      m_iCount(0),
      m_iType(1),
      m_iColor(4),
      m_aiCylinderMesh{-1, -1, -1},
      m_iLogicOutTag(-1),
      m_apCylinderShader{},
      m_iBodyMesh(-1),
      m_iLogicMesh(-1) {
    // The mesh indices start at -1 and the shader instances at null, which the update methods take
    // as "not there yet", so settings may arrive before the model does.
    ZBWiiSignalSteps::Construct(this, FVector3(1.2f, 0.9f, 1.0f));
    QueuePartJob("Counter", nullptr, 0, "CounterBody");
    RaiseEntityFlags(FLAG_STATIC);
    SetPositionGridSize(FVector2(0.1f, 0.1f));
    SetRotationGridSize(0.0f);
}

ZBWiiCounter::~ZBWiiCounter() {
    for (FWiiShaderInstance*& cylinder : m_apCylinderShader) FtSafeRelease(cylinder);
}

FWiiShaderInstance* ZBWiiCounter::GetCylinderShader(int cylinder) const {
    return cylinder >= 0 && cylinder < CYLINDER_COUNT ? m_apCylinderShader[cylinder] : nullptr;
}

int32_t ZBWiiCounter::GetCylinderMesh(int cylinder) const {
    return cylinder >= 0 && cylinder < CYLINDER_COUNT ? m_aiCylinderMesh[cylinder] : -1;
}

int32_t ZBWiiCounter::SumScores(uint32_t mask) {
    FUserManager* users = FtGetUserManager();
    if (!users) return 0;
    FLocked locked(users);
    // The sum is kept in 64 bits and brought into the int32 range only on return, so a huge total
    // stays at the limit instead of wrapping round and falling below the target.
    int64_t sum = 0;
    for (int i = 0; i < users->GetUserCount(); i++) {
        FUser* user = users->GetUser(i);
        FObject* object = user ? user->GetUserData() : nullptr;
        // A user without user data, or with data of another class, is passed over; the cast below
        // relies on this check.
        if (!object || !object->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
        const ZBWiiUserData* data = static_cast<const ZBWiiUserData*>(object);
        // An index outside 0 to 31 would shift by a negative or too large count.
        const int32_t player = data->GetPlayerNumber();
        if (player < 0 || player >= 32 || !(mask & (1u << player))) continue;
        sum += data->GetScore();
    }
    return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : int32_t(sum));
}

// ---- display and visibility ------------------------------------------------------------

void ZBWiiCounter::UpdateShader(int32_t number) {
    number = std::clamp(number, 0, DISPLAY_MAX);
    // For 407 the digits are 7, 0 and 4, units first to match the mesh order, and the translations
    // become 0.4375, 0 and 0.25. A cylinder without a mesh or shader instance is left out.
    const int32_t digits[CYLINDER_COUNT] = {number % 10, (number / 10) % 10, (number / 100) % 10};
    for (int i = 0; i < CYLINDER_COUNT; i++) {
        if (!m_apCylinderShader[i] || m_aiCylinderMesh[i] < 0) continue;
        m_apCylinderShader[i]->SetTranslation(0, FVector2(0.0f, float(digits[i]) * CELL_HEIGHT));
    }
}

void ZBWiiCounter::UpdateModelInstance() {
    if (m_iBodyMesh >= 0) UpdateColorShader(m_iColor, m_iBodyMesh);
}

void ZBWiiCounter::UpdateVisibility(int) {
    // The type is tested first, so the game is asked only for type 0; with no game at hand a type
    // 0 counter is hidden.
    if (m_iType != 0 || (GetGame() && GetGame()->GetCurrentEditorMode())) {
        RaiseEntityFlags(FLAG_VISIBLE);
    } else {
        ClearEntityFlags(FLAG_VISIBLE);
    }
    ZBWiiSignalSteps::ShowModelPart(this, m_iLogicMesh, m_iType == 0);
}

// ---- the run ---------------------------------------------------------------------------

void ZBWiiCounter::Start() {
    ZBWiiPart::Start();
    // A target of 0 means there is none: the state stays at counting and the output never fires.
    // Setting the state here also takes a counter that finished its last run out of STATE_DONE.
    m_iState = m_iTarget != 0 ? STATE_TOWARDS_TARGET : STATE_COUNTING;
    m_iCount = 0;
    UpdateShader(0);
    UpdateVisibility();
}

void ZBWiiCounter::Stop() {
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    // The state and the count keep their last values after a stop; Start resets them.
    UpdateShader(m_iTarget);
    ZBWiiPart::Stop();
}

void ZBWiiCounter::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!level || level->IsEditor()) return;
    // With no players watched the step ends here, so neither the count, the state nor the display
    // changes.
    const uint32_t mask = GetPartInteractiveFlags();
    if (!mask) return;
    switch (m_iState) {
        case STATE_COUNTING:
        case STATE_TOWARDS_TARGET:
            // The sum is taken afresh on each step rather than added to, so a falling score lowers
            // the count too. With a target of 50 and scores of 30 and 25, the count becomes 55 and
            // the state moves to reached.
            m_iCount = SumScores(mask);
            // The unclamped sum meets the target.
            if (m_iState == STATE_TOWARDS_TARGET && m_iCount >= m_iTarget) m_iState = STATE_REACHED;
            break;
        // The count is no longer updated from here on, so the cylinders hold the sum that met the
        // target. The outputs are set once, and STATE_DONE then keeps the switch idle.
        case STATE_REACHED:
            ZBWiiSignalSteps::SetOutputs(this, true, mask);
            m_iState = STATE_DONE;
            break;
        default:
            break;
    }
    UpdateShader(m_iCount);
}

// ---- settings, slots, records ------------------------------------------------------------

void ZBWiiCounter::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiPart::Destroyed();
}

void ZBWiiCounter::Customize(const FName& name, const CustomizeValue& value) {
    const int32_t v = value.Value;
    // The other digits as they read before the change; a digit given is kept within 0 to 9.
    const int32_t hundreds = GetCustomizeValue(FName("Value1"));
    // All three digits are read before the name is looked at, since each "Value" setting rebuilds
    // the whole target from them. With a target of 250, "Value2" set to 7 gives 270, and set to 12
    // gives 290.
    const int32_t tens = GetCustomizeValue(FName("Value2"));
    const int32_t units = GetCustomizeValue(FName("Value3"));
    if (name == FName("Loose")) {
        Loose(v != 0);
    } else if (name == FName("Type")) {
        m_iType = v != 0 ? 1 : 0;
        UpdateVisibility();
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(v, zbwiicounter::kColorCount);
        UpdateModelInstance();
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(v);
    } else if (name == FName("Value1")) {
        m_iTarget = std::clamp(v, 0, 9) * 100 + tens * 10 + units;
        UpdateShader(m_iTarget);
    } else if (name == FName("Value2")) {
        m_iTarget = hundreds * 100 + std::clamp(v, 0, 9) * 10 + units;
        UpdateShader(m_iTarget);
    } else if (name == FName("Value3")) {
        m_iTarget = hundreds * 100 + tens * 10 + std::clamp(v, 0, 9);
        UpdateShader(m_iTarget);
    }
}

int32_t ZBWiiCounter::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Type")) return m_iType;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    // Takes away the thousands so that one digit is left even for a loaded target above 999: 1234
    // gives 12 - 10 = 2. "Value2" works the same way with the hundreds.
    if (name == FName("Value1")) return m_iTarget / 100 - (m_iTarget / 1000) * 10;
    if (name == FName("Value2")) return m_iTarget / 10 - (m_iTarget / 100) * 10;
    if (name == FName("Value3")) return m_iTarget % 10;
    return 0;
}

int ZBWiiCounter::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiCounter::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

// The counter's own fields lie between the shared head and tail: 16 bits of player mask, one byte
// with the type in the low half and the colour in the high half (type 1 and colour 4 give 0x41),
// then 16 bits of target. Import must read them in the same order and widths.
int ZBWiiCounter::Export(FArchive* archive) {
    if (!ZBWiiSignalSteps::ExportRecordHead(this, archive)) return 0;
    *archive << uint16_t(GetPartInteractiveFlags() & 0xFFFF) << uint8_t((m_iType & 0x0F) | ((m_iColor & 0x0F) << 4))
             << uint16_t(uint32_t(m_iTarget) & 0xFFFF);
    return ZBWiiSignalSteps::ExportRecordTail(this, archive);
}

// A stored target is kept as read (0 to 65535); the cylinders show it
// brought into 0 to 999, the comparison uses it whole.
int ZBWiiCounter::Import(FArchive* archive) {
    if (!ZBWiiSignalSteps::ImportRecordHead(this, archive)) return 0;
    uint16_t mask = 0, target = 0;
    uint8_t typeAndColor = 0;
    *archive >> mask >> typeAndColor >> target;
    if (archive->IsFailed()) return 0;
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, m_iLogicOutTag, ZBWiiSignalSteps::SKIP,
                                       ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP);
    // The counter's own fields are assigned only past this check, so a record that breaks off
    // leaves the type, colour and target as they were.
    if (archive->IsFailed()) return 0;
    SetPartInteractiveFlags(mask);
    m_iType = (typeAndColor & 0x0F) != 0 ? 1 : 0;
    m_iColor = ZBWiiPartBehaviours::ReduceColor(typeAndColor >> 4, zbwiicounter::kColorCount);
    m_iTarget = target;
    m_iState = m_iTarget != 0 ? STATE_TOWARDS_TARGET : STATE_COUNTING;
    UpdateShader(m_iTarget);
    UpdateModelInstance();
    UpdateVisibility();
    return 1;
}

void ZBWiiCounter::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // Nothing below runs until Complete reports true, as the part lookups need the loaded model.
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    FModel* model = GetModel();
    FModelInstance* instance = GetModelInstance();
    for (int i = 0; i < CYLINDER_COUNT; i++) {
        // Each cylinder needs an instance of its own because the digit is chosen by the instance's
        // translation; a shared one would show the same digit three times. The destructor releases
        // them.
        m_apCylinderShader[i] = static_cast<FWiiShaderInstance*>(FObject::StaticConstructObject(
            FWiiShaderInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
        m_aiCylinderMesh[i] = model ? model->FindPart(0, FName(zbwiicounter::kCylinderMeshes[i])) : -1;
        FModelInstance::Part* part =
            instance && m_aiCylinderMesh[i] >= 0 ? instance->GetPart(0, m_aiCylinderMesh[i]) : nullptr;
        if (!part || !m_apCylinderShader[i]) continue;
        FShader* shader = part->GetShader();
        if (shader && shader->IsKindOf(FWiiShader::StaticGetClass())) {
            m_apCylinderShader[i]->Init(static_cast<FWiiShader*>(shader));
        }
        part->SetShaderInstance(m_apCylinderShader[i]);
    }
    m_iBodyMesh = model ? model->FindPart(0, FName("CounterBodyMesh")) : -1;
    m_iLogicMesh = model ? model->FindPart(0, FName("CounterLogicMesh")) : -1;
    UpdateShader(0);
    // The tag must be found before the output shape is added at it. Connect and Import pass the
    // same tag on later.
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    AddLogicOutShape(this, m_iLogicOutTag);
    UpdateShader(0);
    UpdateModelInstance();
    UpdateVisibility();
}
