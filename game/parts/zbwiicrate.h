// The crate: a loose box of wood, plastic or metal ("Type" 0, 1, 2) that
// falls, slides and tumbles, that the wind pushes at five points (the
// model's tags "Wind1" to "Wind5"), that a player pulls with the pointer
// while the simulation runs, and that offers "Info" outputs like the loose
// balls. Each material has its drawn model parts (the crate's model holds
// all five: "CratePlastic", "CrateWood", "CrateWoodSticker", "CrateMetal",
// "CrateMetalFrame"), a coloured part with five colour shaders, a damping,
// a physics material and a bounce sound. A change of type shows at once;
// the body takes the new material and damping when the simulation next
// starts.
//
// Level record tail: the rotation step (u16); one u16 with the players in
// bits 0 to 3, the type in bits 4 and 5 and the colour in bits 6 to 9; the
// logic shape info of its "Info" outputs.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiisystemvalue.h"

class FMaterial;
class FShader;
class ZBWiiWindValue;

class ZBWiiCrate : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiCrate, ZBWiiPart)

public:
    enum TYPE : int32_t {
        TYPE_WOOD = 0,
        TYPE_PLASTIC = 1,
        TYPE_METAL = 2,
        TYPE_COUNT = 3,
    };
    // The five named model parts, in the order of GetPartIndex.
    enum PART : int32_t {
        PART_PLASTIC,
        PART_WOOD,
        PART_WOOD_STICKER,
        PART_METAL,
        PART_METAL_FRAME,
        PART_COUNT,
    };
    static constexpr int WIND_POINTS = 5;

    // Neither drawn nor ticked until the modes raise the flags; contacts
    // reported; the model, description, fifteen shaders, three materials and
    // three bounce sounds asked for in one job.
    ZBWiiCrate();
    // Releases the shaders, materials, sounds, receiver points and wind value.
    ~ZBWiiCrate() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The pull while operated, the bounce voice of the type kept up to date,
    // the receiver points moved to their tags.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The wires go; every bounce voice still playing stops.
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    // The bounce sound of the type by the contact sound rule.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the first "Info" output, the part indices, the
    // wind receivers; then the type and colour applied.
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    virtual void CursorChange(FObject* sender, void* arguments);

    // The type's dampings for the next Start, its drawn parts, its physics
    // material in the instance's slot, and the colour; nothing unless the
    // model instance is a simple one.
    void UpdateMaterial();
    // The colour's shader of the type on the type's coloured part; nothing
    // unless the model instance is a simple one.
    void UpdateShader();

    int32_t GetType() const { return m_Type; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    int32_t GetInfoOutTag() const { return m_InfoOutTag; }
    int32_t GetPartIndex(int part) const { return part >= 0 && part < PART_COUNT ? m_PartIndices[part] : -1; }
    FShader* GetShader(int type, int color) const;
    FMaterial* GetMaterial(int type) const { return type >= 0 && type < TYPE_COUNT ? m_apMaterials[type] : nullptr; }
    const ZBWiiPart::Sample& GetBounceSample(int type) const { return m_BounceSamples[type >= 0 && type < TYPE_COUNT ? type : 0]; }
    const FVector3& GetDragTarget() const { return m_DragTarget; }
    ZBWiiSystemValue::PointShape* GetWindReceiver(int i) const {
        return i >= 0 && i < WIND_POINTS ? m_apWindReceivers[i] : nullptr;
    }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    // The type's damping (linear and angular) and names.
    static float TypeDamping(int type);
    static const char* TypeMaterialName(int type);
    static const char* TypeSampleName(int type);

    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;
    // The class's row with the sample of the current type.
    ZBWiiPartBehaviours::ClassConstants TypeConstants() const;

    int32_t m_WindTags[WIND_POINTS];
    ZBWiiWindValue* m_pWindValue;  // counted
    ZBWiiSystemValue::PointShape* m_apWindReceivers[WIND_POINTS];  // counted
    ZBWiiPart::Sample m_BounceSamples[TYPE_COUNT];
    FVector3 m_DragTarget;
    int32_t m_ColorIndex;
    int32_t m_Type;
    FShader* m_apShaders[TYPE_COUNT * 5];  // counted
    FMaterial* m_apMaterials[TYPE_COUNT];  // counted
    int32_t m_InfoOutTag;
    int32_t m_PartIndices[PART_COUNT];
};
