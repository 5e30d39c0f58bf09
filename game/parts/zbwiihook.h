// The hook: a small part, fixed by default, that holds the end of a rope on
// its "Rope" slot and lets go of it once per run when the player operating
// it presses the special button, or when a player grabs it directly. Letting
// go removes the rope's end joint at the hook and frees the slot on both
// sides, so whatever hangs on the rope drops; the rope itself still counts
// both ends and stays drawn whole until the run stops. A hook without a rope
// at the start of a run counts as released. The closed hook ("HookBendMesh")
// shows while a rope is tied on.
//
// Level record tail: one byte, the colour (bits 4 to 7) and the players
// (bits 0 to 3). Snapshot: the rope slot's index after the base.
#pragma once

#include <cstdint>

#include "game/parts/zbwiipart.h"

class ZBWiiHook : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiHook, ZBWiiPart)

public:
    static constexpr int32_t DEFAULT_COLOR = 4;

    // Fixed, neither drawn nor ticked until the modes raise the flags; the
    // model, description and colour shaders asked for in one job.
    ZBWiiHook();
    ~ZBWiiHook() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The rope tied on is destroyed; the slot let go on both sides.
    void Destroyed() override;
    // Released when no rope is tied on.
    void Start() override;
    // Holding again.
    void Stop() override;
    // A loose hook makes its rope loose, and stays fixed when the rope cannot be.
    void Loose(int loose) override;
    // Hiding hides the rope tied on.
    void Show(int show) override;
    void RotateTo(float angle) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // Ties the rope on (any slot); the hook holds again. 1.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    // Frees the slot; the hook counts as released. 1.
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the "Rope" slot at the model's tag, the bend part.
    void EventJobDone(FObject* sender, void* arguments) override;
    // "SpecialDown" subscribed and the operating player's cursor set, unless released.
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // A direct grab lets go at once, unless released.
    void InteractionDirectStart(const Interactive& interactive) override;
    // Released in this run.
    bool IsBroken() const override;
    // The operating player's button lets go.
    virtual void SpecialDown(FObject* sender, void* arguments);

    // Lets go of the rope tied on; nothing when the partner is no rope.
    void LetGo();

    int32_t GetRopeSlot() const { return m_RopeSlot; }
    int32_t GetColor() const { return m_Color; }
    int32_t GetBendPart() const { return m_BendPart; }
    int32_t GetReleased() const { return m_Released; }

    static void StaticInitClass() {}

private:
    void ShowBend(bool shown);
    // The colour's shader on "HookMesh", when the model has it.
    void DressColor();
    // Lets a connected slot go on this side only.
    void FreeSlot(int slot);

    int32_t m_RopeSlot;
    int32_t m_Color;
    int32_t m_BendPart;
    int32_t m_Released;
};
