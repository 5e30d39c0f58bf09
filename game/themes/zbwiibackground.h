// The base of the background pieces: pillars and wall planks a level author
// places on the grid, turns and stretches in tenths of the model's size.
// They take part in no logic. The base holds the size, turns the held
// piece's "Steer" input into size steps with key repetition while the level
// is edited, lets the held piece follow the pointer and its rotation, and
// appends the rotation and the two size step counts to the part's level
// record. Each concrete piece (zbwiibackgroundpieces.h) loads its own model
// and maps the size onto its model, texture, highlight box and collision.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"

class FWiiShaderInstance;

class ZBWiiBackground : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiBackground, ZBWiiPart)

public:
    // Direction codes of the cross pad, hundredths of a degree.
    enum STEER : int32_t { STEER_NONE = -1, STEER_UP = 0, STEER_RIGHT = 9000, STEER_DOWN = 18000, STEER_LEFT = 27000 };
    // The size clamps stepping keeps to.
    static constexpr float MIN_SIZE = 0.75f;
    static constexpr float MAX_WIDTH = 5.0f;
    static constexpr float MAX_HEIGHT = 6.0f;
    // Key repetition: the first repeat after REPEAT_DELAY + REPEAT_INTERVAL.
    static constexpr float REPEAT_DELAY = 0.5f;
    static constexpr float REPEAT_INTERVAL = 0.125f;
    // Step counts a level record may bring: within them every size the
    // editor can make, and none without area or beyond the solver's reach.
    static constexpr uint32_t MIN_RECORD_STEPS = 1;
    static constexpr uint32_t MAX_RECORD_STEPS = 600;

    // How a concrete piece maps its size onto its model.
    enum KIND : int32_t {
        KIND_SIZE_ONLY = 0,        // nothing changes on screen
        KIND_PILLAR = 1,           // height on the model part, the box and the texture
        KIND_PLANK_WIDTH = 2,      // width on model, texture, box and collision
        KIND_PLANK_SLIDING = 3,    // as by width, the texture sliding with the width
        KIND_PLANK_BOTH = 4,       // width and height, the texture sliding with both
    };
    // A concrete piece's constants.
    struct Piece {
        const char* ClassName;
        const char* Model;        // in "BackgroundWall"
        const char* Description;  // in "PartDescriptions"
        FVector3 BoxCentre;
        FVector3 BoxSize;
        KIND Kind;
        bool Plank;               // keeps its own copy of collision shape 0
        bool TextureByWidth;      // a pillar's texture scale (h, 1) instead of (1, h)
        bool Upright;             // never turns: rotation grid 0
    };
    // The first collision shape of a plank's model as stored.
    struct Rect {
        float HalfWidth = 0.0f;
        float HalfHeight = 0.0f;
        float CentreX = 0.0f;
        float CentreY = 0.0f;
    };

    // Scale step 0.1 both ways; neither drawn nor ticked until a mode says so.
    ZBWiiBackground();
    // Releases the shader instance.
    ~ZBWiiBackground() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The part's tick, then the held direction's repetition while editing.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void Show(int show) override;
    // Sets the size from step counts; the entity scale and model stay.
    void ScaleToGrid(uint32_t x, uint32_t y) override;
    // Background pieces have no settings: every key is accepted and ignored.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // The part record, then rotation, width and height steps (16 bits each).
    // Import takes each step count into 1 to 600. Both return 1.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // Raises the tick flags for every level state.
    void EventJobDone(FObject* sender, void* arguments) override;
    // The held piece follows the pointer and its rotation, also while loading.
    void EventCursorChange(FObject* sender, void* arguments) override;
    // A direction of the held piece's pad: one step at once, then repeats.
    void EventSteer(FObject* sender, void* arguments) override;
    // One pending step (by the steer code), then ScaleTo the size.
    virtual void UpdateScale();

    float GetRepeatTimer() const { return m_fRepeatTimer; }
    int32_t GetSteerCode() const { return m_iSteerCode; }
    const FVector2& GetPreviousSize() const { return m_vPreviousSize; }
    const FVector2& GetSize() const { return m_vSize; }
    FWiiShaderInstance* GetShaderInstance() const { return m_pShaderInstance; }

    static void StaticInitClass() {}

protected:
    // The concrete pieces' shared steps. QueuePiece asks for the model and
    // the description, then EventJobDone, and sets the highlight box.
    void QueuePiece(const Piece& piece);
    // Builds the model instance and shader instance (a plank also its base
    // rectangle and own geometry) and applies the size. A piece whose model,
    // model part or description did not load builds nothing (logged).
    void BuildPiece(const Piece& piece, Rect* base);
    // Maps the current size onto model, texture, box and collision.
    void ApplyPiece(const Piece& piece, const Rect* base);

    // Fields in the order of the piece's data.
    float m_fRepeatTimer;
    int32_t m_iSteerCode;
    FVector2 m_vPreviousSize;
    FVector2 m_vSize;
    FWiiShaderInstance* m_pShaderInstance;  // counted
    // Whether the plank's own geometry may be resized (shape 0 is a rectangle).
    bool m_bOwnRectangle;

private:
    // Whether the input event is the player's holding this piece.
    bool Accepts(void* arguments) const;
};

// Declares a concrete piece: the background base with its constants, its
// job and the size mapping of its kind. Planks also keep their base rectangle.
#define ZBWII_DECLARE_BACKGROUND_PIECE(ThisClass, Members)                                \
    class ThisClass : public ZBWiiBackground {                                            \
        FDECLARE_CLASS(ThisClass, ZBWiiBackground)                                        \
                                                                                          \
    public:                                                                               \
        ThisClass();                                                                      \
        ~ThisClass() override;                                                            \
        void EventJobDone(FObject* sender, void* arguments) override;                     \
        void UpdateScale() override;                                                      \
        static const Piece& StaticPiece();                                                \
        static void StaticInitClass() {}                                                  \
        Members                                                                           \
    };

#define ZBWII_PLANK_MEMBERS                                   \
    const Rect& GetBaseRect() const { return m_BaseRect; }   \
                                                              \
private:                                                      \
    Rect m_BaseRect;

#define ZBWII_PILLAR_MEMBERS

// The bodies a piece's source holds, its constants given.
#define ZBWII_IMPLEMENT_BACKGROUND_PIECE(ThisClass, BaseRect, ...)                         \
    FIMPLEMENT_CLASS(ThisClass, ZBWiiBackground)                                            \
    const ZBWiiBackground::Piece& ThisClass::StaticPiece() {                                \
        static const Piece kPiece = __VA_ARGS__;                                           \
        return kPiece;                                                                      \
    }                                                                                       \
    ThisClass::ThisClass() { QueuePiece(StaticPiece()); }                                  \
    ThisClass::~ThisClass() {}                                                              \
    void ThisClass::EventJobDone(FObject*, void*) { BuildPiece(StaticPiece(), BaseRect); } \
    void ThisClass::UpdateScale() {                                                         \
        ZBWiiBackground::UpdateScale();                                                     \
        ApplyPiece(StaticPiece(), BaseRect);                                                \
    }
