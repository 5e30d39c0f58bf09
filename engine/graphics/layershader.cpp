#include "engine/graphics/layershader.h"

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"

FIMPLEMENT_CLASS(FLayerShader, FShader)

namespace {
// The fewest bytes an object reference takes in any archive.
constexpr uint32_t kMinReferenceSize = 4;
}  // namespace

FLayerShader::FLayerShader() { m_apLayers.SetGrow(1); }

FLayerShader::~FLayerShader() { ReleaseLayers(); }

void FLayerShader::StaticInitClass() {
    FProperty* inner = new (nullptr, FName("Shader"), FName::NONE, 0)
        FObjectProperty(0, FName::NONE, FShader::StaticGetClass(), 0);
    new (ms_pClass, FName("Layers"), FName::NONE, 0)
        FArrayProperty(FPROPERTY_OFFSET(FLayerShader, m_apLayers), FName("LayerShader"), inner, 0);
    // The array holds the element property from here on.
    inner->Release();
}

void FLayerShader::ReleaseLayers() {
    for (int i = 0; i < m_apLayers.GetCount(); i++) {
        if (m_apLayers[i]) m_apLayers[i]->Release();
    }
    m_apLayers.Empty(0);
}

void FLayerShader::AddLayer(FShader* layer) {
    if (layer) layer->AddRef();
    m_apLayers.PushBack(layer);
}

int32_t FLayerShader::TestGraphicsDevice(FGraphicsDevice*) { return 1; }

void FLayerShader::DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) {
    for (int i = 0; i < m_apLayers.GetCount(); i++) {
        if (m_apLayers[i]) m_apLayers[i]->DrawAmbientPass(scene, meshes, count, stride);
    }
}

void FLayerShader::DrawLightPass(const FScene* scene, const Light* light, const Mesh* meshes, int32_t count,
                                 uint32_t stride) {
    for (int i = 0; i < m_apLayers.GetCount(); i++) {
        if (m_apLayers[i]) m_apLayers[i]->DrawLightPass(scene, light, meshes, count, stride);
    }
}

void FLayerShader::Serialize(FArchive& archive) {
    FShader::Serialize(archive);
    if (archive.IsLoading()) {
        int32_t count = 0;
        archive.ReadByteOrder(&count, sizeof(count));
        if (archive.IsFailed()) return;
        if (count < 0) count = 0;
        if (!archive.CheckCount(count, kMinReferenceSize, L"shader layers")) return;
        // Read whole before the old layers go, so a refused stream keeps them.
        FTArray<FShader*> layers;
        layers.Empty(count);
        layers.AddZeroed(count);
        for (int i = 0; i < count && !archive.IsFailed(); i++) archive >> layers[i];
        if (archive.IsFailed()) {
            for (int i = 0; i < count; i++) FtSafeRelease(layers[i]);
            return;
        }
        ReleaseLayers();
        m_apLayers.Empty(count);
        for (int i = 0; i < count; i++) m_apLayers.PushBack(layers[i]);
    } else if (archive.IsStoring()) {
        int32_t count = m_apLayers.GetCount();
        archive.WriteByteOrder(&count, sizeof(count));
        for (int i = 0; i < count; i++) archive.WriteObject(m_apLayers[i]);
    }
}
