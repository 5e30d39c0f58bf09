// The storage "PartsCommon" as built onto the disc holds the seven marker
// models the highlighters load by name, each as the highlighters and the
// game renderer need it: one part on a Wii shader they can colour through
// an instance, unlit, blended and writing no depth, small, and with its
// face towards the viewer in front of the slot (the renderer draws the
// marker at the slot without the part's own placement).
#include <string>
#include <vector>

#include "engine/app/simplemodel.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/render/wiishader.h"
#include "tools/ovstoolfixture.h"

namespace markercontenttest {

using namespace ovstooltest;

class MarkerContentTest : public LoadedObjectsTest {};

TEST_F(MarkerContentTest, EveryHighlighterFindsItsMarkerModelReadyToColour) {
    ASSERT_NE(FStorage::StaticLoadStorage(Wide(std::string(ORVIX_DISC_DIR) + "/Parts/partscommon.ovs").c_str(), 1, 0),
              nullptr);
    const struct {
        const char* model;
        float alpha;  // the editor's markers start hidden
    } cases[] = {{"RopeHighlighterModel", 1.0f},  {"BeltHighlighterModel", 1.0f}, {"CableHighlighterModel", 1.0f},
                 {"LogicHighlighterModel", 1.0f}, {"InfoHighlighterModel", 1.0f}, {"SheetHighlighterModel", 0.0f},
                 {"FuzeHighlighterModel", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        FObject* object = Load("PartsCommon", c.model);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->IsKindOf(FSimpleModel::StaticGetClass()));
        FSimpleModel* model = static_cast<FSimpleModel*>(object);
        ASSERT_EQ(model->GetPartCount(0), 1);
        FWiiShader* shader = cast<FWiiShader>(model->GetPart(0, 0)->GetShader());
        ASSERT_NE(shader, nullptr);
        EXPECT_NE(shader->GetWiiShaderFlags() & FWiiShader::FLAG_UNLIT, 0u);
        EXPECT_EQ(shader->GetShaderFlags() & FShader::Flag::Opaque, 0u);
        EXPECT_NE(shader->GetShaderFlags() & FShader::Flag::NoDepthWrite, 0u);
        EXPECT_EQ(shader->GetAmbientColor().w, c.alpha);
        EXPECT_EQ(shader->GetDiffuseColor().w, c.alpha);

        FMesh* mesh = model->GetPart(0, 0)->GetMesh();
        ASSERT_NE(mesh, nullptr);
        // The part is not moved: the renderer places the mesh itself at the slot.
        const FMatrix4& placed = static_cast<FModel::SimpleModelPart*>(model->GetPart(0, 0))->GetTransform();
        for (int r = 0; r < 4; r++) {
            for (int k = 0; k < 4; k++) EXPECT_EQ(placed.m[r][k], r == k ? 1.0f : 0.0f);
        }
        const FBox& box = mesh->GetBoundingBox();
        EXPECT_NEAR(box.centre.x, 0.0f, 0.05f);
        EXPECT_NEAR(box.centre.y, 0.0f, 0.05f);
        EXPECT_LE(box.extents.x, 0.25f);
        EXPECT_LE(box.extents.y, 0.25f);
        EXPECT_NEAR(box.centre.z - box.extents.z, -0.6f, 1e-4f);
    }
}

}  // namespace markercontenttest
