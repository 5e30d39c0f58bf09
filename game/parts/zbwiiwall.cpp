/*
 * Keeps a wall of bricks whose states decide everything else: UpdateTexture derives the model
 * parts from them and UpdateWallGeometrie the collision shapes. While the level is edited,
 * steering grows or shrinks one of two layouts, a low one of two courses or a tall column. In a
 * run Tick gathers hammer blows, explosion strengths and the hits noted by Contact, passes them to
 * SetBrickState, and afterwards refreshes parts, shapes and sounds. A shattered brick stays in
 * that state until its dust has run out and is then gone. Stop stands the used bricks up again.
 */
#include "game/parts/zbwiiwall.h"

#include <cmath>
#include <cstdio>

#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/input/inputmap.h"
#include "engine/math/random.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiWall, ZBWiiPart)

namespace zbwiiwall {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Ticked while editing, paused and running.
constexpr uint32_t kTickAlways = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
constexpr uint32_t kDrawn = ZBWiiSignalSteps::MODEL_PART_DRAWN;
constexpr uint32_t kInstanceFlags = 4;
constexpr uint32_t kExplosionValueFlags = 1;
constexpr uint32_t kLogicValueFlags = 4;
// The steering directions, hundredths of a degree.
constexpr int32_t kUp = 0;
// The angles run clockwise from up.
constexpr int32_t kRight = 9000;
constexpr int32_t kDown = 18000;
constexpr int32_t kLeft = 27000;
// The random tilt of a damaged brick: 6 to 12 degrees either way.
constexpr float kTilt = 0.10471976f;
constexpr float kDegrees = 3.14159265f / 180.0f;
// Where the hammer hangs in front of the brick it is aimed at.
constexpr float kHammerDrop = -0.375f;
constexpr float kHammerFront = -1.0f;
// A placement box reaches this deep and this far behind the wall.
constexpr float kBoxCentreZ = 0.625f;
// Together with the centre this puts the box from 0.625 - 1.25 = -0.625 to 0.625 + 1.25 = 1.875 in
// z.
constexpr float kBoxHalfDepth = 1.25f;
// The placement probe is the rectangle made smaller by these.
constexpr float kProbeInsetX = 0.25f;
constexpr float kProbeInsetY = 0.09375f;
// The tall layout's positions in growth order.
constexpr int kTallOrder[] = {0, 1, 10, 11, 12, 13, 14, 15, 16, 17};

// A range test, so it depends on the order of the states: intact to badly cracked lie together,
// with unused, shattered and gone outside them.
bool Standing(int32_t state) { return state >= ZBWiiWall::BRICK_INTACT && state <= ZBWiiWall::BRICK_BADLY_CRACKED; }

// The last column of a matrix holds its translation.
FVector2 Origin(const FMatrix4& m) { return FVector2(m.m[0][3], m.m[1][3]); }

FMatrix4 Translation(float x, float y, float z) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, z);
    return m;
}

// Applies the first transform and then the second, so a chain of calls reads in the order in which
// things happen to the part.
FMatrix4 Then(const FMatrix4& first, const FMatrix4& second) {
    FMatrix4 out;
    FtMatrixMultiply(&out, &first, &second);
    return out;
}

// Adds one physics rectangle and, for placement, also a box for overlaps and a smaller probe that
// takes no part in the physics. So a rectangle costs three shapes while editing and one in a run,
// which UpdateWallGeometrie notices in its shape counts.
void AddRectangle(FGeometry* geometry, const FVector2& centre, const FVector2& half, int placement) {
    auto* rectangle = new FGeometry::RectangleShape();
    rectangle->Position = centre;
    rectangle->HalfSize = half;
    geometry->AddShape(rectangle);
    // The geometry holds the shape now, so the reference from new is given back. The same goes for
    // the two shapes below.
    rectangle->Release();
    if (!placement) return;
    auto* box = new FGeometry::BoxShape();
    box->Flags = FGeometry::SHAPE_OVERLAP;
    box->Position = FVector3(centre.x, centre.y, kBoxCentreZ);
    box->HalfSize = FVector3(half.x, half.y, kBoxHalfDepth);
    geometry->AddShape(box);
    box->Release();
    auto* probe = new FGeometry::RectangleShape();
    probe->Flags = FGeometry::SHAPE_NOT_PHYSICS;
    probe->Position = centre;
    // The insets are fixed, however long the rectangle is. A half width of 0.5 leaves a probe of
    // 0.25, so walls may touch at the sides without their probes meeting.
    probe->HalfSize = FVector2(half.x - kProbeInsetX, half.y - kProbeInsetY);
    geometry->AddShape(probe);
    probe->Release();
}
}  // namespace zbwiiwall

FVector2 ZBWiiWall::BrickCentre(int k) {
    // Low layout: even numbers run along the bottom course and odd ones along the upper course,
    // shifted by STAGGER. Brick 5 gives 5 / 2 = 2, so it sits at x = 2 + STAGGER, one brick height
    // up.
    if (k < FIRST_TALL) {
        const bool odd = (k % 2) != 0;
        return FVector2(float(k / 2) + (odd ? STAGGER : 0.0f), odd ? BRICK_HEIGHT : 0.0f);
    }
    // The tall layout goes on above bricks 0 and 1, one brick to a course and shifted on alternate
    // courses. Brick 10 sits at x = 0 two heights up, brick 11 at STAGGER three heights up.
    return FVector2((k % 2) ? STAGGER : 0.0f, 2.0f * BRICK_HEIGHT + float(k - FIRST_TALL) * BRICK_HEIGHT);
}

ZBWiiWall::ZBWiiWall()
    : m_Tall(0),
      m_BrickDestroyed(0),
      m_BrickDamaged(0),
      m_Color(DEFAULT_COLOR),
      m_HammerPart(-1),
      m_HammerPivot(FMatrix4::IDENTITY),
      m_HammerRest(FMatrix4::IDENTITY),
      m_HammerAngle(0.0f),
      m_Crack1Part(-1),
      m_Crack2Part(-1),
      m_apBrickShaders{},
      m_apHammerShaders{},
      m_apRemainsShaders{},
      m_pIntactMesh(nullptr),
      m_pCrack1Mesh(nullptr),
      m_pCrack2Mesh(nullptr),
      m_LogicTag(-1),
      m_pDestroyRumble(nullptr),
      m_pHammerRumble(nullptr),
      m_TargetPart(-1),
      m_SwingRequested(0),
      m_pParticleSystem(nullptr),
      m_pExplosionValue(nullptr),
      m_pParticleLevel(nullptr) {
    using namespace zbwiiwall;
    // The flags stay down until the wall is built; EventJobDone raises the ticking one again as
    // its last step.
    ClearEntityFlags(kDrawnAndTicked);
    FClass* shader = FShader::StaticGetClass();
    static const char* const kBrick[] = {"Wall1Shader", "Wall2Shader", "Wall3Shader", "Wall4Shader", "Wall5Shader"};
    static const char* const kHammer[] = {"WallHammer1Shader", "WallHammer2Shader", "WallHammer3Shader",
                                          "WallHammer4Shader", "WallHammer5Shader"};
    // The list is filled through n, which ends at 22: model, description, three sets of five
    // shaders and five further resources. The array has 24 places, so n and not its size is passed
    // on.
    JobEntry entries[4 + 15 + 5];
    int n = 0;
    entries[n++] = {"Wall", "WallModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()};
    entries[n++] = {"PartDescriptions", "WallDesc", &m_pDescription, nullptr};
    for (int c = 0; c < 5; c++) entries[n++] = {"Wall", kBrick[c], reinterpret_cast<FObject**>(&m_apBrickShaders[c]), shader};
    for (int c = 0; c < 5; c++) {
        entries[n++] = {"Wall", kHammer[c], reinterpret_cast<FObject**>(&m_apHammerShaders[c]), shader};
    }
    for (int c = 0; c < 5; c++) {
        // The remains use the brick shaders under the same names but through their own pointers,
        // so each pointer holds a reference that the destructor can release by itself.
        entries[n++] = {"Wall", kBrick[c], reinterpret_cast<FObject**>(&m_apRemainsShaders[c]), shader};
    }
    entries[n++] = {"Wall", "WallDestroySample", reinterpret_cast<FObject**>(&m_DestroySound.Sound),
                    FSample::StaticGetClass()};
    entries[n++] = {"Wall", "WallHammerSample", reinterpret_cast<FObject**>(&m_HammerSound.Sound),
                    FSample::StaticGetClass()};
    entries[n++] = {"Wall", "WallDestroyRumble", reinterpret_cast<FObject**>(&m_pDestroyRumble),
                    FInputEffect::StaticGetClass()};
    entries[n++] = {"Wall", "WallHammerRumble", reinterpret_cast<FObject**>(&m_pHammerRumble),
                    FInputEffect::StaticGetClass()};
    entries[n++] = {"Wall", "WallPSys", reinterpret_cast<FObject**>(&m_pParticleSystem),
                    FParticleSystem::StaticGetClass()};
    QueueJob(entries, n);
    PhysicsFlags |= PHYSICS_CONTACTS;
    RaiseEntityFlags(FLAG_STATIC);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(ROTATION_GRID);
    m_Highlight.Scale = FVector3(1.0f, 0.8f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
}

ZBWiiWall::~ZBWiiWall() {
    for (SWallBrick& brick : m_aBricks) {
        // The emitters belong to the particle system, so they are taken out under its lock before
        // the system is released further down.
        if (brick.DustEmitter && m_pParticleSystem) {
            FLocked lock(m_pParticleSystem);
            m_pParticleSystem->DestroyEmitter(brick.DustEmitter);
        }
        FtSafeRelease(brick.DustEmitter);
        FtSafeRelease(brick.ReceiverShape);
        FtSafeRelease(brick.ReceiverData);
    }
    for (int c = 0; c < 5; c++) {
        FtSafeRelease(m_apBrickShaders[c]);
        FtSafeRelease(m_apHammerShaders[c]);
        FtSafeRelease(m_apRemainsShaders[c]);
    }
    FtSafeRelease(m_pIntactMesh);
    FtSafeRelease(m_pCrack1Mesh);
    FtSafeRelease(m_pCrack2Mesh);
    FtSafeRelease(m_DestroySound.Sound);
    FtSafeRelease(m_HammerSound.Sound);
    FtSafeRelease(m_pDestroyRumble);
    FtSafeRelease(m_pHammerRumble);
    FtSafeRelease(m_pParticleSystem);
    FtSafeRelease(m_pExplosionValue);
    FtSafeRelease(m_pParticleLevel);
}

// ---- model parts ---------------------------------------------------------------------

FModelInstance::Part* ZBWiiWall::InstancePart(int32_t part) const {
    // Model parts that the file lacks have index -1. Such an index, one past the end or a missing
    // instance all give null here, so callers need just the one test.
    FModelInstance* instance = GetModelInstance();
    return instance && part >= 0 && part < instance->GetPartCount(0) ? instance->GetPart(0, part) : nullptr;
}

void ZBWiiWall::SetPartTransform(int32_t part, const FMatrix4& transform) {
    FModelInstance* instance = GetModelInstance();
    // The cast below is valid for parts of a simple model instance alone, so the kind is checked
    // first.
    if (!instance || !instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    if (FModelInstance::Part* found = InstancePart(part)) {
        static_cast<FSimpleModelInstance::SimplePart*>(found)->SetTransform(transform);
    }
}

void ZBWiiWall::ShowPart(int32_t part, bool shown) { ZBWiiSignalSteps::ShowModelPart(this, part, shown); }

bool ZBWiiWall::IsPartShown(int32_t part) const {
    FModelInstance::Part* found = InstancePart(part);
    return found && (found->GetPartFlags() & zbwiiwall::kDrawn);
}

int ZBWiiWall::GetBricksInUse() const {
    // Starts at one for brick 0, which belongs to both layouts and is left out of the loop. The
    // first tall brick decides the layout, and brick 1 counts in either. Because shown parts are
    // counted, a brick that is shattered in a run drops out of the number.
    int count = 1;
    const bool tall = m_aBricks[FIRST_TALL].State != BRICK_UNUSED;
    for (int k = 1; k < BRICK_COUNT; k++) {
        const bool inLayout = tall ? (k == 1 || k >= FIRST_TALL) : k < FIRST_TALL;
        if (!inLayout) continue;
        // A model without the brick's part counts the brick by its state.
        const SWallBrick& brick = m_aBricks[k];
        count += brick.BrickPart >= 0 ? (IsPartShown(brick.BrickPart) ? 1 : 0) : (brick.State != BRICK_UNUSED ? 1 : 0);
    }
    return count;
}

bool ZBWiiWall::IsBroken() const {
    // An empty wall is not broken, hence the second flag. A shattered brick does not count as gone
    // until its dust has ended.
    bool any = false;
    for (const SWallBrick& brick : m_aBricks) {
        if (brick.State == BRICK_UNUSED) continue;
        any = true;
        if (brick.State != BRICK_GONE) return false;
    }
    return any;
}

// ---- bricks --------------------------------------------------------------------------

void ZBWiiWall::PlaceReceiver(int k) {
    SWallBrick& brick = m_aBricks[k];
    if (!brick.ReceiverShape) return;
    // The explosion point is stored relative to the wall, so it is carried into the level by the
    // wall's present transform.
    brick.ReceiverShape->SetTransform(zbwiiwall::Then(brick.ExplosionPoint, GetTransform()));
}

void ZBWiiWall::UpdateTexture(int k) {
    using namespace zbwiiwall;
    // Makes the visible parts agree with the brick's state and changes no state itself, so it can
    // be called as often as needed. Whoever writes a state has to call it afterwards.
    if (k < 0 || k >= BRICK_COUNT) return;
    SWallBrick& brick = m_aBricks[k];
    FModelInstance::Part* part = InstancePart(brick.BrickPart);
    FModelInstance::Part* remains = InstancePart(brick.RemainsPart);
    using V = ZBWiiSystemValue;
    switch (brick.State) {
        case BRICK_UNUSED:
            ShowPart(brick.BrickPart, false);
            ShowPart(brick.RemainsPart, false);
            // The receivers exist for all positions, so an unused one is switched off instead of
            // removed.
            if (brick.ReceiverShape) brick.ReceiverShape->SetShapeFlags(brick.ReceiverShape->GetShapeFlags() & ~V::SHAPE_ACTIVE);
            break;
        case BRICK_INTACT:
            ShowPart(brick.BrickPart, true);
            if (part) {
                if (m_pIntactMesh) part->SetMesh(m_pIntactMesh);
                // An intact brick shows by its shader whether players may operate the wall. Once
                // cracked it takes the plain shader of the colour in either case.
                FShader* shader = GetPartInteractiveFlags() ? GetHammerBrickShader(m_Color) : GetBrickShader(m_Color);
                if (shader) part->SetShader(shader);
            }
            ShowPart(brick.RemainsPart, false);
            if (remains && GetRemainsShader(m_Color)) remains->SetShader(GetRemainsShader(m_Color));
            if (brick.ReceiverShape) {
                brick.ReceiverShape->SetShapeFlags(brick.ReceiverShape->GetShapeFlags() | V::SHAPE_ACTIVE);
                PlaceReceiver(k);
            }
            break;
        case BRICK_CRACKED:
        case BRICK_BADLY_CRACKED:
            if (part) {
                // A cracked brick was shown before it cracked, so just its mesh and shader change
                // here.
                if (FMesh* mesh = GetCrackMesh(brick.State)) part->SetMesh(mesh);
                if (GetBrickShader(m_Color)) part->SetShader(GetBrickShader(m_Color));
            }
            break;
        case BRICK_SHATTERED:
            // A brick that is gone falls to the default case below and keeps what is set here: the
            // brick hidden and the remains in view.
            ShowPart(brick.BrickPart, false);
            ShowPart(brick.RemainsPart, true);
            break;
        default: break;
    }
}

void ZBWiiWall::SetBrickState(int k, int32_t state) {
    using namespace zbwiiwall;
    if (k < 0 || k >= BRICK_COUNT) return;
    SWallBrick& brick = m_aBricks[k];
    // Callers add stages freely, so the state may come in too high; it is cut to shattered here.
    // Gone is thus not reachable through this method, and Tick sets it itself.
    if (state > BRICK_SHATTERED) state = BRICK_SHATTERED;
    if (state == brick.State) return;
    brick.State = state;
    // Any change of state ends a blow under way, so the state stored for the blow's landing cannot
    // be applied to a brick that has changed since.
    brick.BlowActive = 0;
    brick.BlowState = -1;
    if (state == BRICK_SHATTERED) {
        // Shattering outranks cracking for the rest of the step: if one brick shatters and another
        // cracks, just the destroy sound is played, in whichever order they come.
        m_BrickDestroyed = 1;
        m_BrickDamaged = 0;
    } else if (!m_BrickDestroyed) {
        m_BrickDamaged = 1;
    }
    // Dust that is already blowing keeps its timer. Without an emitter the timer is not set at
    // all, and a shattered brick is gone as soon as the next step counts it down below zero.
    if (brick.DustEmitter && !brick.DustEmitter->IsEnabled()) {
        brick.DustEmitter->Enable(1);
        brick.DustTimer = DUST_TIME;
    }
    // The absolute value lies between 0 and 6 degrees and is added to 6; a second random number
    // picks the side. A random 0.75 gives 6 + 6 x 0.5 = 9 degrees.
    float angle = kTilt + std::fabs(kTilt * (2.0f * FtFRand() - 1.0f));
    if (2.0f * FtFRand() - 1.0f < 0.0f) angle = -angle;
    FMatrix4 tilt;
    FtMatrixRotationYawPitchRoll(&tilt, 0.0f, 0.0f, angle);
    // The tilt starts from the rest pose, so a second hit replaces the first tilt and does not add
    // to it. Stop puts the rest pose back.
    SetPartTransform(brick.BrickPart, Then(tilt, brick.RestTransform));
}

void ZBWiiWall::UpdateSize(int32_t direction) {
    using namespace zbwiiwall;
    // Bricks are added and removed in the order of their numbers within a layout, so the first
    // unused position also marks the end of the wall.
    auto used = [this](int k) { return m_aBricks[k].State != BRICK_UNUSED; };
    auto firstUnused = [&used](int from, int to) {
        for (int k = from; k <= to; k++) {
            if (!used(k)) return k;
        }
        return -1;
    };
    switch (direction) {
        case kUp: {
            // Growing upwards gives up the low layout beyond bricks 0 and 1. Six low bricks, 0 to
            // 5, become 0, 1 and 10 after one step up.
            for (int k = 2; k < FIRST_TALL; k++) m_aBricks[k].State = BRICK_UNUSED;
            if (!used(1)) {
                m_aBricks[1].State = BRICK_INTACT;
            } else if (const int k = firstUnused(FIRST_TALL, BRICK_COUNT - 1); k >= 0) {
                m_aBricks[k].State = BRICK_INTACT;
            }
            break;
        }
        case kRight: {
            // Growing sideways gives up the tall bricks in the same way: 0, 1 and 10 become 0, 1
            // and 2.
            for (int k = FIRST_TALL; k < BRICK_COUNT; k++) m_aBricks[k].State = BRICK_UNUSED;
            if (const int k = firstUnused(1, FIRST_TALL - 1); k >= 0) m_aBricks[k].State = BRICK_INTACT;
            break;
        }
        case kDown: {
            // Noted before the search below may clear that very brick, so one step does not remove
            // two. From 0, 1 and 10 the first step takes 10, and the next one, finding it unused,
            // takes 1.
            const bool tenWasUsed = used(FIRST_TALL);
            if (m_aBricks[BRICK_COUNT - 1].State == BRICK_INTACT) {
                m_aBricks[BRICK_COUNT - 1].State = BRICK_UNUSED;
            } else {
                if (const int k = firstUnused(FIRST_TALL + 1, BRICK_COUNT - 1); k >= 0) m_aBricks[k - 1].State = BRICK_UNUSED;
                if (!tenWasUsed) m_aBricks[1].State = BRICK_UNUSED;
            }
            break;
        }
        case kLeft: {
            // A full row has no unused position to search for, so its last brick is tested
            // separately. Otherwise the brick before the first gap goes: with 0 to 5 in use the
            // gap is 6 and brick 5 is removed. The search starts at 2, which keeps brick 0 out of
            // reach.
            if (m_aBricks[FIRST_TALL - 1].State == BRICK_INTACT) {
                m_aBricks[FIRST_TALL - 1].State = BRICK_UNUSED;
            } else if (const int k = firstUnused(2, FIRST_TALL - 1); k >= 0) {
                m_aBricks[k - 1].State = BRICK_UNUSED;
            }
            break;
        }
        // An unknown direction leaves before the rebuild, as nothing has changed.
        default: return;
    }
    // Brick 0 always stands.
    if (m_aBricks[0].State == BRICK_UNUSED) m_aBricks[0].State = BRICK_INTACT;
    for (int k = 0; k < BRICK_COUNT; k++) UpdateTexture(k);
    UpdateWallGeometrie(1);
}

void ZBWiiWall::UpdateWallGeometrie(int placement) {
    using namespace zbwiiwall;
    FModelInstance* instance = GetModelInstance();
    if (!instance || !instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    FSimpleModelInstance* simple = static_cast<FSimpleModelInstance*>(instance);
    // Counted before the new geometry takes the old one's place, for the choice between update and
    // new entry at the end.
    const int before = simple->GetGeometry() ? simple->GetGeometry()->GetShapeCount() : 0;
    FGeometry* geometry = static_cast<FGeometry*>(
        FObject::StaticConstructObject(FGeometry::StaticGetClass(), this, FName::NONE, FName::NONE, 0));
    if (!geometry) return;
    // The flag is derived from the bricks on each rebuild, so it follows whatever steering or
    // loading has done to them.
    m_Tall = m_aBricks[FIRST_TALL].State != BRICK_UNUSED ? 1 : 0;
    if (!m_Tall) {
        // In the low layout neighbouring standing bricks of a course merge into one rectangle,
        // which leaves no inner edges. Bricks of a course are two numbers apart, hence the index 2
        // * c + course.
        for (int course = 0; course < 2; course++) {
            const FVector2 offset = course ? FVector2(STAGGER, BRICK_HEIGHT) : FVector2(0.0f, 0.0f);
            for (int c = 0; c < 5;) {
                if (!Standing(m_aBricks[2 * c + course].State)) {
                    c++;
                    continue;
                }
                // The first brick of the run is known to stand, so n ends at one or more and the
                // outer loop moves on.
                int n = 0;
                while (c + n < 5 && Standing(m_aBricks[2 * (c + n) + course].State)) n++;
                // Brick centres are one unit apart. A run of three from c = 1 has its centre at 1
                // + 0.5 x 2 = 2 and a half width of 1.5, so it covers 0.5 to 3.5.
                AddRectangle(geometry, FVector2(float(c) + 0.5f * float(n - 1) + offset.x, offset.y),
                             FVector2(0.5f * float(n), 0.5f * BRICK_HEIGHT), placement);
                c += n;
            }
        }
    } else {
        // Bricks of the tall layout are shifted against each other from course to course, so each
        // standing one gets its own rectangle.
        for (int k : kTallOrder) {
            if (Standing(m_aBricks[k].State)) {
                AddRectangle(geometry, BrickCentre(k), FVector2(0.5f * BRICK_WIDTH, 0.5f * BRICK_HEIGHT), placement);
            }
        }
    }
    simple->SetGeometry(geometry);
    const int after = geometry->GetShapeCount();
    geometry->Release();
    FLevel* level = GetLevel();
    FPhysicsDevice* device = GetPhysicsDevice();
    // The physics device is told of the change in a run alone; in the editor the new geometry on
    // the instance is enough.
    if (!level || level->IsEditor() || !device) return;
    // The same number of shapes can be updated in place, another number means entering the wall
    // anew. Losing the end brick of a row of five leaves one rectangle; losing the middle one
    // makes two. At Start the placement shapes drop out, so the count changes there too.
    if (after == before) {
        device->UpdateGeometry(this);
    } else {
        device->RemoveEntity(this);
        device->AddEntity(this);
    }
}

// The point must be in the wall's own space, because it is compared with the rest poses. The
// comparison is strict, so of two bricks equally far away the lower number wins. Returns -1 when
// no brick qualifies.
int ZBWiiWall::NearestStanding(const FVector2& point, bool withoutPending, bool visibleOnly) const {
    int best = -1;
    float bestSq = 0.0f;
    for (int k = 0; k < BRICK_COUNT; k++) {
        const SWallBrick& brick = m_aBricks[k];
        if (!zbwiiwall::Standing(brick.State)) continue;
        // A brick already hit in this step is passed over, so several contacts in one step spread
        // over several bricks.
        if (withoutPending && brick.PendingState != -1) continue;
        if (visibleOnly && !IsPartShown(brick.BrickPart)) continue;
        const FVector2 d = zbwiiwall::Origin(brick.RestTransform) - point;
        const float sq = d.x * d.x + d.y * d.y;
        if (best < 0 || sq < bestSq) {
            best = k;
            bestSq = sq;
        }
    }
    return best;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiWall::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiwall;
    using V = ZBWiiSystemValue;
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    FLevel* level = GetLevel();
    if (!level || level->IsEditor()) {
        // The step is made in the direction held, even on the tick that
        // finds the wall let go.
        const int32_t direction = m_Steer.GetDirection();
        // EventSteer makes the first step itself; this repeats it while the direction is held.
        if (m_Steer.Tick(this, dt, STEER_INTERVAL)) UpdateSize(direction);
        return;
    }
    // Both flags cover one step: SetBrickState raises them and PlaySounds at the end reads them.
    m_BrickDestroyed = 0;
    m_BrickDamaged = 0;
    bool changed = false;
    bool allDown = true;
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    bool blowUnderWay = false;
    // Looked up before the bricks are worked through, so a blow whose player has let go still
    // moves the hammer down to its end.
    for (const SWallBrick& brick : m_aBricks) blowUnderWay = blowUnderWay || brick.BlowActive;
    if (blowUnderWay || operated) {
        FMatrix4 swing;
        FtMatrixRotationX(&swing, -m_HammerAngle * kDegrees);
        // Read from the inside out: the hammer's own rest pose, the swing about x, the move to the
        // aimed brick, and the small offset that hangs it in front of that brick.
        SetPartTransform(m_HammerPart, Then(Then(Then(m_HammerRest, swing), m_HammerPivot),
                                            Translation(0.0f, kHammerDrop, kHammerFront)));
    }
    for (int k = 0; k < BRICK_COUNT; k++) {
        SWallBrick& brick = m_aBricks[k];
        if (Standing(brick.State)) {
            allDown = false;
            // Dust of a brick that still stands ends here; that of a shattered one is counted in
            // the other branch, where its end also changes the state.
            if (brick.DustTimer > 0.0f) {
                brick.DustTimer -= dt;
                if (brick.DustTimer < 0.0f && brick.DustEmitter) {
                    brick.DustTimer = 0.0f;
                    brick.DustEmitter->Disable();
                }
            }
            // A swing counts for the aimed brick alone and not while its last blow is still
            // falling. The test for zero or more is needed because a brick without a model part
            // and a missing target are both -1 and would match.
            if ((GetPartFlags() & PART_OPERATED) && m_SwingRequested && !brick.BlowActive &&
                m_TargetPart == brick.BrickPart && m_TargetPart >= 0) {
                brick.BlowActive = 1;
                // A blow adds one stage, which is applied when the hammer arrives and not when the
                // swing is asked for.
                brick.BlowState = brick.State + 1;
                m_HammerAngle = HAMMER_RAISED;
            }
            if (brick.BlowActive) {
                m_HammerAngle -= HAMMER_SPEED * dt;
                // The angle falls from raised to zero, and passing zero is the hit. It goes back
                // to raised at once, ready for the next blow.
                if (m_HammerAngle < 0.0f) {
                    m_HammerAngle = HAMMER_RAISED;
                    SetBrickState(k, brick.BlowState);
                    changed = true;
                    if (!(GetPartFlags() & PART_OPERATED)) {
                        // InteractionStop left the hammer visible because of this blow, so it is
                        // put away now that the blow has landed.
                        ShowPart(m_HammerPart, false);
                    } else if (brick.State >= BRICK_SHATTERED) {
                        m_TargetPart = -1;
                        // The next target may have a higher number and still come up in this loop.
                        // Clearing the request keeps one swing from starting a second blow on it.
                        m_SwingRequested = 0;
                        // The brick just shattered no longer stands and so cannot be found again.
                        // A brick that is merely cracked stays the target for further swings.
                        const int next = NearestStanding(Origin(brick.RestTransform), false, true);
                        if (next >= 0) {
                            m_TargetPart = m_aBricks[next].BrickPart;
                            m_HammerPivot = m_aBricks[next].RestTransform;
                            ShowPart(m_HammerPart, true);
                        }
                    }
                }
            }
            // Tested for standing once more, because the blow above may have shattered the brick
            // in this same step.
            if (brick.ReceiverShape && (brick.ReceiverShape->GetShapeFlags() & V::SHAPE_REACHED) && brick.ReceiverData &&
                Standing(brick.State)) {
                // A strength that is no number, or one beyond any stage count, shatters no less than 900.
                const float impact = brick.ReceiverData->Impact;
                // Large and infinite strengths are kept away from the conversion, since a float
                // beyond the range of an integer has no defined result. Below that, whole
                // multiples of EXPLOSION_STAGE count and the remainder is lost.
                const int32_t stages = std::isfinite(impact) && impact < 1e6f ? int32_t(impact) / int32_t(EXPLOSION_STAGE)
                                                                              : (impact > 0.0f ? BRICK_SHATTERED : 0);
                if (stages > 0) SetBrickState(k, brick.State + stages);
                changed = true;
            }
            // Contact just notes the state it wants, and the change is made here, so that the
            // shapes are rebuilt once at the end of the step.
            if (brick.PendingState != -1 && Standing(brick.State)) {
                SetBrickState(k, brick.PendingState);
                brick.PendingState = -1;
                changed = true;
            }
        } else if (brick.State == BRICK_SHATTERED) {
            // The branch was chosen by the state at the start of the pass, so a brick shattered in
            // this step begins its countdown with the next one.
            brick.DustTimer -= dt;
            if (brick.DustTimer < 0.0f) {
                if (brick.DustEmitter) brick.DustEmitter->Disable();
                brick.State = BRICK_GONE;
                changed = true;
            }
        }
    }
    // A request lasts for one step. A swing made while the hammer is falling is therefore dropped
    // and not saved up.
    m_SwingRequested = 0;
    for (int k = 0; k < BRICK_COUNT; k++) {
        SWallBrick& brick = m_aBricks[k];
        // What was received is cleared for all positions, standing or not, once it has been used;
        // the next step then starts from nothing and one explosion does not count twice.
        if (brick.ReceiverShape) brick.ReceiverShape->SetShapeFlags(brick.ReceiverShape->GetShapeFlags() & ~V::SHAPE_REACHED);
        if (brick.ReceiverData) brick.ReceiverData->Impact = 0.0f;
        brick.PendingState = -1;
        if (changed) UpdateTexture(k);
    }
    // The shapes are rebuilt once, however many bricks changed, and without the placement shapes
    // that just the editor needs.
    if (changed) UpdateWallGeometrie(0);
    // The test saw the bricks before this step's damage, so the output rises on the step after the
    // last brick falls. Unused positions do not hold it back, and Stop lowers it again.
    if (allDown) ZBWiiSignalSteps::SetOutputs(this, true, operated ? GetInteractive().PlayerBit : 0);
    PlaySounds(input);
}

void ZBWiiWall::PlaySounds(FInputDevice* input) {
    FSoundDevice* sound = GetSoundDevice();
    if (!sound || !(m_BrickDestroyed || m_BrickDamaged)) return;
    // One sound is chosen for the whole step, however many bricks were hit.
    ZBWiiPart::Sample& sample = m_BrickDestroyed ? m_DestroySound : m_HammerSound;
    FInputEffect* rumble = m_BrickDestroyed ? m_pDestroyRumble : m_pHammerRumble;
    const ZBWiiPart::Interactive& operation = GetInteractive();
    if (GetPartFlags() & PART_OPERATED) {
        ZBWiiActionSound::Forget(this, sample);
        // The stored voice is that of the sound played for everyone further down. While it is
        // still running, the operator gets neither another rumble nor another copy, but the common
        // sound is played all the same.
        if (sample.Voice < 0) {
            if (!input) input = GetInputDevice();
            if (input && rumble) input->StartEffect(operation.DeviceIndex, rumble);
            const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY,
                                               operation.UserIndex);
            if (voice >= 0) sound->SetVolume(voice, sample.Volume);
        }
    }
    // Played with -1 in place of a user index, at the level's effects volume and at the wall's
    // position. Its voice is the one kept, so Forget and Stop act on it and not on the operator's
    // copy.
    const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    sample.Voice = voice >= 0 ? voice : -1;
    if (voice >= 0) {
        sound->SetVolume(voice, sample.Volume * ZBWiiActionSound::EffectsVolume(this));
        sound->SetSoundPosition(voice, GetPosition());
    }
}

void ZBWiiWall::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPart::Contact(sender, contact);
    if (!contact || contact->pOther == this) return;
    const FVector3& f = contact->NormalForce;
    // The force is compared squared, which saves the root and gives the stages as multiples of the
    // squared threshold.
    const float s = f.x * f.x + f.y * f.y + f.z * f.z;
    // Written as a negated comparison so that a force that is no number is turned away as well.
    if (!(s > CONTACT_DAMAGE_SQ) || !std::isfinite(s)) return;
    FMatrix4 inverse;
    // The contact comes in level coordinates and the bricks are stored relative to the wall, so
    // the point is taken back through the inverse.
    FtMatrixInverse(&inverse, &GetTransform());
    FVector3 local;
    FtVec3TransformCoord(&local, &contact->Position, &inverse);
    if (!std::isfinite(local.x) || !std::isfinite(local.y)) return;
    // Hidden bricks are allowed here, unlike for the hammer; the state alone decides.
    const int k = NearestStanding(FVector2(local.x, local.y), true, false);
    if (k < 0) return;
    // Any multiple beyond three shatters all the same.
    const float stages = std::fmin(s / CONTACT_DAMAGE_SQ, float(BRICK_SHATTERED));
    // The fraction is cut off: 2.5 times the threshold adds two stages, so an intact brick ends
    // badly cracked. A sum beyond shattered is cut back by SetBrickState.
    m_aBricks[k].PendingState = m_aBricks[k].State + int32_t(stages);
}

void ZBWiiWall::Start() {
    ZBWiiPart::Start();
    for (int k = 0; k < BRICK_COUNT; k++) {
        SWallBrick& brick = m_aBricks[k];
        const FMatrix4 at = zbwiiwall::Then(brick.ExplosionPoint, GetTransform());
        if (brick.ReceiverShape) brick.ReceiverShape->SetTransform(at);
        // The dust emitters get their place here, since moving the wall in the editor does not
        // carry them along.
        if (brick.DustEmitter) brick.DustEmitter->SetPosition(FVector3(at.m[0][3], at.m[1][3], at.m[2][3]));
    }
    // A direction still held from editing must not go on steering.
    m_Steer.End();
    UpdateWallGeometrie(0);
}

void ZBWiiWall::Stop() {
    for (int k = 0; k < BRICK_COUNT; k++) {
        SWallBrick& brick = m_aBricks[k];
        // The rest pose takes away the tilt that hits have given the brick.
        SetPartTransform(brick.BrickPart, brick.RestTransform);
        // Bricks that are shattered or gone come back, while unused positions stay unused, so the
        // wall has the layout it had before the run.
        if (brick.State != BRICK_UNUSED) brick.State = BRICK_INTACT;
        brick.PendingState = -1;
        brick.BlowActive = 0;
        brick.BlowState = -1;
        brick.DustTimer = 0.0f;
        UpdateTexture(k);
    }
    HideHammer();
    // Needs the restored states from the loop above, and brings the placement shapes back for the
    // editor.
    UpdateWallGeometrie(1);
    if (m_pParticleSystem) {
        FLevel* level = GetLevel();
        // Removes the dust already in the air; switching off the emitters below prevents new dust.
        m_pParticleSystem->DestroyAllParticles(level ? level->GetClusterIndex() : 0);
        for (SWallBrick& brick : m_aBricks) {
            if (brick.DustEmitter) brick.DustEmitter->Disable();
        }
    }
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

void ZBWiiWall::HideHammer() {
    ShowPart(m_HammerPart, false);
    // The next blow has to start from the raised position, wherever this one was broken off.
    m_HammerAngle = HAMMER_RAISED;
}

void ZBWiiWall::Destroyed() {
    // Both pointers are needed to take the particles out of the level, so this comes before the
    // level is let go.
    if (m_pParticleLevel && m_pParticleSystem) m_pParticleLevel->RemoveParticleSystem(m_pParticleSystem);
    FtSafeRelease(m_pParticleLevel);
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiActionSound::Stop(this, m_DestroySound);
    ZBWiiActionSound::Stop(this, m_HammerSound);
    m_Steer.End();
    ZBWiiPart::Destroyed();
}

// ---- operation -----------------------------------------------------------------------

bool ZBWiiWall::FromHolder(void* arguments) const {
    // An event of this kind can come from any player. It counts when the sender's user data names
    // this wall as the part being held, and the kind is checked before the cast.
    if (!arguments) return false;
    const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
    FObject* data = args->User ? args->User->GetUserData() : nullptr;
    return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) &&
           static_cast<ZBWiiUserData*>(data)->GetPartCurrent() == this;
}

void ZBWiiWall::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    if (FEventManager* events = GetEventManager()) {
        events->AddEventHandler(FName("Swing"), this, static_cast<FObject::HANDLER>(&ZBWiiWall::Swing));
    }
    // Cleared first, because a press that hit no brick leaves below without a target; swings then
    // find nothing to strike.
    m_TargetPart = -1;
    m_SwingRequested = 0;
    m_HammerAngle = HAMMER_RAISED;
    int found = -1;
    for (int k = 0; k < BRICK_COUNT && found < 0; k++) {
        // The hit part is matched to a brick just when the index is valid, as two missing parts
        // would both be -1.
        if (m_aBricks[k].BrickPart >= 0 && m_aBricks[k].BrickPart == interactive.HitPart) found = k;
    }
    if (found < 0) return;
    m_TargetPart = m_aBricks[found].BrickPart;
    m_HammerPivot = m_aBricks[found].RestTransform;
    ShowPart(m_HammerPart, true);
    if (interactive.UserIndex < 0) return;
    FUserManager* users = FtGetUserManager();
    if (!users) return;
    // The user list stays locked while the user and its data are in use, and the index is checked
    // against the count under that lock.
    FLocked lock(users);
    FUser* user = interactive.UserIndex < users->GetUserCount() ? users->GetUser(interactive.UserIndex) : nullptr;
    FObject* data = user ? user->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
        cursor->SetMotionCursorType(ZBWiiMotionCursor::TYPE_NONE);
    }
}

void ZBWiiWall::InteractionStop() {
    if (FEventManager* events = GetEventManager()) {
        // The same name, object and handler as in InteractionStart, or the handler would stay
        // registered.
        events->RemoveEventHandler(FName("Swing"), this, static_cast<FObject::HANDLER>(&ZBWiiWall::Swing));
    }
    m_TargetPart = -1;
    bool blow = false;
    for (const SWallBrick& brick : m_aBricks) blow = blow || brick.BlowActive;
    // A blow under way lands in Tick, which then puts the hammer away.
    if (!blow) HideHammer();
    ZBWiiPart::InteractionStop();
}

void ZBWiiWall::Swing(FObject*, void* arguments) {
    // Just leaves a request; Tick decides whether it becomes a blow.
    if (FromHolder(arguments)) m_SwingRequested = 1;
}

void ZBWiiWall::EventSteer(FObject* sender, void* arguments) {
    ZBWiiPart::EventSteer(sender, arguments);
    if (!arguments || !FromHolder(arguments)) return;
    ZBWiiGame* game = GetGame();
    if (!game || !game->GetCurrentEditorMode()) return;
    const int32_t direction = static_cast<const FInputMap::EventArgs*>(arguments)->IntValue;
    // Begin starts the repeat that Tick carries on at STEER_INTERVAL, and the direct call below
    // makes the first step without waiting for it.
    m_Steer.Begin(direction);
    UpdateSize(direction);
}

// ---- settings and the record ---------------------------------------------------------

void ZBWiiWall::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
        // This setting has no bearing on the shaders, so the refresh at the end is skipped.
        return;
    }
    if (name == FName("Color")) {
        m_Color = ZBWiiPartBehaviours::ReduceColor(value.Value);
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
    } else {
        return;
    }
    // Both the colour and the player setting decide which shader an intact brick wears, so either
    // one refreshes the whole wall.
    for (int k = 0; k < BRICK_COUNT; k++) UpdateTexture(k);
}

int32_t ZBWiiWall::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_Color;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

int ZBWiiWall::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_LogicTag);
}

int ZBWiiWall::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

int ZBWiiWall::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    const uint16_t step = uint16_t(GetRotationStep());
    archive->WriteByteOrder(&step, sizeof step);
    // Three bytes: colour and players, layout, and the number of bricks. Colour 2 with player bits
    // 3 gives 0x23. The single bricks are not written, so Import rebuilds them from layout and
    // number in growth order.
    const uint8_t bytes[3] = {uint8_t((uint32_t(m_Color & 0xF) << 4) | (GetPartInteractiveFlags() & 0xF)),
                              uint8_t(m_aBricks[FIRST_TALL].State != BRICK_UNUSED ? 1 : 0), uint8_t(GetBricksInUse())};
    archive->Write(bytes, sizeof bytes);
    ZBWiiLogicBase::ExportLogicShapeInfo(this, archive);
    return archive->IsFailed() ? 0 : 1;
}

int ZBWiiWall::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    uint16_t step = 0;
    uint8_t bytes[3] = {};
    // A tail cut short changes nothing of the wall.
    if (archive->IsFailed() || archive->ReadByteOrder(&step, sizeof step) != sizeof step ||
        archive->Read(bytes, sizeof bytes) != sizeof bytes) {
        // A short read does not by itself have to mark the archive, so it is marked here, but an
        // earlier failure is not overwritten.
        if (!archive->IsFailed()) archive->Fail(L"the wall's record is cut short");
        return 0;
    }
    m_Color = ZBWiiPartBehaviours::ReduceColor(bytes[0] >> 4);
    m_Tall = bytes[1] != 0 ? 1 : 0;
    // A count outside 1 to 10 would reach past the layout's positions.
    const int count = bytes[2] < 1 ? 1 : (bytes[2] > MAX_BRICKS ? MAX_BRICKS : int(bytes[2]));
    // The wall is emptied first, so bricks from before the loading do not stay behind.
    for (SWallBrick& brick : m_aBricks) brick.State = BRICK_UNUSED;
    // Tall with a count of 4 sets bricks 0, 1, 10 and 11; low with the same count sets 0 to 3.
    for (int i = 0; i < count; i++) m_aBricks[m_Tall ? zbwiiwall::kTallOrder[i] : i].State = BRICK_INTACT;
    RotateToGrid(step);
    SetPartInteractiveFlags(bytes[0] & 0xF);
    // If the model is not there yet, this and the loop below find no instance to change. The
    // states are kept, and EventJobDone builds parts and shapes from them later.
    UpdateWallGeometrie(1);
    for (int k = 0; k < BRICK_COUNT; k++) UpdateTexture(k);
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, m_LogicTag, ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP,
                                       ZBWiiSignalSteps::SKIP);
    return archive->IsFailed() ? 0 : 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiWall::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiwall;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The wall completes once.
    if (m_pExplosionValue || !Model) return;
    FSimpleModelInstance* instance = static_cast<FSimpleModelInstance*>(
        FObject::StaticConstructObject(FSimpleModelInstance::StaticGetClass(), this, FName::NONE, FName::NONE, kInstanceFlags));
    if (!instance) return;
    instance->Init(Model);
    SetModelInstance(instance);
    instance->Release();
    auto find = [this](const char* name) { return Model->FindPart(0, FName(name)); };
    auto restOf = [instance](int32_t part) {
        FModelInstance::Part* found = part >= 0 && part < instance->GetPartCount(0) ? instance->GetPart(0, part) : nullptr;
        // The cast needs no test of the kind, as the instance was made as a simple one just above.
        // A missing part gives the identity.
        return found ? static_cast<FSimpleModelInstance::SimplePart*>(found)->GetTransform() : FMatrix4::IDENTITY;
    };
    auto meshOf = [instance](int32_t part) {
        FModelInstance::Part* found = part >= 0 && part < instance->GetPartCount(0) ? instance->GetPart(0, part) : nullptr;
        FMesh* mesh = found ? found->GetMesh() : nullptr;
        // The meshes go into members that the destructor releases, so each takes its own reference
        // here.
        if (mesh) mesh->AddRef();
        return mesh;
    };
    m_Crack1Part = find("WallCrack1");
    m_Crack2Part = find("WallCrack2");
    char name[32];
    for (int k = 0; k < BRICK_COUNT; k++) {
        SWallBrick& brick = m_aBricks[k];
        // The names in the model count from 1 and the bricks from 0, so brick 0 is "Wall1".
        std::snprintf(name, sizeof name, "Wall%d", k + 1);
        brick.BrickPart = find(name);
        // A brick missing from the model still gets a place by calculation, because aiming and
        // contacts measure distances from the rest pose.
        brick.RestTransform = brick.BrickPart >= 0 ? restOf(brick.BrickPart) : Translation(BrickCentre(k).x, BrickCentre(k).y, 0.0f);
        std::snprintf(name, sizeof name, "WallWall%d", k + 1);
        brick.RemainsPart = find(name);
        std::snprintf(name, sizeof name, "Explosion%d", k + 1);
        const int tag = Model->FindTag(FName(name));
        brick.ExplosionPoint = tag >= 0 ? Model->GetTagTransform(tag) : brick.RestTransform;
    }
    m_HammerPart = find("Hammer");
    m_HammerRest = restOf(m_HammerPart);
    // The crack parts serve as sources of meshes for the bricks and are not shown themselves.
    ShowPart(m_Crack1Part, false);
    ShowPart(m_Crack2Part, false);
    ShowPart(m_HammerPart, false);
    // The mesh of brick 0 serves all intact bricks. It is taken before UpdateTexture can put a
    // crack mesh on that part.
    m_pIntactMesh = meshOf(m_aBricks[0].BrickPart);
    m_pCrack1Mesh = meshOf(m_Crack1Part);
    m_pCrack2Mesh = meshOf(m_Crack2Part);

    m_pExplosionValue = static_cast<ZBWiiExplosionValue*>(FObject::StaticConstructObject(
        ZBWiiExplosionValue::StaticGetClass(), this, FName::NONE, FName::NONE, kExplosionValueFlags));
    if (m_pExplosionValue) {
        m_pExplosionValue->SetSystemName(FName("ExplosionSystem"));
        // Receivers are made for all positions, also unused ones, because steering can bring a
        // brick into use later; UpdateTexture switches them on and off.
        for (SWallBrick& brick : m_aBricks) {
            brick.ReceiverShape = new ZBWiiSystemValue::PointShape();
            brick.ReceiverData = new ZBWiiExplosionValue::ExplosionReceiverData();
            brick.ReceiverShape->SetShapeData(brick.ReceiverData);
            m_pExplosionValue->AddReceiverShape(brick.ReceiverShape);
        }
        AddSystemValue(FName("ExplosionSystem"), m_pExplosionValue);
    }

    m_LogicTag = Model->FindTag(FName("LogicOut"));
    ZBWiiLogicValue* logic = static_cast<ZBWiiLogicValue*>(FObject::StaticConstructObject(
        ZBWiiLogicValue::StaticGetClass(), this, FName::NONE, FName::NONE, kLogicValueFlags));
    if (logic) {
        logic->SetSystemName(FName("LogicSystem"));
        SetLogicValue(logic);
        AddSystemValue(FName("LogicSystem"), logic);
        AddLogicOutShape(this, m_LogicTag);
        // The logic value has been handed over, so this reference is given back. The explosion
        // value's reference is kept in its member until the destructor.
        logic->Release();
    }

    // Just brick 0 is set, so states that Import put in earlier are kept.
    m_aBricks[0].State = BRICK_INTACT;
    for (int k = 0; k < BRICK_COUNT; k++) UpdateTexture(k);

    if (m_pParticleSystem) {
        FLevel* level = GetLevel();
        const int buffer = level ? level->GetClusterIndex() : 0;
        for (SWallBrick& brick : m_aBricks) {
            FLocked lock(m_pParticleSystem);
            brick.DustEmitter = m_pParticleSystem->CloneEmitter(FName("WallDestroyEmitter"), FName::NONE, buffer);
            if (brick.DustEmitter) {
                // Each brick counts its own emitter. It is switched off right away, and
                // SetBrickState turns it on at the first damage.
                brick.DustEmitter->AddRef();
                brick.DustEmitter->Disable();
            }
        }
        if (level) {
            level->AddParticleSystem(m_pParticleSystem);
            FtReplaceCounted(m_pParticleLevel, level);
        }
    }
    UpdateWallGeometrie(1);
    // Raised last, when parts, receivers and emitters are in place. Ticking in the editor is
    // needed for the steering to repeat.
    RaiseEntityFlags(kTickAlways | FLAG_TICKABLE);
}
