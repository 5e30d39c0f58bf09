#include "engine/graphics/layershader.h"

#include <algorithm>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FLayerShader, FShader)

namespace layershader {
// The fewest bytes an object reference takes in any archive.
constexpr uint32_t kMinReferenceSize = 4;
// Layer shaders nest at most this deep in one pass; deeper ones are not
// drawn, so a list made in code that reaches back to itself cannot recurse
// without end.
constexpr int kMaxDrawDepth = 16;
// The layer shaders of the pass being drawn, outermost first.
thread_local int g_DrawDepth = 0;

// True when a walk through the layer lists from the shaders given reaches
// target (target's own list is not read: it is the one being checked).
bool ReachesShader(const FTArray<FShader*>& start, const FShader* target) {
    std::vector<const FShader*> pending, seen;
    for (int i = 0; i < start.GetCount(); i++) pending.push_back(start[i]);
    while (!pending.empty()) {
        const FShader* shader = pending.back();
        pending.pop_back();
        if (!shader) continue;
        if (shader == target) return true;
        if (std::find(seen.begin(), seen.end(), shader) != seen.end()) continue;
        seen.push_back(shader);
        if (!shader->IsKindOf(FLayerShader::StaticGetClass())) continue;
        const FLayerShader* layers = static_cast<const FLayerShader*>(shader);
        for (int i = 0; i < layers->GetLayerCount(); i++) pending.push_back(layers->GetLayer(i));
    }
    return false;
}
}  // namespace layershader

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

bool FLayerShader::EnterPass() {
    if (!m_bDrawing && layershader::g_DrawDepth < layershader::kMaxDrawDepth) {
        m_bDrawing = true;
        layershader::g_DrawDepth++;
        return true;
    }
    if (!m_bLoggedCycle) {
        m_bLoggedCycle = true;
        FName name = GetName();
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"FLayerShader: \"%hs\": its layers reach back to it or nest more than %d deep; those are not "
               L"drawn\n",
               static_cast<const char*>(name), layershader::kMaxDrawDepth);
    }
    return false;
}

void FLayerShader::LeavePass() {
    m_bDrawing = false;
    layershader::g_DrawDepth--;
}

void FLayerShader::DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) {
    if (!EnterPass()) return;
    for (int i = 0; i < m_apLayers.GetCount(); i++) {
        if (m_apLayers[i]) m_apLayers[i]->DrawAmbientPass(scene, meshes, count, stride);
    }
    LeavePass();
}

void FLayerShader::DrawLightPass(const FScene* scene, const Light* light, const Mesh* meshes, int32_t count,
                                 uint32_t stride) {
    if (!EnterPass()) return;
    for (int i = 0; i < m_apLayers.GetCount(); i++) {
        if (m_apLayers[i]) m_apLayers[i]->DrawLightPass(scene, light, meshes, count, stride);
    }
    LeavePass();
}

void FLayerShader::Serialize(FArchive& archive) {
    FShader::Serialize(archive);
    if (archive.IsLoading()) {
        int32_t count = 0;
        archive.ReadByteOrder(&count, sizeof(count));
        if (archive.IsFailed()) return;
        if (count < 0) count = 0;
        if (!archive.CheckCount(count, layershader::kMinReferenceSize, L"shader layers")) return;
        // Read whole before the old layers go, so a refused stream keeps them.
        FTArray<FShader*> layers;
        layers.Empty(count);
        layers.AddZeroed(count);
        for (int i = 0; i < count && !archive.IsFailed(); i++) archive >> layers[i];
        if (archive.IsFailed()) {
            for (int i = 0; i < count; i++) FtSafeRelease(layers[i]);
            return;
        }
        if (layershader::ReachesShader(layers, this)) {
            // Such a list would draw itself without end and keep itself alive
            // for ever: the shader keeps no layers.
            for (int i = 0; i < count; i++) FtSafeRelease(layers[i]);
            ReleaseLayers();
            FObject::Path path = GetObjectPath();
            FName storage = GetStorage();
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"FLayerShader: \"%hs\" of the storage \"%hs\": its layers lead back to it; it keeps none\n",
                   path.Text, static_cast<const char*>(storage));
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
