#include "engine/system/text.h"

#include <cstdint>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/core/stringproperty.h"

FIMPLEMENT_CLASS(FText, FObject)

namespace {
// Byte offset of the string base inside a text, for the "Text" property.
uint32_t StringBaseOffset() {
    // Any suitably aligned address serves: only the difference is used.
    alignas(FText) static const unsigned char probe[sizeof(FText)] = {};
    const FText* text = reinterpret_cast<const FText*>(probe);
    const FString* string = text;
    return static_cast<uint32_t>(reinterpret_cast<const unsigned char*>(string) - probe);
}
}  // namespace

FText::FText() : FObject(), FString() {}

FText::~FText() {}

void FText::StaticInitClass() {
    new (ms_pClass, FName("Text"), FName::NONE, 0) FStringProperty(StringBaseOffset(), FName("Text"));
}

void FText::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    FString& text = *this;
    if (archive.IsLoading()) {
        archive >> text;
    } else if (archive.IsStoring()) {
        archive << text;
    }
}

FText* FText::StaticLoadSafe(const char* storage, const char* key, int32_t language) {
    FObject* object = FStorage::StaticLoadObject(storage, key, static_cast<uint32_t>(language), 0);
    if (object && !object->IsKindOf(FText::StaticGetClass())) {
        // Another kind of object under a text's key is as good as none.
        object->Release();
        object = nullptr;
    }
    if (object) return static_cast<FText*>(object);

    FText* missing = new (nullptr, FName::NONE, FName::NONE, FLAG_TRANSIENT) FText();
    if (missing) static_cast<FString&>(*missing) = L"<MISSING>";
    return missing;
}
