/*
 * Builds small meshes, models and an animation clip in code, and can pass any of them through a
 * storage file and back. The builders get their objects from a TestObjectMaker, wire them
 * together, release their own references to the pieces and return the finished object with one
 * reference for the caller. The maker decides whether those objects are free or entries of a
 * storage being built, so the same builder serves both uses. LoadThroughStorage takes the second
 * route: it runs a builder, puts the resulting bytes into the memory files and loads the top
 * object again by name.
 */
#include "support/modules/testmodels.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicssetup.h"
#include "support/memoryfiles.h"
#include "support/modules/bytearchive.h"

// Without a storage the name is dropped and the object is free. With one, a null from the storage
// is passed on to the caller.
FObject* TestObjectMaker::Make(FClass* objectClass, const char* name) {
    if (!m_pStorage) return FObject::StaticConstructObject(objectClass, nullptr, FName::NONE, FName::NONE, 0);
    // The builder keeps its own reference until the file is written.
    FObject* object = m_pStorage->Add(objectClass, name);
    // Makes both routes alike for the caller, who releases once either way and leaves the
    // builder's reference in place.
    if (object) object->AddRef();
    return object;
}

// Does nothing for free objects, so builders can call it without asking which route they are on.
void TestObjectMaker::Adopt(FObject* object) {
    if (m_pStorage) m_pStorage->GetStorage()->AddObject(object);
}

namespace {

FMatrix4 Translation(float x, float y, float z) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, z);
    return m;
}

// Sizes the mesh and copies positions and faces.
void SetPositions(FMesh* mesh, const std::vector<FVector3>& positions, const std::vector<uint32_t>& faces) {
    // Both counts are set before the copies, which fill the buffers sized here. Faces must hold
    // whole triangles: 36 indices give 12 faces, and a remainder would be copied without being
    // counted.
    mesh->SetFaceCount(static_cast<uint32_t>(faces.size() / 3));
    mesh->SetVertexCount(static_cast<uint32_t>(positions.size()));
    std::memcpy(static_cast<void*>(mesh->GetVertexPtr(0)), positions.data(), positions.size() * sizeof(FVector3));
    std::memcpy(mesh->GetFaceIndices()->GetIndexPtr(), faces.data(), faces.size() * 4);
}

// Adds a channel of elements of the kind indexed per face corner by entries.
template <typename T>
void AddIndexedChannel(FMesh* mesh, uint32_t usage, uint32_t kind, const std::vector<T>& elements,
                       const std::vector<uint32_t>& entries) {
    // Elements and entries have separate lengths: the cube's normals are 6 elements picked by 36
    // entries. T must have the byte layout that kind stands for, because the elements are copied
    // as raw memory.
    FMesh::Attribute* attribute = new FMesh::Attribute(usage, kind, 0);
    attribute->SetAttributeCount(static_cast<uint32_t>(elements.size()));
    std::memcpy(attribute->GetAttributePtr(), elements.data(), elements.size() * sizeof(T));
    FMesh::Indices* indices = new FMesh::Indices();
    indices->SetIndexCount(static_cast<uint32_t>(entries.size()));
    std::memcpy(indices->GetIndexPtr(), entries.data(), entries.size() * 4);
    mesh->AddChannel(attribute, indices, -1, 0);
    attribute->Release();
    indices->Release();
}

// The shape comes back with its creating reference, which AddShape gives up. Sizes are halves, so
// (0.25, 0.5) makes a rectangle 0.5 wide and 1 high.
FGeometry::Shape* Rectangle(float halfWidth, float halfHeight) {
    FGeometry::RectangleShape* shape = new FGeometry::RectangleShape();
    shape->HalfSize = FVector2(halfWidth, halfHeight);
    shape->Flags = kTestOverlapGroup;
    return shape;
}

// Adds the shape to the geometry, which keeps the only reference.
void AddShape(FGeometry* geometry, FGeometry::Shape* shape) {
    geometry->AddShape(shape);
    shape->Release();
}

// A simple model holding one part on the mesh and the shader.
FSimpleModel* SinglePartModel(TestObjectMaker& maker, const char* name, const char* partName, FMesh* mesh,
                              FShader* shader) {
    FSimpleModel* model = maker.Make<FSimpleModel>(name);
    model->AddPart(FName(partName), mesh, shader);
    return model;
}

// Writes one stored simple part (kind 1, flags 0xB8, identity transform).
void WriteSimplePart(ByteArchive& archive, FMesh* mesh, FShader* shader, const char* name) {
    archive << uint8_t(FModel::KIND_SIMPLE) << uint32_t(FModel::DEFAULT_PART_FLAGS);
    archive.WriteObject(mesh);
    archive.WriteObject(shader);
    // The kind goes out a second time ahead of the name. These writes have to follow the order in
    // which the model's Serialize reads a part, so no field can be moved or dropped alone.
    archive << uint8_t(FModel::KIND_SIMPLE) << FName(name);
    for (int k = 0; k < 16; k++) archive << static_cast<const float*>(FMatrix4::IDENTITY)[k];
}

}  // namespace

// Eight positions are shared by all sides, while normals and texture coordinates have their own
// index lists. That lets a position carry a different normal on each of the three sides that meet
// there. All three lists come to 36 entries, 6 per side.
FMesh* BuildTestCube(TestObjectMaker& maker, const char* name) {
    FMesh* mesh = maker.Make<FMesh>(name);
    std::vector<FVector3> positions;
    for (int i = 0; i < 8; i++) {
        // For example i = 5 has bits 0 and 2 set and gives (0.5, -0.5, 0.5).
        positions.emplace_back((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    }
    // Corner i has x, y, z positive by its bits 0, 1, 2; each side's corners
    // run so that its two faces turn outwards.
    const uint32_t sides[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {0, 4, 6, 2}, {3, 7, 5, 1}, {0, 1, 5, 4}, {6, 7, 3, 2}};
    // In the order of the sides above, since the side number s doubles as the index of its normal.
    const FVector3 normals[6] = {FVector3(0, 0, -1), FVector3(0, 0, 1),  FVector3(-1, 0, 0),
                                 FVector3(1, 0, 0),  FVector3(0, -1, 0), FVector3(0, 1, 0)};
    std::vector<uint32_t> faces, normalEntries, uvEntries;
    for (int s = 0; s < 6; s++) {
        // Splits the side along the diagonal from its first to its third corner: side 0 becomes 0,
        // 2, 3 and 0, 3, 1.
        faces.insert(faces.end(), {sides[s][0], sides[s][1], sides[s][2], sides[s][0], sides[s][2], sides[s][3]});
        normalEntries.insert(normalEntries.end(), 6, uint32_t(s));
        // The same split as the faces, so a side's four corners take the four texture coordinates
        // in order and the side shows the whole 0 to 1 square.
        uvEntries.insert(uvEntries.end(), {0, 1, 2, 0, 2, 3});
    }
    SetPositions(mesh, positions, faces);
    AddIndexedChannel(mesh, FMesh::UsageNormal, FMesh::KIND_FLOAT3, std::vector<FVector3>(normals, normals + 6),
                      normalEntries);
    AddIndexedChannel(mesh, FMesh::UsageTexCoord, FMesh::KIND_FLOAT2,
                      std::vector<FVector2>{FVector2(0, 0), FVector2(1, 0), FVector2(1, 1), FVector2(0, 1)},
                      uvEntries);
    return mesh;
}

FMesh* BuildTestQuad(TestObjectMaker& maker, const char* name, float x0, float y0, float x1, float y1, float z) {
    FMesh* mesh = maker.Make<FMesh>(name);
    // Positions run along x first, then y. The triangles 0, 2, 1 and 1, 2, 3 face -z as long as x0
    // < x1 and y0 < y1; swapping one pair would turn the square round.
    SetPositions(mesh, {FVector3(x0, y0, z), FVector3(x1, y0, z), FVector3(x0, y1, z), FVector3(x1, y1, z)},
                 {0, 2, 1, 1, 2, 3});
    return mesh;
}

FSimpleModel* BuildCrate(TestObjectMaker& maker) {
    FMesh* cube = BuildTestCube(maker, "CrateCube");
    FMesh* quad = BuildTestQuad(maker, "QuadSquare", -0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    FShader* shader = maker.Make<FShader>("CrateShader");
    FSimpleModel* quadModel = SinglePartModel(maker, "Quad", "QuadMesh", quad, shader);

    FSimpleModel* crate = SinglePartModel(maker, "Crate", "CrateMesh", cube, shader);
    FGeometry* geometry = maker.Make<FGeometry>("CrateGeometry");
    AddShape(geometry, Rectangle(0.5f, 0.5f));
    FGeometry::CircleShape* sensor = new FGeometry::CircleShape();
    sensor->Radius = 0.25f;
    // Set to the sensor flag alone, where Rectangle gives its shapes the overlap group.
    sensor->Flags = FGeometry::SHAPE_SENSOR;
    AddShape(geometry, sensor);
    FMaterial* material = maker.Make<FMaterial>("CrateMaterial");
    crate->SetGeometry(geometry);
    crate->SetMaterial(material);
    crate->AddTag(FName("LogicOut"), Translation(0.5f, 0, 0));
    crate->AddTag(FName("InfoOut"), Translation(-0.5f, 0, 0));
    // The tag has to be added before this lookup, which turns its name into what SetTagModel
    // takes.
    crate->SetTagModel(crate->FindTag(FName("InfoOut")), quadModel);

    // Gives up the references from Make once everything is wired. The crate is left out because
    // its reference goes to the caller.
    for (FObject* object : {static_cast<FObject*>(cube), static_cast<FObject*>(quad), static_cast<FObject*>(shader),
                            static_cast<FObject*>(quadModel), static_cast<FObject*>(geometry),
                            static_cast<FObject*>(material)}) {
        object->Release();
    }
    return crate;
}

FSimpleModel* BuildTwoLevel(TestObjectMaker& maker) {
    FMesh* cube = BuildTestCube(maker, "TwoLevelCube");
    FMesh* quad = BuildTestQuad(maker, "TwoLevelQuad", -0.5f, -0.5f, 0.5f, 0.5f, 1.5f);
    FShader* shader = maker.Make<FShader>("TwoLevelShader");
    FSimpleModel* model = maker.Make<FSimpleModel>("TwoLevel");

    // Parts are added to level 0 only: the second level comes in through the
    // stored form, as levels do from storages.
    ByteArchive archive(true);
    archive.OpenForSaving();
    // Language and flags are the model's own current values, so reading them back changes nothing.
    // The 2 is the number of level blocks that follow, each opening with a zero word and its part
    // count of 1.
    archive << model->GetLanguage() << model->GetFlags() << int32_t(2);
    archive << uint32_t(0) << int32_t(1);
    WriteSimplePart(archive, cube, shader, "CrateMesh");
    archive << uint32_t(0) << int32_t(1);
    WriteSimplePart(archive, quad, shader, "QuadMesh");
    // The rest of the record after the levels. Number, type and order of these values must match
    // what Serialize reads, or later fields would be taken from the wrong bytes.
    archive << 0.01f << uint32_t(0) << uint32_t(0);
    archive << int32_t(0);
    archive.WriteObject(nullptr);
    archive.WriteObject(nullptr);
    for (int i = 0; i < 10; i++) archive << 0.0f;
    // Turns the same archive round, so the model reads what was just written. PostLoad then
    // follows Serialize, as for an object that came from a storage.
    archive.OpenForLoading();
    model->Serialize(archive);
    model->PostLoad();

    cube->Release();
    quad->Release();
    shader->Release();
    return model;
}

FSkeletalModel* BuildArm(TestObjectMaker& maker, ArmVariant variant) {
    FSkeleton* skeleton = maker.Make<FSkeleton>("ArmSkeleton");
    // Parents are added before their children, giving the indices 0, 1 and 2. The bodies, tags,
    // rigid part and ArmWave's tracks all refer to bones by these numbers.
    skeleton->AddBone(FName("Base"), FName::NONE);
    skeleton->AddBone(FName("Upper"), FName("Base"));
    skeleton->AddBone(FName("Hand"), FName("Upper"));
    // Transforms are relative to the parent, so the hand ends up at y = 2 in the bind pose.
    skeleton->GetBone(1)->SetTransform(Translation(0, 1, 0));
    skeleton->GetBone(2)->SetTransform(Translation(0, 1, 0));
    // The skeleton makes its bones itself, so they have not passed through Make and need their
    // storage entries here.
    for (int i = 0; i < skeleton->GetBoneCount(); i++) maker.Adopt(skeleton->GetBone(i));

    FPhysicsSetup* setup = maker.Make<FPhysicsSetup>("ArmSetup");
    FMaterial* material = maker.Make<FMaterial>("ArmMaterial");
    const char* bodyNames[3] = {"ArmBody0", "ArmBody1", "ArmBody2"};
    for (int bone = 0; bone < 3; bone++) {
        FGeometry* geometry = nullptr;
        if (!(variant == ARM_BODY1_NO_GEOMETRY && bone == 1)) {
            geometry = maker.Make<FGeometry>(bodyNames[bone]);
            AddShape(geometry, Rectangle(0.25f, 0.5f));
        }
        uint32_t flags = (variant == ARM_BODY2_DISABLED && bone == 2) ? uint32_t(FPhysicsSetup::BODY_DISABLED) : 0u;
        // The body is added even when its geometry is null. This keeps body index equal to bone
        // index, which the joints below depend on.
        setup->AddBody(geometry, material, bone, flags);
        if (geometry) geometry->Release();
    }
    for (int j = 0; j < 2; j++) {
        FPhysicsSetup::RevoluteJoint2D* joint = new FPhysicsSetup::RevoluteJoint2D();
        joint->SetBodyIndex(0, j);
        joint->SetBodyIndex(1, j + 1);
        // Both bodies get the same point: joint 0 links bodies 0 and 1 at (0, 1), joint 1 links
        // bodies 1 and 2 at (0, 2). Those are the bind positions of "Upper" and "Hand".
        joint->SetAnchor(0, FVector2(0, float(j + 1)));
        joint->SetAnchor(1, FVector2(0, float(j + 1)));
        setup->AddJoint(joint);
        joint->Release();
    }

    FSkeletalModel* arm = maker.Make<FSkeletalModel>("Arm");
    arm->SetSkeleton(skeleton);
    arm->SetPhysicsSetup(setup);
    arm->AddTag(1, FName("Joint"), FMatrix4::IDENTITY);
    arm->AddTag(2, FName("Tip"), Translation(0, 0.5f, 0));

    FShader* shader = maker.Make<FShader>("ArmShader");
    FMesh* strip = BuildTestQuad(maker, "ArmStrip", -0.25f, 0.0f, 0.25f, 3.0f, 0.0f);
    FMesh* hand = BuildTestCube(maker, "ArmHand");
    FModel::SkeletalModelPart* skinned =
        static_cast<FModel::SkeletalModelPart*>(arm->GetPart(0, arm->AddPart(FName("ArmMesh"), strip, shader)));
    // Bone i sits i units up in the bind pose.
    for (int bone = 0; bone < 3; bone++) skinned->InverseBindMatrices.PushBack(Translation(0, -float(bone), 0));
    FModel::SkeletalModelPart* rigid =
        static_cast<FModel::SkeletalModelPart*>(arm->GetPart(0, arm->AddPart(FName("HandMesh"), hand, shader)));
    rigid->BoneIndex = 2;
    rigid->RaisePartFlags(FModel::PART_RIGID_BONE);

    for (FObject* object : {static_cast<FObject*>(skeleton), static_cast<FObject*>(setup),
                            static_cast<FObject*>(material), static_cast<FObject*>(shader),
                            static_cast<FObject*>(strip), static_cast<FObject*>(hand)}) {
        object->Release();
    }
    return arm;
}

FSkeletalAnimation* BuildArmWave(TestObjectMaker& maker) {
    FSkeletalAnimation* wave = maker.Make<FSkeletalAnimation>("ArmWave");
    wave->Duration = 1.0f;
    const float times[2] = {0.0f, 1.0f};
    FMatrix4 turn;
    FtMatrixRotationZ(&turn, 1.5707964f);
    // Keys hold a bone's whole transform relative to its parent, so the tracks that stay still
    // repeat the bind offsets. With identity keys the hand would drop onto "Upper".
    const FMatrix4 base[2] = {FMatrix4::IDENTITY, FMatrix4::IDENTITY};
    const FMatrix4 upper[2] = {Translation(0, 1, 0), turn * Translation(0, 1, 0)};
    const FMatrix4 hand[2] = {Translation(0, 1, 0), Translation(0, 1, 0)};
    wave->SetTrack(0, 2, times, base);
    wave->SetTrack(1, 2, times, upper);
    wave->SetTrack(2, 2, times, hand);
    return wave;
}

// A null from the builder, an empty file or a failed storage load each give null. The first call
// uses the name "TestModels1" and the path "Models/testmodels1.ovs".
FObject* LoadThroughStorage(MemoryFiles& files, bool bigEndian, TestModelBuilder build) {
    // Storages stay registered by name, so each load gets its own.
    static int counter = 0;
    counter++;
    std::string name = "TestModels" + std::to_string(counter);
    std::wstring path = L"Models/testmodels" + std::to_wstring(counter) + L".ovs";
    std::string top;
    {
        StorageBuilder builder(name.c_str());
        builder.BigEndian(bigEndian);
        TestObjectMaker maker(&builder);
        FObject* object = build(maker);
        if (!object) return nullptr;
        // Copied into a string that outlives this block, because the load below still needs the
        // name when the object and the builder are gone.
        top = static_cast<const char*>(object->GetName());
        // The storage's own reference keeps the object alive until Build has written it.
        object->Release();
        std::vector<uint8_t> file = builder.Build();
        if (file.empty()) return nullptr;
        files.Add(path, file);
    }
    if (!FStorage::StaticLoadStorage(path.c_str(), 0, 0)) return nullptr;
    // The lookup goes by the name given to the builder, not by the file path.
    return FStorage::StaticLoadObject(name.c_str(), top.c_str(), 0xFFFFFFFFu, 0);
}
