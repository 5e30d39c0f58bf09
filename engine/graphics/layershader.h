// A material made of other materials: an ordered list of shaders drawn one
// after another over the same meshes. The ambient and light passes go to each
// non-null layer in list order with the same arguments; nothing else is
// forwarded. A list that reaches back to a shader being drawn is cut there.
//
// Stored after the shader's part: the layer count (32-bit signed, archive
// order), then each layer as an object reference.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/graphics/shader.h"

class FArchive;

class FLayerShader : public FShader {
    FDECLARE_CLASS(FLayerShader, FShader)

public:
    // No layers.
    FLayerShader();
    // Releases every layer.
    ~FLayerShader() override;

    // Appends a layer (null allowed), taking a reference.
    void AddLayer(FShader* layer);
    int GetLayerCount() const { return m_apLayers.GetCount(); }
    FShader* GetLayer(int index) const { return m_apLayers[index]; }

    int32_t TestGraphicsDevice(FGraphicsDevice* device) override;
    void DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) override;
    void DrawLightPass(const FScene* scene, const Light* light, const Mesh* meshes, int32_t count,
                       uint32_t stride) override;

    // A count the stream cannot hold, or a layer that is not a shader, is
    // refused and leaves the layers as they were; a negative count is 0. A
    // list that leads back to this shader is refused with a logged error and
    // leaves it without layers.
    void Serialize(FArchive& archive) override;

    // "Layers": an array of shader references in the category "LayerShader".
    static void StaticInitClass();

private:
    void ReleaseLayers();
    // Marks the shader as being drawn; false (logged once) when it is
    // already being drawn further out in this pass or the nesting is too deep.
    bool EnterPass();
    void LeavePass();

    FTArray<FShader*> m_apLayers;
    bool m_bDrawing = false;
    bool m_bLoggedCycle = false;
};
