// The lightning arrester: a fixed lightning receiver that turns strikes into
// a logic signal. The lightning system may pick it as the receiver a powered
// lightning generator strikes; in every tick in which it was struck its
// logic outputs are high (no players), in every other tick low. It takes no
// electricity, plays no sound and shows no effect of its own. Its body's
// circle "Circle01" reflects laser beams.
//
// The model: a simple model with the tags "Lightning" (where bolts land) and
// "LogicOut", and the collision circle "Circle01".
//
// Level record tail: only the logic connectors.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class ZBWiiLightningValue;

class ZBWiiLightningArrester : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLightningArrester, ZBWiiPart)

public:
    // Fixed, on a grid of 0.25, never turned; asks for its model and
    // description only.
    ZBWiiLightningArrester();
    // Releases the receiver, the mirror and their values.
    ~ZBWiiLightningArrester() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // While shown: every output low, then high when struck in this step.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The wires destroyed, every "Info" and "Logic" slot let go on both sides.
    void Destroyed() override;
    // The receiver placed in the world, active and not struck.
    void Start() override;
    // Every output low.
    void Stop() override;
    // Hiding leaves the wires alone.
    void Show(int show) override;
    // The arrester is never turned.
    void RotateTo(float) override {}
    void RotateToGrid(uint32_t) override {}
    // "Loose" only.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A wire joins; a fresh free output once every output is taken.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // The base record and the logic connectors. A record cut short fails.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The instance, the receiver, the first output and the mirror.
    void EventJobDone(FObject* sender, void* arguments) override;

    ZBWiiLightningValue* GetLightningValue() const { return m_pLightningValue; }
    ZBWiiSystemValue::PointShape* GetLightningReceiver() const { return m_pLightningReceiver; }
    const FMatrix4& GetLightningTag() const { return m_matLightningTag; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    ZBWiiLaserValue* GetLaserValue() const { return m_pLaserValue; }
    ZBWiiLaserValue::Mirror* GetMirror() const { return m_pMirror; }
    int32_t GetMirrorBone() const { return m_iMirrorBone; }
    int32_t GetMirrorShape() const { return m_iMirrorShape; }

    static void StaticInitClass() {}

private:
    ZBWiiLightningValue* m_pLightningValue;             // counted
    ZBWiiSystemValue::PointShape* m_pLightningReceiver;  // counted
    FMatrix4 m_matLightningTag;
    int32_t m_iLogicOutTag;
    ZBWiiLaserValue* m_pLaserValue;     // counted
    ZBWiiLaserValue::Mirror* m_pMirror;  // counted
    int32_t m_iMirrorBone;
    int32_t m_iMirrorShape;
};
