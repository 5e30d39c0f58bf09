// System values and shapes: the part's value table, shape lists and data,
// the cone's derived factors, and the outlines the shapes append.
#include "game/systems/zbwiisystemvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/class.h"
#include "game/parts/zbwiicone.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/partdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiisystemvaluetest {

constexpr float kPi = 3.14159265358979323846f;

class SystemValueTest : public ::testing::Test {
protected:
    void SetUp() override { world = new PartWorld(); }
    void TearDown() override { delete world; }
    // The caller owns the one reference a new value starts with and must Release it; tables add
    // their own on top.
    ZBWiiSystemValue* NewValue() {
        return static_cast<ZBWiiSystemValue*>(FObject::StaticConstructObject(
            ZBWiiSystemValue::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    }
    PartWorld* world = nullptr;
};

// Counts the data records alive.
int g_DataAlive = 0;
// The counter is global and never reset, so a test that uses these records has to bring it back to
// 0.
class CountedData : public ZBWiiSystemValue::ShapeData {
public:
    CountedData() { g_DataAlive++; }
    ~CountedData() override { g_DataAlive--; }
};

TEST_F(SystemValueTest, APartKeepsTheFirstValueOfASystem) {
    ZBWiiTestPart* part = world->Spawn("Part", FVector2(0, 0));
    ZBWiiSystemValue* first = NewValue();
    ZBWiiSystemValue* second = NewValue();
    const FName wind("WindSystem");
    EXPECT_FALSE(part->IsSystemRelevant(wind));
    EXPECT_EQ(part->GetSystemValue(wind), nullptr);
    part->AddSystemValue(wind, first);
    part->AddSystemValue(wind, second);
    part->AddSystemValue(FName("FireSystem"), nullptr);
    EXPECT_TRUE(part->IsSystemRelevant(wind));
    EXPECT_FALSE(part->IsSystemRelevant(FName("FireSystem")));
    EXPECT_EQ(part->GetSystemValue(wind), first);
    // One reference is the test's, one the table's. The refused second value keeps just the test's
    // own.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(second->GetRefCount(), 1);
    first->Release();
    second->Release();
    // Many systems: the table grows and still finds each.
    std::vector<ZBWiiSystemValue*> values;
    for (int i = 0; i < 40; i++) {
        values.push_back(NewValue());
        part->AddSystemValue(FName(("System" + std::to_string(i)).c_str()), values.back());
    }
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(part->GetSystemValue(FName(("System" + std::to_string(i)).c_str())), values[i]);
        values[i]->Release();
    }
}

TEST_F(SystemValueTest, ShapeListsHoldTheirOwnReferences) {
    ZBWiiSystemValue* value = NewValue();
    ZBWiiSystemValue::CircleShape* circle = new ZBWiiSystemValue::CircleShape();
    ZBWiiSystemValue::PointShape* point = new ZBWiiSystemValue::PointShape();
    EXPECT_EQ(circle->GetShapeFlags(), 1u);
    EXPECT_EQ(circle->GetType(), ZBWiiSystemValue::KIND_CIRCLE);
    value->AddSourceShape(circle);
    // Duplicates are kept: the second add makes a second entry with its own reference, so the
    // circle ends at 1 + 2 = 3.
    value->AddSourceShape(circle);
    value->AddReceiverShape(point);
    value->AddSourceShape(nullptr);
    EXPECT_EQ(value->GetSourceShapeCount(), 2);
    EXPECT_EQ(value->GetReceiverShapeCount(), 1);
    EXPECT_EQ(circle->GetRefCount(), 3);
    EXPECT_EQ(value->GetSourceShape(2), nullptr);
    EXPECT_EQ(value->GetReceiverShape(-1), nullptr);
    // Shapes held elsewhere outlive the lists.
    value->RemoveAllSourceShapes();
    value->RemoveAllReceiverShapes();
    EXPECT_EQ(value->GetSourceShapeCount(), 0);
    EXPECT_EQ(circle->GetRefCount(), 1);
    EXPECT_EQ(point->GetRefCount(), 1);
    // The value's end releases what it still holds.
    value->AddReceiverShape(point);
    // This drops the value's last reference, so its destruction has to give back the list's hold
    // on the point, from 2 to 1.
    value->Release();
    EXPECT_EQ(point->GetRefCount(), 1);
    circle->Release();
    point->Release();
}

TEST_F(SystemValueTest, ReplacedDataIsReleasedOnce) {
    ZBWiiSystemValue::RectShape* rect = new ZBWiiSystemValue::RectShape();
    CountedData* a = new CountedData();
    CountedData* b = new CountedData();
    rect->SetShapeData(a);
    a->Release();
    // The rect is a's sole owner here: releasing the old record before retaining the new one would
    // delete a while the rect still points to it.
    rect->SetShapeData(a);  // the same record again stays
    EXPECT_EQ(g_DataAlive, 2);
    // Replacing a drops its last reference and deletes it. b is then held twice, by the test and
    // by the rect.
    rect->SetShapeData(b);
    EXPECT_EQ(g_DataAlive, 1);
    EXPECT_EQ(b->GetRefCount(), 2);
    b->Release();
    rect->Release();
    EXPECT_EQ(g_DataAlive, 0);
}

TEST_F(SystemValueTest, ConeFactorsDoNotDependOnTheSetterOrder) {
    ZBWii2DCone a, b;
    // a sets the outer radius first and b the near one, so either setter has to derive the factor
    // anew from both radii.
    a.SetRadius(4.0f);
    a.SetNearRadius(1.0f);
    b.SetNearRadius(1.0f);
    b.SetRadius(4.0f);
    a.SetApertureAngle(kPi / 3);
    b.SetApertureAngle(kPi / 3);
    // The order must not change even the last bit, hence the exact comparison. The factor is 1 /
    // (4 * 4 - 1 * 1) = 1 / 15.
    EXPECT_EQ(a.GetFalloffFactor(), b.GetFalloffFactor());
    EXPECT_FLOAT_EQ(a.GetFalloffFactor(), 1.0f / 15.0f);
    EXPECT_EQ(a.GetRadiusSquared(), 16.0f);
    EXPECT_EQ(a.GetNearRadiusSquared(), 1.0f);
    EXPECT_FLOAT_EQ(a.GetApertureCosine(), 0.5f);
    EXPECT_FLOAT_EQ(a.GetApertureFactor(), 2.0f);
    // A cone shape copies all of it.
    ZBWiiSystemValue::ConeShape* shape = new ZBWiiSystemValue::ConeShape();
    shape->SetCone(a);
    EXPECT_EQ(shape->GetCone().GetFalloffFactor(), a.GetFalloffFactor());
    shape->Release();
}

TEST_F(SystemValueTest, OutlinesAppendWholeSegmentsAfterWhatIsThere) {
    FMatrix4 shifted;
    FtMatrixTranslation(&shifted, 1.0f, 2.0f, 0.0f);
    FMatrix4 scaled;
    FtMatrixScaling(&scaled, 10.0f, 10.0f, 10.0f);
    ZBWiiSystemValue::PointShape point;
    // The arms must stay 0.1 long under a scale of 10, so scaling may not reach them.
    point.SetTransform(scaled);
    ZBWiiSystemValue::CircleShape circle;
    circle.SetRadius(2.0f);
    circle.SetTransform(shifted);
    ZBWiiSystemValue::ConeShape cone;
    ZBWii2DCone c;
    c.SetRadius(3.0f);
    c.SetNearRadius(1.0f);
    // Down is 270 degrees. The aperture of 90 degrees is the full opening, half to each side, so
    // the edges lie at 225 and 315 degrees.
    c.SetDirection(FVector2(0.0f, -1.0f));
    c.SetApertureAngle(kPi / 2);
    cone.SetCone(c);
    ZBWiiSystemValue::RectShape rect;
    rect.SetExtents(FVector2(1.0f, 0.5f));
    struct Case {
        const char* what;
        int points;
        FVector3 first;
        FVector3 second;
    };
    // Outline j: the points appended and the first two.
    FTArray<FVector3> lines;
    // A marker ahead of the outlines: check reads it after each one, so clearing the array or
    // writing from its start would show.
    lines.PushBack(FVector3(9, 9, 9));
    std::vector<Case> cases;
    // before is the count taken just ahead of a PushLines call. On a wrong count the ASSERT leaves
    // the lambda, so the reads below it cannot run past the end, and the test goes on with the
    // next shape.
    auto check = [&](const char* what, int before, int points, const FVector3& first, const FVector3& second) {
        SCOPED_TRACE(what);
        ASSERT_EQ(lines.GetCount() - before, points);
        EXPECT_NEAR(lines[before].x, first.x, 1e-5);
        EXPECT_NEAR(lines[before].y, first.y, 1e-5);
        EXPECT_NEAR(lines[before + 1].x, second.x, 1e-5);
        EXPECT_NEAR(lines[before + 1].y, second.y, 1e-5);
        EXPECT_EQ(lines[0].x, 9.0f);
    };
    int before = lines.GetCount();
    point.PushLines(lines);
    check("a cross of fixed size", before, 4, FVector3(-0.1f, 0, 0), FVector3(0.1f, 0, 0));
    before = lines.GetCount();
    // The transform moves the centre to (1, 2), so the top is at (1, 4). 20 segments of two points
    // each give 40, and the first ends 18 degrees on, near (1.62, 3.90).
    circle.PushLines(lines, 20);
    // From the top, clockwise: the first segment bends to the right.
    check("a circle from its top", before, 40, FVector3(1, 4, 0),
          FVector3(1 + 2 * std::sin(2 * kPi / 20), 2 + 2 * std::cos(2 * kPi / 20), 0));
    before = lines.GetCount();
    cone.PushLines(lines, 5);
    // Opening downwards: the first edge runs from the apex to 225 degrees.
    check("a cone opening down", before, 26, FVector3(0, 0, 0),
          FVector3(3 * std::cos(5 * kPi / 4), 3 * std::sin(5 * kPi / 4), 0));
    EXPECT_NEAR(lines[lines.GetCount() - 1].y, -3.0f, 1e-5);  // the axis ends straight below
    before = lines.GetCount();
    rect.PushLines(lines, 1);
    check("a rectangle", before, 8, FVector3(1, 0.5f, 0), FVector3(-1, 0.5f, 0));
    // Index 3 ends the second segment and index 5 the third: down the left side, then along the
    // bottom.
    EXPECT_EQ(lines[before + 3].x, -1.0f);
    EXPECT_EQ(lines[before + 3].y, -0.5f);
    EXPECT_EQ(lines[before + 5].x, 1.0f);
    EXPECT_EQ(lines[before + 5].y, -0.5f);
    // No segments, nothing appended.
    before = lines.GetCount();
    circle.PushLines(lines, 0);
    cone.PushLines(lines, 0);
    EXPECT_EQ(lines.GetCount(), before);
}

TEST_F(SystemValueTest, AnArchiveCarriesTheCountsAndNeverShapes) {
    ZBWiiSystemValue* value = NewValue();
    ZBWiiSystemValue::PointShape* point = new ZBWiiSystemValue::PointShape();
    value->AddSourceShape(point);
    value->AddSourceShape(point);
    for (bool little : {true, false}) {
        ByteArchive archive(little);
        archive.OpenForSaving();
        value->Serialize(archive);
        ASSERT_FALSE(archive.IsFailed());
        ASSERT_GE(archive.bytes.size(), 8u);
        const size_t end = archive.bytes.size();
        // The source count is the four bytes that start 8 from the end. A 2 has its low byte first
        // in little order, at end - 8, and last in big order, at end - 5.
        const uint8_t two = little ? archive.bytes[end - 8] : archive.bytes[end - 5];
        EXPECT_EQ(two, 2);
        ZBWiiSystemValue* copy = NewValue();
        archive.OpenForLoading();
        copy->Serialize(archive);
        EXPECT_FALSE(archive.IsFailed());
        // The saved count of 2 does not size the loaded list, since no shapes come with it.
        EXPECT_EQ(copy->GetSourceShapeCount(), 0);
        copy->Release();
    }
    EXPECT_EQ(point->GetRefCount(), 3);
    value->Release();
    point->Release();
    // The logic value is found by its class.
    ZBWiiLogicValue* logic = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLogicValue();
    EXPECT_EQ(cast<ZBWiiLogicValue>(logic), logic);
    // A value that is not of the logic class gives null from the checked cast, as a null pointer
    // does.
    ZBWiiSystemValue* plain = NewValue();
    EXPECT_EQ(cast<ZBWiiLogicValue>(plain), nullptr);
    EXPECT_EQ(cast<ZBWiiLogicValue>(nullptr), nullptr);
    plain->Release();
    logic->Release();
}

}  // namespace zbwiisystemvaluetest
