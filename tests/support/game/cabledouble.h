// A kit for the cable's suites: the storage "Cable" (the plug model "PowerPlugModel" with
// one part "Plug" and the tag "Cable" a quarter unit behind its origin, and the hose's
// shader "CableShader") written onto the harness's disc and loaded, cables completed at
// once from it, sockets and consumers as test parts on the crate model (a "Cable"
// output or input at the crate's tag "LogicOut", half a unit right of the part), and
// a class named "ZBWiiElectricMotor" whose objects are test parts.
#pragma once

#include "game/parts/zbwiicable.h"
#include "support/game/partdouble.h"

class FClass;

class CableKit {
public:
    // The plug's "Cable" tag: its depth along z.
    static constexpr float PLUG_DEPTH = 0.25f;

    explicit CableKit(PartWorld* world);
    ~CableKit();

    // A cable completed from the storage; shown as the modes show a placed part
    // when placed (entity flag 0x100000), else as a level file builds it.
    ZBWiiCable* NewCable(const char* name = "Cable", bool placed = false);
    // A part with a free "Cable" output (a socket) or input (a consumer).
    ZBWiiTestPart* Socket(const char* name, const FVector2& position);
    ZBWiiTestPart* Consumer(const char* name, const FVector2& position, bool motor = false);
    // The part's "Cable" slot (its last slot).
    static int SlotOf(ZBWiiPart* part) { return part->GetConnectSlotCount() - 1; }
    // Joins the cable's end slot to the consumer, or its plug to the socket, on both sides.
    void AttachEnd(ZBWiiCable* cable, ZBWiiPart* consumer);
    void PlugInto(ZBWiiCable* cable, ZBWiiPart* socket);
    void Detach(ZBWiiCable* cable, int cableSlot);

private:
    PartWorld* m_pWorld;
    FClass* m_pMotorClass;
};
