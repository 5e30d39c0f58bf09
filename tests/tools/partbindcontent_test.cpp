// The part models as built onto the disc: a part drawn by one bone (bound
// to it, or skinned with every vertex on it) takes its points at rest
// through its bind matrix and follows its bone from the bone's rest place.
// A part whose points were made round the model's origin, as if in the
// bone's own frame, while its bone stands elsewhere at rest is drawn
// shifted by the bone's rest offset, away from the bodies it shows. The
// check: for a bone standing away from the origin, the middle of the part's
// rest points lies nearer that bone than the origin.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/app/skeletalmodel.h"
#include "engine/core/storage.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "tools/ovstoolfixture.h"

namespace partbindcontenttest {

using namespace ovstooltest;

// The one bone a part is drawn by: its bone when bound rigidly, else the
// only bone its vertices carry weight on; -1 for a part over several bones.
int OneBone(FModel::SkeletalModelPart* part) {
    if (part->GetPartFlags() & FModel::PART_RIGID_BONE) return part->GetBoneIndex();
    FMesh* mesh = part->GetMesh();
    if (!mesh) return -1;
    const int w = mesh->FindChannel(FMesh::UsageBlendWeights, 0, -1);
    const int i = mesh->FindChannel(FMesh::UsageBlendIndices, 0, -1);
    if (w < 0 || i < 0) return -1;
    const FMesh::Attribute* weights = mesh->GetChannel(w)->GetAttributes();
    const FMesh::Attribute* indices = mesh->GetChannel(i)->GetAttributes();
    if (weights->GetCount() != indices->GetCount()) return -1;
    const auto* weight = static_cast<const float*>(weights->GetAttributePtr());
    const auto* index = static_cast<const uint8_t*>(indices->GetAttributePtr());
    std::set<int> bones;
    for (uint32_t e = 0; e < weights->GetCount(); e++) {
        for (int k = 0; k < 4; k++) {
            if (index[4 * e + k] != 255 && weight[4 * e + k] > 0.0f) bones.insert(index[4 * e + k]);
        }
    }
    return bones.size() == 1 ? *bones.begin() : -1;
}

// A fault line when the part's rest points lie round the origin rather
// than round its bone standing away from it; empty otherwise.
std::string Misplaced(FModel::SkeletalModelPart* part, const FSkeleton* skeleton, int bone) {
    const FMatrix4 rest = skeleton->GetBoneTransform(bone);
    const FVector3 zero(0, 0, 0);
    FVector3 at;
    FtVec3TransformCoord(&at, &zero, &rest);
    if (std::hypot(at.x, at.y) < 0.05f) return "";
    FMesh* mesh = part->GetMesh();
    if (!mesh || mesh->GetVertexCount() == 0) return "no points";
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (uint32_t v = 0; v < mesh->GetVertexCount(); v++) {
        FVector3 p;
        FtVec3TransformCoord(&p, mesh->GetVertexPtr(int(v)), &part->GetBindMatrix());
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float toBone = std::hypot(cx - at.x, cy - at.y), toOrigin = std::hypot(cx, cy);
    // A part reaching from its bone as far the other way (a lever's two
    // arms) sits halfway: a little room for that.
    if (toBone <= toOrigin + 0.02f) return "";
    char text[160];
    std::snprintf(text, sizeof text, "middle (%.2f, %.2f) lies round the origin, its bone %s stands at (%.2f, %.2f)",
                  cx, cy, static_cast<const char*>(skeleton->GetBone(bone)->GetName()), at.x, at.y);
    return text;
}

class PartBindContentTest : public OvsToolTest {};

TEST_F(PartBindContentTest, EveryPartDrawnByOneBoneLiesAtThatBoneAtRest) {
    // Parts rightly drawn away from their bone, by model and part.
    const std::set<std::string> away = {
        // The saw turns about a pivot on the board's left; its blade and
        // handle stand over the board's middle, where the saw's body is.
        "BoardModel.BoardSawSawMesh",
        "BoardModel.BoardSawHandleMesh",
        // The piston rod's bone stands 0.1 off the origin, on the rod;
        // the rod lies round the origin as its body's rectangle does.
        "SteamMachineModel.SteamMachineRod",
        "SteamMachineMirrorModel.SteamMachineRod",
    };
    std::vector<FStorage*> storages;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ORVIX_DISC_DIR) + "/Parts")) {
        if (entry.path().extension() != ".ovs") continue;
        FStorage* storage = FStorage::StaticLoadStorage(Wide(entry.path().string()).c_str(), 1, 0);
        ASSERT_NE(storage, nullptr) << entry.path();
        storages.push_back(storage);
    }
    int checked = 0;
    std::set<std::string> allowed;
    for (FStorage* storage : storages) {
        for (int i = 0; i < storage->GetObjectCount(); i++) {
            const FStorage::ObjectInfo& info = storage->GetObjectInfo(i);
            if (std::string(storage->GetNameText(int(info.ClassIndex))) != "FSkeletalModel") continue;
            FObject* object = storage->LoadObject(i, info.Language, 0);
            ASSERT_NE(object, nullptr) << storage->GetPath(int(info.PathIndex));
            auto* model = static_cast<FSkeletalModel*>(object);
            const std::string name = static_cast<const char*>(object->GetName());
            for (int p = 0; model->GetSkeleton() && p < model->GetPartCount(0); p++) {
                auto* part = static_cast<FModel::SkeletalModelPart*>(model->GetPart(0, p));
                const int bone = OneBone(part);
                if (bone < 0 || bone >= model->GetSkeleton()->GetBoneCount()) continue;
                checked++;
                const std::string where = name + "." + static_cast<const char*>(part->Name);
                const std::string fault = Misplaced(part, model->GetSkeleton(), bone);
                if (away.count(where)) {
                    allowed.insert(where);
                } else if (!fault.empty()) {
                    ADD_FAILURE() << static_cast<const char*>(storage->GetName()) << ": " << where << ": " << fault;
                }
            }
            object->Release();
        }
    }
    EXPECT_GT(checked, 100);
    // Every entry of the list still names a part of the disc.
    EXPECT_EQ(allowed, away);
}

}  // namespace partbindcontenttest
