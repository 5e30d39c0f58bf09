// The fuse cord: two mounts in the level plane (z 0), a short cylinder
// standing out of the plane at each, and between the cylinders' outer ends
// a cord at z 0.9 along a Catmull-Rom spline through five control points,
// which players drag one by one in the editor (the "Fuze" slots 0 to 4 and
// the tags "Fuze1" to "Fuze5"). The cord lives in model space; the mounts
// always lie under the cord's ends. It is at most 10 units long.
//
// While the level runs it carries fire: heat above 0.7 at the fire receiver
// of a mount starts a flame there that runs along the whole fuse (out along
// its cylinder, along the cord, back along the other cylinder) in 2 + L
// seconds; what has burnt is no longer drawn, a particle emitter rides on
// each flame, a looping sizzle plays while anything burns, and a flame that
// comes within sqrt(0.05) of the far mount while that end is cold burns the
// fire source there. The flames move on a burn coordinate from 0 (mount 1)
// to 6 (mount 2): 0 to 1 the first cylinder, 1 to 5 the cord, 5 to 6 the
// second cylinder.
//
// Level record tail (87 bytes): u16 rotation step, u8 record byte (kept and
// written back), 7 x 3 f32 points.
#pragma once

#include <cstdint>

#include "engine/math/spline.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FLevel;
class FMesh;
class FParticleEmitter;
class FParticleSystem;
class FSimpleModelInstance;

class ZBWiiFuze : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiFuze, ZBWiiPart)

public:
    static constexpr int POINT_COUNT = 7;
    static constexpr int KNOT_COUNT = 5;
    static constexpr int32_t SPLINE_RESOLUTION = 256;
    static constexpr uint32_t KNOT_KIND = 3;
    // The longest cord a drag or a record may make.
    static constexpr float MAX_LENGTH = 10.0f;
    // The cord's height, the rings' radius and the spacing of rings and boxes.
    static constexpr float CORD_Z = 0.9f;
    static constexpr float RADIUS = 0.08f;
    static constexpr float PIECE = 0.25f;
    static constexpr int RING_VERTICES = 8;
    static constexpr int RING_FACES = 14;
    static constexpr int CYLINDER_VERTICES = 32;
    static constexpr int CYLINDER_FACES = 28;
    static constexpr float END_SOURCE_RADIUS = 0.5f;
    static constexpr float END_RECEIVER_RADIUS = 0.3f;
    // Heat above which a mount catches fire.
    static constexpr float CATCH_HEAT = 0.7f;
    // A flame this near (squared) to the far mount burns its source.
    static constexpr float PASS_DISTANCE_SQ = 0.05f;
    static constexpr float BURN_END = 6.0f;
    // Instance part flag: the part is drawn.
    static constexpr uint32_t PART_DRAWN = 0x20;
    // Geometry shape flags of the boxes and of the end probes.
    static constexpr uint8_t BOX_FLAGS = 0x4;
    static constexpr uint8_t PROBE_FLAGS = 0x10;

    // The cord: the seven points (0 and 6 the mounts), the flames and the
    // three meshes.
    struct Fuze {
        Fuze();
        ~Fuze();
        Fuze(const Fuze&) = delete;
        Fuze& operator=(const Fuze&) = delete;
        FVector3 points[POINT_COUNT];
        int32_t burning1;
        int32_t burning2;
        FSpline spline;
        float front1;
        float front2;
        float burnSpeed;
        FMesh* cylinder1Mesh;  // counted
        FMesh* cylinder2Mesh;  // counted
        FMesh* cordMesh;       // counted
    };

    // Not drawn nor ticked until the modes take it into a level; static (its
    // mounts must rest on parts), ticked under its own lock; the default
    // straight cord of length 5; the five "Fuze" slots; asks for the model,
    // the description, the sparks and the sizzle.
    ZBWiiFuze();
    ~ZBWiiFuze() override;

    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The sparks' system leaves the level, the emitters go, the sizzle stops.
    void Destroyed() override;
    // The end shapes at the mounts for the run, the heats 0, the burn speed
    // 6 / (2 + L); the pointer no longer picks the fuse.
    void Start() override;
    // Whole and cold again, pickable.
    void Stop() override;
    // While a flame burns the meshes are rebuilt before drawing.
    void PreDraw(const unsigned long long& frame) override;
    // The base test; with mask 4 also the cord crossing itself.
    int OverlapTest(ZBWiiEntity* ignore, int mask, int collectAll, int* count) override;
    // Drags the held control point (the cord at most MAX_LENGTH long), or
    // moves the whole fuse when none is held.
    void MoveTo(const FVector2& position) override;
    // Ignored while a control point is held.
    void RotateTo(float angle) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int GetTagCount() const override;
    FName GetTagName(int index) const override;
    int GetTag(const FName& name, FMatrix4* out) override;
    FMatrix4 GetTagTransform(int index) override;
    int FindTag(const FName& name) override;
    // Nothing connects to the "Fuze" slots: 0.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive. Points that are no numbers or make
    // a cord longer than MAX_LENGTH are refused with a logged error: the
    // fuse keeps its points and the rest of the record is taken.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void HitSlot(int slot) override;
    int GetHitSlot() const override;

    // The mounts' and cylinders' translations.
    void UpdateMounts();
    // The cord and cylinder meshes between the flames.
    void UpdateFuze();
    // The private collision geometry: boxes along the cord, the end probes
    // and the mount boxes.
    void UpdateGeometry();

    Fuze& GetFuze() { return m_Fuze; }
    const Fuze& GetFuze() const { return m_Fuze; }
    float GetLength() { return m_Fuze.spline.GetLength(); }
    int32_t GetRecordByte() const { return m_iRecordByte; }
    int32_t GetMount1Part() const { return m_iMount1Part; }
    int32_t GetMount2Part() const { return m_iMount2Part; }
    int32_t GetCylinder1Part() const { return m_iCylinder1Part; }
    int32_t GetCylinder2Part() const { return m_iCylinder2Part; }
    int32_t GetCordPart() const { return m_iCordPart; }
    const Sample& GetSizzleSample() const { return m_grSizzleSample; }
    FParticleEmitter* GetFrontEmitter1() const { return m_pFrontEmitter1; }
    FParticleEmitter* GetFrontEmitter2() const { return m_pFrontEmitter2; }
    ZBWiiFireValue* GetFireValue() const { return m_pFireValue; }
    ZBWiiSystemValue::CircleShape* GetEndSource1() const { return m_pEndSource1; }
    ZBWiiSystemValue::CircleShape* GetEndSource2() const { return m_pEndSource2; }
    ZBWiiSystemValue::CircleShape* GetEndReceiver1() const { return m_pEndReceiver1; }
    ZBWiiSystemValue::CircleShape* GetEndReceiver2() const { return m_pEndReceiver2; }
    ZBWiiFireValue::Data* GetEndHeat1() const { return m_pEndHeat1; }
    ZBWiiFireValue::Data* GetEndHeat2() const { return m_pEndHeat2; }
    // The flames' positions in model space by their fronts.
    FVector3 FlamePosition1();
    FVector3 FlamePosition2();

    static void StaticInitClass() {}

private:
    FSimpleModelInstance* Instance() const;
    // Tangents and length after a change of the knots.
    void Reshape();
    // The mounts under the cord's ends.
    void PlaceMounts();
    FVector3 World(const FVector3& point);
    void SetEmitters(bool on1, bool on2);
    void StopSizzle();
    void BuildCylinder(FMesh* mesh, int32_t part, float lo, float hi);

    Fuze m_Fuze;
    int32_t m_iMount1Part;
    int32_t m_iMount2Part;
    int32_t m_iCylinder1Part;
    int32_t m_iCylinder2Part;
    int32_t m_iCordPart;
    int32_t m_iHitSlot;
    int32_t m_iRecordByte;
    Sample m_grSizzleSample;
    FParticleSystem* m_pFirePSys;        // counted
    FParticleEmitter* m_pFrontEmitter1;  // counted
    FParticleEmitter* m_pFrontEmitter2;  // counted
    FLevel* m_pParticleLevel;            // counted: the level the sparks' system was added to
    ZBWiiFireValue* m_pFireValue;                     // counted
    ZBWiiSystemValue::CircleShape* m_pEndSource1;     // counted
    ZBWiiSystemValue::CircleShape* m_pEndSource2;     // counted
    ZBWiiSystemValue::CircleShape* m_pEndReceiver1;   // counted
    ZBWiiSystemValue::CircleShape* m_pEndReceiver2;   // counted
    ZBWiiFireValue::Data* m_pEndHeat1;                // counted
    ZBWiiFireValue::Data* m_pEndHeat2;                // counted
};
