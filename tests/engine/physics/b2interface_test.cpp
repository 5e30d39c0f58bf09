// What the physics device sees of the solver adapter: the engine's own types,
// and no type, handle or header of the solver behind it.
#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2broadphase.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2distancejoint.h"
#include "engine/physics/b2fixedjoint.h"
#include "engine/physics/b2gearjoint.h"
#include "engine/physics/b2joint.h"
#include "engine/physics/b2math.h"
#include "engine/physics/b2mousejoint.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2prismaticjoint.h"
#include "engine/physics/b2raycast.h"
#include "engine/physics/b2revolutejoint.h"
#include "engine/physics/b2shape.h"
#include "engine/physics/b2world.h"
#include "engine/physics/b2worldcallbacks.h"

namespace orvix2d {

namespace {
// An exact match that strips neither references nor const: a getter returning const FVector2&
// would not count as FVector2.
template <typename T, typename U>
constexpr bool kSame = std::is_same_v<T, U>;

// The adapter's headers, found beside this suite's source.
std::vector<std::filesystem::path> AdapterHeaders() {
    // Three levels up from tests/engine/physics is the root of the source tree. The tree must
    // therefore be present when the test runs, and a relative __FILE__ is resolved against the
    // working directory.
    const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path() / "../../..";
    std::vector<std::filesystem::path> headers;
    for (const auto& entry : std::filesystem::directory_iterator(root / "engine/physics")) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test: b2body.h is taken, array.h is not. Source files are left out, since only headers
        // reach a caller.
        if (name.rfind("b2", 0) == 0 && entry.path().extension() == ".h") headers.push_back(entry.path());
    }
    return headers;
}
}  // namespace

TEST(AdapterInterface, TheHeadersIncludeNoSolverHeader) {
    const std::vector<std::filesystem::path> headers = AdapterHeaders();
    // Keeps the loop below from passing for want of files when the directory holds too few
    // headers.
    ASSERT_GE(headers.size(), 20u);
    for (const std::filesystem::path& header : headers) {
        std::ifstream file(header);
        ASSERT_TRUE(file.is_open()) << header;
        std::string line;
        while (std::getline(file, line)) {
            // A plain text search of each line, so an include that is commented out fails as well.
            EXPECT_EQ(line.find("#include <box2d/"), std::string::npos) << header.filename() << ": " << line;
        }
    }
}

// Whether a caller could reach the solver's world, bodies, fixtures or joints.
template <typename W>
constexpr bool kHandsOutWorld = requires(W& w) { w.GetSolverWorld(); };
// A requires expression gives false where the code would not compile, and that includes a call to
// a private member, so accessors kept private pass. This works only on a template parameter; with
// a concrete type the bad call would be a compile error. ::b2Body is the solver's global type, not
// the b2Body of this namespace.
template <typename B>
constexpr bool kHandsOutBody = requires(B& b) { b.GetSolverBody(); } ||
                               requires(::b2Body* solver) { B::FromSolverBody(solver); };
template <typename S>
constexpr bool kHandsOutFixture = requires(S& s) { s.GetFixture(); } ||
                                  requires(::b2Fixture* fixture) { S::FromFixture(fixture); };
template <typename J>
constexpr bool kHandsOutJoint = requires(J& j) { j.GetSolverJoint(); };

TEST(AdapterInterface, NoSolverHandleIsHandedOut) {
    EXPECT_FALSE(kHandsOutWorld<b2World>);
    EXPECT_FALSE(kHandsOutBody<b2Body>);
    EXPECT_FALSE(kHandsOutFixture<b2Shape>);
    EXPECT_FALSE(kHandsOutJoint<b2Joint>);
    // Asked of a derived joint too, because it could expose a handle that its base keeps hidden.
    EXPECT_FALSE(kHandsOutJoint<b2RevoluteJoint>);
}

// Whether the list form of the ray cast fills an engine array.
template <typename W>
constexpr bool kRayCastsIntoAnArray = requires(W& w, FTArray<b2RayCastData>& hits) {
    { w.RayCast(FVector2(0, 0), FVector2(1, 0), hits, 0u) } -> std::same_as<int>;
};

TEST(AdapterInterface, PointsVectorsBoxesAndListsAreTheEnginesTypes) {
    // The inner parentheses keep the macro from splitting its argument at the comma. declval needs
    // no real body, as decltype does not evaluate the call.
    EXPECT_TRUE((kSame<decltype(std::declval<b2Body&>().GetPosition()), FVector2>));
    EXPECT_TRUE((kSame<decltype(std::declval<b2Body&>().GetLinearVelocity()), FVector2>));
    EXPECT_TRUE((kSame<decltype(b2BodyDef::position), FVector2>));
    EXPECT_TRUE((kSame<decltype(b2MassData::center), FVector2>));
    // The extent is part of the type, so changing the capacity of 8 corners fails here.
    EXPECT_TRUE((kSame<decltype(b2PolygonDef::vertices), FVector2[8]>));
    EXPECT_TRUE((kSame<decltype(b2CircleDef::localPosition), FVector2>));
    EXPECT_TRUE((kSame<decltype(b2RevoluteJointDef::localAnchor1), FVector2>));
    EXPECT_TRUE((kSame<decltype(b2ContactPoint::position), FVector2>));
    EXPECT_TRUE((kSame<decltype(b2RayCastData::point), FVector2>));
    EXPECT_TRUE((kSame<decltype(b2AABB::lowerBound), FVector2>));
    EXPECT_TRUE((kSame<decltype(b2OBB::R), FMatrix4>));
    EXPECT_TRUE((kSame<decltype(std::declval<b2Joint&>().GetAnchor1()), FVector2>));
    // Also requires the return type to be exactly int; nothing is cast, the call only has to
    // compile.
    EXPECT_TRUE(kRayCastsIntoAnArray<b2World>);
}

// Both the def's field and the getter are held to 0 to 255. The determinism suite relies on this
// when it packs two indices into 16 bits.
TEST(AdapterInterface, TheShapeIndexIsAnUnsignedByte) {
    EXPECT_TRUE((kSame<decltype(b2ShapeDef::shapeIndex), uint8_t>));
    EXPECT_TRUE((kSame<decltype(std::declval<b2Shape&>().GetShapeIndex()), uint8_t>));
}

}  // namespace orvix2d
