// The cart: a small wagon on two wheels that rolls freely while the
// simulation runs. Its wheels are two shapes of its single body, found by
// name in body 0's geometry; every contact of a wheel shape is asked to use
// friction 0, so the cart glides on its wheels, while its other shapes keep
// their material's friction. "Type" 1 draws the railing and makes its four
// shapes solid; type 0 hides it and leaves them out of the physics world.
// The cart keeps its own skeleton copy (drawn while editing) and its own
// deep copy of the model's physics set-up (so switching the railing of one
// cart changes neither other carts nor the loaded model), takes the
// skeleton the physics device poses while the simulation runs, and skins
// its parts before drawing. A rope can be tied at either end, and a player
// pulls it with the pointer, mostly sideways.
//
// Connect slots: "Rope" at the model's tags "Rope1" and "Rope2" (body 0),
// then the "Info" outputs. Level record tail: the rotation step (u16); one
// u16 with the players in bits 0 to 3, the colour in bits 4 to 7 and the
// type in bit 8; the logic shape info.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class FSkeleton;

class ZBWiiCart : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiCart, ZBWiiPart)

public:
    // The railing's shapes in body 0's geometry.
    static constexpr int RAILING_SHAPES = 4;

    // Neither drawn nor ticked until the modes raise the flags; contacts and
    // contact changes reported; the model, description, colour shaders and
    // bounce sound asked for in one job.
    ZBWiiCart();
    // Releases the bounce sound and the skeleton copy.
    ~ZBWiiCart() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The pull while operated; the bounce voice kept up to date.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The ropes and wires go; the slots let go "Rope" first.
    void Destroyed() override;
    // The dampings applied; the device's skeleton taken.
    void Start() override;
    // The own skeleton back.
    void Stop() override;
    // Every skinned part's palette from the skeleton in use.
    void PreDraw(const unsigned long long& frame) override;
    // Notes whether the contact is a wheel's, then the bounce sound.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // A wheel's contact gets friction 0.
    void ContactModify(FObject* sender, FPhysicsDevice::ContactModify* request) override;
    // Hiding hides the ropes tied on and frees their slots.
    void Show(int show) override;
    // Loose only together with its ropes.
    void Loose(int loose) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The skeletal instance with its skeleton and set-up copies, the wheel
    // shapes, the type applied, the two "Rope" slots and the first "Info"
    // output.
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    // The wheels' surface speed back to 0, then the drag let go.
    void InteractionStop() override;
    virtual void CursorChange(FObject* sender, void* arguments);

    // The railing drawn and its shapes solid for type 1, hidden and left out
    // for type 0; nothing unless the model instance is a skeletal one with a
    // set-up.
    void UpdateType();

    int32_t GetType() const { return m_Type; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    int32_t GetBaseMesh() const { return m_BaseMesh; }
    int32_t GetRailingMesh() const { return m_RailingMesh; }
    int32_t GetWheelShape(int i) const { return i >= 0 && i < 2 ? m_WheelShapes[i] : -1; }
    int32_t GetWheelContact() const { return m_WheelContact; }
    FSkeleton* GetOwnSkeleton() const { return m_pSkeleton; }
    const FVector3& GetDragTarget() const { return m_DragTarget; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    // The names of the railing's shapes.
    static const char* RailingShapeName(int i);

    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;

    int32_t m_ColorIndex;
    int32_t m_BaseMesh;
    int32_t m_RailingMesh;
    int32_t m_Type;
    int32_t m_WheelShapes[2];
    FSkeleton* m_pSkeleton;  // counted
    FVector3 m_DragTarget;
    ZBWiiPart::Sample m_BounceSample;
    int32_t m_InfoOutTag;
    int32_t m_WheelContact;
};
