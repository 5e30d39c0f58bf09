// The hint marker: a sign (arrow, cross, check mark, question mark or
// exclamation mark) in five colours that marks a place in a level. Hidden
// while a level runs unless the game holds a help level; the arrow bobs to
// and fro along its own x axis whenever it is shown. The player holding a
// hint in the editor resizes it with the cross pad (0.5 to 2.0, a held
// direction repeating every 0.125 s). No connectors, no logic role; it
// keeps the highlighter outside the editing state and turns freely on the
// base's grid.
//
// Level record tail: the rotation step (u16), the look byte (type in bits
// 0 to 3, colour in bits 4 to 7), the scale along x and y (f32 each).
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiisteerrepeat.h"

class FArchive;

class ZBWiiHint : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiHint, ZBWiiPart)

public:
    enum TYPE : int32_t { TYPE_ARROW, TYPE_CROSS, TYPE_CHECK, TYPE_QUESTION, TYPE_EXCLAMATION, TYPE_COUNT };
    static constexpr int32_t COLOR_COUNT = 5;
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr float MIN_SCALE = 0.5f;
    static constexpr float MAX_SCALE = 2.0f;
    static constexpr float SCALE_STEP = 0.1f;
    // Seconds between the repeats of a held cross-pad direction.
    static constexpr float STEER_INTERVAL = 0.125f;
    // The arrow's bob: phase speed (radians a second) and reach (a share of
    // its x scale).
    static constexpr float BOB_SPEED = 3.0f;
    static constexpr float BOB_REACH = 0.2f;

    // Asks for the model, the description and the five colour shaders;
    // ticked while editing, paused and running.
    ZBWiiHint();

    // Resizes while held in the editor; the arrow bobs in every state in
    // which the hint is shown.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // Hidden for the run unless the game holds a help level.
    void Start() override;
    // Shown again.
    void Stop() override;
    // "Color" (any value, brought into 0 to 4) and "Type" (a value outside
    // 0 to 4 gives the arrow; the scale goes back to 1); other keys are
    // ignored and read 0.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A record cut short fails the archive and leaves the hint as it was.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // The cross pad of the player holding the hint, in the editor mode.
    void EventSteer(FObject* sender, void* arguments) override;

    // Shows the sign of the current type at scale 1.
    void UpdateType();
    // One size step in the direction (hundredths of a degree: up and right
    // grow, down and left shrink, each within 0.5 to 2.0; any other
    // direction changes nothing), then the scale applied to the model and
    // the highlighter.
    void UpdateScale(int32_t direction);

    int32_t GetType() const { return m_iType; }
    int32_t GetColor() const { return m_iColor; }
    const FVector2& GetHintScale() const { return m_vHintScale; }
    int32_t GetHintMesh(int type) const { return type >= 0 && type < TYPE_COUNT ? m_aiHintMesh[type] : -1; }
    float GetBobPhase() const { return m_fBobPhase; }
    const ZBWiiSteerRepeat& GetSteer() const { return m_Steer; }

    static void StaticInitClass() {}

private:
    // The highlighter's scale for the type at the scale.
    void ScaleHighlighter(float x, float y);
    // The colour shader on the sign of the current type.
    void ShowColor();

    int32_t m_aiHintMesh[TYPE_COUNT];
    int32_t m_iColor;
    int32_t m_iType;
    FVector2 m_vHintScale;
    ZBWiiSteerRepeat m_Steer;
    float m_fBobPhase;
};
