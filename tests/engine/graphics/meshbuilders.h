// Meshes built in code for the mesh suites: positions and faces, channels
// on new attributes, quads and a cube.
#pragma once

#include <cstring>
#include <vector>

#include "engine/graphics/mesh.h"

// Gives the mesh the positions and faces (three position indices each).
inline void FillMesh(FMesh* mesh, const std::vector<FVector3>& positions, const std::vector<uint32_t>& faces) {
    mesh->SetFaceCount(static_cast<uint32_t>(faces.size() / 3));
    mesh->SetVertexCount(static_cast<uint32_t>(positions.size()));
    if (!positions.empty()) memcpy(mesh->GetVertexPtr(0), positions.data(), positions.size() * sizeof(FVector3));
    if (!faces.empty()) memcpy(mesh->GetFaceIndices()->GetIndexPtr(), faces.data(), faces.size() * 4);
}

// A new mesh holding the positions and faces.
inline FMesh* BuildMesh(const std::vector<FVector3>& positions, const std::vector<uint32_t>& faces) {
    FMesh* mesh = new (nullptr, FName::NONE, FName::NONE, 0) FMesh();
    FillMesh(mesh, positions, faces);
    return mesh;
}

// A new attribute of the usage and kind holding the bytes of data.
template <typename T>
FMesh::Attribute* BuildAttribute(uint32_t usage, uint32_t kind, const std::vector<T>& data,
                                 uint32_t usageIndex = 0) {
    FMesh::Attribute* attribute = new FMesh::Attribute(usage, kind, usageIndex);
    uint32_t size = FMesh::Attribute::StaticGetElementSize(kind);
    uint32_t count = size ? static_cast<uint32_t>(data.size() * sizeof(T) / size) : 0;
    attribute->SetAttributeCount(count);
    if (count) memcpy(attribute->GetAttributePtr(), data.data(), uint64_t(count) * size);
    return attribute;
}

// A new index list of the entries.
inline FMesh::Indices* BuildIndices(const std::vector<uint32_t>& entries) {
    FMesh::Indices* indices = new FMesh::Indices();
    indices->SetIndexCount(static_cast<uint32_t>(entries.size()));
    if (!entries.empty()) memcpy(indices->GetIndexPtr(), entries.data(), entries.size() * 4);
    return indices;
}

// Adds a channel on a new attribute with the data, on the face list or on a
// new list of the entries; returns its position.
template <typename T>
int AddBuiltChannel(FMesh* mesh, uint32_t usage, uint32_t kind, const std::vector<T>& data,
                    const std::vector<uint32_t>* entries = nullptr, int32_t subChannel = -1, uint32_t flags = 0,
                    uint32_t usageIndex = 0) {
    FMesh::Attribute* attribute = BuildAttribute(usage, kind, data, usageIndex);
    FMesh::Indices* indices = entries ? BuildIndices(*entries) : mesh->GetFaceIndices();
    int index = mesh->AddChannel(attribute, indices, subChannel, flags);
    attribute->Release();
    if (entries) indices->Release();
    return index;
}

// A square from (x0, y0) to (x1, y1) at height z, its two faces turned
// towards -z (hit by rays going +z): corners (x0, y0), (x1, y0), (x0, y1), (x1, y1).
inline void AppendQuad(std::vector<FVector3>& positions, std::vector<uint32_t>& faces, float x0, float y0, float x1,
                       float y1, float z) {
    uint32_t first = static_cast<uint32_t>(positions.size());
    positions.insert(positions.end(), {FVector3(x0, y0, z), FVector3(x1, y0, z), FVector3(x0, y1, z),
                                       FVector3(x1, y1, z)});
    for (uint32_t corner : {0u, 2u, 1u, 1u, 2u, 3u}) faces.push_back(first + corner);
}

// The cube from -1 to 1 with its faces turned outwards. Corner i has x, y, z
// negative or positive by its bits 0, 1, 2; every side is split along the
// diagonal between its two corners with an even number of set bits, so each
// corner lies in the same number of faces of each of its three sides.
inline FMesh* BuildCube() {
    std::vector<FVector3> positions;
    for (int i = 0; i < 8; i++) {
        positions.emplace_back((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    }
    const uint32_t sides[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {0, 4, 6, 2}, {3, 7, 5, 1}, {0, 1, 5, 4}, {6, 7, 3, 2}};
    std::vector<uint32_t> faces;
    for (const auto& s : sides) faces.insert(faces.end(), {s[0], s[1], s[2], s[0], s[2], s[3]});
    return BuildMesh(positions, faces);
}
