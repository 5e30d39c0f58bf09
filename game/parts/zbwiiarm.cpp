/*
 * Builds and runs an arm whose forearm swings on one hinge and carries one of five tools.
 * EventJobDone turns the loaded assets into a normal and a mirrored model and makes the fire,
 * light and wind sources. Tool and colour changes go to both models and a flip picks between them;
 * the joint is fitted again after a tool change, because the tool decides which bone moves. In a
 * run the operator's acceleration shifts a target share of the swing, Tick drives the hinge motor
 * towards it, and the reached pose is read back from the physics device's skeleton.
 */
#include "game/parts/zbwiiarm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/render/wiishader.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilightvalue.h"
#include "game/systems/zbwiiwindvalue.h"

FIMPLEMENT_CLASS(ZBWiiArm, ZBWiiPart)

namespace zbwiiarm {
using S = ZBWiiSkeletalDevice;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kPhysicsFlags = FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_DEVICE_0x100;
// Object flags of the instances, shader instances and system values.
constexpr uint32_t kOwnedFlags = 4;
// The model part drawn flag and the flag the glint part has cleared.
constexpr uint32_t kPartDrawn = 0x20;
constexpr uint32_t kGlintClearedFlag = 0x80;
constexpr float kQuarterTurn = 1.5707964f;

// Indexed by the model's PART_ values, so the order must follow that enumeration. Init looks the
// names up once; a negative result marks a part the model lacks, and the code that uses the
// indices skips it.
const char* const kPartNames[ZBWiiArm::Model::PART_COUNT] = {
    "JointMesh", "Rod1",      "Rod2",     "Ventilator", "VentilatorFan", "Match",
    "TennisRacket", "NeedleBB", "NeedleMesh", "HandFist", "HandHold",      "HandGrab"};
// The geometry bones, in the order the model keeps them.
enum GEOMETRY { GEO_FIST_TENNIS, GEO_FIST, GEO_NEEDLE_MATCH };
// Must stay in the order of the enumeration above: Init stores the bone found for each name at the
// same index in GeometryBones, and the tool table refers to bones by that index.
const char* const kGeometryBones[3] = {"BoneGeometryFistTennis", "BoneGeometry", "BoneGeometryNeedleMatch"};

using P = ZBWiiArm::Model;
// The tool table: the parts shown, the geometry bone that moves, the shape
// left out and the shape used (none for the fist).
struct Tool {
    // Places a tool does not need hold -1. Count says how many are read from the front, so the
    // fist's row reads one part and the needle's row three.
    int32_t Parts[3];
    int32_t Count;
    int32_t Geometry;
    const char* Ignored;
    const char* Used;
};
// Indexed by tool type. Needle and match share one geometry body, racket and ventilator another,
// so a row names both the shape to switch off and the one to switch on. The match row, for
// instance, shows the grabbing hand and the match, moves "BoneGeometryNeedleMatch", ignores
// "GeoNeedle" and uses "GeoMatch".
const Tool kTools[ZBWiiArm::TOOL_COUNT] = {
    {{P::PART_HAND_FIST, -1, -1}, 1, GEO_FIST, nullptr, nullptr},
    {{P::PART_HAND_GRAB, P::PART_NEEDLE, P::PART_NEEDLE_BB}, 3, GEO_NEEDLE_MATCH, "GeoMatch", "GeoNeedle"},
    {{P::PART_HAND_GRAB, P::PART_MATCH, -1}, 2, GEO_NEEDLE_MATCH, "GeoNeedle", "GeoMatch"},
    {{P::PART_HAND_HOLD, P::PART_TENNIS_RACKET, -1}, 2, GEO_FIST_TENNIS, "GeoVentilator", "GeoTennis"},
    {{P::PART_HAND_HOLD, P::PART_VENTILATOR, P::PART_VENTILATOR_FAN}, 3, GEO_FIST_TENNIS, "GeoTennis",
     "GeoVentilator"},
};
// Every tool's parts.
const int32_t kToolParts[] = {P::PART_VENTILATOR, P::PART_VENTILATOR_FAN, P::PART_MATCH,   P::PART_TENNIS_RACKET,
                              P::PART_NEEDLE,     P::PART_NEEDLE_BB,      P::PART_HAND_FIST, P::PART_HAND_HOLD,
                              P::PART_HAND_GRAB};

// The needle's actions by class name.
struct NeedleEntry {
    const char* ClassName;
    ZBWiiArm::NeedleAction Action;
};
// The actions are null until SetNeedleAction fills them in, and Contact passes over an entry
// without one. The table is shared by all arms.
NeedleEntry g_aNeedleActions[2] = {{"ZBWiiBalloon", nullptr}, {"ZBWiiSandbag", nullptr}};

// The translation sits in the fourth column of the matrix, so this is the x and y of the placed
// origin; z is dropped because the game plays in a plane.
FVector2 Origin(const FMatrix4& m) { return FVector2(m.m[0][3], m.m[1][3]); }

FMatrix4 WithoutTranslation(const FMatrix4& m) {
    FMatrix4 out = m;
    out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
    return out;
}

// The drawn flag is cleared first and raised again only for a shown part, so the result does not
// depend on the earlier state. A missing instance or a negative index changes nothing.
void ShowPart(FSkeletalModelInstance* instance, int32_t part, bool shown) {
    FModelInstance::Part* found = instance && part >= 0 ? instance->GetPart(0, part) : nullptr;
    if (!found) return;
    found->ClearPartFlags(kPartDrawn);
    if (shown) found->RaisePartFlags(kPartDrawn);
}

// The body's geometry shape of that name gets the ignore flag raised or
// cleared; a name no shape carries changes nothing.
void MarkShape(FPhysicsSetup* setup, int32_t body, const char* name, bool ignored) {
    // The body index is the same number as the index of the geometry bone, which is why callers
    // pass MovingBone. The fist's row has null shape names, and those end here.
    if (!setup || !name || body < 0 || body >= setup->GetBodyCount()) return;
    FGeometry* geometry = setup->GetGeometry(body);
    const int index = geometry ? geometry->FindShape(FName(name)) : -1;
    FGeometry::Shape* shape = index >= 0 ? geometry->GetShape(index) : nullptr;
    if (!shape) return;
    if (ignored) {
        shape->RaiseShapeFlags(FGeometry::SHAPE_IGNORE);
    } else {
        shape->Flags = uint8_t(shape->Flags & ~FGeometry::SHAPE_IGNORE);
    }
}
}  // namespace zbwiiarm

void ZBWiiArm::SetNeedleAction(const char* className, NeedleAction action) {
    for (auto& entry : zbwiiarm::g_aNeedleActions) {
        // The name must match a table entry exactly; a null or unknown name changes nothing.
        // Passing a null action switches the entry off again.
        if (className && std::strcmp(entry.ClassName, className) == 0) entry.Action = action;
    }
}

// ---- the model -----------------------------------------------------------------------

ZBWiiArm::Model::Model(ZBWiiArm* owner, int32_t mirrored)
    : Owner(owner),
      Mirrored(mirrored),
      SkeletalModel(nullptr),
      Instance(nullptr),
      Skeleton(nullptr),
      GlintShader(nullptr),
      Animation(nullptr),
      AnimPosition(0.0f),
      SwingRange(0.0f),
      GlintTime(GLINT_START),
      GlintAlpha(0.0f),
      GlintAngle(0.0f),
      MovingBone(-1),
      GeometryBones{-1, -1, -1},
      GlintParentBone(-1),
      StartInverse(FMatrix4::IDENTITY),
      RotorBone(-1),
      RotorBind(FMatrix4::IDENTITY),
      GlintBone(-1),
      GlintBind(FMatrix4::IDENTITY),
      PhysicsSkeleton(nullptr) {
    for (int32_t& part : Parts) part = -1;
}

ZBWiiArm::Model::~Model() {
    // The clip lets go of the skeleton first, so that it does not hold on to one that is released
    // a few lines further down.
    if (Animation) Animation->SetSkeleton(nullptr);
    FtSafeRelease(PhysicsSkeleton);
    FtSafeRelease(Animation);
    FtSafeRelease(GlintShader);
    FtSafeRelease(Skeleton);
    FtSafeRelease(Instance);
    FtSafeRelease(SkeletalModel);
}

// Zero stands for "no usable clip", whether the clip is missing or its length is negative or not
// finite. Callers test for more than zero before they divide by it.
float ZBWiiArm::Model::Duration() const {
    const float d = Animation ? Animation->GetDuration() : 0.0f;
    return std::isfinite(d) && d > 0.0f ? d : 0.0f;
}

void ZBWiiArm::Model::Init(FSkeletalModel* model, FSkeletalAnimation* animation) {
    using namespace zbwiiarm;
    // Runs once per model: an existing instance ends a second call, and a null model leaves the
    // object empty, a state the other methods check for.
    if (!model || Instance) return;
    model->AddRef();
    SkeletalModel = model;
    Instance = new (Owner, FName::NONE, FName::NONE, kOwnedFlags) FSkeletalModelInstance();
    Instance->Init(model);
    Skeleton = S::CopySkeleton(Instance);
    if (animation) {
        // The clip is cloned because it is bound to this model's own skeleton and posed at this
        // arm's own position; a shared clip would tie several arms to one pose. A clone of the
        // wrong class is released unused.
        FObject* copy = animation->Clone(FName::NONE, FName::NONE, Owner, kOwnedFlags, 1);
        if (copy && copy->IsKindOf(FSkeletalAnimation::StaticGetClass())) {
            Animation = static_cast<FSkeletalAnimation*>(copy);
            Animation->SetSkeleton(Skeleton);
        } else if (copy) {
            copy->Release();
        }
    }
    for (int i = 0; i < 3; i++) GeometryBones[i] = S::FindBone(Skeleton, kGeometryBones[i]);
    RotorBone = S::FindBone(Skeleton, "BoneRotor");
    GlintBone = S::FindBone(Skeleton, "BoneNeedleBB");
    // The rest placements of the rotor and the glint are taken before the clip poses anything.
    // PreDraw builds on them afresh for each frame, so its turns do not add up in the bone.
    RotorBind = S::BoneLocal(Skeleton, RotorBone);
    GlintBind = S::BoneLocal(Skeleton, GlintBone);
    // The set-up is the arm's own, shapes and all: the tools mark its shapes.
    if (FPhysicsSetup* source = model->GetPhysicsSetup()) {
        FObject* copy = source->Clone(FName::NONE, FName::NONE, nullptr, 0, 1);
        if (copy && copy->IsKindOf(FPhysicsSetup::StaticGetClass())) {
            auto* setup = static_cast<FPhysicsSetup*>(copy);
            // The hinge starts with no bodies and zero anchors, which UpdateJoint fills in later.
            // It must stay the last joint of the set-up, because UpdateJoint and GetHinge both
            // find it by taking the last one.
            auto* hinge = new FPhysicsSetup::RevoluteJoint2D();
            hinge->SetJointFlags(0);
            hinge->SetMaxForce(0.0f);
            hinge->SetBodyIndex(0, -1);
            hinge->SetBodyIndex(1, -1);
            hinge->SetAnchor(0, FVector2(0.0f, 0.0f));
            hinge->SetAnchor(1, FVector2(0.0f, 0.0f));
            hinge->SetMotorVelocity(0.0f);
            hinge->SetMaxMotorForce(MOTOR_FORCE);
            setup->AddJoint(hinge);
            // The set-up holds the hinge from here on, so the reference that came with its
            // creation is given back.
            hinge->Release();
            // The mount stands fixed; the geometry bodies move.
            if (setup->GetBodyCount() > 0) setup->SetBodyFlags(0, FPhysicsSetup::BODY_STATIC);
            S::GiveSetup(Instance, setup);
        }
        if (copy) copy->Release();
    }
    for (int i = 0; i < PART_COUNT; i++) Parts[i] = model->FindPart(0, FName(kPartNames[i]));
    // The glint: its own shader instance, faded out.
    if (FModelInstance::Part* glint = Parts[PART_NEEDLE_BB] >= 0 ? Instance->GetPart(0, Parts[PART_NEEDLE_BB]) : nullptr) {
        GlintShader = new (Owner, FName::NONE, FName::NONE, kOwnedFlags) FWiiShaderInstance();
        FShader* shader = glint->GetShader();
        GlintShader->Init(shader && shader->IsKindOf(FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(shader)
                                                                                     : nullptr);
        glint->SetShaderInstance(GlintShader);
        glint->ClearPartFlags(kGlintClearedFlag);
        // Specular and emissive alpha stay at zero; the fading glint is made by PreDraw through
        // the ambient and diffuse alpha.
        GlintShader->SpecularColor.a = 0.0f;
        GlintShader->EmissiveColor.a = 0.0f;
    }
    // The swing's range: the turn of "BoneGeometry" from the clip's start to
    // its end.
    const int32_t fist = GeometryBones[GEO_FIST];
    if (Animation && Skeleton && fist >= 0) {
        // The start transform is copied before the clip moves on, since the next UpdateBones
        // changes the same skeleton. The last call brings the skeleton back to the start pose.
        Animation->UpdateBones(0.0f);
        const FMatrix4 start = Skeleton->GetBoneTransform(fist);
        Animation->UpdateBones(Duration());
        const FMatrix4 end = Skeleton->GetBoneTransform(fist);
        Animation->UpdateBones(0.0f);
        FMatrix4 inverse, turn;
        FtMatrixInverse(&inverse, &start);
        // The end pose is expressed in the frame of the start pose, which leaves just the turn
        // between them. The angle is that between the up vector before and after this turn.
        FtMatrixMultiply(&turn, &end, &inverse);
        const FVector2 up(0.0f, 1.0f);
        FVector2 v;
        FtVec2TransformNormal(&v, &up, &turn);
        // Rounding can push the product slightly past 1, for which acos gives no number, hence the
        // clamp. The result has no sign and lies between 0 and half a turn, so a clip turning 200
        // degrees would read as 160: the swing has to stay within half a turn.
        const float range = std::acos(std::min(std::max(v.x * up.x + v.y * up.y, -1.0f), 1.0f));
        SwingRange = std::isfinite(range) ? range : 0.0f;
    }
    if (Animation) Animation->Reset();
}

void ZBWiiArm::Model::UpdateType(int32_t tool) {
    using namespace zbwiiarm;
    FPhysicsSetup* setup = Instance ? Instance->GetPhysicsSetup() : nullptr;
    // The bodies of the three geometry bones are disabled first, so the tool held before leaves no
    // body behind; the one the new tool needs is enabled again further down. Body and bone indices
    // are the same numbers here.
    for (int32_t bone : GeometryBones) {
        if (setup && bone >= 0 && bone < setup->GetBodyCount()) {
            setup->SetBodyFlags(bone, setup->GetBodyFlags(bone) | FPhysicsSetup::BODY_DISABLED);
        }
    }
    // A tool the table does not know leaves every geometry body disabled
    // and the parts as they are.
    if (tool < 0 || tool >= TOOL_COUNT) return;
    const Tool& entry = kTools[tool];
    // Parts of the former tool are hidden before the new ones are shown. The hands are in this
    // list too, since they change with the tool, while the joint and the rods are not touched.
    for (int32_t part : kToolParts) ShowPart(Instance, Parts[part], false);
    MovingBone = GeometryBones[entry.Geometry];
    for (int i = 0; i < entry.Count; i++) ShowPart(Instance, Parts[entry.Parts[i]], true);
    if (setup && MovingBone >= 0 && MovingBone < setup->GetBodyCount()) {
        setup->SetBodyFlags(MovingBone, setup->GetBodyFlags(MovingBone) & ~uint32_t(FPhysicsSetup::BODY_DISABLED));
    }
    // Both shapes are marked on each change because the body may have served its other tool
    // before: going from needle to match must clear the flag on "GeoMatch" as well as raise it on
    // "GeoNeedle".
    MarkShape(setup, MovingBone, entry.Ignored, true);
    MarkShape(setup, MovingBone, entry.Used, false);
}

// Fits the set-up's hinge to the current tool and pose. MovingBone must be chosen and the skeleton
// posed at AnimPosition beforehand, as anchors and limits are both worked out from them. This
// changes the set-up, not a joint that already exists in the device.
void ZBWiiArm::Model::UpdateJoint() {
    FPhysicsSetup* setup = Instance ? Instance->GetPhysicsSetup() : nullptr;
    FPhysicsSetup::Joint* joint = setup && setup->GetJointCount() > 0 ? setup->GetJoint(setup->GetJointCount() - 1)
                                                                       : nullptr;
    if (!joint || joint->Type != FPhysicsSetup::JOINT_REVOLUTE || !Skeleton) return;
    auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(joint);
    // The pivot is the "Joint" tag's origin; a model without that tag puts it at the model's own
    // origin.
    const int32_t tag = SkeletalModel ? SkeletalModel->FindTag(FName("Joint")) : -1;
    const FMatrix4 tagTransform = tag >= 0 ? Instance->GetTagTransform(tag) : FMatrix4::IDENTITY;
    const FVector2 zero(0.0f, 0.0f);
    FVector2 p;
    FtVec2TransformCoord(&p, &zero, &tagTransform);
    // A hinge anchor is given in its body's own frame, so the one pivot point is carried into the
    // frame of each body. For a bone index outside the skeleton the point is taken over unchanged.
    auto inFrame = [&](int32_t bone) {
        FMatrix4 inverse = FMatrix4::IDENTITY;
        if (bone >= 0 && bone < Skeleton->GetBoneCount()) {
            const FMatrix4 transform = Skeleton->GetBoneTransform(bone);
            FtMatrixInverse(&inverse, &transform);
        }
        FVector2 local;
        FtVec2TransformCoord(&local, &p, &inverse);
        return local;
    };
    hinge->SetBodyIndex(0, 0);
    hinge->SetBodyIndex(1, MovingBone);
    hinge->SetAnchor(0, inFrame(0));
    hinge->SetAnchor(1, inFrame(MovingBone));
    const float d = Duration();
    // The part of the swing already used at AnimPosition. With a range of 2 and the clip at its
    // half, s is 1 and both models get limits from -1 to 1. At the clip's start s is 0, giving -2
    // to 0 for the normal forearm and 0 to 2 for the mirrored one.
    const float s = d > 0.0f ? SwingRange * AnimPosition / d : 0.0f;
    // The device measures the hinge from the pose it is made in: the
    // normal forearm turns clockwise through the clip, the mirrored one
    // anticlockwise, each within the swing.
    if (!Mirrored) {
        hinge->SetLowerLimit(s - SwingRange);
        hinge->SetUpperLimit(s);
    } else {
        hinge->SetLowerLimit(-s);
        hinge->SetUpperLimit(SwingRange - s);
    }
    hinge->RaiseJointFlags(FPhysicsSetup::JOINT_LIMITS);
    GlintParentBone = MovingBone;
}

void ZBWiiArm::Model::UpdateAnimation(float position) {
    const float d = Duration();
    // The position is a time in the clip, held between 0 and the share LAST_POSITION of its
    // length. A value that is not finite, or a missing clip, gives 0.
    AnimPosition = std::isfinite(position) && d > 0.0f ? std::min(std::max(position, 0.0f), LAST_POSITION * d) : 0.0f;
    // The bones are posed before the joint is fitted, because UpdateJoint reads the pivot and the
    // frames from the posed skeleton.
    if (Animation && Skeleton) Animation->UpdateBones(AnimPosition);
    UpdateJoint();
}

// How far the forearm has turned from its start pose, as a share of the swing: an angle of 0.5 in
// a range of 2 gives 0.25. The share can pass 1 and has no sign, so a turn in either direction
// counts as forward. It is 0 when there is no skeleton, range or moving bone.
float ZBWiiArm::Model::SwingShare(const FSkeleton* skeleton) const {
    if (!skeleton || !(SwingRange > 0.0f) || MovingBone < 0 || MovingBone >= skeleton->GetBoneCount()) return 0.0f;
    const FMatrix4 bone = skeleton->GetBoneTransform(MovingBone);
    FMatrix4 turn;
    FtMatrixMultiply(&turn, &bone, &StartInverse);
    const FVector2 up(0.0f, 1.0f);
    FVector2 v;
    FtVec2TransformNormal(&v, &up, &turn);
    const float angle = std::acos(std::min(std::max(v.y, -1.0f), 1.0f));
    return std::isfinite(angle) ? angle / SwingRange : 0.0f;
}

void ZBWiiArm::Model::TickGlint(float dt) {
    if (std::isfinite(dt)) GlintTime += dt;
    if (GlintTime > GLINT_END) GlintTime = GLINT_START;
    // One value serves as both alpha and angle in radians: it is 0 until the time passes zero, 0.5
    // at 0.25 seconds, and stays at 1 from 0.5 seconds until the time wraps to GLINT_START. A
    // negative start time thus acts as a pause between two glints.
    GlintAlpha = GlintAngle = std::min(std::max(2.0f * GlintTime, 0.0f), 1.0f);
}

void ZBWiiArm::Model::PreDraw(int32_t tool, float spin) {
    using S = ZBWiiSkeletalDevice;
    if (!Instance) return;
    // This is the skeleton being drawn: the physics device's during a run, else the model's own.
    // Rotor and glint are written into it, so they show in both cases.
    FSkeleton* current = Instance->GetSkeleton();
    if (Animation) {
        if (Animation->ClipState == FAnimation::CLIPSTATE_DEAD) Animation->Reset();
        // While the level runs the device poses the forearm; the clip poses
        // the arm's own skeleton only.
        if (Skeleton) Animation->UpdateBones(AnimPosition);
    }
    if (tool == TOOL_VENTILATOR && RotorBone >= 0 && current) {
        // The spin is applied about the rotor's own x axis before its rest placement, so the fan
        // turns in place wherever the hand has moved. The angle comes from Tick and is absolute.
        FMatrix4 spinning, local;
        FtMatrixRotationX(&spinning, spin);
        FtMatrixMultiply(&local, &spinning, &RotorBind);
        S::SetBoneLocal(current, RotorBone, local);
    }
    if (tool == TOOL_NEEDLE && GlintBone >= 0 && current && GlintParentBone >= 0 &&
        GlintParentBone < current->GetBoneCount()) {
        // The glint keeps facing the viewer: the parent's turn undone.
        const FMatrix4 parent = current->GetBoneTransform(GlintParentBone);
        FMatrix4 placed, inverse, unturned, turning, local;
        // The turn to undo is that of the parent bone and of the whole arm together, so the arm's
        // world transform is included. The translation is left out of it, or the glint would be
        // shifted from its place as well as turned.
        FtMatrixMultiply(&placed, &parent, &Owner->GetTransform());
        const FMatrix4 turn = zbwiiarm::WithoutTranslation(placed);
        FtMatrixInverse(&inverse, &turn);
        FtMatrixMultiply(&unturned, &inverse, &GlintBind);
        FtMatrixRotationZ(&turning, GlintAngle);
        FtMatrixMultiply(&local, &turning, &unturned);
        S::SetBoneLocal(current, GlintBone, local);
        if (GlintShader) GlintShader->AmbientColor.a = GlintShader->DiffuseColor.a = GlintAlpha;
    }
    // Comes last, once the rotor and glint bones have their new placements for this frame.
    S::RefreshPalettes(Owner);
}

// ---- the arm -------------------------------------------------------------------------

ZBWiiArm::ZBWiiArm()
    : m_pNormalModel(new Model(this, 0)),
      m_pMirrorModel(new Model(this, 1)),
      m_pCurrentModel(nullptr),
      m_ToolType(TOOL_FIST),
      m_DriveState(DRIVE_IDLE),
      m_Color(DEFAULT_COLOR),
      m_SpinAngle(0.0f),
      m_NeedleTag(-1),
      m_Target(0.0f),
      m_pFireValue(nullptr),
      m_pFireShape(nullptr),
      m_FireTag(-1),
      m_pWindValue(nullptr),
      m_pWindShape(nullptr),
      m_WindTag(-1),
      m_pLightValue(nullptr),
      m_pLightShape(nullptr),
      m_pFirePSys(nullptr),
      m_pFireEmitter(nullptr),
      m_pWindPSys(nullptr),
      m_pWindEmitter(nullptr),
      m_BaseTarget(0.0f),
      m_pLoadedModels{nullptr, nullptr},
      m_pLoadedAnimations{nullptr, nullptr},
      m_pParticleLevel(nullptr) {
    using namespace zbwiiarm;
    // The arm is neither drawn nor ticked while its assets load. EventJobDone raises the tick flag
    // again as its last step.
    ClearEntityFlags(kDrawnAndTicked);
    FClass* model = FSkeletalModel::StaticGetClass();
    FClass* clip = FSkeletalAnimation::StaticGetClass();
    FClass* shader = FShader::StaticGetClass();
    FClass* effect = FParticleSystem::StaticGetClass();
    const JobEntry entries[] = {
        {"Arm", "ArmModel", reinterpret_cast<FObject**>(&m_pLoadedModels[0]), model},
        {"Arm", "ArmMirrorModel", reinterpret_cast<FObject**>(&m_pLoadedModels[1]), model},
        {"Arm", "ArmAnimation", reinterpret_cast<FObject**>(&m_pLoadedAnimations[0]), clip},
        {"Arm", "ArmMirrorAnimation", reinterpret_cast<FObject**>(&m_pLoadedAnimations[1]), clip},
        {"Arm", "Arm1Shader", reinterpret_cast<FObject**>(&m_apColorShaders[0]), shader},
        {"Arm", "Arm2Shader", reinterpret_cast<FObject**>(&m_apColorShaders[1]), shader},
        {"Arm", "Arm3Shader", reinterpret_cast<FObject**>(&m_apColorShaders[2]), shader},
        {"Arm", "Arm4Shader", reinterpret_cast<FObject**>(&m_apColorShaders[3]), shader},
        {"Arm", "Arm5Shader", reinterpret_cast<FObject**>(&m_apColorShaders[4]), shader},
        {"PartDescriptions", "ArmDesc", &m_pDescription, nullptr},
        {"Fire", "CandleFirePSys", reinterpret_cast<FObject**>(&m_pFirePSys), effect},
        {"Wind", "WindPSys", reinterpret_cast<FObject**>(&m_pWindPSys), effect},
    };
    // The loader writes straight into the members named in the entries, so these must stay null
    // until the job is done. The first model and clip are for the normal arm, the second for the
    // mirrored one.
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
    RaiseEntityFlags(FLAG_STATIC | FLAG_TICK_EDITOR | FLAG_LOCK_TICK);
    PhysicsFlags |= kPhysicsFlags;
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 1.0f);
    m_Highlight.Scale = FVector3(1.0f, 1.0f, 1.0f);
}

ZBWiiArm::~ZBWiiArm() {
    // An emitter is removed from its system while both still exist; the references to emitter and
    // system are given up after that.
    if (m_pFirePSys && m_pFireEmitter) m_pFirePSys->DestroyEmitter(m_pFireEmitter);
    if (m_pWindPSys && m_pWindEmitter) m_pWindPSys->DestroyEmitter(m_pWindEmitter);
    FtSafeRelease(m_pFireEmitter);
    FtSafeRelease(m_pWindEmitter);
    FtSafeRelease(m_pFirePSys);
    FtSafeRelease(m_pWindPSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pFireShape);
    FtSafeRelease(m_pFireValue);
    FtSafeRelease(m_pLightShape);
    FtSafeRelease(m_pLightValue);
    FtSafeRelease(m_pWindShape);
    FtSafeRelease(m_pWindValue);
    for (int i = 0; i < 2; i++) {
        FtSafeRelease(m_pLoadedModels[i]);
        FtSafeRelease(m_pLoadedAnimations[i]);
    }
    // The current model is one of the two below and holds no count of its own, so it is cleared
    // and not released.
    m_pCurrentModel = nullptr;
    FtSafeRelease(m_pNormalModel);
    FtSafeRelease(m_pMirrorModel);
}

// Returns the hinge the device has made, as opposed to the description in the set-up. Null when
// the instance has no joint slot or the last one holds another kind of joint; DriveStep then does
// nothing.
FRevoluteJoint2D* ZBWiiArm::GetHinge() const {
    FSkeletalModelInstance* instance = m_pCurrentModel ? m_pCurrentModel->Instance : nullptr;
    if (!instance || instance->GetJointSlotCount() < 1) return nullptr;
    FJoint* joint = instance->GetJointSlot(instance->GetJointSlotCount() - 1);
    return joint && joint->IsKindOf(FRevoluteJoint2D::StaticGetClass()) ? static_cast<FRevoluteJoint2D*>(joint)
                                                                        : nullptr;
}

// The speed grows with the distance to the goal and is capped at MAX_SPEED both ways. Speeds below
// MIN_SPEED become 0, so the forearm comes to rest near its goal and does not creep. The sign
// follows the difference.
float ZBWiiArm::DriveSpeed(float difference) {
    if (!std::isfinite(difference)) return 0.0f;
    const float speed = std::min(std::max(SPEED_FACTOR * difference, -MAX_SPEED), MAX_SPEED);
    return std::fabs(speed) < MIN_SPEED ? 0.0f : speed;
}

// The tag's placement in the model is applied first and the arm's transform after it. A negative
// tag gives the arm's own transform, so a model without the tag acts from its origin.
FMatrix4 ZBWiiArm::TagInWorld(int32_t tag) {
    const FMatrix4 local = tag >= 0 ? GetTagTransform(tag) : FMatrix4::IDENTITY;
    FMatrix4 placed;
    FtMatrixMultiply(&placed, &local, &GetTransform());
    return placed;
}

FVector3 ZBWiiArm::NeedleTip() {
    const FVector2 at = zbwiiarm::Origin(TagInWorld(m_NeedleTag));
    return FVector3(at.x, at.y, 0.0f);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiArm::WakeForearm() {
    // A new motor does not wake a forearm at rest: it is woken here.
    FPhysicsDevice* device = GetPhysicsDevice();
    const int32_t bone = m_pCurrentModel ? m_pCurrentModel->MovingBone : -1;
    if (!device || bone < 0) return;
    // Forbidding sleep wakes the body, and allowing it again at once lets the forearm come to rest
    // later.
    device->EnableSleep(this, bone, 0);
    device->EnableSleep(this, bone, 1);
}

// One step of the drive, which goes from requested to driven, then on release to settling and back
// to idle. It needs the device's hinge, so without one the state waits as it is.
void ZBWiiArm::DriveStep() {
    Model* model = m_pCurrentModel;
    FRevoluteJoint2D* hinge = GetHinge();
    if (!model || !hinge) return;
    if (m_DriveState == DRIVE_DRIVEN || m_DriveState == DRIVE_SETTLING) {
        const float share = model->SwingShare(model->PhysicsSkeleton);
        // With a range of 2, a share of 0.75 and a target of 0.5, the angle is 1.5 and the goal 1,
        // a difference of 0.5. The positive speed turns the normal forearm anticlockwise, back
        // towards the clip's start.
        const float angle = share * model->SwingRange;
        const float goal = model->SwingRange * m_Target;
        const float difference = angle - goal;
        if (std::fabs(difference) > HOLD_BAND) {
            // The mirrored forearm turns the other way through its swing.
            const float speed = DriveSpeed(difference);
            hinge->MotorSettings.Speed = model->Mirrored ? -speed : speed;
            // The joint's settings are plain fields, and the flag marks the motor as changed. It
            // has to go with each edit of the speed or of the motor flag.
            hinge->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
            WakeForearm();
        }
        // The clip position follows the measured swing, so saving the arm or reading its position
        // gives the pose the device has reached and not the one aimed for.
        model->AnimPosition = std::min(std::max(share, 0.0f), LAST_POSITION) * model->Duration();
        // After release the motor keeps working until the forearm is no longer above its goal by
        // SETTLED or more. Then the body stops being dynamic and the motor is switched off, which
        // holds the forearm where it is.
        if (m_DriveState == DRIVE_SETTLING && difference < SETTLED) {
            if (FPhysicsDevice* device = GetPhysicsDevice()) device->EnableDynamic(this, model->MovingBone, 0);
            hinge->Flags &= ~uint32_t(FRevoluteJoint2D::FLAG_MOTOR);
            hinge->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
            m_DriveState = DRIVE_IDLE;
        }
    } else if (m_DriveState == DRIVE_REQUESTED) {
        // The forearm was not dynamic until now, so it is made so and woken as the motor goes on.
        // The first speed is set on the next tick, in the driven state.
        hinge->Flags |= FRevoluteJoint2D::FLAG_MOTOR;
        hinge->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
        if (FPhysicsDevice* device = GetPhysicsDevice()) device->EnableDynamic(this, model->MovingBone, 1);
        WakeForearm();
        m_DriveState = DRIVE_DRIVEN;
    }
}

void ZBWiiArm::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiarm;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden arm gets the base tick alone: its motor, glint, sources and emitters stay as they
    // were.
    if (!IsVisible()) return;
    FLevel* level = GetLevel();
    // The arm is ticked in the editor too, but there the clip gives the pose and the hinge is not
    // to be driven.
    if (level && !level->IsEditor()) DriveStep();
    if (m_pCurrentModel) m_pCurrentModel->TickGlint(dt);
    if (m_ToolType == TOOL_MATCH) {
        // The flame, its heat and its light move with the forearm, so they are placed at the tag
        // anew on each tick. The emitter takes a position in the plane, with z at 0.
        const FMatrix4 at = TagInWorld(m_FireTag);
        if (m_pFireShape) m_pFireShape->SetTransform(at);
        if (m_pLightShape) m_pLightShape->SetTransform(at);
        const FVector2 origin = Origin(at);
        if (m_pFireEmitter) m_pFireEmitter->SetPosition(FVector3(origin.x, origin.y, 0.0f));
    } else if (m_ToolType == TOOL_VENTILATOR) {
        if (std::isfinite(dt)) m_SpinAngle += FAN_SPEED * dt;
        const FMatrix4 at = TagInWorld(m_WindTag);
        if (m_pWindShape) m_pWindShape->SetTransform(at);
        if (m_pWindEmitter) {
            const FVector2 origin = Origin(at);
            m_pWindEmitter->SetPosition(FVector3(origin.x, origin.y, 0.0f));
            FQuaternion roll, turn, rotation;
            // A quarter turn clockwise about z goes before the tag's own rotation. It brings the
            // emitter's y axis onto the tag's x axis, which is the direction EventJobDone gives
            // the wind cone, so the visible wind and the acting wind point the same way.
            FtQuaternionRotationYawPitchRoll(&roll, 0.0f, 0.0f, -kQuarterTurn);
            FtQuaternionRotationMatrix(&turn, &at);
            FtQuaternionMultiply(&rotation, &roll, &turn);
            m_pWindEmitter->SetRotation(rotation);
        }
    }
}

void ZBWiiArm::SetSourcesEmitting(bool running) {
    using V = ZBWiiSystemValue;
    for (V::Shape* shape : {static_cast<V::Shape*>(m_pFireShape), static_cast<V::Shape*>(m_pLightShape),
                            static_cast<V::Shape*>(m_pWindShape)}) {
        // The three sources are switched off first, whatever the tool, and the one in the hand is
        // switched on after that. A source left on by a tool held earlier therefore cannot stay
        // active in the next run.
        if (shape) shape->ClearShapeFlags(V::SHAPE_REACHED);
    }
    if (!running) return;
    if (m_ToolType == TOOL_MATCH) {
        if (m_pFireShape) m_pFireShape->RaiseShapeFlags(V::SHAPE_REACHED);
        if (m_pLightShape) m_pLightShape->RaiseShapeFlags(V::SHAPE_REACHED);
    } else if (m_ToolType == TOOL_VENTILATOR && m_pWindShape) {
        m_pWindShape->RaiseShapeFlags(V::SHAPE_REACHED);
    }
}

void ZBWiiArm::Start() {
    ZBWiiPart::Start();
    Model* model = m_pCurrentModel;
    if (model && model->Instance) {
        FPhysicsDevice* device = GetPhysicsDevice();
        FSkeleton* posed = device ? device->GetEntitySkeleton(this) : nullptr;
        if (posed) {
            // The new reference is taken before the old one is given up, in case both are the same
            // skeleton. The instance then draws the device's pose, and DriveStep measures the
            // swing on it.
            posed->AddRef();
            FtSafeRelease(model->PhysicsSkeleton);
            model->PhysicsSkeleton = posed;
            model->Instance->SetSkeleton(posed);
        }
        // The forearm stands still until someone operates the arm; DriveStep makes it dynamic on
        // request.
        if (device && model->MovingBone >= 0) device->EnableDynamic(this, model->MovingBone, 0);
    }
    SetSourcesEmitting(true);
    m_DriveState = DRIVE_IDLE;
    m_BaseTarget = 0.0f;
}

void ZBWiiArm::Stop() {
    Model* model = m_pCurrentModel;
    if (model && model->Instance) {
        // The instance returns to the model's own skeleton before the device's is released, so it
        // does not keep drawing a pose that is gone.
        model->Instance->SetSkeleton(model->Skeleton);
        FtSafeRelease(model->PhysicsSkeleton);
    }
    m_DriveState = DRIVE_IDLE;
    SetSourcesEmitting(false);
    ZBWiiPart::Stop();
}

void ZBWiiArm::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    if (m_pCurrentModel) m_pCurrentModel->PreDraw(m_ToolType, m_SpinAngle);
}

void ZBWiiArm::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPart::Contact(sender, contact);
    // Only a held needle acts on contact, and the model must have the "Needle" tag, or there is no
    // tip to measure from.
    if (!contact || m_ToolType != TOOL_NEEDLE || m_NeedleTag < 0) return;
    FEntity* other = contact->pOther;
    if (!other || other == this || !other->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    const FVector3 tip = NeedleTip();
    const float dx = contact->Position.x - tip.x, dy = contact->Position.y - tip.y, dz = contact->Position.z;
    // The contact must lie close to the tip, compared as squared distances to save the root;
    // touching something with the hand or the needle's shaft does nothing. Written as a negated
    // "less than", the test also turns away a position that is not a number.
    if (!(dx * dx + dy * dy + dz * dz < NEEDLE_REACH_SQ)) return;
    for (const auto& entry : zbwiiarm::g_aNeedleActions) {
        // The class is looked up by name, so the arm does not depend on these parts' headers, and
        // a class that is not registered is skipped. Derived classes match too. The first entry
        // that fits acts and ends the search.
        FClass* target = FClass::StaticFindClass(entry.ClassName);
        if (!entry.Action || !target || !other->IsKindOf(target)) continue;
        entry.Action(static_cast<ZBWiiPart*>(other), contact->Position);
        return;
    }
}

void ZBWiiArm::Destroyed() {
    Subscribe(false);
    // The effects are taken from the level they were added to, remembered in EventJobDone, not
    // from whatever level the arm reports now.
    if (m_pParticleLevel) {
        if (m_pFirePSys) m_pParticleLevel->RemoveParticleSystem(m_pFirePSys);
        if (m_pWindPSys) m_pParticleLevel->RemoveParticleSystem(m_pWindPSys);
    }
    FtSafeRelease(m_pParticleLevel);
    if (m_pFirePSys && m_pFireEmitter) m_pFirePSys->DestroyEmitter(m_pFireEmitter);
    if (m_pWindPSys && m_pWindEmitter) m_pWindPSys->DestroyEmitter(m_pWindEmitter);
    FtSafeRelease(m_pFireEmitter);
    FtSafeRelease(m_pWindEmitter);
    ZBWiiPart::Destroyed();
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiArm::Subscribe(bool on) {
    FEventManager* events = GetEventManager();
    if (!events) return;
    // Adding and removing must name the same event, object and method, so both go through this one
    // value.
    const FObject::HANDLER handler = static_cast<FObject::HANDLER>(&ZBWiiArm::Acceleration);
    if (on) {
        events->AddEventHandler(FName("Acceleration"), this, handler);
    } else {
        events->RemoveEventHandler(FName("Acceleration"), this, handler);
    }
}

void ZBWiiArm::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    // Removing first keeps one handler when an interaction starts twice without a stop; two would
    // move the target twice per event.
    Subscribe(false);
    Subscribe(true);
    // The motor is not touched here: the next Tick finds the request and switches it on through
    // DriveStep.
    m_DriveState = DRIVE_REQUESTED;
    if (interactive.UserIndex != -1) ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
}

void ZBWiiArm::InteractionStop() {
    Subscribe(false);
    // The reached target becomes the base of the next operation, so the arm goes on from where it
    // was left and does not jump back.
    m_BaseTarget = m_Target;
    ZBWiiPart::InteractionStop();
    // The drive is not cut at once: the motor first carries the forearm to the last target, then
    // DriveStep switches it off.
    m_DriveState = DRIVE_SETTLING;
}

void ZBWiiArm::Acceleration(FObject*, void* arguments) {
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    // A value that is no number moves nothing.
    if (!args || !std::isfinite(args->Vector[0])) return;
    const float a = args->Vector[0];
    const bool mirrored = m_pCurrentModel && m_pCurrentModel->Mirrored;
    // The sign is turned for the normal arm, so the same movement of the controller swings both
    // arms in the direction seen on screen. The limit keeps a hard shake from counting for more
    // than a firm tilt.
    const float d = std::min(std::max(mirrored ? a : -a, -ACCELERATION_LIMIT), ACCELERATION_LIMIT);
    // The acceleration is an offset from the base, held within the swing: a base of 0.3 and an
    // offset of 0.5 give a goal of 0.8, and a base of 0.8 with the same offset gives 1.
    const float goal = std::min(std::max(d + m_BaseTarget, 0.0f), 1.0f);
    // The target moves a fixed fraction of the remaining way per event, which smooths a jittery
    // signal. It starts fast and slows down near the goal.
    m_Target += TARGET_STEP * (goal - m_Target);
}

// ---- the models, tools and settings --------------------------------------------------

void ZBWiiArm::UpdateFlip() {
    Model* model = GetFlipped() ? m_pMirrorModel : m_pNormalModel;
    m_pCurrentModel = model;
    // Before the assets are there just the current model is chosen; EventJobDone calls this again
    // to hand over the model and its instance.
    if (!model || !model->Instance) return;
    SetModel(model->SkeletalModel);
    SetModelInstance(model->Instance);
    FSkeletalModel* skeletal = model->SkeletalModel;
    // Tag indices belong to one model, so they are looked up again on each flip.
    m_FireTag = skeletal ? skeletal->FindTag(FName("Fire")) : -1;
    m_WindTag = skeletal ? skeletal->FindTag(FName("Wind")) : -1;
    m_NeedleTag = skeletal ? skeletal->FindTag(FName("Needle")) : -1;
}

void ZBWiiArm::EnableEmitters() {
    // Both go off before the one for the tool goes on, so a change of tool or visibility leaves a
    // single emitter running at most. A hidden arm has none.
    if (m_pFireEmitter) m_pFireEmitter->Disable();
    if (m_pWindEmitter) m_pWindEmitter->Disable();
    if (!IsVisible()) return;
    if (m_ToolType == TOOL_MATCH && m_pFireEmitter) m_pFireEmitter->Enable(1);
    if (m_ToolType == TOOL_VENTILATOR && m_pWindEmitter) m_pWindEmitter->Enable(1);
}

// Both models get the tool, though one is shown, so that a later flip needs no more than the joint
// fitted again.
void ZBWiiArm::UpdateType() {
    if (m_pNormalModel) m_pNormalModel->UpdateType(m_ToolType);
    if (m_pMirrorModel) m_pMirrorModel->UpdateType(m_ToolType);
    EnableEmitters();
}

void ZBWiiArm::UpdateJoint() {
    if (m_pNormalModel) m_pNormalModel->UpdateJoint();
    if (m_pMirrorModel) m_pMirrorModel->UpdateJoint();
}

void ZBWiiArm::UpdateColor() {
    for (Model* model : {m_pNormalModel, m_pMirrorModel}) {
        if (!model || !model->Instance) continue;
        // One shader serves the joint and the two rods, while the hand and the tools keep theirs.
        // If no shader is found for the colour, the parts keep the one they have.
        FShader* shader = GetColorShader(m_Color);
        for (int32_t part : {model->Parts[Model::PART_JOINT], model->Parts[Model::PART_ROD1],
                             model->Parts[Model::PART_ROD2]}) {
            FModelInstance::Part* found = part >= 0 ? model->Instance->GetPart(0, part) : nullptr;
            if (found && shader) found->SetShader(shader);
        }
    }
}

void ZBWiiArm::Show(int show) {
    ZBWiiPart::Show(show);
    EnableEmitters();
}

void ZBWiiArm::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Type")) {
        // The value is reduced to the range of the table before use. Order matters below:
        // UpdateType picks the moving bone, and UpdateJoint then binds the hinge to it.
        m_ToolType = ZBWiiPartBehaviours::ReduceColor(value.Value, TOOL_COUNT);
        UpdateType();
        UpdateJoint();
        UpdateColor();
    } else if (name == FName("Flip")) {
        CustomizeFlip(value.Value);
        UpdateFlip();
        UpdateJoint();
    } else if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
        UpdateJoint();
    } else if (name == FName("Color")) {
        m_Color = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
    }
}

int32_t ZBWiiArm::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Flip")) return GetFlipped();
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    if (name == FName("Color")) return m_Color;
    if (name == FName("Type")) return m_ToolType;
    return 0;
}

void ZBWiiArm::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        archive << (m_pNormalModel ? m_pNormalModel->AnimPosition : 0.0f)
                << (m_pMirrorModel ? m_pMirrorModel->AnimPosition : 0.0f);
        return;
    }
    float normal = 0.0f, mirrored = 0.0f;
    // Both positions are read before either is used, so an archive that fails halfway leaves the
    // arm's pose as it was.
    archive >> normal >> mirrored;
    if (archive.IsFailed()) return;
    // The snapshot's positions come back within the clips.
    if (m_pNormalModel) m_pNormalModel->UpdateAnimation(normal);
    if (m_pMirrorModel) m_pMirrorModel->UpdateAnimation(mirrored);
}

// Writes the base part's data, then the grid step and the player flags in 16 bits, tool, flip and
// colour in 8 bits, and the clip position as a float. Import reads the same widths in the same
// order, so the two must change together.
int ZBWiiArm::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep()) << uint16_t(GetPartInteractiveFlags()) << uint8_t(m_ToolType)
             << uint8_t(GetFlipped() ? 1 : 0) << uint8_t(m_Color)
             << (m_pCurrentModel ? m_pCurrentModel->AnimPosition : 0.0f);
    return archive->IsFailed() ? 0 : 1;
}

int ZBWiiArm::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // The values are read into locals and checked as a whole before the arm takes them over. A
    // failure here returns 0 with just the base part's data applied.
    uint16_t step = 0, players = 0;
    uint8_t tool = 0, flip = 0, color = 0;
    float position = 0.0f;
    *archive >> step >> players >> tool >> flip >> color >> position;
    if (archive->IsFailed()) return 0;
    RotateToGrid(step);
    SetPartInteractiveFlags(players);
    m_Color = ZBWiiPartBehaviours::ReduceColor(color);
    // The flip comes before the position, because UpdateFlip picks the current model and only that
    // model receives the imported clip position.
    SetFlipped(flip != 0 ? 1 : 0);
    UpdateFlip();
    // A tool the table does not know is kept: no tool acts then.
    m_ToolType = tool;
    UpdateType();
    if (m_pCurrentModel) m_pCurrentModel->UpdateAnimation(position);
    UpdateJoint();
    UpdateColor();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiArm::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiarm;
    using V = ZBWiiSystemValue;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The arm completes once.
    if (m_pFireValue || !m_pNormalModel || !m_pMirrorModel) return;
    // The first loaded pair goes to the normal model and the second to the mirrored one. If a
    // model did not load, Init leaves that object without an instance and the arm still completes.
    m_pNormalModel->Init(m_pLoadedModels[0], m_pLoadedAnimations[0]);
    m_pMirrorModel->Init(m_pLoadedModels[1], m_pLoadedAnimations[1]);
    UpdateFlip();
    UpdateType();
    UpdateJoint();
    // The clips' start poses, from which the forearm's turn is measured.
    for (Model* model : {m_pNormalModel, m_pMirrorModel}) {
        model->UpdateAnimation(0.0f);
        if (model->Skeleton && model->MovingBone >= 0 && model->MovingBone < model->Skeleton->GetBoneCount()) {
            // This needs the moving bone from UpdateType and the clip at 0 from the line above.
            // SwingShare multiplies by the inverse, so at this pose the share comes out as 0.
            const FMatrix4 start = model->Skeleton->GetBoneTransform(model->MovingBone);
            FtMatrixInverse(&model->StartInverse, &start);
        }
    }
    const FMatrix4& world = GetTransform();

    m_pFireValue = static_cast<ZBWiiFireValue*>(FObject::StaticConstructObject(
        ZBWiiFireValue::StaticGetClass(), this, FName::NONE, FName::NONE, kOwnedFlags));
    // The fire, light and wind sources are made whatever the tool is, so a tool change needs no
    // building; SetSourcesEmitting decides which one acts in a run. They start at the arm's own
    // transform, and Tick moves those of the held tool to their tags.
    if (m_pFireValue) {
        AddSystemValue(FName("FireSystem"), m_pFireValue);
        m_pFireShape = new V::CircleShape();
        m_pFireShape->SetShapeFlags(V::SHAPE_ACTIVE);
        m_pFireShape->SetRadius(FIRE_RADIUS);
        m_pFireShape->SetTransform(world);
        m_pFireValue->AddSourceShape(m_pFireShape);
    }
    m_pLightValue = static_cast<ZBWiiLightValue*>(FObject::StaticConstructObject(
        ZBWiiLightValue::StaticGetClass(), this, FName::NONE, FName::NONE, kOwnedFlags));
    if (m_pLightValue) {
        AddSystemValue(FName("LightSystem"), m_pLightValue);
        m_pLightShape = new V::CircleShape();
        m_pLightShape->SetTransform(world);
        m_pLightShape->SetRadius(LIGHT_RADIUS);
        m_pLightShape->SetShapeFlags(V::SHAPE_ACTIVE);
        auto* light = new ZBWiiLightValue::SourceData();
        light->Intensity = LIGHT_VALUE;
        m_pLightShape->SetShapeData(light);
        // The shape holds the data from here on, so the creator's reference is given back; the
        // wind's data below is handled the same way.
        light->Release();
        m_pLightValue->AddSourceShape(m_pLightShape);
    }
    m_pWindValue = static_cast<ZBWiiWindValue*>(FObject::StaticConstructObject(
        ZBWiiWindValue::StaticGetClass(), this, FName::NONE, FName::NONE, kOwnedFlags));
    if (m_pWindValue) {
        m_pWindShape = new V::ConeShape();
        ZBWii2DCone cone;
        cone.SetPosition(FVector2(0.0f, 0.0f));
        // The cone points along the x axis of the "Wind" tag's frame, since its transform becomes
        // that of the tag in Tick.
        cone.SetDirection(FVector2(1.0f, 0.0f));
        cone.SetRadius(WIND_RADIUS);
        cone.SetApertureAngle(WIND_APERTURE);
        cone.SetNearRadius(0.0f);
        m_pWindShape->SetCone(cone);
        m_pWindShape->SetTransform(world);
        auto* wind = new ZBWiiWindValue::WindSourceData();
        wind->Strength = WIND_STRENGTH;
        m_pWindShape->SetShapeData(wind);
        wind->Release();
        m_pWindValue->AddSourceShape(m_pWindShape);
        AddSystemValue(FName("WindSystem"), m_pWindValue);
        m_pWindShape->RaiseShapeFlags(V::SHAPE_ACTIVE);
    }

    // The flame and the fan's wind: emitters of their own, without which the
    // arm runs without them.
    FLevel* level = GetLevel();
    const int32_t cluster = level ? level->GetClusterIndex() : 0;
    auto cloneInto = [&](FParticleSystem* system, const char* emitterName, FParticleEmitter** out) {
        if (!system) return;
        {
            // The lock covers the cloning, as the effect is a loaded object that other users may
            // share. The clone belongs to this arm, which can then move it and switch it on or off
            // without touching the emitters of others.
            FLocked lock(system);
            FParticleEmitter* emitter = system->CloneEmitter(FName(emitterName), FName::NONE, cluster);
            // The member holds a count of its own, given back in Destroyed or the destructor.
            if (emitter) emitter->AddRef();
            *out = emitter;
        }
        system->Play();
        if (level) level->AddParticleSystem(system);
    };
    cloneInto(m_pFirePSys, "CandleEmitter", &m_pFireEmitter);
    cloneInto(m_pWindPSys, "ArmHandVentilatorEmitter", &m_pWindEmitter);
    // The level is remembered and counted, so that Destroyed can take the effects out of the same
    // one.
    if (level && (m_pFirePSys || m_pWindPSys)) FtReplaceCounted(m_pParticleLevel, level);
    // The new emitters are set to match the tool and visibility at once, since the earlier
    // UpdateType ran before they existed.
    EnableEmitters();
    UpdateColor();
    // Comes last, so that Tick does not run on a half-built arm.
    RaiseEntityFlags(FLAG_TICKABLE);
}
