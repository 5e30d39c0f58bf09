#include "engine/particles/sizeoperator.h"

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"

FIMPLEMENT_CLASS(FSizeOperator, FParticleOperator)

namespace sizeoperator {

const uint32_t kStoredKeySize = 16;

}  // namespace sizeoperator

FSizeOperator::FSizeOperator() : Sizes(FMEM_HEAP_DEFAULT) { Sizes.SetGrow(8); }

FSizeOperator::~FSizeOperator() { Sizes.Empty(0); }

void FSizeOperator::StaticInitClass() {
    static_assert(sizeof(SizeKey) == 16, "a size key is 16 bytes");
    const FName size("Size");
    FStruct* key = FtRegisterStruct("Size", sizeof(SizeKey), nullptr);
    new (key, FName("Scale"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(SizeKey, Scale), size, StaticFindStruct("FVector3"), 0);
    new (key, FName("Age"), FName::NONE, 0) FFloatProperty(FPROPERTY_OFFSET(SizeKey, Age), size, 0u);
    FProperty* element = new (nullptr, FName::NONE, FName::NONE, 0) FStructProperty(0, FName::NONE, key, 0);
    new (ms_pClass, FName("Sizes"), FName::NONE, 0)
        FArrayProperty(FPROPERTY_OFFSET(FSizeOperator, Sizes), FName("Sizes"), element, 0);
    element->Release();  // the array property holds it
}

void FSizeOperator::Tick(FParticleCluster* cluster, float, int buffer) {
    const int32_t keys = Sizes.GetCount();
    if (!cluster || keys == 0) return;
    const SizeKey* table = Sizes.GetData();
    const int32_t live = cluster->GetParticleCount(buffer);
    for (int32_t i = 0; i < live; i++) {
        FParticle* particle = cluster->GetParticle(i, buffer);
        if (!particle) break;
        const float age = particle->Age;
        const SizeKey* lower = nullptr;
        const SizeKey* upper = nullptr;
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
            particle->Scale = lower->Scale + (upper->Scale - lower->Scale) * t;
        } else if (lower || upper) {
            particle->Scale = (lower ? lower : upper)->Scale;
        }
    }
}

void FSizeOperator::Serialize(FArchive& archive) {
    FParticleOperator::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t count = 0;
        archive >> count;
        if (archive.IsFailed()) return;
        if (count > MAX_KEYS) {
            archive.Fail(L"FSizeOperator: more than 4096 keys");
            return;
        }
        if (!archive.CheckCount(count, sizeoperator::kStoredKeySize, L"FSizeOperator keys", sizeof(SizeKey))) return;
        FTArray<SizeKey> keys(FMEM_HEAP_DEFAULT);
        keys.SetGrow(8);
        for (int32_t i = 0; i < count; i++) {
            float values[4] = {};
            for (float& value : values) archive >> value;
            if (!CheckFinite(archive, values, 4, L"FSizeOperator key")) return;
            SizeKey key;
            key.Scale = FVector3(values[0], values[1], values[2]);
            key.Age = values[3];
            keys.PushBack(key);
        }
        Sizes.Empty(0);
        for (int32_t i = 0; i < keys.GetCount(); i++) Sizes.PushBack(keys[i]);
    } else if (archive.IsStoring()) {
        archive << static_cast<int32_t>(Sizes.GetCount());
        for (int32_t i = 0; i < Sizes.GetCount(); i++) {
            const SizeKey& key = Sizes[i];
            archive << key.Scale.x << key.Scale.y << key.Scale.z << key.Age;
        }
    }
}
