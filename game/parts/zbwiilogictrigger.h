// The trigger zone: a fixed rectangle or circle whose logic output is high
// while bodies of other parts are inside it. Without anything on its info
// inputs it reacts to any part; the parts at the far ends of the info wires
// on its "Info" inputs are its watched parts, and it then reacts only to
// them: high while any of them is inside (the OR types 0 and 1) or only
// while all of them are (the AND types 2 and 3). Boxing gloves and
// catapults never count. The output carries no player. While a player holds
// it in the level editor the cross pad resizes it in steps of 0.1, repeated
// while the direction stays held.
//
// Watched parts are named by trigger ids handed out at Start from one
// counter for the whole program, never reset, so that no two parts share an
// id however many runs come and go.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/vector2.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiisteerrepeat.h"

class FArchive;
class FGeometry;

class ZBWiiLogicTrigger : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLogicTrigger, ZBWiiPart)

public:
    enum TYPE : int32_t {
        TYPE_RECT_OR = 0,
        TYPE_ROUND_OR = 1,
        TYPE_RECT_AND = 2,
        TYPE_ROUND_AND = 3,
        TYPE_COUNT = 4,
    };
    // Sizes the cross pad reaches, and its step.
    static constexpr float MIN_STEER_SIZE = 0.5f;
    static constexpr float MAX_SIZE = 10.0f;
    static constexpr float SIZE_STEP = 0.1f;
    // The held-direction repeat's interval, in seconds.
    static constexpr float STEER_INTERVAL = 0.125f;

    // Asks for the model, the description and the OR and AND shaders; made
    // with FLAG_LOAD_AT_ONCE the part is complete on return.
    ZBWiiLogicTrigger();
    ~ZBWiiLogicTrigger() override;

    // The outputs from the lists while running or paused; the cross pad's
    // repeat while editing.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires go with the zone; every "Logic" and "Info" slot let go.
    void Destroyed() override;
    // Collects the watched parts' ids; the zone cannot be picked while running.
    void Start() override;
    void Stop() override;
    // Keeps the list of what is inside.
    void Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) override;
    void Loose(int) override {}
    void RotateTo(float) override {}
    // Each side kept within 0.1 and 10 and snapped to the 0.1 grid; a side
    // that is no finite number reads as 1.0.
    void ScaleTo(const FVector2& size) override;
    // "Type" only.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A tag of the model's unit zone moved out with the zone's size.
    FMatrix4 GetTagTransform(int index) override;
    // A wire joins; a fresh logic output and a fresh info input are added
    // once every one of them is taken.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the two sensor geometries, the logic value, the
    // output and the info input.
    void EventJobDone(FObject* sender, void* arguments) override;
    // The holding player's cross pad in the editor mode.
    void EventSteer(FObject* sender, void* arguments) override;
    bool IsLogicPart() const override { return true; }

    // One size step in the direction (hundredths of a degree; -1 none), then
    // ScaleTo and the sensor sizes.
    void UpdateScale(int32_t direction);
    // The body shown and the geometry given for the type.
    void UpdateShape();
    // The type's shaders on the bodies and the symbol.
    void UpdateShader();

    int32_t GetType() const { return m_iType; }
    const FVector2& GetZoneSize() const { return m_vZoneSize; }
    FGeometry* GetRectGeometry() const { return m_pRectGeometry; }
    FGeometry* GetRoundGeometry() const { return m_pRoundGeometry; }
    const FTArray<int32_t>& GetWatchedIDs() const { return m_aiWatchedIDs; }
    const FTArray<int32_t>& GetInsideIDs() const { return m_aiInsideIDs; }
    const ZBWiiSteerRepeat& GetSteer() const { return m_Steer; }
    int32_t GetInfoInTag() const { return m_iInfoInTag; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    // Whether the lists make the zone's output high.
    bool IsOn() const;
    // The next trigger id the zones hand out.
    static int32_t GetNextTriggerID() { return s_iLastTriggerID; }

    static void StaticInitClass() {}

private:
    // Rectangle half extents and circle radius from the zone's size.
    void UpdateSensorSizes();
    // The model part's index by name, -1 when missing.
    int32_t ModelPart(const char* name) const;
    bool IsIgnored(const FObject* other) const;

    int32_t m_iType;
    FGeometry* m_pRoundGeometry;  // counted
    FGeometry* m_pRectGeometry;   // counted
    FVector2 m_vZoneSize;
    ZBWiiSteerRepeat m_Steer;
    int32_t m_iInfoInTag;
    int32_t m_iLogicOutTag;
    FTArray<int32_t> m_aiWatchedIDs;
    FTArray<int32_t> m_aiInsideIDs;

    static int32_t s_iLastTriggerID;
};
