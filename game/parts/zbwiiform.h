// The form: the generic rigid body of the parts bin, a rectangle or a disc
// whose width and height the player sets in the editor (0.75 to 5 units a
// side; the D-pad steps a held form by 0.1), in wood, basket or metal. In
// the simulation it is a loose body that falls, collides and sounds with
// its material's bounce sample, that the permitted players pull with the
// pointer, and that wind and explosions push at points spread along its
// outline (no more than 0.75 apart). Its "Form" slot takes an axle; while
// an axle holds it, its "Info" outputs are closed.
//
// Both shapes have a model and an instance of their own with a private
// collision geometry (rectangle and box, circle and capsule; the 3D shapes
// are for overlap tests only), sized to the form; the models are of unit
// size and drawn scaled by the model transform. One shader instance,
// re-initialised from the material's colour shader, draws part 0 of both
// and carries the texture's tiling.
//
// Level record tail: the rotation step (u16); one u16 with the players in
// bits 0 to 3, the material in bits 4 and 5 and the shape in bits 6 and 7;
// width and height (f32 each); the logic shape info of the "Info" outputs.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisteerrepeat.h"
#include "game/systems/zbwiisystemvalue.h"

class FMaterial;
class FModel;
class FSimpleModelInstance;
class FWiiShaderInstance;
class ZBWiiExplosionValue;
class ZBWiiWindValue;

class ZBWiiForm : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiForm, ZBWiiPart)

public:
    enum TYPE : int32_t {
        TYPE_RECTANGULAR = 0,
        TYPE_ROUND = 1,
        TYPE_COUNT = 2,
    };
    enum MATERIAL : int32_t {
        MATERIAL_WOOD = 0,
        MATERIAL_BASKET = 1,
        MATERIAL_METAL = 2,
        MATERIAL_COUNT = 3,
    };
    static constexpr float MIN_SIZE = 0.75f;
    static constexpr float MAX_SIZE = 5.0f;
    static constexpr float RESIZE_STEP = 0.1f;
    // Wind points lie no further apart than this along the outline.
    static constexpr float WIND_SPACING = 0.75f;
    // The held D-pad repeats every interval once the first wait is over.
    static constexpr float STEER_INTERVAL = 0.125f;
    // How far inside its outline a part dropped on the form must lie.
    static constexpr float DROP_MARGIN = 0.1f;

    // One wind point: a receiver point of the wind and explosion values
    // and its place in the unit shape (the 1 x 1 rectangle or disc).
    struct WindShape {
        WindShape();
        // Releases the point.
        ~WindShape();
        WindShape(const WindShape&) = delete;
        WindShape& operator=(const WindShape&) = delete;
        ZBWiiSystemValue::PointShape* Shape;  // counted
        FMatrix4 LocalTransform;
    };

    // Neither drawn nor ticked until the modes raise the flags; contacts
    // reported; both models, the three colour shaders, materials and bounce
    // sounds and the description asked for in one job.
    ZBWiiForm();
    // Releases the models, instances, shader instance, materials, sounds,
    // wind points and values.
    ~ZBWiiForm() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // In the editor: the held D-pad's repeats. While running: the pull, the
    // bounce voice, the wind points placed on the outline.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // Partners destroyed, the "Form", "Logic" and "Info" slots let go on
    // both sides, every bounce voice stopped.
    void Destroyed() override;
    // Damping, the drag target cleared, collision mask 3.
    void Start() override;
    void Stop() override;
    // The material's bounce sound by the contact sound rule.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // Made loose, the form makes the part on its "Form" slot loose too, and
    // stays fixed when that part does.
    void Loose(int loose) override;
    // Hidden, the form lets its "Form" slot go on both sides.
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // Only a free slot accepts; an axle on the "Form" slot closes the "Info"
    // outputs (a wire on one goes).
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    // The "Form" slot let go in the editor reopens the "Info" outputs.
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // Both instances with their geometries, the shader instance, the slots,
    // the info output, the wind and explosion values, the first size.
    void EventJobDone(FObject* sender, void* arguments) override;
    // A D-pad press of the player holding the form in the editor: one step
    // at once, repeated while held.
    void EventSteer(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    virtual void CursorChange(FObject* sender, void* arguments);

    // 1 when the world point lies on the form at least margin inside its
    // outline, else 0.
    int IsInside(const FVector3& point, float margin);
    // Applies a pending D-pad step and rebuilds what follows from the size:
    // wind points, texture tiling, model transform, highlight, inflate
    // factor, collision sizes; a step that would leave the part on the
    // "Form" slot off the form is undone. depth is 0 for every outside call.
    void UpdateScale(uint32_t depth);
    // The model and instance of the shape.
    void UpdateShape();
    // The material's colour shader on the shader instance (its tiling
    // kept) and its physics material on both instances.
    void UpdateMaterial();
    // The collision shapes sized to the form.
    void UpdateGeometry();

    int32_t GetType() const { return m_FormType; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    const FVector2& GetSize() const { return m_Size; }
    int32_t GetFormSlot() const { return m_FormSlot; }
    int32_t GetInfoOutTag() const { return m_InfoOutTag; }
    int32_t GetResizeDirection() const { return m_Steer.GetDirection(); }
    float GetResizeTimer() const { return m_Steer.GetTimer(); }
    int GetWindPointCount() const { return m_apWindShapes.GetCount(); }
    const WindShape* GetWindPoint(int i) const {
        return i >= 0 && i < m_apWindShapes.GetCount() ? m_apWindShapes[i] : nullptr;
    }
    ZBWiiWindValue* GetWindValue() const { return m_pWindValue; }
    ZBWiiExplosionValue* GetExplosionValue() const { return m_pExplosionValue; }
    FWiiShaderInstance* GetShaderInstance() const { return m_pShaderInstance; }
    FSimpleModelInstance* GetRectangularInstance() const { return m_pRectangularInstance; }
    FSimpleModelInstance* GetRoundInstance() const { return m_pRoundInstance; }
    FMaterial* GetMaterial(int color) const {
        return color >= 0 && color < MATERIAL_COUNT ? m_apMaterials[color] : nullptr;
    }
    const ZBWiiPart::Sample& GetBounceSample(int color) const {
        return m_BounceSamples[color >= 0 && color < MATERIAL_COUNT ? color : 0];
    }
    const FVector3& GetDragTarget() const { return m_DragTarget; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;
    // The class's row with the sample of the current material.
    ZBWiiPartBehaviours::ClassConstants MaterialConstants() const;
    // UpdateScale with the step of that direction (-1: none).
    void Rescale(int32_t direction, uint32_t depth);
    // The material applied as UpdateMaterial does, on the current instance.
    void ApplyMaterial();
    // The wind points of the size, in the unit shape.
    void BuildWindPoints();
    void ClearWindPoints();
    // A size read from outside: kept within MIN_SIZE to MAX_SIZE; false
    // (logged once) for a value that is not a finite number.
    static bool TakeSize(float value, float* side);
    // The slot's state with a connected slot without partner counted free.
    uint32_t EffectiveState(int slot) const;
    // The slot freed: partner released, state free, partner tag -1.
    void FreeSlot(int slot);

    FModel* m_pRectangularModel;  // counted
    FModel* m_pRoundModel;  // counted
    FSimpleModelInstance* m_pRectangularInstance;  // counted
    FSimpleModelInstance* m_pRoundInstance;  // counted
    int32_t m_ColorIndex;
    int32_t m_FormType;
    FMaterial* m_apMaterials[MATERIAL_COUNT];  // counted
    FVector3 m_DragTarget;
    int32_t m_FormSlot;
    FVector2 m_Size;
    FWiiShaderInstance* m_pShaderInstance;  // counted
    ZBWiiSteerRepeat m_Steer;
    ZBWiiPart::Sample m_BounceSamples[MATERIAL_COUNT];
    int32_t m_InfoOutTag;
    FTArray<WindShape*> m_apWindShapes;  // owned
    ZBWiiWindValue* m_pWindValue;  // counted
    ZBWiiExplosionValue* m_pExplosionValue;  // counted
};
