/*
 * Holds a sprite sheet in four linked blocks and draws from it: cells point to textures, poses
 * place cells, and animation frames point to poses, with each link an index into an earlier block.
 * Serialize empties the set, lets Load read and check the blocks, then has BuildMaps make the name
 * lookups and animation lengths. To play an animation, a caller turns a time into a pose with
 * GetAnimationPose and passes it to DrawPose, which calls DrawCell per placed cell. DrawCell draws
 * one shared unit quad through one shared shader, so texture and operations are set again before
 * each draw.
 */
#include "engine/ui/spriteset.h"

#include <cmath>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/texture.h"
#include "engine/math/matrix4.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"
#include "engine/ui/spriteshader.h"

FIMPLEMENT_CLASS(FSpriteSet, FObject)

namespace spriteset {

// The fewest bytes each record can take in a stream: a name is at least its
// 32-bit length, an object reference at least 4 bytes.
constexpr uint32_t kMinName = 4;
constexpr uint32_t kMinReference = 4;
// The eleven values are the texture index, four for Rect, two for Offset and four for Bounds, so a
// cell takes at least 48 bytes. These minimums have to follow what Load reads; one that is too
// large would refuse valid streams.
constexpr uint32_t kCellBytes = kMinName + 11 * 4;
// The name and the count of pose cells.
constexpr uint32_t kPoseBytes = kMinName + 4;
// Cell index, position (2), rotation, scale (2) and Reserved.
constexpr uint32_t kPoseCellBytes = 7 * 4;
constexpr uint32_t kAnimationBytes = kMinName + 4;
constexpr uint32_t kFrameBytes = 2 * 4;

// The unit quad every cell is drawn with: corners (0, 1), (1, 1), (1, 0) and
// (0, 0), each with its own x and y as texture coordinate.
FMesh* MakeCellMesh(FObject* outer) {
    FMesh* mesh = new (outer, FName::NONE, FName::NONE, 0) FMesh();
    if (!mesh) return nullptr;
    FMesh::Attribute* coordinates = new (L"FMesh::Attribute") FMesh::Attribute(FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, 0);
    // The chain stops at the first step that fails, and the vertices and faces are written only
    // when all of it succeeded.
    bool ok = coordinates && coordinates->SetAttributeCount(4) && mesh->SetFaceCount(2) && mesh->SetVertexCount(4);
    if (ok) {
        const float corners[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
        FVector2* uv = static_cast<FVector2*>(coordinates->GetAttributePtr());
        for (int k = 0; k < 4; k++) {
            *mesh->GetVertexPtr(k) = FVector3(corners[k][0], corners[k][1], 0.0f);
            uv[k] = FVector2(corners[k][0], corners[k][1]);
        }
        // Two triangles sharing the diagonal from corner 3 to corner 1, both wound the same way.
        const uint32_t faces[6] = {0, 3, 1, 1, 3, 2};
        memcpy(mesh->GetFaceIndices()->GetIndexPtr(), faces, sizeof faces);
        ok = mesh->AddChannel(coordinates, mesh->GetFaceIndices(), -1, 0) >= 0;
    }
    // Drops this function's own reference, whether or not the mesh accepted the channel.
    if (coordinates) coordinates->Release();
    if (!ok) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FSpriteSet: no memory for the cell quad\n");
        mesh->Release();
        // The constructor stores this null as it is, and DrawCell then draws nothing.
        return nullptr;
    }
    return mesh;
}

// One error for the whole load, naming the set, the block and the record.
void Refuse(FArchive& archive, const FSpriteSet* set, const wchar_t* block, int32_t record, const wchar_t* reason) {
    // The text comes out as, for example, "FSpriteSet Icons: cell 3: the texture index is out of
    // range".
    wchar_t text[256];
    FtStrPrintFW(text, 256, L"FSpriteSet %hs: %ls %d: %ls", static_cast<const char*>(set->GetName()), block, record,
                 reason);
    archive.Fail(text);
}

// Reads a count and checks it against the bytes left; false with the archive failed.
bool ReadCount(FArchive& archive, const FSpriteSet* set, const wchar_t* what, int32_t minBytes, uint32_t memory,
               int32_t& count) {
    count = 0;
    archive >> count;
    if (archive.IsFailed()) return false;
    wchar_t text[160];
    FtStrPrintFW(text, 160, L"%ls of sprite set %hs", what, static_cast<const char*>(set->GetName()));
    // For cells, a count of 10 needs at least 480 bytes left, so a damaged count is refused before
    // the caller's loop starts adding records.
    return archive.CheckCount(count, static_cast<uint32_t>(minBytes), text, memory);
}

}  // namespace spriteset

FSpriteSet::FSpriteSet()
    : Reserved(0),
      CellMesh(nullptr),
      Shader(nullptr),
      ColorOp(2),
      AlphaOp(2),
      m_PlacementKey{},
      m_PlacementMade(FMatrix4::IDENTITY),
      m_HasPlacementMade(false) {
    Textures.SetGrow(8);
    Cells.SetGrow(8);
    Poses.SetGrow(8);
    Animations.SetGrow(8);
    // The quad and the shader do not depend on the loaded data. They are made once here and Empty
    // leaves them alone, so loading again reuses them.
    CellMesh = spriteset::MakeCellMesh(this);
    Shader = new (this, FName::NONE, FName::NONE, 0) FSpriteShader();
}

FSpriteSet::~FSpriteSet() {
    Empty();
    FtSafeRelease(CellMesh);
    FtSafeRelease(Shader);
}

void FSpriteSet::Empty() {
    // The array holds plain pointers, so each reference has to be released before the array is
    // emptied.
    for (int i = 0; i < Textures.GetCount(); i++) FtSafeRelease(Textures[i]);
    Textures.Empty(0);
    Cells.Empty(0);
    Poses.Empty(0);
    Animations.Empty(0);
    // The maps hold indices into the arrays and must go with them.
    CellMap.Empty();
    PoseMap.Empty();
    AnimationMap.Empty();
}

void FSpriteSet::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        Empty();
        if (!Load(archive)) {
            // Blocks read before the failure are already in the arrays; emptying again leaves no
            // half-loaded set behind.
            Empty();
            return;
        }
        BuildMaps();
    } else if (archive.IsStoring()) {
        Store(archive);
    }
}

// Reads the blocks in the order textures, cells, poses, animations. Each index is checked against
// a block that is already complete, so this order cannot change. On false the arrays may be partly
// filled, and Serialize clears them.
bool FSpriteSet::Load(FArchive& archive) {
    using namespace spriteset;
    archive >> Reserved;
    int32_t count = 0;
    if (!ReadCount(archive, this, L"textures", kMinReference, sizeof(FTexture*), count)) return false;
    for (int32_t i = 0; i < count; i++) {
        FObject* object = archive.ReadObject();
        if (archive.IsFailed()) {
            if (object) object->Release();
            return false;
        }
        // A null reference passes and keeps its place in the array, so later texture indices still
        // match. DrawCell skips cells that use it.
        if (object && !object->IsKindOf(FTexture::StaticGetClass())) {
            object->Release();
            Refuse(archive, this, L"texture", i, L"the reference is not a texture");
            return false;
        }
        Textures.PushBack(static_cast<FTexture*>(object));
    }

    if (!ReadCount(archive, this, L"cells", kCellBytes, sizeof(Cell), count)) return false;
    for (int32_t i = 0; i < count; i++) {
        Cell cell;
        archive >> cell.Name >> cell.Texture;
        archive >> cell.Rect.l >> cell.Rect.t >> cell.Rect.r >> cell.Rect.b;
        archive >> cell.Offset.x >> cell.Offset.y;
        archive >> cell.Bounds.l >> cell.Bounds.t >> cell.Bounds.r >> cell.Bounds.b;
        // Tested before the index check, so a read that ran out of data is not reported as a bad
        // index.
        if (archive.IsFailed()) return false;
        if (cell.Texture < 0 || cell.Texture >= Textures.GetCount()) {
            Refuse(archive, this, L"cell", i, L"the texture index is out of range");
            return false;
        }
        Cells.PushBack(cell);
    }

    if (!ReadCount(archive, this, L"poses", kPoseBytes, sizeof(Pose), count)) return false;
    for (int32_t i = 0; i < count; i++) {
        // The pose is added first and filled in place. The reference stays valid because nothing
        // else is added to Poses until this pose is finished.
        Pose& pose = Poses[Poses.PushBack(Pose())];
        archive >> pose.Name;
        // A failure while reading the name is caught by ReadCount, which tests the archive before
        // it uses the count.
        int32_t cells = 0;
        wchar_t what[64];
        FtStrPrintFW(what, 64, L"pose cells of pose %d", i);
        if (!ReadCount(archive, this, what, kPoseCellBytes, sizeof(PoseCell), cells)) return false;
        pose.Cells.SetGrow(8);
        for (int32_t k = 0; k < cells; k++) {
            PoseCell placed;
            archive >> placed.Cell >> placed.Position.x >> placed.Position.y >> placed.Rotation;
            archive >> placed.Scale.x >> placed.Scale.y >> placed.Reserved;
            if (archive.IsFailed()) return false;
            // With 5 cells, for example, 0 to 4 are accepted.
            if (placed.Cell < 0 || placed.Cell >= Cells.GetCount()) {
                Refuse(archive, this, L"pose", i, L"a pose cell's cell index is out of range");
                return false;
            }
            pose.Cells.PushBack(placed);
        }
    }

    if (!ReadCount(archive, this, L"animations", kAnimationBytes, sizeof(Animation), count)) return false;
    for (int32_t i = 0; i < count; i++) {
        Animation& animation = Animations[Animations.PushBack(Animation())];
        // The length is not in the stream; BuildMaps sums it from the frames.
        animation.Duration = 0.0f;
        archive >> animation.Name;
        int32_t frames = 0;
        wchar_t what[64];
        FtStrPrintFW(what, 64, L"frames of animation %d", i);
        if (!ReadCount(archive, this, what, kFrameBytes, sizeof(Frame), frames)) return false;
        animation.Frames.SetGrow(8);
        for (int32_t k = 0; k < frames; k++) {
            Frame frame;
            archive >> frame.Pose >> frame.Duration;
            if (archive.IsFailed()) return false;
            if (frame.Pose < 0 || frame.Pose >= Poses.GetCount()) {
                Refuse(archive, this, L"animation", i, L"a frame's pose index is out of range");
                return false;
            }
            // GetAnimationPose searches a running sum of these values, which must not fall from
            // one frame to the next. NaN needs the isfinite test, because comparing it with zero
            // is false.
            if (!std::isfinite(frame.Duration) || frame.Duration < 0.0f) {
                Refuse(archive, this, L"animation", i, L"a frame's duration is negative or not finite");
                return false;
            }
            animation.Frames.PushBack(frame);
        }
    }
    return !archive.IsFailed();
}

// Makes everything that is derived from the arrays. The maps store positions, so adding, removing
// or reordering records calls for another run.
void FSpriteSet::BuildMaps() {
    CellMap.Empty();
    for (int32_t i = 0; i < Cells.GetCount(); i++) CellMap.Insert(Cells[i].Name, i);
    PoseMap.Empty();
    for (int32_t i = 0; i < Poses.GetCount(); i++) PoseMap.Insert(Poses[i].Name, i);
    AnimationMap.Empty();
    for (int32_t i = 0; i < Animations.GetCount(); i++) {
        AnimationMap.Insert(Animations[i].Name, i);
        Animation& animation = Animations[i];
        // Starts from zero, so a second run does not double the length. Frames of 0.5, 0.25 and
        // 0.25 give 1.0.
        animation.Duration = 0.0f;
        for (int k = 0; k < animation.Frames.GetCount(); k++) animation.Duration += animation.Frames[k].Duration;
    }
}

// Writes the fields in exactly the order Load reads them. The stream has no field markers, so a
// change on one side alone would shift everything after it. The maps and animation lengths are
// left out because BuildMaps makes them again.
void FSpriteSet::Store(FArchive& archive) {
    archive << Reserved;
    archive << static_cast<int32_t>(Textures.GetCount());
    // A null texture is written too, which keeps the cells' texture indices right after loading.
    for (int i = 0; i < Textures.GetCount(); i++) archive.WriteObject(Textures[i]);
    archive << static_cast<int32_t>(Cells.GetCount());
    for (int i = 0; i < Cells.GetCount(); i++) {
        const Cell& cell = Cells[i];
        archive << cell.Name << cell.Texture;
        archive << cell.Rect.l << cell.Rect.t << cell.Rect.r << cell.Rect.b;
        archive << cell.Offset.x << cell.Offset.y;
        archive << cell.Bounds.l << cell.Bounds.t << cell.Bounds.r << cell.Bounds.b;
    }
    archive << static_cast<int32_t>(Poses.GetCount());
    for (int i = 0; i < Poses.GetCount(); i++) {
        const Pose& pose = Poses[i];
        archive << pose.Name << static_cast<int32_t>(pose.Cells.GetCount());
        for (int k = 0; k < pose.Cells.GetCount(); k++) {
            const PoseCell& placed = pose.Cells[k];
            archive << placed.Cell << placed.Position.x << placed.Position.y << placed.Rotation;
            archive << placed.Scale.x << placed.Scale.y << placed.Reserved;
        }
    }
    archive << static_cast<int32_t>(Animations.GetCount());
    for (int i = 0; i < Animations.GetCount(); i++) {
        const Animation& animation = Animations[i];
        archive << animation.Name << static_cast<int32_t>(animation.Frames.GetCount());
        for (int k = 0; k < animation.Frames.GetCount(); k++) {
            archive << animation.Frames[k].Pose << animation.Frames[k].Duration;
        }
    }
}

// Looks in CellMap, not in Cells, so a cell is found once BuildMaps has run over it; -1 means
// there is no such name.
int32_t FSpriteSet::FindCell(const FName& name) {
    auto found = CellMap.Find(name);
    return found ? found->Value : -1;
}

int32_t FSpriteSet::FindAnimation(const FName& name) {
    auto found = AnimationMap.Find(name);
    return found ? found->Value : -1;
}

FName FSpriteSet::GetAnimationName(int32_t animation) const {
    if (animation < 0 || animation >= Animations.GetCount()) return FName::NONE;
    return Animations[animation].Name;
}

// Finds the pose shown at a time, in the same unit as the frame durations. The animation does not
// repeat: times at or past its length hold the last frame, so a caller that loops has to wrap the
// time itself. Returns -1 for an unknown animation or one without frames.
int32_t FSpriteSet::GetAnimationPose(int32_t animation, float time) const {
    if (animation < 0 || animation >= Animations.GetCount()) return -1;
    const Animation& played = Animations[animation];
    const int frames = played.Frames.GetCount();
    if (frames == 0) return -1;
    int frame = frames - 1;
    // Comes before the length test, so an animation of total length zero shows its first frame at
    // time 0.
    if (time <= 0.0f) {
        frame = 0;
    } else if (!(time >= played.Duration)) {
        // A time no running sum reaches (NaN) keeps the last frame.
        float sum = 0.0f;
        for (int k = 0; k < frames; k++) {
            sum += played.Frames[k].Duration;
            // A time exactly on a boundary still belongs to the earlier frame. With durations 0.5,
            // 0.25 and 0.25, time 0.5 gives frame 0, while 0.6 is first reached by the sum 0.75
            // and gives frame 1.
            if (sum >= time) {
                frame = k;
                break;
            }
        }
    }
    // DrawPose ignores -1, so the result can be passed on untested.
    const int32_t pose = played.Frames[frame].Pose;
    return pose >= 0 && pose < Poses.GetCount() ? pose : -1;
}

void FSpriteSet::DrawCell(FScene* scene, int32_t cell, const FMatrix4& transform, const FVector4& color,
                          const FRect* margins, uint32_t) {
    // The mesh or shader is null when its creation failed in the constructor.
    if (!scene || !Shader || !CellMesh || cell < 0 || cell >= Cells.GetCount()) return;
    const Cell& c = Cells[cell];
    if (c.Texture < 0 || c.Texture >= Textures.GetCount() || !Textures[c.Texture]) return;
    float w = c.Rect.r - c.Rect.l, h = c.Rect.b - c.Rect.t;
    float x = c.Offset.x, y = c.Offset.y;
    FRect rect = c.Rect;
    // Margins cut the cell's edges away: the quad shrinks and its texture rectangle shrinks by the
    // same amounts, so the picture is cropped, not squeezed. A 64 by 32 cell with margins of 4 on
    // each side draws 56 by 24.
    if (margins) {
        w = w - margins->l - margins->r;
        h = h - margins->t - margins->b;
        // Written as a negated test so that NaN is refused along with zero and negative sizes.
        if (!(w > 0.0f) || !(h > 0.0f)) return;
        x = margins->l + c.Offset.x - 1.0f;
        y = margins->t + c.Offset.y - 1.0f;
        rect = FRect(c.Rect.l + margins->l, c.Rect.t + margins->t, c.Rect.r - margins->r, c.Rect.b - margins->b);
    }
    const float key[4] = {w, h, x, y};
    // One placement is remembered, compared bit for bit. Repeated draws of the same cell reuse it;
    // a cell with another size or offset replaces it.
    if (!m_HasPlacementMade || memcmp(key, m_PlacementKey, sizeof key) != 0) {
        FMatrix4 scaling, translation;
        FtMatrixScaling(&scaling, w, h, 1.0f);
        FtMatrixTranslation(&translation, x, y, 0.0f);
        // The left matrix applies first, so the offset is not scaled. With w = 64, h = 32, x = 2
        // and y = 3, the quad's corner (1, 1) lands on (66, 35).
        FtMatrixMultiply(&m_PlacementMade, &scaling, &translation);
        memcpy(m_PlacementKey, key, sizeof key);
        m_HasPlacementMade = true;
    }
    const FMatrix4& placed = m_PlacementMade;

    // The shader is shared by the set's draws, so these three settings must be made before
    // DrawAmbientPass to replace those of the previous cell.
    Shader->SetTexture(Textures[c.Texture], rect);
    Shader->ColorOp = ColorOp;
    Shader->AlphaOp = AlphaOp;
    // Only the fields of an unskinned, unmorphed draw are read.
    FShader::Mesh record;
    record.MeshResource = CellMesh;
    record.SubChannelID = -1;
    record.BoneMatrixCount = 0;
    record.MorphWeightCount = 0;
    record.FirstFace = 0;
    record.FaceCount = 0xFFFFFFFFu;
    // The cell is placed in its own units first, then moved by the caller's transform.
    FtMatrixMultiply(&record.WorldMatrix, &placed, &transform);
    record.TintColor = color;
    record.ShaderInstance = nullptr;
    Shader->DrawAmbientPass(scene, &record, 1, sizeof record);
}

void FSpriteSet::DrawPose(FScene* scene, int32_t pose, const FMatrix4& transform, const FVector4& color,
                          uint32_t flags) {
    if (pose < 0 || pose >= Poses.GetCount()) return;
    const Pose& drawn = Poses[pose];
    // Cells are submitted in array order, so reordering a pose's cells changes the drawing order.
    for (int k = 0; k < drawn.Cells.GetCount(); k++) {
        const PoseCell& placed = drawn.Cells[k];
        FMatrix4 scaling, rotation, translation, matrix;
        FtMatrixScaling(&scaling, placed.Scale.x, placed.Scale.y, 1.0f);
        FtMatrixRotationZ(&rotation, placed.Rotation);
        FtMatrixTranslation(&translation, placed.Position.x, placed.Position.y, 0.0f);
        // Scale, rotation, position, then the caller's transform. Scaling and turning come before
        // the move so that they act around the cell's own origin: with scale 2, no rotation and
        // position (10, 5), the point (1, 0) goes to (12, 5).
        FtMatrixMultiply(&matrix, &scaling, &rotation);
        // The result is also the left operand here and below, so FtMatrixMultiply has to allow its
        // output to be one of its inputs.
        FtMatrixMultiply(&matrix, &matrix, &translation);
        FtMatrixMultiply(&matrix, &matrix, &transform);
        // DrawCell makes its own checks, so a cell whose texture is null is skipped and the rest
        // of the pose still draws.
        DrawCell(scene, placed.Cell, matrix, color, nullptr, flags);
    }
}
