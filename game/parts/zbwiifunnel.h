// The funnel: a glass funnel of the ball-tube network whose narrow end (the
// model tag "Tube") joins a tube and whose wide mouth (the tag "Wind") stays
// open. It is a tube part (zbwiitubebase.h) with one joint only, at its
// narrow end; it never holds a chain static by itself but is static while
// a member of its chain is. A loose funnel is pushed by the wind at one
// receiver point and pulled by an operating player towards the pointer; it
// sounds on contacts. During a run its inner shape "CollisionInside" meets
// only fixed shapes, so balls fall through it into the tube.
//
// Level record tail: the rotation step (u16), then one byte with the colour
// in bits 4 to 7 and the players in bits 0 to 3.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiitubebase.h"

class ZBWiiFunnel : public ZBWiiTubeBase {
    FDECLARE_CLASS(ZBWiiFunnel, ZBWiiTubeBase)

public:
    static constexpr float PULL_GAIN = 4.0f;
    static constexpr float PULL_LIMIT = 4.0f;
    static constexpr float DAMPING_BOOST = 5.0f;
    static constexpr float SOUND_THRESHOLD = 8.0f;
    static constexpr float SOUND_CAP = 800.0f;
    static constexpr float DAMPING = 0.2f;
    static constexpr uint32_t INNER_CATEGORY = 2;

    ZBWiiFunnel();
    // Releases the bounce sample.
    ~ZBWiiFunnel() override;

    // The tube base's tick, then the receiver follows the funnel, the pull
    // while operated, the bounce voice kept up to date.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The tube base's start, then "CollisionInside" meets only fixed shapes.
    void Start() override;
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A tail cut short fails the archive and leaves the funnel unchanged.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    // Lets the pointer go and lowers the dampings; the player's cursor and
    // the highlight stay as the operation left them.
    void InteractionStop() override;
    // None of the funnel's joints shows a bracket of its own.
    int IsBracketVisible(int slot) override;
    // Static: the entity flag, the receiver quiet, the brackets by the chain.
    void SetTubeStatic(int on) override;
    // Never static by itself.
    int IsTubeStatic() override;
    // Follows the operating player's pointer.
    virtual void CursorChange(FObject* sender, void* arguments);

    int32_t GetColor() const { return m_Color; }
    int32_t GetInnerShape() const { return m_InnerShape; }
    const FVector3& GetPointerTarget() const { return m_PointerTarget; }
    const Sample& GetBounceSample() const { return m_BounceSample; }
    ZBWiiSystemValue::PointShape* GetReceiver() const { return m_pReceiver; }
    int32_t GetBracketPart() const { return m_BracketPart2; }
    int32_t GetGlassPart() const { return m_VariantPart; }

    static void StaticInitClass() {}

private:
    void UpdateColor();

    int32_t m_InnerShape;
    int32_t m_Color;
    FVector3 m_PointerTarget;
    Sample m_BounceSample;
    ZBWiiSystemValue::PointShape* m_pReceiver;  // counted
    bool m_bBuilt;
};
