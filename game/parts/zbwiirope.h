// The rope: a connector part between the "Rope" slots of two other parts.
// It has no place of its own on the grid: it stands at its first end and
// hangs between its ends as a chain of short rectangle bodies joined by
// revolute joints, drawn as a smooth tube through the chain (one tube per
// piece of rope, at most eight). While the simulation runs its joints and
// its two end joints break under a load of 15000, fire burns it through at
// its fire points, a laser beam cuts the joint before the body it hits, and
// a hook lets go of its end; every broken chain joint splits the tube and
// plays the tearing sound.
//
// While it is laid, one end is connected and the other (the pending end)
// follows the holding player's pointer, snapping to free "Rope" slots near
// it and held within 4 units of the connected end; a part tied to a rope is
// held within the same length when it is moved.
//
// Type 1 is the rope a helicopter makes for itself: two segments whatever
// its length, joints that never break, and no fire or laser.
//
// Level record tail: none; the two connections travel in the level file's
// connection words. Snapshot: the connected-ends count after the base.
//
// Sources: zbwiirope.cpp (the part, its slots and its run),
// zbwiiropegeometry.cpp (the chain and the tube meshes).
#pragma once

#include <cstdint>

#include "engine/math/spline.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilaservalue.h"

class FJoint;
class FMaterial;
class FMesh;
class FRevoluteJoint2D;
class FShader;
class FSkeletalModelInstance;
class FSkeleton;

class ZBWiiRope : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiRope, ZBWiiPart)

public:
    static constexpr int PIECE_COUNT = 8;
    static constexpr int FIRE_POINT_COUNT = 9;
    static constexpr int RING_VERTICES = 8;
    static constexpr int RING_FACES = 14;
    // The longest a rope may be laid or pulled.
    static constexpr float MAX_LENGTH = 4.0f;
    // The length a chain segment is cut to (at least one segment).
    static constexpr float SEGMENT_STEP = 0.5f;
    // Half the thickness of a segment's body and the tube's radius.
    static constexpr float HALF_THICKNESS = 0.125f;
    static constexpr float TUBE_RADIUS = 0.0625f;
    // Tube rings are laid about this far apart along the spline.
    static constexpr float RING_STEP = 0.25f;
    // The force that breaks a joint of a placed rope.
    static constexpr float BREAK_FORCE = 15000.0f;
    // Summed heat at a fire point that burns the rope through.
    static constexpr float BURN_HEAT = 0.7f;
    static constexpr float FIRE_POINT_RADIUS = 0.25f;
    // A pointer within this of a free "Rope" slot puts the pending end there.
    static constexpr float SNAP_DISTANCE = 0.4f;
    // Ends that coincide still give a segment this long (along +x).
    static constexpr float MIN_LENGTH = 0.01f;
    // The tear sound's share of its sample's volume.
    static constexpr float TEAR_VOLUME = 0.4f;

    enum TYPE : int32_t {
        TYPE_PLACED = 0,
        TYPE_HELICOPTER = 1,
    };

    // One drawn piece of the rope: a run of chain bodies and its tube mesh
    // (model part "RopePart%02i" with the piece's number).
    struct Piece {
        int32_t Shown = 0;
        FMesh* Mesh = nullptr;  // held by the model's part
        int32_t FirstBone = 0;
        int32_t LastBone = 0;
    };

    // Neither drawn nor ticked until its resources are in; the two "Rope"
    // slots (slot A first) and the shader, material, tear sound and
    // description asked for in one job.
    ZBWiiRope();
    // Releases the end joints, the run skeleton, the values and resources.
    ~ZBWiiRope() override;

    // The part's snapshot, then the connected-ends count (recounted from the
    // slots when read).
    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // Lasers and fire cut the rope during a run (a placed rope only).
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // Both ends let go on both sides.
    void Destroyed() override;
    // The end joints, the run skeleton and the fire points.
    void Start() override;
    // One whole piece again; end joints, run skeleton and tear sound go.
    void Stop() override;
    // Follows moved ends while editing; the tube in every state.
    void PreDraw(const unsigned long long& frame) override;
    // A broken chain joint tears the tube into pieces, with its sound.
    void JointBroken(FObject* sender, const FPhysicsDevice::Joint* joint) override;
    // Hidden, both ends let go on both sides.
    void Show(int show) override;
    // The rope never moves itself; the highlight sits between its parts.
    void MoveTo(const FVector2& position) override;
    void MoveToGrid(uint32_t x, uint32_t y) override;
    void RotateTo(float angle) override;
    void RotateToGrid(uint32_t step) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // Slot A or B only (0 for another), joined to a part's "Rope" attachment or
    // a helicopter's "Hook"; the chain and tube rebuilt at once.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    // Slot A or B only; the meshes emptied once no end is left.
    int Disconnect(int slot) override;
    // The part record only. Both 1.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model, its eight tube parts, the laser and fire values.
    void EventJobDone(FObject* sender, void* arguments) override;
    // The pending end follows the holding player's pointer.
    void EventCursorChange(FObject* sender, void* arguments) override;
    // Holds a part tied at slot within MAX_LENGTH of the other end.
    float GetLimitedPosition(const FVector2& wanted, FVector2* limited, int slot) override;
    // While fewer than two ends are connected.
    bool IsConnecting(FTArray<ZBWiiPart*>* visited) override;

    // Type 1 or 0; a new type rebuilds at once.
    void SetType(int32_t type);
    // Removes the end joint (or joints) tying the rope to the part.
    void CutRope(ZBWiiPart* part);
    // The chain (skeleton, set-up, position, segment length, pieces) from
    // the ends; nothing while no end is connected.
    void UpdateRopeGeometry();
    // The tube of every shown piece from the current skeleton; nothing while
    // no end is connected.
    void UpdateMeshes();

    int32_t GetType() const { return m_RopeType; }
    int32_t GetSlotA() const { return m_SlotA; }
    int32_t GetSlotB() const { return m_SlotB; }
    uint32_t GetConnectedEnds() const { return m_ConnectedEnds; }
    const FVector3& GetPendingEnd() const { return m_PendingEnd; }
    void SetPendingEnd(const FVector3& end) { m_PendingEnd = end; }
    float GetSegmentLength() const { return m_SegmentLength; }
    FRevoluteJoint2D* GetFirstEndJoint() const { return m_pFirstEndJoint; }
    FRevoluteJoint2D* GetSecondEndJoint() const { return m_pSecondEndJoint; }
    FSkeleton* GetRunSkeleton() const { return m_pRunSkeleton; }
    FShader* GetRopeShader() const { return m_pShader; }
    FMaterial* GetRopeMaterial() const { return m_pMaterial; }
    const ZBWiiPart::Sample& GetTearSample() const { return m_TearSample; }
    // Torn in this run: a joint of the chain broke or was cut, or an end
    // burnt through. Cleared by Start and Stop.
    bool IsTorn() const { return m_bTorn; }
    const Piece& GetPiece(int k) const { return m_aPieces[k]; }
    ZBWiiLaserValue* GetLaserValue() const { return m_pLaserValue; }
    ZBWiiLaserValue::Hit* GetLaserHit() const { return m_pLaserHit; }
    ZBWiiFireValue* GetFireValue() const { return m_pFireValue; }
    ZBWiiSystemValue::CircleShape* GetFirePoint(int i) const { return m_apFirePoints[i]; }
    ZBWiiFireValue::Data* GetFireData(int i) const { return m_apFireData[i]; }
    // The rope's skeletal instance, or null before its resources are in.
    FSkeletalModelInstance* GetSkeletalInstance() const;

    static void StaticInitClass() {}

private:
    // How many of the two slots have a partner.
    uint32_t CountEnds() const;
    // The world point of an end: its partner's tag origin, or the pending end.
    bool PartnerPoint(int slot, FVector3* point);
    // The two ends in rope order (the first with the smaller x, then the
    // greater y, slot A on a tie); the free end held within MAX_LENGTH.
    void EndPoints(FVector3* first, FVector3* second, int* firstSlot, int* secondSlot);
    // The skeleton the tube follows: the run skeleton, else the instance's.
    FSkeleton* TubeSkeleton() const;
    // Removes a joint from the device and lets it go.
    void DropEndJoint(FRevoluteJoint2D** joint);
    // Removes a chain joint from the device (its report clears the slot).
    void RemoveChainJoint(FJoint* joint);
    // Rebuilds the pieces from the runtime joints that are left.
    void RebuildPieces();
    // One piece over the whole chain, drawn: the rope as every run leaves it.
    void ShowWhole();
    // Every piece hidden on the model and the instance.
    void HidePieces();
    void ShowInstancePart(int k, bool shown);
    void PlayTear();
    void UpdatePieceMesh(int k, FSkeleton* skeleton, const FMatrix4& world, const FMatrix4& inverse);
    // Whether a player holds one of the rope's parts.
    bool PartnerHeld() const;

    int32_t m_RopeType;
    int32_t m_SlotA;
    int32_t m_SlotB;
    uint32_t m_ConnectedEnds;
    FVector3 m_PendingEnd;
    FRevoluteJoint2D* m_pFirstEndJoint;   // counted
    FRevoluteJoint2D* m_pSecondEndJoint;  // counted
    FShader* m_pShader;                   // counted
    FMaterial* m_pMaterial;               // counted
    FSkeleton* m_pRunSkeleton;            // counted
    float m_SegmentLength;
    ZBWiiPart::Sample m_TearSample;
    bool m_bTorn = false;
    Piece m_aPieces[PIECE_COUNT];
    ZBWiiLaserValue* m_pLaserValue;                          // counted
    ZBWiiLaserValue::Hit* m_pLaserHit;                       // counted
    ZBWiiFireValue* m_pFireValue;                            // counted
    ZBWiiSystemValue::CircleShape* m_apFirePoints[FIRE_POINT_COUNT];  // counted
    ZBWiiFireValue::Data* m_apFireData[FIRE_POINT_COUNT];             // counted
    // One spline per piece, kept so that a tube of the same size is rebuilt
    // without allocating.
    FSpline m_aSplines[PIECE_COUNT];
};
