/*
 * Turns the height of a sliding button into electric power and a logic signal. Player input never
 * switches the socket directly: the interaction and event methods only set the speed of the
 * slider's motor, physics moves the button, and Tick compares its travel with a mark to set the
 * source level and the outputs. The job event must first build the skeleton, the slider and the
 * source that these steps share. Start and Stop swap the drawn skeleton between the posed one and
 * the part's own. Settings and the record tail go through shared behaviours driven by one table of
 * constants.
 */
#include "game/parts/zbwiipowersocketbutton.h"

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiPowerSocketButton, ZBWiiPart)

namespace zbwiipowersocketbutton {
using B = ZBWiiPartBehaviours;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// The device keeps a skeleton posed from the bodies; explosions leave them alone.
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_DEVICE_0x800;
// Object flags of the logic value.
constexpr uint32_t kLogicValueFlags = 4;
// The socket's settings, events and record form in the shared behaviours' terms.
const B::ClassConstants kConstants = {"ZBWiiPowerSocketButton",
                                      false,
                                      B::EVENT_SPECIAL_DOWN | B::EVENT_SPECIAL_UP,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_NONE,
                                      0.0f,
                                      0.0f,
                                      false,
                                      0.0f,
                                      0.0f,
                                      0,
                                      nullptr,
                                      B::OUTPUT_LOGIC,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_COLOR_U8,
                                      ZBWiiPowerSocketButton::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};
}  // namespace zbwiipowersocketbutton

// The same table goes to the interaction start, the settings and both directions of the record
// tail, so a change to it can alter the saved form as well as the behaviour.
const ZBWiiPartBehaviours::ClassConstants& ZBWiiPowerSocketButton::Constants() {
    return zbwiipowersocketbutton::kConstants;
}

ZBWiiPowerSocketButton::ZBWiiPowerSocketButton()
    : m_pElectricityValue(nullptr),
      m_pSourceShape(nullptr),
      m_pSourceData(nullptr),
      m_matCableTag(FMatrix4::IDENTITY),
      m_iLogicOutTag(-1),
      m_grSwitchSample(),
      m_iColor(DEFAULT_COLOR),
      m_pSkeleton(nullptr),
      m_matButtonBoneRest(FMatrix4::IDENTITY),
      m_iButtonBone(-1) {
    using namespace zbwiipowersocketbutton;
    ClearEntityFlags(kDrawnAndTicked);
    // Only the click is asked for here; the shared part job brings the model, the description and
    // the colour shaders.
    const JobEntry extra[] = {
        {"PowerSocketButton", "PowerSocketButtonSwitchSample", reinterpret_cast<FObject**>(&m_grSwitchSample.Sound),
         FSample::StaticGetClass()},
    };
    QueuePartJob("PowerSocketButton", extra);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    // Added with OR, so that flags set by the base stay.
    PhysicsFlags |= kPhysicsFlags;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 1.0f);
    m_Highlight.Scale = FVector3(0.8f, 1.2f, 1.0f);
}

ZBWiiPowerSocketButton::~ZBWiiPowerSocketButton() {
    FtSafeRelease(m_grSwitchSample.Sound);
    FtSafeRelease(m_pSourceData);
    FtSafeRelease(m_pSourceShape);
    FtSafeRelease(m_pElectricityValue);
    FtSafeRelease(m_pSkeleton);
}

// Both the start and the end of an interaction take their handlers from here, so the pointers
// removed are the same as those registered.
ZBWiiPartBehaviours::Handlers ZBWiiPowerSocketButton::ButtonHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiPowerSocketButton::SpecialDown);
    handlers.SpecialUp = static_cast<FObject::HANDLER>(&ZBWiiPowerSocketButton::SpecialUp);
    return handlers;
}

// Looked up on each call, not stored; callers must expect -1 for a model without this part.
int32_t ZBWiiPowerSocketButton::ButtonPart() const { return ZBWiiSignalSteps::FindModelPart(this, "PowerSocketButton"); }

float ZBWiiPowerSocketButton::GetOutputLevel() const { return m_pSourceData ? m_pSourceData->Level : 0.0f; }

// ---- the run -------------------------------------------------------------------------

void ZBWiiPowerSocketButton::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    // In the editor, while hidden or before the source is built, the level and the outputs are
    // left untouched.
    if (!IsVisible() || !m_pSourceData || !level || level->IsEditor()) return;
    // The button's travel from its rest (negative when pressed); a model
    // without the button reads none.
    const float y = ZBWiiSkeletalDevice::BoneDisplacement(this, m_iButtonBone, m_matButtonBoneRest).y;
    bool switched = false;
    // The level doubles as the on/off state, and this class writes only 0 or the full level, so
    // comparing floats exactly works. With the mark at -0.05, travel of -0.07 switches on and
    // -0.03 switches off again. At exactly -0.05 neither branch is taken and the state holds.
    if (m_pSourceData->Level == 0.0f && y < SWITCH_DEPTH) {
        m_pSourceData->Level = ZBWiiElectricHelpers::SOURCE_LEVEL;
        switched = true;
    } else if (m_pSourceData->Level == ZBWiiElectricHelpers::SOURCE_LEVEL && y > SWITCH_DEPTH) {
        m_pSourceData->Level = 0.0f;
        switched = true;
    }
    // Played on a change only, so a button held down clicks once.
    if (switched) ZBWiiActionSound::Play(this, m_grSwitchSample, ZBWiiActionSound::Options(), input);
    // Lowered and raised anew at each tick, so the mask follows the present operator. If a player
    // lets go while a body still holds the button down, the output stays high but its mask becomes
    // 0.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    if (m_pSourceData->Level != 0.0f) {
        // The stored player bit counts only while the part is operated; otherwise the mask is 0.
        const uint32_t mask = (GetPartFlags() & PART_OPERATED) ? GetInteractive().PlayerBit : 0;
        ZBWiiSignalSteps::SetOutputs(this, true, mask);
    }
}

void ZBWiiPowerSocketButton::Start() {
    ZBWiiPart::Start();
    // The button's bone index also serves as its body index in the device calls below.
    FPhysicsDevice* device = GetPhysicsDevice();
    // Body -1 would address every body of the socket: without a button no
    // body is touched.
    if (device && m_iButtonBone >= 0) device->EnableGravity(this, m_iButtonBone, 0);
    // From here the part draws the skeleton that the physics device poses; Stop undoes this.
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    // The button slides against body 0, the socket itself, so contacts between the two would
    // hinder its travel.
    if (device && m_iButtonBone >= 0) device->EnableCollision(this, this, 0, m_iButtonBone, 0);
    ZBWiiElectricHelpers::Place(this, m_pSourceShape, m_matCableTag);
    // Starting from 0 lets the first tick judge the button's position; one already below the mark
    // then switches on with a click.
    if (m_pSourceData) m_pSourceData->Level = 0.0f;
}

void ZBWiiPowerSocketButton::Stop() {
    // The part's own skeleton is put back before the base stops. The source level is not reset
    // here; the next Start does that.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

void ZBWiiPowerSocketButton::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiPowerSocketButton::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), ButtonHandlers(), interactive);
}

void ZBWiiPowerSocketButton::InteractionStop() {
    // Removes the two handlers set up when the interaction began, so a later press of the button
    // no longer reaches this socket.
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(FName("SpecialDown"), this, ButtonHandlers().SpecialDown);
        events->RemoveEventHandler(FName("SpecialUp"), this, ButtonHandlers().SpecialUp);
    }
    // With the release handler gone, nothing else would reverse the motor if the player stopped
    // operating while still pressing, and the button would stay down.
    ZBWiiSkeletalDevice::SetMotorSpeed(this, RELEASE_SPEED);
    ZBWiiPart::InteractionStop();
}

void ZBWiiPowerSocketButton::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    // Tick reads this flag to decide whether the outputs carry the player's mask.
    RaisePartFlags(PART_OPERATED);
    // The negative speed drives the button towards its lower limit of -0.1, past the mark at
    // -0.05. The socket switches on only when Tick finds it there, so a blocked button gives no
    // power.
    ZBWiiSkeletalDevice::SetMotorSpeed(this, PRESS_SPEED);
}

void ZBWiiPowerSocketButton::InteractionDirectStop() {
    ZBWiiSkeletalDevice::SetMotorSpeed(this, RELEASE_SPEED);
    // Until the button has risen above the mark the outputs may still be high, but with the flag
    // cleared their mask is 0.
    ClearPartFlags(PART_OPERATED);
    ZBWiiPart::InteractionDirectStop();
}

void ZBWiiPowerSocketButton::SpecialDown(FObject*, void* arguments) {
    // Events of players who are not operating this socket are ignored; the operator's press only
    // sets the motor going.
    if (ZBWiiDragTurn::FromOperator(this, arguments)) ZBWiiSkeletalDevice::SetMotorSpeed(this, PRESS_SPEED);
}

void ZBWiiPowerSocketButton::SpecialUp(FObject*, void* arguments) {
    // The motor turns upwards again, and the switching off follows when Tick sees the button above
    // the mark.
    if (ZBWiiDragTurn::FromOperator(this, arguments)) ZBWiiSkeletalDevice::SetMotorSpeed(this, RELEASE_SPEED);
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiPowerSocketButton::Destroyed() {
    using H = ZBWiiElectricHelpers;
    // The wires are destroyed first, while the slots still lead to them; once every slot has let
    // go they could not be found from here.
    H::DestroyPartnersNamed(this, FName("Logic"));
    H::DestroyPartnersNamed(this, FName("Info"));
    H::LetGoAll(this);
    ZBWiiActionSound::Stop(this, m_grSwitchSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiPowerSocketButton::Show(int show) {
    ZBWiiPart::Show(show);
    // The cable is freed, not destroyed, so it stays in the level when the socket is hidden.
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_FREE);
}

void ZBWiiPowerSocketButton::Customize(const FName& name, const CustomizeValue& value) {
    // The shared code gets the address of the colour to change it, and the model part on which the
    // new colour is to show.
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_iColor, ButtonPart());
}

int32_t ZBWiiPowerSocketButton::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_iColor);
}

int ZBWiiPowerSocketButton::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The part is passed twice, once as a part and once as the logic base it also derives from.
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiPowerSocketButton::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

int ZBWiiPowerSocketButton::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // The tail follows the base record, and Import must read in the same order. Its byte holds the
    // colour in the upper four bits: colour 4 with player bits 3 gives 0x43.
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_iColor);
}

int ZBWiiPowerSocketButton::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // Checked before the tail, so that colour and connectors are not read from an archive that has
    // already failed; the last line checks again for a failure inside the tail.
    if (archive->IsFailed()) return 0;
    // The logic tag is -1 until the build has found it, so the build should come before the
    // import.
    ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_iColor, ButtonPart(), m_iLogicOutTag, -1);
    return archive->IsFailed() ? 0 : 1;
}

void ZBWiiPowerSocketButton::UpdateModelInstance() {
    const int32_t button = ButtonPart();
    // Without the button part there is nothing to colour, and -1 must not be passed on as a part
    // index.
    if (button >= 0) UpdateColorShader(m_iColor, button);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiPowerSocketButton::EventJobDone(FObject* sender, void* arguments) {
    using H = ZBWiiElectricHelpers;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The socket completes once.
    if (m_pElectricityValue) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_pSkeleton = S::CopySkeleton(instance);
    // Without a skeleton the bone stays -1 and the rest pose stays the identity, which Start and
    // Tick allow for.
    if (m_pSkeleton) {
        m_iButtonBone = S::FindBone(m_pSkeleton, "BoneButton");
        // Taken before physics has moved anything; Tick measures the button's travel from this
        // pose.
        m_matButtonBoneRest = S::BoneLocal(m_pSkeleton, m_iButtonBone);
    }
    FSkeletalModel* model = S::ModelOf(this);
    // The slider is added to a copy, so that it belongs to this socket and not to the model's own
    // set-up.
    if (FPhysicsSetup* setup = instance ? S::CopyPhysicsSetup(model, m_iButtonBone) : nullptr) {
        S::Slider slider;
        slider.Body = m_iButtonBone;
        slider.Anchor = S::BoneTagOrigin(model->GetSkeleton(), "Joint");
        // The travel runs from -0.1 to 0, with the switching mark halfway.
        slider.Lower = LOWER_LIMIT;
        slider.Upper = UPPER_LIMIT;
        // The motor pushes upwards from the start, which holds an untouched button against the
        // upper limit, at its rest.
        slider.Speed = RELEASE_SPEED;
        slider.Force = MOTOR_FORCE;
        S::AppendSlider(setup, slider);
        S::GiveSetup(instance, setup);
        // The instance has been given the set-up, so the reference from the copy is returned here.
        setup->Release();
    }
    // Without a source there is no logic output and no colouring either.
    if (!H::BuildSocketSource(this, &m_pElectricityValue, &m_pSourceShape, &m_pSourceData, &m_matCableTag)) return;
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    if (AddLogicValue(this, zbwiipowersocketbutton::kLogicValueFlags)) {
        AddLogicOutShape(this, m_iLogicOutTag);
    }
    // Comes last because it needs the instance made above; it shows the colour already held in the
    // part.
    UpdateModelInstance();
}
