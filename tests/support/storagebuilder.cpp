/*
 * Constructs engine objects under one storage and has that storage write itself to a memory
 * archive. The list of paths and objects serves both to find the outers of later additions and to
 * release everything at the end.
 */
#include "support/storagebuilder.h"

#include "engine/core/blob.h"
#include "engine/core/memarchive.h"

StorageBuilder::StorageBuilder(const char* name)
    : m_pStorage(new (nullptr, FName(name), FName::NONE, 0) FStorage()) {}

StorageBuilder::~StorageBuilder() {
    // Outers are added before their inner objects, so going backwards releases the inner ones
    // first.
    for (size_t i = m_Objects.size(); i > 0; i--) m_Objects[i - 1].second->Release();
    m_Objects.clear();
    m_pStorage->Release();
}

StorageBuilder& StorageBuilder::BigEndian(bool bigEndian) {
    m_pStorage->SetBigEndian(bigEndian ? 1 : 0);
    return *this;
}

StorageBuilder& StorageBuilder::Codecs(FClass* tableCodec, FClass* objectCodec) {
    m_pStorage->SetCodecs(tableCodec, objectCodec);
    return *this;
}

FObject* StorageBuilder::Add(FClass* objectClass, const char* path, int32_t language) {
    std::string text = path;
    // The last dot splits the path: "A.B.C" gives outer "A.B" and name "C"; without a dot the
    // object has no outer.
    size_t dot = text.rfind('.');
    FObject* outer = nullptr;
    if (dot != std::string::npos) {
        std::string outerPath = text.substr(0, dot);
        // The first match wins: if a path was added in two languages, inner objects go under the
        // earlier one.
        for (const auto& added : m_Objects) {
            if (added.first == outerPath) {
                outer = added.second;
                break;
            }
        }
        if (!outer) return nullptr;
    }
    std::string name = dot == std::string::npos ? text : text.substr(dot + 1);
    FObject* object =
        FObject::StaticConstructObject(objectClass, outer, FName(name.c_str()), m_pStorage->GetName(), 0);
    if (!object) return nullptr;
    object->SetLanguage(language);
    // Recorded before the storage can refuse it, so the destructor releases a refused object too.
    m_Objects.emplace_back(text, object);
    if (m_pStorage->AddObject(object) < 0) return nullptr;
    return object;
}

FBlob* StorageBuilder::AddBlob(const char* path, const std::string& bytes, int32_t language) {
    FBlob* blob = Add<FBlob>(path, language);
    if (blob) blob->SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return blob;
}

std::vector<uint8_t> StorageBuilder::Build() {
    FMemArchive file;
    file.Open(FArchive::FLAG_SAVING | FArchive::FLAG_SWAP, 0, FName::NONE);
    int ok = m_pStorage->Save(&file);
    file.Close();
    if (!ok) return {};
    return std::vector<uint8_t>(file.GetData(), file.GetData() + file.Size());
}
