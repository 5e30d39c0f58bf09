/*
 * Runs a crate whose drawn parts, damping, physics material and bounce sound all follow m_Type,
 * while ZBWiiPartBehaviours does the shared work of dragging, wind, wiring and the level record.
 * The constructor queues one job for the resources, and EventJobDone then builds the model
 * instance, looks up tags and part indices and applies type and colour. Later changes through
 * Customize or Import store the new value and go through UpdateMaterial or UpdateShader, which do
 * nothing until that instance exists. m_DragTarget links the pointer handlers to Tick, which pulls
 * the crate towards it.
 */
#include "game/parts/zbwiicrate.h"

#include <string>

#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/physics/material.h"
#include "engine/sound/sample.h"
#include "game/systems/zbwiiwindvalue.h"

FIMPLEMENT_CLASS(ZBWiiCrate, ZBWiiPart)

namespace zbwiicrate {
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
const char* const kWindTags[ZBWiiCrate::WIND_POINTS] = {"Wind1", "Wind2", "Wind3", "Wind4", "Wind5"};
// The order must follow ZBWiiCrate::PART: the model index found for entry i lands in
// m_PartIndices[i] and is matched with bit i of Drawn.
const char* const kPartNames[ZBWiiCrate::PART_COUNT] = {"CratePlastic", "CrateWood", "CrateWoodSticker",
                                                       "CrateMetal", "CrateMetalFrame"};
// Per type: its name in the resources, damping, drawn parts and coloured part.
const struct {
    // Goes between "Crate" and the colour number to form a shader name, so it must match the
    // resource names exactly.
    const char* Name;
    float Damping;
    // Wood sets bits 1 and 2 (value 6), plastic bit 0 (value 1), metal bits 3 and 4 (value 24).
    uint32_t Drawn;  // bits of ZBWiiCrate::PART
    // A ZBWiiCrate::PART value, which m_PartIndices turns into the model's own part index. It
    // should be among the Drawn bits, or the colour would go on a hidden part.
    int32_t Colored;
} kTypes[ZBWiiCrate::TYPE_COUNT] = {
    {"Wood", 0.3f, (1u << ZBWiiCrate::PART_WOOD) | (1u << ZBWiiCrate::PART_WOOD_STICKER),
     ZBWiiCrate::PART_WOOD_STICKER},
    {"Plastic", 0.5f, 1u << ZBWiiCrate::PART_PLASTIC, ZBWiiCrate::PART_PLASTIC},
    {"Metal", 0.1f, (1u << ZBWiiCrate::PART_METAL) | (1u << ZBWiiCrate::PART_METAL_FRAME), ZBWiiCrate::PART_METAL},
};
// Indexed by TYPE like kTypes and kSamples, so a new type needs an entry at the same position in
// all three.
const char* const kMaterials[ZBWiiCrate::TYPE_COUNT] = {"CrateWoodMaterial", "CratePlasticMaterial",
                                                       "CrateMetalMaterial"};
const char* const kSamples[ZBWiiCrate::TYPE_COUNT] = {"CrateWoodBounceSample", "CratePlasticBounceSample",
                                                     "CrateMetalBounceSample"};
// A type outside the three reads as wood.
int32_t TypeOf(int32_t value) { return value >= 0 && value < ZBWiiCrate::TYPE_COUNT ? value : 0; }
}  // namespace zbwiicrate

const ZBWiiPartBehaviours::ClassConstants& ZBWiiCrate::Constants() {
    // The lookup runs on the first call and all crates share its result. A row with this exact
    // name must exist, because the pointer is dereferenced straight away.
    static const ZBWiiPartBehaviours::ClassConstants* row = ZBWiiPartBehaviours::Find("ZBWiiCrate");
    return *row;
}

float ZBWiiCrate::TypeDamping(int type) { return zbwiicrate::kTypes[zbwiicrate::TypeOf(type)].Damping; }
const char* ZBWiiCrate::TypeMaterialName(int type) { return zbwiicrate::kMaterials[zbwiicrate::TypeOf(type)]; }
const char* ZBWiiCrate::TypeSampleName(int type) { return zbwiicrate::kSamples[zbwiicrate::TypeOf(type)]; }

ZBWiiCrate::ZBWiiCrate()
    : m_pWindValue(nullptr), m_DragTarget(0.0f, 0.0f, 0.0f), m_ColorIndex(Constants().DefaultColor),
      m_Type(TYPE_WOOD), m_InfoOutTag(-1) {
    using namespace zbwiicrate;
    // Tags and part indices of -1 and null pointers mean "not found yet", so the destructor and
    // the update methods can run before the job has delivered anything.
    for (int i = 0; i < WIND_POINTS; i++) {
        m_WindTags[i] = -1;
        m_apWindReceivers[i] = nullptr;
    }
    for (FShader*& shader : m_apShaders) shader = nullptr;
    for (FMaterial*& material : m_apMaterials) material = nullptr;
    for (int32_t& index : m_PartIndices) index = -1;
    Flags &= ~kReady;
    PhysicsFlags |= FEntity::PHYSICS_CONTACTS;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    // Matches the initial m_Type; UpdateMaterial sets the damping again once the instance exists.
    SetDamping(kTypes[TYPE_WOOD].Damping, kTypes[TYPE_WOOD].Damping);
    // The names live as long as the job's table is read: the job copies them.
    std::string names[TYPE_COUNT * 5];
    // That is 1 model, 15 shaders, 3 materials with 3 sounds, and 1 description, 23 entries in
    // all. The size must grow with any entry added below.
    JobEntry entries[1 + TYPE_COUNT * 5 + TYPE_COUNT * 2 + 1];
    int count = 0;
    entries[count++] = {"Crate", "CrateModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()};
    for (int type = 0; type < TYPE_COUNT; type++) {
        for (int color = 0; color < 5; color++) {
            std::string& name = names[type * 5 + color];
            // The slot counts colours from 0 and the name from 1: type 1 with color 2 fills slot 1
            // * 5 + 2 = 7 with "CratePlastic3Shader".
            name = std::string("Crate") + kTypes[type].Name + std::to_string(color + 1) + "Shader";
            entries[count++] = {"Crate", name.c_str(), reinterpret_cast<FObject**>(&m_apShaders[type * 5 + color]),
                                FShader::StaticGetClass()};
        }
    }
    for (int type = 0; type < TYPE_COUNT; type++) {
        entries[count++] = {"Crate", kMaterials[type], reinterpret_cast<FObject**>(&m_apMaterials[type]),
                            FMaterial::StaticGetClass()};
        entries[count++] = {"Crate", kSamples[type], reinterpret_cast<FObject**>(&m_BounceSamples[type].Sound),
                            FSample::StaticGetClass()};
    }
    entries[count++] = {"PartDescriptions", "CrateDesc", &m_pDescription, nullptr};
    QueueJob(entries, count);
}

ZBWiiCrate::~ZBWiiCrate() {
    for (FShader*& shader : m_apShaders) FtSafeRelease(shader);
    for (FMaterial*& material : m_apMaterials) FtSafeRelease(material);
    for (ZBWiiPart::Sample& sample : m_BounceSamples) FtSafeRelease(sample.Sound);
    for (ZBWiiSystemValue::PointShape*& point : m_apWindReceivers) FtSafeRelease(point);
    FtSafeRelease(m_pWindValue);
}

ZBWiiPartBehaviours::Handlers ZBWiiCrate::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    // InteractionStart and InteractionStop both take their handlers from here, so the two always
    // name the same method.
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiCrate::CursorChange);
    return handlers;
}

ZBWiiPartBehaviours::ClassConstants ZBWiiCrate::TypeConstants() const {
    // Works on a copy, because the row behind Constants() is shared by all crates and must not
    // take on one crate's sound.
    ZBWiiPartBehaviours::ClassConstants row = Constants();
    row.SoundName = TypeSampleName(m_Type);
    return row;
}

FShader* ZBWiiCrate::GetShader(int type, int color) const {
    // Colours outside 0 to 4 give null here, whereas UpdateShader first passes its colour through
    // ReduceColor.
    if (type < 0 || type >= TYPE_COUNT || color < 0 || color >= 5) return nullptr;
    return m_apShaders[type * 5 + color];
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiCrate::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiCrate::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiCrate::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiCrate::Stop() { ZBWiiPart::Stop(); }
void ZBWiiCrate::Show(int show) { ZBWiiPart::Show(show); }

void ZBWiiCrate::Start() { ZBWiiPartBehaviours::DragStart(this, &m_DragTarget); }

void ZBWiiCrate::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden crate still gets the base tick but no pull, no voice update and no movement of its
    // wind receivers.
    if (!IsVisible()) return;
    ZBWiiPartBehaviours::DragPull(this, Constants(), m_DragTarget);
    // Follows the voice of the current type; one started before a change of type is no longer
    // updated here.
    ZBWiiPartBehaviours::UpdateVoice(this, m_BounceSamples[zbwiicrate::TypeOf(m_Type)]);
    ZBWiiPartBehaviours::UpdateWindReceivers(this, m_apWindReceivers, m_WindTags, WIND_POINTS);
}

void ZBWiiCrate::Destroyed() {
    ZBWiiPartBehaviours::Teardown(this, Constants(), nullptr);
    // Goes through all three samples, not just the current type's, since the type may have changed
    // while a bounce was still sounding.
    for (ZBWiiPart::Sample& sample : m_BounceSamples) ZBWiiPartBehaviours::StopVoice(this, sample);
    ZBWiiPart::Destroyed();
}

void ZBWiiCrate::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPartBehaviours::ContactSound(this, TypeConstants(), m_BounceSamples[zbwiicrate::TypeOf(m_Type)], sender,
                                      contact);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiCrate::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiCrate::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_DragTarget);
}

void ZBWiiCrate::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

// ---- material and colour -------------------------------------------------------------

void ZBWiiCrate::UpdateMaterial() {
    using namespace zbwiicrate;
    FModelInstance* instance = GetModelInstance();
    // Before the build there is no instance, so a new type just stays in m_Type until EventJobDone
    // calls this again. The kind check also makes the cast further down valid.
    if (!instance || !instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    const int32_t type = TypeOf(m_Type);
    SetDamping(kTypes[type].Damping, kTypes[type].Damping);
    // Visits hidden parts as well as drawn ones, so that going from wood to metal clears parts 1
    // and 2 and raises 3 and 4. A part the model lacks has index -1 and is passed over.
    for (int i = 0; i < PART_COUNT; i++) {
        FModelInstance::Part* part = m_PartIndices[i] >= 0 ? instance->GetPart(0, m_PartIndices[i]) : nullptr;
        if (!part) continue;
        if (kTypes[type].Drawn & (1u << i)) {
            part->RaisePartFlags(FModel::PART_VISIBLE);
        } else {
            part->ClearPartFlags(FModel::PART_VISIBLE);
        }
    }
    static_cast<FSimpleModelInstance*>(instance)->SetMaterial(m_apMaterials[type]);
    // The coloured part differs between types, so the newly shown one needs its shader even though
    // the colour is unchanged.
    UpdateShader();
}

void ZBWiiCrate::UpdateShader() {
    using namespace zbwiicrate;
    // The part indices are those of the crate's own simple model.
    FModelInstance* instance = GetModelInstance();
    if (!instance || !instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    const int32_t type = TypeOf(m_Type);
    const int32_t colored = m_PartIndices[kTypes[type].Colored];
    FModelInstance::Part* part = colored >= 0 ? instance->GetPart(0, colored) : nullptr;
    // Each type owns five neighbouring slots: metal with a reduced colour of 2 reads slot 2 * 5 +
    // 2 = 12. A reduced colour above 4 would reach into the next type's shaders.
    FShader* shader = m_apShaders[type * 5 + ZBWiiPartBehaviours::ReduceColor(m_ColorIndex)];
    // A shader that did not load leaves the part with the one it has.
    if (part && shader) part->SetShader(shader);
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiCrate::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Type")) {
        // An out-of-range value is stored as wood: 7 becomes 0, and GetCustomizeValue then reports
        // 0.
        m_Type = zbwiicrate::TypeOf(value.Value);
        UpdateMaterial();
        return;
    }
    // The shader is refreshed when the shared code returns true and the name is "Color"; other
    // settings do not touch the look.
    if (ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex, -1) &&
        name == FName("Color")) {
        UpdateShader();
    }
}

int32_t ZBWiiCrate::GetCustomizeValue(const FName& name) {
    if (name == FName("Type")) return m_Type;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiCrate::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state, -1,
                                               m_InfoOutTag);
}

int ZBWiiCrate::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiCrate::Export(FArchive* archive) {
    // The base's part of the record comes before the tail, and Import must read in the same order.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex, m_Type);
}

int ZBWiiCrate::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    // ImportTail writes the type to this local but the colour straight into m_ColorIndex, hence
    // the saved copy of the colour. On a failed archive m_Type was never touched and the colour is
    // put back, and the result is still 1.
    int32_t type = m_Type;
    const int32_t color = m_ColorIndex;
    ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_ColorIndex, -1, -1, m_InfoOutTag, -1, &type);
    // A tail cut short changes nothing.
    if (archive && archive->IsFailed()) {
        m_ColorIndex = color;
        return 1;
    }
    // Stored without TypeOf, which is why the code that indexes tables by m_Type passes it through
    // TypeOf first.
    m_Type = type;
    UpdateMaterial();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiCrate::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiicrate;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The crate builds itself once.
    if (GetLogicValue()) return;
    ZBWiiPartBehaviours::BuildModelInstance(this);
    // Looked up before BuildOutputs, which takes the tag; Connect and Import use the stored value
    // later.
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), -1, m_InfoOutTag);
    for (int i = 0; i < PART_COUNT; i++) m_PartIndices[i] = Model ? Model->FindPart(0, FName(kPartNames[i])) : -1;
    // Drops the held reference before the pointer is overwritten, or that count would be lost.
    FtSafeRelease(m_pWindValue);
    m_pWindValue = ZBWiiPartBehaviours::BuildWindReceivers(this, kWindTags, WIND_POINTS, m_apWindReceivers, m_WindTags);
    // Comes after the instance and m_PartIndices are in place, because it reads both.
    UpdateMaterial();
    UpdateShader();
}
