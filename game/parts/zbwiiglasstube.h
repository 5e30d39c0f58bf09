// The glass ball tubes, straight and curved: one behaviour, told once here,
// and a row of names and sizes per tube (Family). On top of the tube base
// (ends, air, carrying, static chain, brackets) a glass tube adds its model
// with the two brackets, the wall mount and the coloured glass; the "Mount"
// option (a mounted tube is static and holds its whole chain static); the
// collision set-up (the inner walls meet only fixed shapes while the run
// lasts, and a shape that exists only while the tube is static); a wind
// receiver three quarters of the way to each end that lets the wind push a
// loose tube; the pull towards an operating player's pointer; the bounce
// sound; the customise keys and the level-record tail.
//
// Level record tail: the rotation step (u16), the colour in bits 4 to 7 and
// the players in bits 0 to 3 of one byte, the mount byte (0 or 1).
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiitubebase.h"

class ZBWiiGlassTube : public ZBWiiTubeBase {
public:
    // What a member of the family names and sizes.
    struct Family {
        const char* Storage;      // "TubeStraight"
        const char* Model;        // "TubeStraightModel"
        const char* Description;  // "TubeStraightDesc"
        const char* GlassPart;
        const char* WallMountPart;
        const char* StaticOnlyShape;
        const char* InnerShapes[2];  // the second may be null
        FVector3 HighlightScale;
        FVector3 HighlightOffset;
        bool MoveCursor;  // the operating player sees the move cursor
    };
    // Pointer pull and contact sound constants of the family.
    static constexpr float PULL_GAIN = 8.0f;
    static constexpr float PULL_LIMIT = 4.0f;
    static constexpr float DAMPING_BOOST = 5.0f;
    static constexpr float SOUND_THRESHOLD = 8.0f;
    static constexpr float SOUND_CAP = 1200.0f;
    static constexpr float DAMPING = 0.2f;
    // The receivers sit this share of the way from the origin to each end.
    static constexpr float RECEIVER_SHARE = 0.75f;
    // Collision category of the inner walls during a run.
    static constexpr uint32_t INNER_CATEGORY = 2;

    explicit ZBWiiGlassTube(const Family& family);
    // Releases the bounce sample.
    ~ZBWiiGlassTube() override;

    // The tube base's tick, then the receivers placed, the pull while
    // operated and the bounce voice kept up to date.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The tube base's start, then the inner walls meet only fixed shapes.
    void Start() override;
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A tail cut short fails the archive and leaves the tube unchanged.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    // Lets the pointer go and lowers the dampings; the player's cursor and
    // the highlight stay as the operation left them.
    void InteractionStop() override;
    int IsBracketVisible(int slot) override;
    // Static: the entity flag, the static-only shape in (when a device
    // exists), the receivers quiet, the brackets by the chain.
    void SetTubeStatic(int on) override;
    // Whether the wall mount shows; 0 for a model without one.
    int IsTubeStatic() override;
    // Follows the operating player's pointer.
    virtual void CursorChange(FObject* sender, void* arguments);

    // Mounted: the wall mount shows and the tube is static; otherwise the
    // chain decides.
    void UpdatePartVisibility();
    // The glass takes the colour's shader.
    void UpdateModelInstance();

    int32_t GetMount() const { return m_Mount; }
    int32_t GetColor() const { return m_Color; }
    const FVector3& GetPointerTarget() const { return m_PointerTarget; }
    const Sample& GetBounceSample() const { return m_BounceSample; }
    int32_t GetInnerShape(int i) const { return i >= 0 && i < 2 ? m_InnerShapes[i] : -1; }
    int32_t GetStaticOnlyShape() const { return m_StaticOnlyShape; }
    // The receiver's index in the wind value (-1 none) and its point in the model.
    int32_t GetReceiverIndex(int end) const { return end >= 0 && end < 2 ? m_ReceiverIndices[end] : -1; }
    const FVector3& GetReceiverPosition(int end) const { return m_ReceiverPositions[end == 1 ? 1 : 0]; }
    int32_t GetBracketPart(int end) const { return end == 0 ? m_BracketPart1 : m_BracketPart2; }
    int32_t GetWallMountPart() const { return m_MountPart; }
    int32_t GetGlassPart() const { return m_VariantPart; }
    const Family& GetFamily() const { return m_Family; }

protected:
    // Whether the model part draws (its shown bit).
    bool IsPartShown(int32_t part) const;
    void ShowPart(int32_t part, bool shown);
    // The tube's own collision geometry (a copy of the model's), or null.
    FGeometry* OwnGeometry() const;

    const Family& m_Family;
    int32_t m_InnerShapes[2];
    int32_t m_Mount;
    int32_t m_Color;
    FVector3 m_PointerTarget;
    Sample m_BounceSample;
    int32_t m_StaticOnlyShape;
    FVector3 m_ReceiverPositions[2];
    int32_t m_ReceiverIndices[2];
    bool m_bBuilt;
};
