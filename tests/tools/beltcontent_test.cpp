// The belt's model as built onto the disc: the belt replaces each mesh
// part's transform with its own stretch, turn and move to a wheel, so the
// model must hold its pieces in their points with nothing in the part
// transforms: the runs from the first wheel's centre one unit along +x,
// above and below it, and each half ring round its own wheel's centre,
// bulging away from the other. Shapes 0 and 1 are the pick boxes along the
// two runs, and the first part's shader is the Wii shader the belt copies
// for all four pieces.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/simplemodel.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/render/wiishader.h"
#include "tools/ovstoolfixture.h"

namespace beltcontenttest {

using namespace ovstooltest;

class BeltContentTest : public LoadedObjectsTest {
protected:
    FSimpleModel* LoadModel() {
        const std::string file = std::string(ORVIX_DISC_DIR) + "/Parts/belt.ovs";
        if (!FStorage::StaticLoadStorage(Wide(file).c_str(), 1, 0)) return nullptr;
        FObject* object = Load("Belt", "BeltModel");
        if (!object) return nullptr;
        return object->IsKindOf(FSimpleModel::StaticGetClass()) ? static_cast<FSimpleModel*>(object) : nullptr;
    }
};

TEST_F(BeltContentTest, ThePiecesLieInTheirPointsWithIdentityPartTransforms) {
    FSimpleModel* model = LoadModel();
    ASSERT_NE(model, nullptr);
    const float t = 1e-5f;
    const struct {
        const char* name;
        float x0, x1, y0, y1;  // the box the points span
        bool ring;             // every point within the ring's radius of its wheel's centre
    } cases[] = {
        {"BeltUpMesh", 0.0f, 1.0f, 0.39f, 0.45f, false},
        {"BeltDownMesh", 0.0f, 1.0f, -0.45f, -0.39f, false},
        {"BeltLeftMesh", -0.45f, 0.0f, -0.45f, 0.45f, true},
        {"BeltRightMesh", 0.0f, 0.45f, -0.45f, 0.45f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int index = model->FindPart(0, FName(c.name));
        ASSERT_GE(index, 0);
        auto* part = static_cast<FModel::SimpleModelPart*>(model->GetPart(0, index));
        const FMatrix4& m = part->GetTransform();
        for (int r = 0; r < 4; r++) {
            for (int k = 0; k < 4; k++) EXPECT_EQ(m.m[r][k], r == k ? 1.0f : 0.0f) << r << "," << k;
        }
        FMesh* mesh = part->GetMesh();
        ASSERT_TRUE(mesh && mesh->GetVertexCount() > 0);
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f, z0 = 1e9f, z1 = -1e9f, farthest = 0.0f;
        for (uint32_t v = 0; v < mesh->GetVertexCount(); v++) {
            const FVector3 p = *mesh->GetVertexPtr(int(v));
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
            farthest = std::max(farthest, std::sqrt(p.x * p.x + p.y * p.y));
        }
        EXPECT_NEAR(x0, c.x0, t);
        EXPECT_NEAR(x1, c.x1, t);
        EXPECT_NEAR(y0, c.y0, t);
        EXPECT_NEAR(y1, c.y1, t);
        // A thin strip in the wheels' plane.
        EXPECT_NEAR(z0, -0.05f, t);
        EXPECT_NEAR(z1, 0.05f, t);
        // The rings' outline points lie at about 0.45 from the centre.
        if (c.ring) {
            EXPECT_LT(farthest, 0.46f);
        }
    }

    // The pick boxes: shape 0 along the upper run, shape 1 along the lower.
    FGeometry* geometry = model->GetGeometry();
    ASSERT_NE(geometry, nullptr);
    ASSERT_GE(geometry->GetShapeCount(), 2);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        FGeometry::Shape* shape = geometry->GetShape(i);
        ASSERT_TRUE(shape && shape->Type == FGeometry::TYPE_BOX);
        const auto* box = static_cast<FGeometry::BoxShape*>(shape);
        EXPECT_NEAR(box->Position.x, 0.5f, t);
        EXPECT_NEAR(box->Position.y, i == 0 ? 0.42f : -0.42f, t);
        EXPECT_NEAR(box->Position.z, 0.0f, t);
        EXPECT_NEAR(box->HalfSize.x, 0.5f, t);
    }
    EXPECT_NE(cast<FWiiShader>(model->GetPart(0, 0)->GetShader()), nullptr);
}

}  // namespace beltcontenttest
