// The storages of the logic wire and the cable, as built onto the disc, hold
// what the two parts look up by name: the wire's strip first (the wire
// gives part 0 its shaders), the arrow and three digit billboards showing
// one sixteenth of a column of sixteen digit cells, the on, off and info
// shaders; the plug model with its single part and its "Cable" tag, and the
// hose's shader.
#include <string>
#include <vector>

#include "engine/app/simplemodel.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/texture.h"
#include "engine/render/wiishader.h"
#include "tools/ovstoolfixture.h"

namespace connectorcontenttest {

using namespace ovstooltest;

class ConnectorContentTest : public LoadedObjectsTest {};

TEST_F(ConnectorContentTest, TheWireAndTheCableFindEverythingTheyLoadByName) {
    for (const char* file : {"Parts/logicwire.ovs", "Parts/cable.ovs"}) {
        ASSERT_NE(FStorage::StaticLoadStorage(Wide(std::string(ORVIX_DISC_DIR) + "/" + file).c_str(), 1, 0), nullptr)
            << file;
    }
    FObject* model = Load("LogicWire", "LogicWireModel");
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->IsKindOf(FSimpleModel::StaticGetClass()));
    FSimpleModel* wire = static_cast<FSimpleModel*>(model);
    const char* const kParts[] = {"Wire", "Arrow", "BillBoard0", "BillBoard1", "BillBoard2"};
    ASSERT_EQ(wire->GetPartCount(0), 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(wire->FindPart(0, FName(kParts[i])), i) << kParts[i];
    // The strip's own positions run one unit along x from the wire's output
    // end: the wire replaces the part's placement with its stretch and turn,
    // so a shift in the model's placement would be lost.
    FMesh* strip = wire->GetPart(0, 0)->GetMesh();
    ASSERT_NE(strip, nullptr);
    float low = 1e9f, high = -1e9f;
    for (uint32_t v = 0; v < strip->GetVertexCount(); v++) {
        const FVector3 p = *strip->GetVertexPtr(int(v));
        low = p.x < low ? p.x : low;
        high = p.x > high ? p.x : high;
    }
    EXPECT_NEAR(low, 0.0f, 1e-5f);
    EXPECT_NEAR(high, 1.0f, 1e-5f);
    for (int i = 2; i < 5; i++) {
        FWiiShader* digits = cast<FWiiShader>(wire->GetPart(0, i)->GetShader());
        ASSERT_NE(digits, nullptr);
        const FWiiShader::Stage& stage = digits->GetStage(0);
        ASSERT_NE(stage.Texture, nullptr);
        EXPECT_EQ(stage.Texture->GetHeight(), 16 * stage.Texture->GetWidth());
        EXPECT_FLOAT_EQ(stage.Scale.y, 0.0625f);
    }
    for (const char* name : {"LogicWireOnShader", "LogicWireOffShader", "LogicWireInfoShader"}) {
        FWiiShader* shader = cast<FWiiShader>(Load("LogicWire", name));
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_NE(shader->GetStage(0).Texture, nullptr) << name;
    }

    FObject* plug = Load("Cable", "PowerPlugModel");
    ASSERT_NE(plug, nullptr);
    ASSERT_TRUE(plug->IsKindOf(FSimpleModel::StaticGetClass()));
    // One part: each cable adds its hose's part to the shared model.
    EXPECT_EQ(static_cast<FSimpleModel*>(plug)->GetPartCount(0), 1);
    EXPECT_GE(static_cast<FSimpleModel*>(plug)->FindTag(FName("Cable")), 0);
    EXPECT_NE(cast<FWiiShader>(Load("Cable", "CableShader")), nullptr);
}

}  // namespace connectorcontenttest
