// The steam pipes: the curved pipe (an elbow), the straight pipe and the
// T-piece, one family with one body of code; each class brings its row of
// the family table (storage, model, description, bounce sample, its pipe
// ends with their brackets, its wall mount and its highlight box).
//
// A pipe is static when it is wall-mounted ("Mount", on by default) or when
// a steam part joined to it along the chain is static by itself; a static
// pipe stays where it is, shows its mount plate and lets its static-only
// shape (the first overlap shape of its collision geometry lying more than
// 0.5 behind the plane) take part in overlap tests. A pipe that is not
// static is a loose body: it falls and sounds on impact (cap 1200), the
// wind pushes it at a receiver point at its origin, and a player may pull
// it towards the pointer (gain 8, squared distance capped at 9, dampings
// raised by 5 while pulled). Each pipe switches the static-only shape in
// its own copy of the model's collision geometry.
//
// Level record tail: the rotation step (u16), the colour in bits 4 to 7 and
// the players in bits 0 to 3 (u8), the mount (u8).
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiisteampipebase.h"
#include "game/systems/zbwiisystemvalue.h"

// The family's code; no class of the registry of its own: the three pipe
// classes register with the steam-pipe base as their super class.
class ZBWiiSteamPipe : public ZBWiiSteamPipeBase {
public:
    static constexpr int MAX_ENDS = 3;
    // The family table's row of one pipe class.
    struct Family {
        const char* ClassName;
        const char* Storage;
        const char* ModelName;
        const char* DescriptionName;
        const char* BounceSampleName;
        int EndCount;
        const char* EndTags[MAX_ENDS];
        const char* BracketParts[MAX_ENDS];
        const char* MountPart;
        FVector3 HighlightScale;
        FVector3 HighlightOffset;
    };
    static constexpr float DAMPING = 0.5f;
    static constexpr float STEAM_DIAMETER = 0.2f;
    static constexpr float STEAM_VOLUME = 1.0f;
    // The static-only shape lies further behind the plane than this.
    static constexpr float STATIC_ONLY_DEPTH = 0.5f;

    // Releases the bounce sample and the wind receiver point.
    ~ZBWiiSteamPipe() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The base's steam, then while shown: the receiver point at the pipe,
    // the pull while operated, a finished bounce voice forgotten.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // Lets the pipe ends go on both sides, stops the bounce voice.
    void Destroyed() override;
    // The base's start; the drag target and the steam pressure cleared.
    void Start() override;
    void Stop() override;
    // Hiding lets the pipe ends go on both sides.
    void Show(int show) override;
    // The bounce sound by the contact sound rule.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // "Loose", "Mount", "InteractiveID"; every other key changes nothing.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance with its own geometry, the pipe ends, the wind
    // receiver point, the static-only shape, the steam value's size.
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    // Lets the events go and lowers the dampings; the cursor and the
    // highlight stay as they are.
    void InteractionStop() override;
    // Bracket of the pipe end at that connect slot shown.
    int IsBracketVisible(int slot) override;
    // The "Static" flag, the receiver point active only when not static,
    // the brackets.
    void SetPipeStatic(int on) override;
    // Whether the mount plate is shown; 0 without one.
    int IsPipeStatic() override;
    // Pointer moves of the operating player set the drag target.
    virtual void CursorChange(FObject* sender, void* arguments);

    // The static rule: the mount plate, the static-only shape's ignore flag,
    // SetPipeStatic.
    void UpdatePartVisibility();
    void UpdateModelInstance() {}

    const Family* GetFamily() const { return m_pFamily; }
    int32_t GetMount() const { return m_Mount; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    const FVector3& GetDragTarget() const { return m_DragTarget; }
    const ZBWiiPart::Sample& GetBounceSample() const { return m_BounceSample; }
    int32_t GetStaticOnlyShape() const { return m_StaticOnlyShape; }
    int32_t GetMountPart() const { return m_MountPart; }
    ZBWiiSystemValue::PointShape* GetWindReceiver() const { return m_pWindReceiver; }
    // Whether the model part of the instance draws.
    bool IsModelPartShown(int part) const;

    static const ZBWiiPartBehaviours::ClassConstants& Constants();

protected:
    // The class's settings; its resources asked for in one job.
    explicit ZBWiiSteamPipe(const Family& family);

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;

    const Family* m_pFamily;
    int32_t m_Mount;
    int32_t m_ColorIndex;
    FVector3 m_DragTarget;
    ZBWiiPart::Sample m_BounceSample;
    int32_t m_StaticOnlyShape;
    ZBWiiSystemValue::PointShape* m_pWindReceiver;  // counted
};
