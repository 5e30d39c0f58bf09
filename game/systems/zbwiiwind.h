// The wind system ("WindSystem"). Every step it sums, for each receiver
// shape of a part, the wind of the blowing source shapes (cones, which may
// pull instead, and circles) of the other parts, divides it among the
// part's receiver shapes, adds the level's global wind, and pushes the
// part's body with the sum at the shape; the sum goes back into the shape's
// record when it is above the threshold. Parts without a wind value that
// are not static feel the same wind at the centre of their model. A part
// hanging on a connector that a source's part made for itself (a
// helicopter's rope) is carried by that part and feels none of its wind.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/vector2.h"
#include "game/systems/zbwiisystem.h"
#include "game/systems/zbwiisystemstep.h"
#include "game/systems/zbwiiwindvalue.h"

class FPhysicsDevice;
class VURorAvuveDezi;

class ZBWiiWind : public ZBWiiSystem {
    FDECLARE_CLASS(ZBWiiWind, ZBWiiSystem)

public:
    // A receiver's wind below this length is not reported to its part, and
    // a source shape reaching a receiver with less than this overlap blows
    // nothing on it.
    static constexpr float THRESHOLD = 0.001f;

    ZBWiiWind();
    ~ZBWiiWind() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Keeps the level and its level info (the first), then lists its parts.
    void Start(FLevel* level) override;
    // Lets the level info go, then empties the lists.
    void Stop(FLevel* level) override;
    void Tick(float dt, uint32_t step) override;
    // A visible part that is no producer template: with a wind value, a
    // source when the value has source shapes and a receiver when it has
    // receiver shapes; without one, a receiver at its model's centre unless
    // it is static.
    void AddEntity(FEntity* entity) override;
    // Blowing source cones and circles, and active receiver points.
    void UpdateVisualizationData() override;
    FColorVec4 GetColor() const override;
    int GetLineCount() const override;
    const FVector3* GetLinePtr() const override;
    int GetTextCount() const override;
    const Text* GetTextPtr() const override;

    // The wind that the blowing shapes of one source value exert on one
    // receiver shape. The part is not used. A source shape without its
    // record, or whose strength or position is not finite, blows nothing.
    FVector2 GetAccSourceForce(ZBWiiPart* part, ZBWiiSystemValue::Shape* shape, ZBWiiSystemValue* source);

    VURorAvuveDezi* GetLevelInfo() const { return m_pLevelInfo; }

    static void StaticInitClass() {}

private:
    // The global wind's unit direction and its force, from the level info.
    FVector2 GlobalDirection() const;
    float GlobalForce() const;
    // Adds the wind of one source value's blowing shapes on the shape at
    // the point.
    void Blow(ZBWiiSystemValue::Shape* shape, const FVector2& at, ZBWiiSystemValue* source, FVector2& force);
    // A source shape that may blow (a cone or a circle) as one step reads
    // it: its part, whether its flags let it blow, its position and
    // geometry, what its record holds (a shape without a record blows
    // nothing), the point the wind comes from, and whether that point or the
    // strength is not finite. The step changes the flags of no shape but the
    // receivers it marks (see Marked).
    struct Blower {
        ZBWiiPart* Part;
        bool Blowing;
        ZBWiiSystemValue::Shape* Shape;
        zbwiisystemstep::SourceFlat Flat;
        bool HasData;
        bool Pulls;
        bool Broken;
        float Strength;
        FVector2 From;
        // What no round receiver beyond it can feel (see zbwiisystemstep::Reach).
        zbwiisystemstep::Reach Reach;
    };
    // The step's blowers, in the order of the source nodes and their shapes.
    void TakeBlowers();
    // A receiver shape the step has just marked reached: a blower that is
    // the same shape may blow from now on.
    void Marked(const ZBWiiSystemValue::Shape* shape);
    // The wind of every source but the receiving part's own on the shape (nor
    // that of a part carrying it on a connector of its own making),
    // whose record for the test is q and whose origin is at, through this
    // class's own test or the virtual one.
    template <bool OwnTest>
    FVector2 SourceWind(const ZBWiiPart* receiver, ZBWiiSystemValue::Shape* shape, const zbwiisystemstep::Flat& q,
                        const FVector2& at);
    // Every receiver's wind and push.
    template <bool OwnTest>
    void BlowAll(FPhysicsDevice* device, const FVector2& global, float g);
    // Logs once per run that something that is not finite was left out.
    void Warn();

    VURorAvuveDezi* m_pLevelInfo;  // counted, during a run
    int32_t m_Warned;
    FTArray<Blower> m_Blowers;
};
