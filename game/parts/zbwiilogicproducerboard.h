// The hide board: a flat square board in three sizes (1.0, 1.6 and 2.19 a
// side) and five colours that covers what lies behind it. It collides with
// nothing: its model instance carries one box for picking, 0.8 in front of
// the parts' plane, that the physics device makes no body from. No
// connectors, nothing of its own while a level runs; it turns freely on the
// base's 2-degree grid.
//
// Level record tail: the rotation step (u16), the look byte (size in bits 0
// and 1, colour in bits 2 to 5).
#pragma once

#include <cstdint>

#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FShader;

class ZBWiiLogicProducerBoard : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLogicProducerBoard, ZBWiiPart)

public:
    static constexpr int32_t SIZE_COUNT = 3;
    static constexpr int32_t COLOR_COUNT = 5;
    static constexpr int32_t SHADER_COUNT = SIZE_COUNT * COLOR_COUNT;
    static constexpr int32_t DEFAULT_COLOR = 4;
    // The picking box: its depth in front of the parts and its half thickness.
    static constexpr float PICK_DEPTH = -0.8f;
    static constexpr float PICK_HALF_THICKNESS = 0.025f;

    // Asks for the model, the description and the fifteen board shaders.
    ZBWiiLogicProducerBoard();
    // Releases the board shaders.
    ~ZBWiiLogicProducerBoard() override;

    // "Color" (any value, brought into 0 to 4) and "Type" (the size; a
    // value outside 0 to 2 gives 0); other keys are ignored and read 0.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A record cut short fails the archive and leaves the board as it was.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The instance, the three size meshes, the look and the picking box.
    void EventJobDone(FObject* sender, void* arguments) override;

    // Shows the mesh of the current size with its shader and sizes the
    // highlighter; then the picking box.
    void UpdateMaterial();
    // A new geometry holding the picking box of the current size.
    void UpdateOverlap();

    int32_t GetType() const { return m_iType; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetSizeMesh(int size) const { return size >= 0 && size < SIZE_COUNT ? m_aiSizeMesh[size] : -1; }
    FShader* GetBoardShader(int entry) const {
        return entry >= 0 && entry < SHADER_COUNT ? m_apBoardShader[entry] : nullptr;
    }

    static void StaticInitClass() {}

private:
    // The shader entry of the current size and colour onto its mesh.
    void ApplyShader();

    int32_t m_iColor;
    int32_t m_iType;
    FShader* m_apBoardShader[SHADER_COUNT];  // counted
    int32_t m_aiSizeMesh[SIZE_COUNT];
};
