/*
 * Implements the base object placed in a level: it keeps position, rotation and scale, builds one
 * world matrix from them, and answers ray and frustum tests against the parts of its model.
 * Setters and property edits only mark the matrix stale; UpdateTransform rebuilds it and clears
 * the mark. The outer object is the link to everything else: GetLevel checks it, and the game and
 * its devices are reached through the level. Physics events arrive as untyped arguments in the
 * Handle methods, which cast them and pass them to the matching hooks.
 */
#include "engine/app/entity.h"

#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/core/quaternionproperty.h"
#include "engine/graphics/light.h"
#include "engine/graphics/mesh.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"

FIMPLEMENT_CLASS(FEntity, FMutable)

int32_t FEntity::EventIDContact = -1;
// The event IDs are static, so all entities share them; -1 stands until the constructor's
// registration supplies the number.
int32_t FEntity::EventIDContactModify = -1;
int32_t FEntity::EventIDTrigger = -1;
int32_t FEntity::EventIDJointBroken = -1;
int32_t FEntity::EventIDBodyDestroyed = -1;

namespace {
// The distance of no hit: the largest float.
const float kNoPartHit = 3.4028235e38f;

// The search is limited to objects of the FStruct class, which is what the cast relies on.
FStruct* FindStruct(const char* name) {
    return static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName(name), FName::NONE, 1, -1));
}
}  // namespace

FEntity::FEntity()
    : ContactHandlers(FMEM_HEAP_DEFAULT),
      ContactModifyHandlers(FMEM_HEAP_DEFAULT),
      TriggerHandlers(FMEM_HEAP_DEFAULT),
      JointBrokenHandlers(FMEM_HEAP_DEFAULT),
      BodyDestroyedHandlers(FMEM_HEAP_DEFAULT),
      Flags(DEFAULT_FLAGS),
      PhysicsFlags(DEFAULT_PHYSICS_FLAGS),
      m_pReserved(nullptr),
      m_pOwner(nullptr),
      m_ReservedWord(0),
      Position(0.0f, 0.0f, 0.0f),
      Rotation(0.0f, 0.0f, 0.0f, 1.0f),
      Scale(1.0f, 1.0f, 1.0f),
      Light(nullptr),
      Model(nullptr),
      Color(0.25f, 0.25f, 0.25f, 1.0f),
      m_pModelInstance(nullptr),
      m_SortOrder(0) {
    // Scaling by one gives the identity matrix, which agrees with the zero position, unit rotation
    // and unit scale set above.
    FtMatrixScaling(&m_Transform, 1.0f, 1.0f, 1.0f);
    // Ties an event to its static ID, its list in this entity and its handler. ID and List are
    // references, so registration works on the real members and not on copies held in the table.
    struct Event {
        int32_t& ID;
        const char* Name;
        HandlerList& List;
        HANDLER Handler;
    };
    const Event events[] = {
        {EventIDContact, "Contact", ContactHandlers, static_cast<HANDLER>(&FEntity::HandleContact)},
        {EventIDContactModify, "ContactModify", ContactModifyHandlers,
         static_cast<HANDLER>(&FEntity::HandleContactModify)},
        {EventIDTrigger, "Trigger", TriggerHandlers, static_cast<HANDLER>(&FEntity::HandleTrigger)},
        {EventIDJointBroken, "JointBroken", JointBrokenHandlers, static_cast<HANDLER>(&FEntity::HandleJointBroken)},
        {EventIDBodyDestroyed, "BodyDestroyed", BodyDestroyedHandlers,
         static_cast<HANDLER>(&FEntity::HandleBodyDestroyed)},
    };
    // Registration has to come before AddEventHandler, which looks the event up by the ID that
    // registration provides. On the first entity the ID is still -1 before that call.
    for (const Event& event : events) {
        event.List.SetGrow(8);
        RegisterEventOnce(event.ID, ms_pClass, event.Name, event.List, ROUTING_BUBBLE);
        AddEventHandler(event.ID, this, event.Handler);
    }
}

// The entity holds a counted reference to each of these objects, so they are released here, not
// deleted; others holding them keep them alive.
FEntity::~FEntity() {
    FtSafeRelease(m_pModelInstance);
    FtSafeRelease(Model);
    FtSafeRelease(Light);
    FtSafeRelease(m_pReserved);
    FtSafeRelease(m_pOwner);
}

void FEntity::StaticInitClass() {
    // One named bit of a flag word, to be shown as a yes/no property.
    struct Bit {
        const char* Name;
        uint32_t Mask;
        const char* Category;
    };
    const Bit flags[] = {
        {"Static", FLAG_STATIC, "Flags"},           {"Visible", FLAG_VISIBLE, "Flags"},
        {"Physics", FLAG_PHYSICS, "Physics"},       {"TickEditor", FLAG_TICK_EDITOR, "Flags"},
        {"TickPause", FLAG_TICK_PAUSE, "Flags"},    {"TickRun", FLAG_TICK_RUN, "Flags"},
        {"DrawSprite", FLAG_DRAW_SPRITE, "Flags"},  {"DrawAsParticle", FLAG_DRAW_AS_PARTICLE, "Flags"},
        {"Destroyed", FLAG_DESTROYED, "Flags"},     {"Locked", FLAG_LOCKED, "Flags"},
    };
    for (const Bit& bit : flags) {
        // All these properties have the same offset, that of the whole Flags word; the mask alone
        // tells them apart. A new flag gets a property only if it is added to the table:
        // FLAG_TRANSFORM_DIRTY and FLAG_LOADED, which this code manages itself, have none.
        new (ms_pClass, FName(bit.Name), FName::NONE, 0)
            FBoolProperty(FPROPERTY_OFFSET(FEntity, Flags), FName(bit.Category), 0, bit.Mask);
    }
    // The category column stays null because the loop below puts every one of these bits under
    // "PhysicsFlags".
    const Bit physics[] = {
        {"Collision", PHYSICS_COLLISION, nullptr},  {"Contacts", PHYSICS_CONTACTS, nullptr},
        {"ContactModify", PHYSICS_CONTACT_MODIFY, nullptr}, {"Trigger", PHYSICS_TRIGGER, nullptr},
        {"Raycast", PHYSICS_RAYCAST, nullptr},      {"Kinematic", PHYSICS_KINEMATIC, nullptr},
        {"MeshCollision", PHYSICS_MESH_COLLISION, nullptr}, {"JointBroken", PHYSICS_JOINT_BROKEN, nullptr},
    };
    for (const Bit& bit : physics) {
        new (ms_pClass, FName(bit.Name), FName::NONE, 0)
            FBoolProperty(FPROPERTY_OFFSET(FEntity, PhysicsFlags), FName("PhysicsFlags"), 0, bit.Mask);
    }
    FName transform("Transform");
    FName visuals("Visuals");
    // Position and Scale share this struct description. PropertyChanged recognises edits of their
    // components by its name, so a different struct type here needs a change there too.
    FStruct* vector3 = FindStruct("FVector3");
    new (ms_pClass, FName("Position"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FEntity, Position), transform, vector3, 0);
    new (ms_pClass, FName("Scale"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FEntity, Scale), transform, vector3, 0);
    new (ms_pClass, FName("Rotation"), FName::NONE, 0)
        FQuaternionProperty(FPROPERTY_OFFSET(FEntity, Rotation), transform);
    new (ms_pClass, FName("Light"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FEntity, Light), visuals, FLight::StaticGetClass(), 0);
    new (ms_pClass, FName("Model"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FEntity, Model), visuals, FModel::StaticGetClass(), 0);
    new (ms_pClass, FName("Color"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FEntity, Color), visuals, FindStruct("FColorVec4"), 0);
}

void FEntity::Tick(float, FInputDevice*, uint32_t) {}
void FEntity::TickFrame(const unsigned long long&) {}

// Decides whether moves are passed to the physics device. An entity without a level counts as not
// running, just as one in an editor level or a paused level does.
bool FEntity::LevelRuns() const {
    FLevel* level = GetLevel();
    return level && !level->IsEditor() && !level->IsPaused();
}

void FEntity::SetPosition(const FVector3& position) {
    // An unchanged position returns early, so it neither marks the matrix stale nor reaches the
    // physics device.
    if (position.x == Position.x && position.y == Position.y && position.z == Position.z) return;
    Position = position;
    Flags |= FLAG_TRANSFORM_DIRTY;
    // The new position is already stored and marked at this point; when the level does not run,
    // only the call to the physics device is left out.
    if (!LevelRuns()) return;
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->SetPosition(this, -1, Position);
}

void FEntity::SetRotation(const FQuaternion& rotation) {
    // The components are compared, not the orientation they describe: a quaternion and its
    // negation turn things alike but count as a change here.
    if (rotation.x == Rotation.x && rotation.y == Rotation.y && rotation.z == Rotation.z && rotation.w == Rotation.w)
        return;
    Rotation = rotation;
    Flags |= FLAG_TRANSFORM_DIRTY;
    if (!LevelRuns()) return;
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->SetRotation(this, -1, Rotation);
}

// Unlike position and rotation, the scale is stored without a comparison and is not sent to the
// physics device; it takes effect through the matrix.
void FEntity::SetScale(const FVector3& scale) {
    Scale = scale;
    Flags |= FLAG_TRANSFORM_DIRTY;
}

// Rebuilds the matrix whether or not it is marked stale, so it matches the placement values from
// the moment the entity is in use. Start and Stop do the same.
void FEntity::Spawned() { UpdateTransform(); }
void FEntity::Destroyed() {}
void FEntity::Start() { UpdateTransform(); }

void FEntity::Stop() {
    UpdateTransform();
    // The joints the physics device made for a skeletal instance go; their
    // slots stay for the next start.
    if (m_pModelInstance && m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
        static_cast<FSkeletalModelInstance*>(m_pModelInstance)->ClearJointSlots();
    }
}

void FEntity::Pause() {}
void FEntity::Resume() {}
void FEntity::PreDraw(const unsigned long long&) {}
void FEntity::PostDraw(const unsigned long long&) {}
void FEntity::PreCache(FGraphicsDevice*) {}
void FEntity::Contact(FObject*, const FPhysicsDevice::Contact*) {}
void FEntity::ContactModify(FObject*, FPhysicsDevice::ContactModify*) {}
void FEntity::Trigger(FObject*, const FPhysicsDevice::Trigger*) {}
void FEntity::JointBroken(FObject*, const FPhysicsDevice::Joint*) {}
void FEntity::BodyDestroyed(FObject*, void*) {}

// The arguments pointer carries no type, so the cast is unchecked: whoever raises the event must
// pass exactly the structure this handler expects. The same holds for the three handlers that
// follow.
void FEntity::HandleContact(FObject* sender, void* arguments) {
    Contact(sender, static_cast<const FPhysicsDevice::Contact*>(arguments));
}
// The structure is passed on without const, so the hook can write its changes back to the one
// raising the event.
void FEntity::HandleContactModify(FObject* sender, void* arguments) {
    ContactModify(sender, static_cast<FPhysicsDevice::ContactModify*>(arguments));
}
void FEntity::HandleTrigger(FObject* sender, void* arguments) {
    Trigger(sender, static_cast<const FPhysicsDevice::Trigger*>(arguments));
}
void FEntity::HandleJointBroken(FObject* sender, void* arguments) {
    JointBroken(sender, static_cast<const FPhysicsDevice::Joint*>(arguments));
}
void FEntity::HandleBodyDestroyed(FObject* sender, void* arguments) { BodyDestroyed(sender, arguments); }

// Guards both Intersect methods, and PlacePart uses Model without a null check on the strength of
// it. In an editor level a hidden entity can still be picked; elsewhere it must be visible.
bool FEntity::Pickable() const {
    if (!Model) return false;
    FLevel* level = GetLevel();
    return (level && level->IsEditor()) || IsVisible();
}

// Finds the mesh of one part and the matrix that places it in the world. Returns false for a
// missing part, a part not visible or one without a mesh; placement is then not written and must
// not be used. Model must not be null.
bool FEntity::PlacePart(int index, FMesh*& mesh, FMatrix4& placement) {
    FModel::ModelPart* part = Model->GetPart(0, index);
    if (!part) return false;
    mesh = part->GetMesh();
    uint32_t flags = part->GetPartFlags();
    // The instance's part, matched by index, overrides the model's: its flags replace the model's
    // flags entirely, while its mesh is taken only if it has one. A part hidden in the instance is
    // therefore skipped even if the model shows it.
    FModelInstance::Part* own = m_pModelInstance ? m_pModelInstance->GetPart(0, index) : nullptr;
    if (own) {
        flags = own->GetPartFlags();
        if (own->GetMesh()) mesh = own->GetMesh();
    }
    if (!(flags & FModel::PART_VISIBLE) || !mesh) return false;

    const FMatrix4& world = GetTransform();
    const FMatrix4* local = nullptr;
    if (Model->IsKindOf(FSkeletalModel::StaticGetClass())) {
        // A part drawn rigidly by its bone takes the bone's palette matrix;
        // without one for that bone the entity's transform alone places it.
        if ((flags & FModel::PART_RIGID_BONE) && own && m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
            FSkeletalModelInstance::SkeletalPart* skeletal = static_cast<FSkeletalModelInstance::SkeletalPart*>(own);
            int32_t bone = skeletal->GetBoneIndex();
            // The range check keeps the index inside the palette: with 4 matrices, bones 0 to 3
            // are used, while -1 or 4 leaves local null. The sign is tested first, since a
            // negative number turned unsigned would be huge.
            if (bone >= 0 && uint32_t(bone) < skeletal->GetSkinPaletteCount()) local = &skeletal->GetSkinPalettePtr()[bone];
        }
    } else if (own && m_pModelInstance->IsKindOf(FSimpleModelInstance::StaticGetClass())) {
        // The instance's own part transform takes precedence; the model's is used only when no
        // simple instance supplies one.
        local = &static_cast<FSimpleModelInstance::SimplePart*>(own)->GetTransform();
    } else if (part->GetKind() == FModel::KIND_SIMPLE) {
        local = &static_cast<FModel::SimpleModelPart*>(part)->GetTransform();
    }
    if (local) {
        // The local matrix comes first, so the part is placed within the entity before the entity
        // is placed in the world. Swapping the operands would apply the entity's scale and
        // rotation before the part's own offset.
        FtMatrixMultiply(&placement, local, &world);
    } else {
        placement = world;
    }
    return true;
}

// Tests every part and reports the nearest hit. The outputs may be null and are left untouched on
// a miss, so a caller must look at the return value first. With parts hit at 5, 3 and 4, the
// outputs go to 5 and part 0, then to 3 and part 1, and the third hit changes nothing.
int FEntity::Intersect(const FRay& ray, float inflation, float* distance, int* part) {
    if (!Pickable()) return 0;
    float nearest = kNoPartHit;
    int hit = 0;
    for (int i = 0; i < Model->GetPartCount(0); i++) {
        FMesh* mesh = nullptr;
        FMatrix4 placement;
        if (!PlacePart(i, mesh, placement)) continue;
        float d = kNoPartHit;
        // An inflation of exactly zero selects the plain mesh test; any other value goes to the
        // inflated one.
        int found = inflation == 0.0f ? mesh->Intersect(placement, ray, &d, nullptr)
                                      : mesh->IntersectInflated(placement, ray, inflation, &d);
        if (!found) continue;
        hit = 1;
        if (d < nearest) {
            nearest = d;
            if (distance) *distance = d;
            if (part) *part = i;
        }
    }
    return hit;
}

// Stops at the first part in index order that meets the frustum, so part is not the nearest one,
// merely the lowest index. It is written only on a hit.
int FEntity::Intersect(const FFrustum& frustum, int* part) {
    if (!Pickable()) return 0;
    for (int i = 0; i < Model->GetPartCount(0); i++) {
        FMesh* mesh = nullptr;
        FMatrix4 placement;
        if (!PlacePart(i, mesh, placement)) continue;
        if (!mesh->Intersect(placement, frustum)) continue;
        if (part) *part = i;
        return 1;
    }
    return 0;
}

// The order is scale, then rotation, then translation, so the position is neither scaled nor
// rotated. With scale 2, no rotation and position (10, 0, 0), the model point (1, 0, 0) lands at
// 12; translating first would put it at 22.
void FEntity::UpdateTransform() {
    FMatrix4 scaling, rotation, translation, scaled;
    FtMatrixScaling(&scaling, Scale.x, Scale.y, Scale.z);
    FtMatrixRotationQuaternion(&rotation, &Rotation);
    FtMatrixTranslation(&translation, Position.x, Position.y, Position.z);
    FtMatrixMultiply(&scaled, &scaling, &rotation);
    FtMatrixMultiply(&m_Transform, &scaled, &translation);
    Flags &= ~uint32_t(FLAG_TRANSFORM_DIRTY);
}

void FEntity::PropertyChanged(FProperty* property) {
    if (property) {
        FObject* outer = property->GetOuter();
        // An edit of one component of Position or Scale arrives as a property whose outer is the
        // FVector3 struct, not this class. Any FVector3 member sets the mark, which at worst costs
        // a needless rebuild.
        bool vectorMember = outer && outer->IsKindOf(FStruct::StaticGetClass()) &&
                            outer->GetName() == FName("FVector3");
        if (vectorMember || property->IsKindOf(FQuaternionProperty::StaticGetClass())) Flags |= FLAG_TRANSFORM_DIRTY;
    }
    FMutable::PropertyChanged(property);
}

void FEntity::Serialize(FArchive& archive) {
    FMutable::Serialize(archive);
    if (archive.IsLoading()) {
        // Everything is read into locals first: a record cut short or naming a
        // wrong object changes nothing.
        uint32_t flags = 0, physicsFlags = 0;
        int32_t reservedWord = 0;
        FObject* reserved = nullptr;
        FObject* owner = nullptr;
        FObject* light = nullptr;
        FObject* model = nullptr;
        float values[14] = {};
        // The reads follow the order of the storing branch exactly, objects in between included; a
        // field added to one side must be added at the same place in the other.
        archive >> flags >> physicsFlags;
        reserved = archive.ReadObject();
        owner = archive.ReadObject();
        // values holds position in 0 to 2, rotation in 3 to 6, scale in 7 to 9 and colour in 10 to
        // 13. The colour is read in a second loop because light and model lie before it in the
        // record.
        for (int i = 0; i < 10; i++) archive >> values[i];
        light = archive.ReadObject();
        model = archive.ReadObject();
        for (int i = 10; i < 14; i++) archive >> values[i];
        archive >> reservedWord;
        // Each type check is skipped once the archive has failed, so the first error is the one
        // kept.
        if (owner && !owner->IsKindOf(FEntity::StaticGetClass()) && !archive.IsFailed()) {
            archive.Fail(L"the owner of an entity is not an entity");
        }
        if (light && !light->IsKindOf(FLight::StaticGetClass()) && !archive.IsFailed()) {
            archive.Fail(L"the light of an entity is not a light");
        }
        if (model && !model->IsKindOf(FModel::StaticGetClass()) && !archive.IsFailed()) {
            archive.Fail(L"the model of an entity is not a model");
        }
        if (archive.IsFailed()) {
            // The objects read so far carry references that nobody else will drop, so they are
            // released before giving up.
            for (FObject* object : {reserved, owner, light, model}) {
                if (object) object->Release();
            }
            return;
        }
        Flags = flags;
        PhysicsFlags = physicsFlags;
        // The old objects are remembered and released only after every member has its new value,
        // so whatever a release sets off finds no member pointing at a released object.
        FObject* previousReserved = m_pReserved;
        FEntity* previousOwner = m_pOwner;
        m_pReserved = reserved;
        m_pOwner = static_cast<FEntity*>(owner);
        Position = FVector3(values[0], values[1], values[2]);
        Rotation = FQuaternion(values[3], values[4], values[5], values[6]);
        Scale = FVector3(values[7], values[8], values[9]);
        FObject* previousLight = Light;
        FObject* previousModel = Model;
        Light = static_cast<FLight*>(light);
        Model = static_cast<FModel*>(model);
        Color = FColorVec4(values[10], values[11], values[12], values[13]);
        m_ReservedWord = reservedWord;
        for (FObject* object : {previousReserved, static_cast<FObject*>(previousOwner), previousLight, previousModel}) {
            if (object) object->Release();
        }
        // The matrix is not in the record and has to be rebuilt from the values just read. This
        // also clears a stale mark that came in with the stored flags, as the next line does for
        // FLAG_LOADED.
        UpdateTransform();
        Flags &= ~uint32_t(FLAG_LOADED);
    } else if (archive.IsStoring()) {
        archive << Flags << PhysicsFlags;
        archive.WriteObject(m_pReserved);
        archive.WriteObject(m_pOwner);
        archive << Position.x << Position.y << Position.z << Rotation.x << Rotation.y << Rotation.z << Rotation.w
                << Scale.x << Scale.y << Scale.z;
        archive.WriteObject(Light);
        archive.WriteObject(Model);
        archive << Color.r << Color.g << Color.b << Color.a << m_ReservedWord;
    }
}

// Leaves the removal to the level and returns its result. Returns 0 for an entity already marked
// destroyed, so a second call does not reach the level, and for one without a level.
int FEntity::Destroy(int immediately) {
    if (Flags & FLAG_DESTROYED) return 0;
    FLevel* level = GetLevel();
    return level ? level->DestroyEntity(this, immediately) : 0;
}

// The outer may be some other object or null, so its kind is tested before the cast; callers must
// expect null.
FLevel* FEntity::GetLevel() const {
    FObject* outer = GetOuter();
    return outer && outer->IsKindOf(FLevel::StaticGetClass()) ? static_cast<FLevel*>(outer) : nullptr;
}

// Any link from level to game to main viewport may be absent, and the result is then null. Sound
// and input devices belong to the viewport, while the physics device and event manager come
// straight from the game.
FSoundDevice* FEntity::GetSoundDevice() const {
    FLevel* level = GetLevel();
    FGame* game = level ? level->GetGame() : nullptr;
    FViewport* viewport = game ? game->GetMainViewport() : nullptr;
    return viewport ? viewport->GetSoundDevice() : nullptr;
}

FInputDevice* FEntity::GetInputDevice() const {
    FLevel* level = GetLevel();
    FGame* game = level ? level->GetGame() : nullptr;
    FViewport* viewport = game ? game->GetMainViewport() : nullptr;
    return viewport ? viewport->GetInputDevice() : nullptr;
}

FPhysicsDevice* FEntity::GetPhysicsDevice() const {
    FLevel* level = GetLevel();
    FGame* game = level ? level->GetGame() : nullptr;
    return game ? game->GetPhysicsDevice() : nullptr;
}

FEventManager* FEntity::GetEventManager() const {
    FLevel* level = GetLevel();
    FGame* game = level ? level->GetGame() : nullptr;
    return game ? game->GetEventManager() : nullptr;
}

// Leaves the model instance as it is. PlacePart pairs model and instance by part index, so a
// caller changing the model should set a matching instance too.
void FEntity::SetModel(FModel* model) { FtReplaceCounted(Model, model); }
void FEntity::SetModelInstance(FModelInstance* instance) { FtReplaceCounted(m_pModelInstance, instance); }
