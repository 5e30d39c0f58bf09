// The rubber duck: a loose toy that squeaks when it lands hard, when a player
// grabs it during the simulation and when the player operating it presses
// the special button. Otherwise it is built like the tennis ball: a player
// pulls it with the pointer (harder than the ball), it has five colour
// variants and an "Info" output. Unlike the balls it turns in steps of 15
// degrees in the editor.
//
// Level record tail: the rotation step (u16), the colour (bits 4 to 7) and
// players (bits 0 to 3) as a u16, then the logic shape info of its "Info"
// outputs.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class ZBWiiRubberDuck : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiRubberDuck, ZBWiiPart)

public:
    // A contact squeaks from this squared relative speed on (a speed of 20).
    static constexpr float SQUEAK_RELATIVE_SPEED_SQ = 400.0f;
    // Degrees of one rotation step.
    static constexpr float ROTATION_GRID = 15.0f;

    // Neither drawn nor ticked until the modes raise the flags; contacts
    // reported (its bodies start where it stands: no starting shift); the
    // model, description, colour shaders and squeak asked for in one job.
    ZBWiiRubberDuck();
    // Releases the squeak.
    ~ZBWiiRubberDuck() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The drag's pull while operated, and the squeak's voice kept up to date.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // A squeak still playing stops first.
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    // Squeaks when the contact's squared relative speed is 400 or more.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the first "Info" output and the colour.
    void EventJobDone(FObject* sender, void* arguments) override;
    // The drag's, with "SpecialDown" subscribed after "CursorChange".
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // A direct grab squeaks, and the drag starts from where the duck stands.
    void InteractionDirectStart(const Interactive& interactive) override;
    // The pointer of the operating player moves the drag target.
    virtual void CursorChange(FObject* sender, void* arguments);
    // The operating player's button squeaks.
    virtual void SpecialDown(FObject* sender, void* arguments);

    // Plays the squeak at full volume unless it still plays: on the operating
    // player's remote while operated, and on the television scaled by the
    // effects volume at the duck's position (the voice kept). True when the
    // television's voice started.
    bool Squeak();

    const ZBWiiPart::Sample& GetSqueakSample() const { return m_SqueakSample; }
    const FVector3& GetDragTarget() const { return m_DragTarget; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    int32_t GetInfoOutTag() const { return m_InfoOutTag; }

    // The class's row of the shared behaviours' table.
    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;

    ZBWiiPart::Sample m_SqueakSample;
    FVector3 m_DragTarget;
    int32_t m_ColorIndex;
    int32_t m_InfoOutTag;
};
