/*
 * Builds the electricity, lightning and laser values that parts carry, and joins, frees or clears
 * what is plugged into their slots. Nothing is stored here: results live in the part and in
 * pointers the caller passes in, many of them counted and so the caller's to release. A builder
 * makes the value first, hangs its shapes on it and registers it on the part last. On teardown,
 * partners that must go are destroyed before the slots are let go, because a freed slot no longer
 * leads to its partner.
 */
#include "game/parts/zbwiielectrichelpers.h"

#include <cmath>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/name.h"
#include "engine/core/object.h"
#include "engine/core/refcount.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "game/parts/zbwiibeltslotowner.h"
#include "game/systems/zbwiilightningvalue.h"

namespace zbwiielectrichelpers {
using V = ZBWiiSystemValue;

// Made afresh on each call: the name table is emptied when the engine stops,
// so a name kept across runs would point at a freed entry.
FName CableName() { return FName("Cable"); }
FName SystemName() { return FName("ElectricitySystem"); }
}  // namespace zbwiielectrichelpers

// ---- value and shapes ----------------------------------------------------------------

ZBWiiElectricityValue* ZBWiiElectricHelpers::NewValue(ZBWiiPart* part) {
    if (!part) return nullptr;
    return static_cast<ZBWiiElectricityValue*>(FObject::StaticConstructObject(
        ZBWiiElectricityValue::StaticGetClass(), part, FName::NONE, FName::NONE, 0));
}

void ZBWiiElectricHelpers::RegisterValue(ZBWiiPart* part, ZBWiiElectricityValue* value) {
    if (part && value) part->AddSystemValue(zbwiielectrichelpers::SystemName(), value);
}

// A null part fails in NewValue, before the part is used; *value is then null while the other
// outputs keep their old contents. The pointers value, shape and cableTag must be valid, as they
// are written unchecked, whereas data and cableSlot may be null.
bool ZBWiiElectricHelpers::BuildSocketSource(ZBWiiPart* part, ZBWiiElectricityValue** value,
                                             ZBWiiSystemValue::PointShape** shape, ZBWiiElectricityValue::Data** data,
                                             FMatrix4* cableTag, int* cableSlot) {
    *value = NewValue(part);
    if (!*value) return false;
    *shape = AddSource(*value, 0.0f, data);
    // Without a model or the tag, cableTag becomes the identity and tag -1, yet the source and the
    // slot are still made. The transform set here is in the part's own frame; Place is what turns
    // it into a world position.
    const int32_t tag = FindTag(part, "Cable", cableTag);
    (*shape)->SetTransform(*cableTag);
    RegisterValue(part, *value);
    const int slot = part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, tag, FName("Cable"), -1);
    if (cableSlot) *cableSlot = slot;
    return true;
}

ZBWiiSystemValue::PointShape* ZBWiiElectricHelpers::AddSource(ZBWiiElectricityValue* value, float level,
                                                              ZBWiiElectricityValue::Data** data) {
    // Cleared before the value is checked, so a failed call leaves the caller with null rather
    // than a stale pointer.
    if (data) *data = nullptr;
    if (!value) return nullptr;
    ZBWiiSystemValue::PointShape* shape = new ZBWiiSystemValue::PointShape();
    ZBWiiElectricityValue::Data* record = new ZBWiiElectricityValue::Data();
    record->Level = level;
    shape->SetShapeData(record);
    // The creating reference either passes to the caller or is dropped here. In the second case
    // the shape's own reference keeps the record alive, so this must follow SetShapeData.
    if (data) {
        *data = record;
    } else {
        record->Release();
    }
    value->AddSourceShape(shape);
    return shape;
}

// The mirror image of AddSource: here the record is what is returned, always with a reference the
// caller must release, and the shape is the optional output.
ZBWiiElectricityValue::Data* ZBWiiElectricHelpers::AddReceiver(ZBWiiElectricityValue* value,
                                                               const FMatrix4& transform,
                                                               ZBWiiSystemValue::PointShape** shape) {
    if (shape) *shape = nullptr;
    if (!value) return nullptr;
    ZBWiiSystemValue::PointShape* made = new ZBWiiSystemValue::PointShape();
    made->SetTransform(transform);
    ZBWiiElectricityValue::Data* record = new ZBWiiElectricityValue::Data();
    made->SetShapeData(record);
    value->AddReceiverShape(made);
    // A shape nobody asked for is left to the value alone, which is why the creating reference is
    // dropped only after AddReceiverShape.
    if (shape) {
        *shape = made;
    } else {
        made->Release();
    }
    return record;
}

// Unlike BuildSocketSource, this carries on without a value, because the slot is needed for its
// returned index. The part must not be null, since the slot is added to it unchecked.
int ZBWiiElectricHelpers::BuildCableInput(ZBWiiPart* part, ZBWiiElectricityValue** value,
                                          ZBWiiElectricityValue::Data** input) {
    *value = NewValue(part);
    FMatrix4 cable;
    const int32_t tag = FindTag(part, "Cable", &cable);
    if (*value) {
        *input = AddReceiver(*value, cable);
        RegisterValue(part, *value);
    }
    return part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, tag, zbwiielectrichelpers::CableName(), -1);
}

ZBWiiElectricityValue::Data* ZBWiiElectricHelpers::DataOf(const ZBWiiSystemValue::Shape* shape) {
    // The dynamic cast gives null both for a shape with no record and for a record of another
    // system.
    return shape ? dynamic_cast<ZBWiiElectricityValue::Data*>(shape->GetShapeData()) : nullptr;
}

// ---- tags and placement --------------------------------------------------------------

int32_t ZBWiiElectricHelpers::FindTag(ZBWiiPart* part, const char* name, FMatrix4* transform) {
    FModel* model = part ? part->GetModel() : nullptr;
    const int32_t index = model ? model->FindTag(FName(name)) : -1;
    // Index 0 is a valid tag, so only negative values count as missing.
    if (transform) *transform = index >= 0 ? part->GetTagTransform(index) : FMatrix4::IDENTITY;
    return index;
}

void ZBWiiElectricHelpers::Place(ZBWiiPart* part, ZBWiiSystemValue::Shape* shape, const FMatrix4& tag) {
    if (!part || !shape) return;
    // A part moved since its last update would otherwise place the shape at its old position.
    if (part->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY) part->UpdateTransform();
    FMatrix4 placed;
    // The order matters once the part is rotated. With an unrotated part at (5, 0, 0) and a tag at
    // (0, 1, 0), the shape lands at (5, 1, 0).
    FtMatrixMultiply(&placed, &tag, &part->GetTransform());
    shape->SetTransform(placed);
}

// ---- consumer rule -------------------------------------------------------------------

bool ZBWiiElectricHelpers::ReadSwitch(ZBWiiElectricityValue::Data* input, bool on) {
    // Without a record there is nothing to read, so the consumer keeps its state.
    if (!input) return on;
    const float level = input->Level;
    // Reading consumes the level, so call this once per delivery: after 100 arrives the first call
    // returns true, but a second call before the next delivery sees 0 and returns false.
    input->Level = 0.0f;
    if (level > SWITCH_LEVEL) return true;
    if (level < SWITCH_LEVEL) return false;
    // Reached at exactly 10, or for NaN, which fails both comparisons.
    return on;
}

// ---- "Cable" slots -------------------------------------------------------------------

int ZBWiiElectricHelpers::ConnectSlot(ZBWiiPart* part, int slot, int partnerSlot, ZBWiiPart* partner,
                                      uint32_t state) {
    if (!part || !part->CanConnect(slot, partnerSlot, partner)) return 0;
    part->SetConnectSlotPartSlot(slot, partnerSlot);
    // Only this part's side of the joint is written; the partner has to record its own side.
    part->ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
    part->CheckLoose();
    return 1;
}

bool ZBWiiElectricHelpers::FreeSlot(ZBWiiPart* part, int slot, bool clearPartnerSlot) {
    const ZBWiiPart::ConnectSlotData* record = part ? part->GetConnectSlot(slot) : nullptr;
    // A slot in any other state is left untouched, so repeated calls are harmless and the result
    // tells whether something was really freed.
    if (!record || record->State != ZBWiiPart::SLOT_CONNECTED) return false;
    // Cleared before the slot is freed; when not asked for, the old index remains readable on the
    // free slot.
    if (clearPartnerSlot) part->SetConnectSlotPartSlot(slot, -1);
    part->ConnectSlot(slot, nullptr, -1, ZBWiiPart::SLOT_FREE);
    return true;
}

void ZBWiiElectricHelpers::LetGo(ZBWiiPart* part, int slot) {
    if (!part) return;
    if (ZBWiiPart* partner = part->GetConnectSlotPart(slot)) {
        // Held so that the partner's letting go cannot free it before this
        // part has let go too.
        partner->AddRef();
        // The partner's slot index is read from this part's slot, so this has to run before the
        // part's own Disconnect, which may clear it.
        partner->Disconnect(part->GetConnectSlotPartSlot(slot));
        part->Disconnect(slot);
        partner->Release();
        return;
    }
    part->Disconnect(slot);
}

void ZBWiiElectricHelpers::LetGoNamed(ZBWiiPart* part, const FName& name) {
    // The count and the slot's name are read afresh on each pass, since letting go runs the parts'
    // own Disconnect overrides.
    for (int i = 0; part && i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotSystem(i) == name) LetGo(part, i);
    }
}

void ZBWiiElectricHelpers::LetGoAll(ZBWiiPart* part) {
    for (int i = 0; part && i < part->GetConnectSlotCount(); i++) LetGo(part, i);
}

void ZBWiiElectricHelpers::DestroyPartnersNamed(ZBWiiPart* part, const FName& name, uint32_t kind) {
    for (int i = 0; part && i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotSystem(i) != name) continue;
        // With SLOT_SOCKET as kind, a cable at a "Cable" plug slot is passed over and survives; 0
        // switches this test off.
        if (kind != 0 && part->GetConnectSlotType(i) != kind) continue;
        // A destroyed cable lets go of its ends itself, this slot among them.
        if (ZBWiiPart* partner = part->GetConnectSlotPart(i)) partner->Destroy(0);
    }
}

// Destruction has to come first: once LetGoNamed has run, the slots no longer name the cables to
// destroy. LetGoNamed then runs in every form, so slots whose cable is already gone still get
// their Disconnect.
void ZBWiiElectricHelpers::ReleaseCables(ZBWiiPart* part, uint32_t form) {
    using namespace zbwiielectrichelpers;
    if (!part) return;
    const FName cable = CableName();
    if (form == CABLES_DESTROY) DestroyPartnersNamed(part, cable);
    if (form == CABLES_DESTROY_INPUT) DestroyPartnersNamed(part, cable, ZBWiiPart::SLOT_SOCKET);
    LetGoNamed(part, cable);
}

FParticleEmitter* ZBWiiElectricHelpers::AddSparkle(ZBWiiPart* part, FParticleSystem* system, FLevel** particleLevel,
                                                   const char* name) {
    if (!part || !system || !name) return nullptr;
    FLevel* level = part->GetLevel();
    FParticleEmitter* emitter = nullptr;
    {
        // The lock covers only the cloning and is released before the level is touched. Without a
        // level the clone goes into cluster 0.
        FLocked lock(system);
        emitter = system->CloneEmitter(FName(name), FName::NONE, level ? level->GetClusterIndex() : 0);
    }
    if (emitter) {
        // The caller's reference, given back in DropSparkle. The emitter stays off until the part
        // enables it.
        emitter->AddRef();
        emitter->Disable();
    }
    // Done even when no emitter of that name was found, so a null result does not mean the system
    // was left out of the level.
    if (level) {
        level->AddParticleSystem(system);
        // The level is remembered because the part may be in another level, or none, by the time
        // the system has to be taken out again.
        if (particleLevel) FtReplaceCounted(*particleLevel, level);
    }
    return emitter;
}

void ZBWiiElectricHelpers::RemoveSparkle(FParticleSystem* system, FLevel** particleLevel) {
    if (!particleLevel) return;
    // Uses the remembered level, not the part's current one. After the first call that pointer is
    // null, so a second call removes nothing.
    if (*particleLevel && system) (*particleLevel)->RemoveParticleSystem(system);
    FtSafeRelease(*particleLevel);
}

// This does not take the system out of its level, so RemoveSparkle has to come first: afterwards
// the level pointer it needs is null. All three pointers must be valid, though what they point to
// may be null.
void ZBWiiElectricHelpers::DropSparkle(FParticleSystem** system, FParticleEmitter** emitter,
                                       FLevel** particleLevel) {
    if (*emitter && *system) {
        // The inner scope ends the lock before the system is released below; otherwise unlocking
        // could touch a system already freed.
        FLocked lock(*system);
        (*system)->DestroyEmitter(*emitter);
    }
    FtSafeRelease(*emitter);
    FtSafeRelease(*system);
    FtSafeRelease(*particleLevel);
}

// ---- lightning and laser -------------------------------------------------------------

ZBWiiLightningValue* ZBWiiElectricHelpers::BuildLightningPoint(ZBWiiPart* part, bool source, FMatrix4* tag,
                                                               ZBWiiSystemValue::PointShape** point) {
    if (!part || !tag || !point) return nullptr;
    auto* value = static_cast<ZBWiiLightningValue*>(FObject::StaticConstructObject(
        ZBWiiLightningValue::StaticGetClass(), part, FName::NONE, FName::NONE, 1));
    if (!value) return nullptr;
    *point = new ZBWiiSystemValue::PointShape();
    FindTag(part, "Lightning", tag);
    // Unlike the "Cable" shapes, the point is placed in the world at once. The part-frame
    // transform stays in *tag, so the caller can call Place again after the part moves.
    Place(part, *point, *tag);
    (*point)->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    if (source) {
        value->AddSourceShape(*point);
    } else {
        value->AddReceiverShape(*point);
    }
    part->AddSystemValue(FName("LightningSystem"), value);
    return value;
}

ZBWiiLaserValue* ZBWiiElectricHelpers::NewLaserValue(ZBWiiPart* part) {
    if (!part) return nullptr;
    return static_cast<ZBWiiLaserValue*>(
        FObject::StaticConstructObject(ZBWiiLaserValue::StaticGetClass(), part, FName::NONE, FName::NONE, 4));
}

// Nothing is checked here: BuildLaserReceiver calls it only with a value and receiver it has just
// made, after setting the receiver's body and shape.
void ZBWiiElectricHelpers::AddLaserReceiver(ZBWiiPart* part, ZBWiiLaserValue* value,
                                            ZBWiiSystemValue::Shape* receiver) {
    receiver->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED);
    value->AddReceiverShape(receiver);
    part->AddSystemValue(FName("LaserSystem"), value);
}

int32_t ZBWiiElectricHelpers::FindInstanceShape(const ZBWiiPart* part, const char* name) {
    FModelInstance* instance = part ? part->GetModelInstance() : nullptr;
    // The kind check is what makes the static cast below valid; other kinds of model instance give
    // -1.
    if (!name || !instance || !instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return -1;
    FGeometry* geometry = static_cast<FSimpleModelInstance*>(instance)->GetGeometry();
    return geometry ? geometry->FindShape(FName(name)) : -1;
}

void ZBWiiElectricHelpers::HideCablesAndBelts(ZBWiiPart* part, const FName& cable) {
    if (!part) return;
    const FName belt = ZBWiiBeltSlotOwner::SlotName();
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = part->GetConnectSlotPart(i);
        if (!partner) continue;
        const bool isCable = part->GetConnectSlotSystem(i) == cable;
        if (!isCable && part->GetConnectSlotSystem(i) != belt) continue;
        // Destroying or hiding the partner may free the slot from its side.
        partner->AddRef();
        // A cable is destroyed, while a belt is only hidden and so still exists after its slot is
        // freed.
        if (isCable) {
            partner->Destroy(0);
        } else {
            partner->Show(0);
        }
        // Checked again because the partner may already have freed the slot. If not, only this
        // side is freed, without calling Disconnect on either part.
        if (part->GetConnectSlotPart(i)) part->ConnectSlot(i, nullptr, -1, ZBWiiPart::SLOT_FREE);
        partner->Release();
    }
}

void ZBWiiElectricHelpers::DestroyPartners(ZBWiiPart* part, std::initializer_list<const char*> letGo) {
    if (!part) return;
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        // Slots are looked up one at a time, so a partner that frees several slots as it goes is
        // not destroyed again through them.
        if (ZBWiiPart* partner = part->GetConnectSlotPart(i)) partner->Destroy(0);
    }
    // Slots whose names are not listed get no Disconnect from here; they rely on the destroyed
    // partner letting go.
    for (const char* name : letGo) LetGoNamed(part, FName(name));
}
