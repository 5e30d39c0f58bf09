// Rumbles, physics materials and outlines described in JSON: what the engine
// loads back from the storage, and the refusals of damaged descriptions,
// which name the file and the key path and write nothing.
#include <string>
#include <vector>

#include "engine/core/storage.h"
#include "engine/graphics/shape.h"
#include "engine/input/rumbleinputeffect.h"
#include "engine/physics/material.h"
#include "tools/ovsrefusal.h"
#include "tools/ovstoolfixture.h"

namespace ovsresourcetest {

using namespace ovstooltest;

// Builds small JSON descriptions into a storage and checks both outcomes. A good build is opened
// with StaticLoadStorage, and its objects are fetched with Load and compared field by field.
// Damaged descriptions go to ExpectRefused of the base class. The storage has to be opened before
// Load is called, and a test releases what Load returns once it has read it.
class OvsResourceTest : public OvsRefusalTest {
protected:
    template <typename T>
    T* Load(const char* path) {
        FObject* object = FStorage::StaticLoadObject("Res", path, 0xFFFFFFFFu, 0);
        // An object of another class is released here because the caller gets only null and could
        // not release it. Null therefore means either not found or wrong class, and the tests'
        // ASSERT_NE stops on both.
        if (object && !object->IsInstanceOf(T::StaticGetClass())) {
            object->Release();
            return nullptr;
        }
        return static_cast<T*>(object);
    }
};

TEST_F(OvsResourceTest, ResourcesLoadWithTheDescribedValues) {
    WriteFile("buzz.json", R"({"duration": 0.25, "looping": true, "leftMotor": 0.5, "rightMotor": 1})");
    // An empty description is valid for a rumble: the table below expects duration 1, both motors
    // 1 and no looping from it.
    WriteFile("still.json", R"({})");
    WriteFile("rubber.json", R"({"density": 1.5, "staticFriction": 0.9, "dynamicFriction": 0.8,
                                 "spinFriction": 0.05, "rollFriction": 0.02, "restitution": 0.75})");
    // Only the middle point gives a third number; the other two must come back with z = 0.
    WriteFile("plate.json", R"({"points": [[0, 0], [1, 0, 0.5], [1, 1]], "values": [1, 2, 3, 4, 5, 6, 7, 8]})");
    // Leaves "values" out, so that the outline has to load with eight zeros.
    WriteFile("line.json", R"({"points": [[-1, 0], [1, 0]]})");
    ASSERT_EQ(Build("storage Res\nrumble Buzz buzz.json\nrumble Still still.json\nmaterial Rubber rubber.json\n"
                    "outline Plate plate.json\noutline Line line.json\n",
                    "res.ovs"),
              0)
        << std::string(Errors().begin(), Errors().end());
    // Registers the built file under its storage name, which Load relies on when it asks for
    // "Res".
    ASSERT_NE(FStorage::StaticLoadStorage(Wide(PathOf("res.ovs")).c_str(), 1, 0), nullptr);

    const struct {
        const char* Path;
        float Duration, Left, Right;
        bool Looping;
    } rumbles[] = {{"Buzz", 0.25f, 0.5f, 1.0f, true}, {"Still", 1.0f, 1.0f, 1.0f, false}};
    for (const auto& c : rumbles) {
        FRumbleInputEffect* rumble = Load<FRumbleInputEffect>(c.Path);
        ASSERT_NE(rumble, nullptr) << c.Path;
        EXPECT_FLOAT_EQ(rumble->m_Duration, c.Duration) << c.Path;
        EXPECT_FLOAT_EQ(rumble->m_LeftMotor, c.Left) << c.Path;
        EXPECT_FLOAT_EQ(rumble->m_RightMotor, c.Right) << c.Path;
        EXPECT_EQ(rumble->IsLooping(), c.Looping) << c.Path;
        rumble->Release();
    }

    FMaterial* material = Load<FMaterial>("Rubber");
    ASSERT_NE(material, nullptr);
    EXPECT_FLOAT_EQ(material->Density, 1.5f);
    EXPECT_FLOAT_EQ(material->StaticFriction, 0.9f);
    EXPECT_FLOAT_EQ(material->DynamicFriction, 0.8f);
    EXPECT_FLOAT_EQ(material->SpinFriction, 0.05f);
    EXPECT_FLOAT_EQ(material->RollFriction, 0.02f);
    EXPECT_FLOAT_EQ(material->Restitution, 0.75f);
    material->Release();

    const struct {
        const char* Path;
        std::vector<float> Points;  // x, y, z per point
        std::vector<float> Values;
    } outlines[] = {{"Plate", {0, 0, 0, 1, 0, 0.5f, 1, 1, 0}, {1, 2, 3, 4, 5, 6, 7, 8}},
                    {"Line", {-1, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}};
    for (const auto& c : outlines) {
        FShape* shape = Load<FShape>(c.Path);
        ASSERT_NE(shape, nullptr) << c.Path;
        // Compares sizes before the loop indexes the expected list: Plate has 3 vertices, 3 * 3 =
        // 9 floats. A wrong vertex count ends the test here instead of reading past the vector.
        ASSERT_EQ(size_t(shape->GetVertexCount()) * 3, c.Points.size()) << c.Path;
        for (int i = 0; i < shape->GetVertexCount(); i++) {
            // Point i starts at 3 * i: for Plate's point 1 that is entries 3, 4 and 5, which hold
            // 1, 0 and 0.5.
            EXPECT_FLOAT_EQ(shape->GetVertex(i)->x, c.Points[3 * i]) << c.Path << " point " << i;
            EXPECT_FLOAT_EQ(shape->GetVertex(i)->y, c.Points[3 * i + 1]) << c.Path << " point " << i;
            EXPECT_FLOAT_EQ(shape->GetVertex(i)->z, c.Points[3 * i + 2]) << c.Path << " point " << i;
        }
        for (int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(shape->Values[i], c.Values[i]) << c.Path << " value " << i;
        shape->Release();
    }
}

TEST_F(OvsResourceTest, RefusesDamagedDescriptionsWithFileAndKeyPath) {
    // Each row pairs the manifest statement with one fault in its JSON, so the expected text can
    // name exactly one key path. Array positions in the path count from 0: points[1][1] is the
    // second number of the second point.
    const struct {
        const char* Statement;
        std::string Json;
        std::wstring Error;
    } cases[] = {
        {"rumble", "{", L"d.json: not a JSON text"},
        {"rumble", "[]", L"d.json: (top): is not an object"},
        {"rumble", R"({"strength": 1})", L"d.json: strength: unknown key"},
        {"rumble", R"({"duration": -0.5})", L"d.json: duration: is below 0"},
        {"rumble", R"({"duration": "long"})", L"d.json: duration: is not a number"},
        {"rumble", R"({"leftMotor": 1.5})", L"d.json: leftMotor: is above 1"},
        {"rumble", R"({"rightMotor": -0.1})", L"d.json: rightMotor: is below 0"},
        {"rumble", R"({"looping": 1})", L"d.json: looping: is not true or false"},
        {"material", R"({"friction": 1})", L"d.json: friction: unknown key"},
        {"material", R"({"density": -1})", L"d.json: density: is below 0"},
        {"material", R"({"restitution": -0.5})", L"d.json: restitution: is below 0"},
        {"material", R"({"spinFriction": 1e7})", L"d.json: spinFriction: is not a finite number of at most 1e6"},
        {"outline", R"({})", L"d.json: points: is missing"},
        {"outline", R"({"points": [[0, 0]]})", L"d.json: points: does not hold 2 to 4096 points"},
        {"outline", R"({"points": {}})", L"d.json: points: is not an array of points"},
        {"outline", R"({"points": [[0, 0], [1]]})", L"d.json: points[1]: is not a point [x, y] or [x, y, z]"},
        {"outline", R"({"points": [[0, 0], [1, "up"]]})", L"d.json: points[1][1]: is not a number"},
        {"outline", R"({"points": [[0, 0], [1, 1]], "values": [1, 2]})", L"d.json: values: is not an array of 8 numbers"},
        {"outline", R"({"points": [[0, 0], [1, 1]], "values": [1, 2, 3, 4, 5, 6, 7, null]})",
         L"d.json: values[7]: is not a number"},
        {"outline", R"({"points": [[0, 0], [1, 1]], "scale": 2})", L"d.json: scale: unknown key"},
    };
    for (const auto& c : cases) {
        ExpectRefused(std::string("storage S\n") + c.Statement + " R d.json\n", 2, c.Json, c.Error, 3);
    }
    // Drops the messages of the last refused case, so the check below can match only what this
    // build logs.
    m_Session.GetLog().Clear();
    // Here the manifest statement itself is short of its description file, so the error names the
    // manifest line and no key path.
    EXPECT_EQ(Build("storage S\nrumble R\n"), 1);
    EXPECT_TRUE(Logged(L"line 2: \"rumble\" takes a path and a description file"));
}

}  // namespace ovsresourcetest
