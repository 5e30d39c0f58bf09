// The electric cable: a connector part whose own model is a power plug and
// whose hose, a short simulated rope, hangs between the plug and the part
// it feeds. The end slot attaches to the "Cable" input of a part that uses
// electricity; the plug slot plugs into a "Cable" output of a socket. The
// plug keeps within the maximum length of the part at the other end, snaps
// into a free socket near where it is put, and hangs below (or beside) the
// part while it is out. The hose is only seen: seven points moved by damped
// position integration and stick constraints, pulled straight as the ends
// part, smoothed by a spline and drawn as a three-sided tube rebuilt before
// every drawn frame.
//
// Sources: zbwiicable.cpp (the part, its slots and its snapshot),
// zbwiicablehose.cpp (the hose's simulation and mesh).
#pragma once

#include <cstdint>

#include "engine/math/spline.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"

class FShader;

class ZBWiiCable : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiCable, ZBWiiPart)

public:
    static constexpr int POINT_COUNT = 7;
    static constexpr int RING_POINTS = 4;
    static constexpr int MESH_VERTICES = POINT_COUNT * RING_POINTS;  // 28
    static constexpr int MESH_FACES = (POINT_COUNT - 1) * 3 * 2;     // 36
    // The hose's length along its points, and what follows from it.
    static const float ms_fLength;
    static const float ms_fSegmentLength;
    static const float ms_fLengthInv;
    static const float ms_fSegmentLengthSq;

    // Neither drawn nor ticked until the modes raise the flags, then ticked
    // in every level state; the end slot, and the plug model, description
    // and hose shader asked for.
    ZBWiiCable();
    // Releases the hose shader; the spline frees its knots.
    ~ZBWiiCable() override;

    // The part's snapshot, then the spline (flags, knots) and the
    // attached-ends count. The spline is taken only when read whole.
    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // Collects the step time for the hose while shown and attached.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // Chooses the gravity and brings the hose up to date.
    void PreDraw(const unsigned long long& frame) override;
    void Spawned() override;
    // Each joined end is detached on both sides first.
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void Show(int show) override;
    // Plugs into the nearest free socket within reach of the position.
    void MoveTo(const FVector2& position) override;
    void RotateTo(float angle) override;
    // 1 for the end slot and the plug slot, 0 for any other.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    void UpdateConnection(ZBWiiPart* moved) override;
    // The part's level record; nothing more. Both 1.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // Adds the plug slot and sets the hose up.
    void EventJobDone(FObject* sender, void* arguments) override;
    // Keeps the moving connection point within the maximum length of the
    // other one; the distance from that anchor.
    float GetLimitedPosition(const FVector2& wanted, FVector2* limited, int slot) override;
    // Not loose only when plugged in, fixed, and its end part is not loose.
    bool IsLoose() const override;
    // While no end is attached.
    bool IsConnecting(FTArray<ZBWiiPart*>* visited) override;

    // The part attached at the end slot, or null.
    ZBWiiPart* GetCablePart() const;

    // The hose.
    void UpdateCablePosition();
    void UpdateCable(float dt, int force);
    void UpdateCableMesh();

    float GetMaximumLength() const { return m_MaximumLength; }
    int32_t GetEndSlot() const { return m_EndSlot; }
    int32_t GetPlugSlot() const { return m_PlugSlot; }
    int32_t GetAttachedEnds() const { return m_AttachedEnds; }
    int32_t GetFixed() const { return m_Fixed; }
    const FVector3& GetStartPoint() const { return m_StartPoint; }
    const FVector3& GetEndPoint() const { return m_EndPoint; }
    const FVector3& GetPoint(int i) const { return m_aPoints[i]; }
    const FSpline& GetSpline() const { return m_Spline; }
    const FVector3& GetGravity() const { return m_Gravity; }
    const FVector3& GetCrossSection(int i) const { return m_aCrossSection[i]; }
    FShader* GetCableShader() const { return m_pCableShader; }
    int32_t GetMeshPart() const { return m_MeshPart; }
    float GetElapsedTime() const { return m_ElapsedTime; }

    static void StaticInitClass() {}

private:
    // How many of the two slots have a partner.
    int32_t CountAttached() const;
    // The connection point of the partner at the slot (its tag, then its
    // transform), or null without a partner.
    bool PartnerPoint(int slot, FVector3* point);
    // The place the plug hangs at from the end part's connection point, and
    // the cable moved there; false without an end part.
    bool HangPlug(FVector2* place);
    // Lays the points on the straight line from the start to the end point.
    void LayHose();
    // The gravity of a stopped level.
    FVector3 StoppedGravity() const;

    float m_MaximumLength;
    int32_t m_EndSlot;
    int32_t m_PlugSlot;
    int32_t m_AttachedEnds;
    int32_t m_Fixed;
    FVector3 m_StartPoint;
    FVector3 m_EndPoint;
    FVector3 m_aPoints[POINT_COUNT];
    FVector3 m_aPreviousPoints[POINT_COUNT];
    FSpline m_Spline;
    FVector3 m_Gravity;
    FVector3 m_aCrossSection[RING_POINTS];
    FShader* m_pCableShader;  // counted
    int32_t m_MeshPart;
    float m_ElapsedTime;
};
