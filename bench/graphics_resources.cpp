// Graphics resource costs, each against the plain work it cannot avoid:
// - loading a mesh of 100,000 vertices (positions, faces, normals and texture
//   coordinates on the face list) from a storage with a big-endian payload
//   and raw object data, against a plain copy of the object's stored bytes
//   with every 32-bit word reversed;
// - FtEndianSwapData on a 1024 x 1024 A8R8G8B8 block, against a plain loop
//   that reverses each 32-bit word.
// Rounds alternate between each pair so a busy machine slows both alike; the
// best round of each counts.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/app/registration.h"
#include "engine/core/codec.h"
#include "engine/core/memarchive.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/texture.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "bench/spanfiles.h"
#include "platform/os/os.h"
#include "benchengine.h"

namespace {

// Each row holds kGrid vertices, so vertex (x, y) has the index y * kGrid + x; the vertex and the
// index loops both rely on this numbering.
const int kGrid = 317;  // 317 x 317 = 100,489 vertices
const int kRounds = 30;

// A grid of kGrid x kGrid vertices with two faces per cell, normals and
// texture coordinates, in a storage whose payload is big-endian.
std::vector<uint8_t> MakeStorage() {
    FStorage* storage = new (nullptr, FName("Bench"), FName::NONE, 0) FStorage();
    storage->SetBigEndian(1);
    storage->SetCodecs(FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
    FMesh* mesh = static_cast<FMesh*>(
        FObject::StaticConstructObject(FMesh::StaticGetClass(), nullptr, FName("Grid"), FName("Bench"), 0));
    const uint32_t vertices = kGrid * kGrid;
    // Cells number one less than vertices in each direction: 2 x 316 x 316 = 199,712 faces.
    const uint32_t faces = 2 * (kGrid - 1) * (kGrid - 1);
    mesh->SetFaceCount(faces);
    mesh->SetVertexCount(vertices);
    FMesh::Attribute* normals = new FMesh::Attribute(FMesh::UsageNormal, FMesh::KIND_FLOAT3, 0);
    FMesh::Attribute* uv = new FMesh::Attribute(FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, 0);
    normals->SetAttributeCount(vertices);
    uv->SetAttributeCount(vertices);
    // Normals and texture coordinates are looked up through the position face list, so entry k of
    // each belongs to vertex k and both arrays need exactly as many entries as there are vertices.
    mesh->AddChannel(normals, mesh->GetFaceIndices(), -1, 0);
    mesh->AddChannel(uv, mesh->GetFaceIndices(), -1, 0);
    float* n = static_cast<float*>(normals->GetAttributePtr());
    float* t = static_cast<float*>(uv->GetAttributePtr());
    for (int y = 0; y < kGrid; y++) {
        for (int x = 0; x < kGrid; x++) {
            int k = y * kGrid + x;
            *mesh->GetVertexPtr(k) = FVector3(float(x), float(y), float((x * y) % 7));
            n[3 * k] = 0.0f;
            n[3 * k + 1] = 0.0f;
            n[3 * k + 2] = 1.0f;
            t[2 * k] = float(x) / kGrid;
            t[2 * k + 1] = float(y) / kGrid;
        }
    }
    uint32_t* index = mesh->GetFaceIndices()->GetIndexPtr();
    // Stopping one short of the last row and column keeps c and d inside the grid. The first cell
    // has a = 0, b = 1, c = 317, d = 318 and gives the triangles 0, 317, 1 and 1, 317, 318. The
    // loops write 6 x 316 x 316 = 599,136 indices, three for each face set above.
    for (int y = 0; y + 1 < kGrid; y++) {
        for (int x = 0; x + 1 < kGrid; x++) {
            uint32_t a = uint32_t(y * kGrid + x), b = a + 1, c = a + kGrid, d = c + 1;
            const uint32_t cell[6] = {a, c, b, b, c, d};
            memcpy(index, cell, sizeof cell);
            index += 6;
        }
    }
    // Only the references taken at creation are given up here; the mesh still needs both channels
    // when the storage is saved.
    normals->Release();
    uv->Release();
    storage->AddObject(mesh);
    FMemArchive file;
    file.Open(FArchive::FLAG_SAVING | FArchive::FLAG_SWAP, 1 << 20, FName::NONE);
    std::vector<uint8_t> bytes;
    // The bytes are copied out before the archive closes. A failed save leaves the vector empty,
    // which MeshLoad takes as the error.
    if (storage->Save(&file)) bytes.assign(file.GetData(), file.GetData() + file.Size());
    file.Close();
    mesh->Release();
    storage->Release();
    return bytes;
}

// The plain per-word reversal the swap is measured against.
void ReverseWords(uint8_t* data, size_t words) {
    for (size_t i = 0; i < words; i++) {
        // Going through memcpy puts no alignment demand on data. The word 0x11223344 becomes
        // 0x44332211, and bytes past the last whole word stay as they are.
        uint32_t w;
        memcpy(&w, data + 4 * i, 4);
        w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
        memcpy(data + 4 * i, &w, 4);
    }
}

// Returns 0 once both timings are printed and 1 on a failure. A first, untimed load finds where
// the object's bytes lie; the timed rounds then set a full load against copying and reversing that
// same range.
int MeshLoad() {
    std::vector<uint8_t> bytes = MakeStorage();
    if (bytes.empty()) {
        fprintf(stderr, "graphics_resources: the storage could not be written\n");
        return 1;
    }
    SpanSource source(bytes);
    FStorage::StaticSetFileSource(&source);
    FStorage::ObjectInfo entry;
    {
        FStorage* storage = FStorage::StaticLoadStorage(L"bench.ovs", 1, 0);
        if (!storage || storage->GetObjectCount() != 1) {
            fprintf(stderr, "graphics_resources: the storage could not be read\n");
            return 1;
        }
        // The entry is copied by value, so its offset and size remain usable after StaticExit.
        entry = storage->GetObjectInfo(0);
        FStorage::StaticExit();
    }
    // Allocated once ahead of the rounds, so the plain side is not charged for an allocation.
    std::vector<uint8_t> copy(entry.DataSize);

    double engineBest = 1e30, plainBest = 1e30;
    uint32_t loadedVertices = 0;
    for (int round = 0; round < kRounds; round++) {
        auto start = std::chrono::steady_clock::now();
        FStorage* storage = FStorage::StaticLoadStorage(L"bench.ovs", 1, 0);
        // A storage that failed to load also ends as a null object, so one check covers both
        // failures.
        FObject* object = storage ? storage->LoadObject(0, 0, FStorage::LOAD_CLOSE) : nullptr;
        if (!object) {
            fprintf(stderr, "graphics_resources: the mesh could not be loaded\n");
            return 1;
        }
        loadedVertices = static_cast<FMesh*>(object)->GetVertexCount();
        object->Release();
        // The clock is read before StaticExit, so opening the storage, loading the mesh and
        // releasing it are timed but the shutdown is not.
        engineBest = std::min(engineBest, Seconds(start));
        FStorage::StaticExit();

        start = std::chrono::steady_clock::now();
        // The offset counts from the start of the file image. Each round copies afresh, so the
        // reversal starts from the stored byte order every time.
        memcpy(copy.data(), bytes.data() + entry.DataOffset, copy.size());
        ReverseWords(copy.data(), copy.size() / 4);
        plainBest = std::min(plainBest, Seconds(start));
    }
    FStorage::StaticSetFileSource(nullptr);
    // The count comes from the last round's mesh and must be 317 x 317 = 100,489; otherwise the
    // times are not reported.
    if (loadedVertices != uint32_t(kGrid * kGrid)) {
        fprintf(stderr, "graphics_resources: the mesh came back with %u vertices\n", loadedVertices);
        return 1;
    }
    const double mb = 1024.0 * 1024.0;
    printf("mesh: %u vertices, %u faces, %.2f MB stored\n", loadedVertices, 2 * (kGrid - 1) * (kGrid - 1),
           entry.DataSize / mb);
    printf("storage load of the mesh:       %8.3f ms\n", engineBest * 1e3);
    printf("plain copy and word reversal:   %8.3f ms\n", plainBest * 1e3);
    // The goal is only printed: a ratio above it does not change the return value.
    printf("ratio load / plain: %.2f (best of %d rounds each; goal at most 1.5)\n", engineBest / plainBest, kRounds);
    return 0;
}

int TextureSwap() {
    FTexture* texture = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
    if (!texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 1024, 1024, 0, 1, 0)) return 1;
    uint8_t* pixels = texture->GetPixelData();
    const size_t bytes = texture->GetBlockSize();
    // The bytes run 0, 7, 14, 21 and so on, modulo 256. The four bytes of a word differ, so
    // reversing it changes its value.
    for (size_t i = 0; i < bytes; i++) pixels[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> plain(pixels, pixels + bytes);

    double swapBest = 1e30, plainBest = 1e30;
    // Both sides work in place, so each of the 120 rounds starts from what the one before left in
    // its buffer.
    for (int round = 0; round < kRounds * 4; round++) {
        auto start = std::chrono::steady_clock::now();
        FtEndianSwapData(texture);
        swapBest = std::min(swapBest, Seconds(start));
        start = std::chrono::steady_clock::now();
        ReverseWords(plain.data(), bytes / 4);
        plainBest = std::min(plainBest, Seconds(start));
    }
    bool same = memcmp(plain.data(), pixels, bytes) == 0;
    texture->Release();
    if (!same) {
        fprintf(stderr, "graphics_resources: the swapped block differs from the plain reversal\n");
        return 1;
    }
    printf("FtEndianSwapData, 1024 x 1024 A8R8G8B8: %8.3f ms\n", swapBest * 1e3);
    printf("plain per-word reversal:                %8.3f ms\n", plainBest * 1e3);
    printf("ratio swap / plain: %.2f (best of %d rounds each; goal at most 1.2)\n", swapBest / plainBest, kRounds * 4);
    return 0;
}

}  // namespace

int main() {
    StartBenchEngine();
    int result = MeshLoad();
    // The texture part runs only if the mesh part succeeded, while FtExit follows either way.
    if (result == 0) result = TextureSwap();
    FtExit();
    return result;
}
