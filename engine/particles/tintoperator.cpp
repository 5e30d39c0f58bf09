#include "engine/particles/tintoperator.h"

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"

FIMPLEMENT_CLASS(FTintOperator, FParticleOperator)

namespace tintoperator {

const uint32_t kStoredKeySize = 20;

}  // namespace tintoperator

FTintOperator::FTintOperator() : Colors(FMEM_HEAP_DEFAULT) { Colors.SetGrow(8); }

FTintOperator::~FTintOperator() { Colors.Empty(0); }

void FTintOperator::StaticInitClass() {
    static_assert(sizeof(ColorKey) == 20, "a colour key is 20 bytes");
    const FName color("Color");
    FStruct* key = FtRegisterStruct("Color", sizeof(ColorKey), nullptr);
    new (key, FName("Color"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(ColorKey, Color), color, StaticFindStruct("FColorVec4"), 0);
    new (key, FName("Age"), FName::NONE, 0) FFloatProperty(FPROPERTY_OFFSET(ColorKey, Age), color, 0u);
    FProperty* element = new (nullptr, FName::NONE, FName::NONE, 0) FStructProperty(0, FName::NONE, key, 0);
    new (ms_pClass, FName("Colors"), FName::NONE, 0)
        FArrayProperty(FPROPERTY_OFFSET(FTintOperator, Colors), FName("Colors"), element, 0);
    element->Release();  // the array property holds it
}

void FTintOperator::Tick(FParticleCluster* cluster, float, int buffer) {
    const int32_t keys = Colors.GetCount();
    if (!cluster || keys == 0) return;
    const ColorKey* table = Colors.GetData();
    const int32_t live = cluster->GetParticleCount(buffer);
    for (int32_t i = 0; i < live; i++) {
        FParticle* particle = cluster->GetParticle(i, buffer);
        if (!particle) break;
        const float age = particle->Age;
        const ColorKey* lower = nullptr;
        const ColorKey* upper = nullptr;
        for (int32_t k = 0; k < keys; k++) {
            if (table[k].Age <= age) {
                lower = &table[k];
            } else if (table[k].Age > age) {
                upper = &table[k];
                break;
            }
        }
        if (lower && upper) {
            const float t = (age - lower->Age) / (upper->Age - lower->Age);
            const FColorVec4& a = lower->Color;
            const FColorVec4& b = upper->Color;
            particle->Color =
                FColorVec4(a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b), a.a + t * (b.a - a.a));
        } else if (lower || upper) {
            particle->Color = (lower ? lower : upper)->Color;
        }
    }
}

void FTintOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t count = 0;
        archive >> count;
        if (archive.IsFailed()) return;
        if (count > MAX_KEYS) {
            archive.Fail(L"FTintOperator: more than 4096 keys");
            return;
        }
        if (!archive.CheckCount(count, tintoperator::kStoredKeySize, L"FTintOperator keys", sizeof(ColorKey))) return;
        FTArray<ColorKey> keys(FMEM_HEAP_DEFAULT);
        keys.SetGrow(8);
        for (int32_t i = 0; i < count; i++) {
            float values[5] = {};
            for (float& value : values) archive >> value;
            if (!CheckFinite(archive, values, 5, L"FTintOperator key")) return;
            ColorKey key;
            key.Color = FColorVec4(values[0], values[1], values[2], values[3]);
            key.Age = values[4];
            keys.PushBack(key);
        }
        Colors.Empty(0);
        for (int32_t i = 0; i < keys.GetCount(); i++) Colors.PushBack(keys[i]);
    } else if (archive.IsStoring()) {
        archive << static_cast<int32_t>(Colors.GetCount());
        for (int32_t i = 0; i < Colors.GetCount(); i++) {
            const ColorKey& key = Colors[i];
            archive << key.Color.r << key.Color.g << key.Color.b << key.Color.a << key.Age;
        }
    }
}
