/*
 * Checks an environment's ambient light, fog range and environment map, from the defaults through
 * reflection to the stored bytes. Values go in through setters or hand-made streams and are
 * compared after a round trip, which must neither clamp nor reorder them. Loading is all or
 * nothing: a map reference of the wrong class leaves the object as it was.
 */
#include "engine/graphics/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/objectproperty.h"
#include "engine/graphics/texture.h"
#include "graphicsfixture.h"

namespace environmenttest {

class EnvironmentTest : public GraphicsTest {};

// Exact equality is right here because the values are copied and never computed.
bool Same(const FVector4& a, const FVector4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

TEST_F(EnvironmentTest, StartsWithoutFogFromZeroToAThousand) {
    // Goes through the class object and not the constructor, so it also proves that the class can
    // be created by reflection.
    FObject* object =
        FObject::StaticConstructObject(FEnvironment::StaticGetClass(), nullptr, FName("Made"), FName::NONE, 0);
    ASSERT_NE(object, nullptr);
    FEnvironment* environment = static_cast<FEnvironment*>(object);
    EXPECT_EQ(environment->GetEnvironmentFlags(), 0u);
    EXPECT_TRUE(Same(environment->GetAmbientLight(), FVector4(0, 0, 0, 0)));
    EXPECT_TRUE(Same(environment->GetFogColor(), FVector4(0, 0, 0, 0)));
    EXPECT_EQ(environment->GetFogStart(), 0.0f);
    EXPECT_EQ(environment->GetFogEnd(), 1000.0f);
    EXPECT_EQ(environment->GetEnvironmentMap(), nullptr);
    // The base class explains the mutator count that stands ahead of the environment's own fields
    // in the stream.
    EXPECT_EQ(FEnvironment::StaticGetClass()->GetSuperClass(), FMutable::StaticGetClass());
    environment->Release();
}

TEST_F(EnvironmentTest, ReflectsSixPropertiesInTheirCategories) {
    std::vector<std::string> found;
    for (FProperty* p = FEnvironment::StaticGetClass()->GetProperties(); p; p = p->GetNextProperty()) {
        // Each entry goes in front, since the class yields its properties last to first.
        found.insert(found.begin(), std::string(p->GetName()) + "/" + std::string(p->GetCategory()));
    }
    EXPECT_EQ(found, (std::vector<std::string>{"DistanceFog/Flags", "AmbientLight/Ambient", "FogColor/Fog",
                                               "FogStart/Fog", "FogEnd/Fog", "EnvironmentMap/Ambient"}));
    FEnvironment* environment = Make<FEnvironment>();
    FProperty* fog = environment->FindProperty(FName("DistanceFog"));
    fog->SetValue(fog->GetValueAddress(environment), L"true");
    // The bool property maps to bit 0x100 of the flag word, and no other bit may change with it.
    EXPECT_EQ(environment->GetEnvironmentFlags(), 0x100u);
    EXPECT_TRUE(environment->FindProperty(FName("EnvironmentMap"))->IsKindOf(FObjectProperty::StaticGetClass()));
    environment->Release();
}

TEST_F(EnvironmentTest, StoresEveryFieldUnclamped) {
    FEnvironment* environment = Make<FEnvironment>();
    environment->SetAmbientLight(FVector4(0.1f, 0.2f, 0.3f, 1.0f));
    environment->SetFogColor(FVector4(0.5f, 0.5f, 0.75f, 0.25f));
    // An end before the start is kept as it is.
    environment->SetFogStart(300.0f);
    environment->SetFogEnd(200.0f);
    Bytes expected = ObjectHead();
    PushU32(expected, 0);  // no mutators
    PushU32(expected, 0);
    // Ambient light, fog color, start and end, ten floats in all.
    for (float value : {0.1f, 0.2f, 0.3f, 1.0f, 0.5f, 0.5f, 0.75f, 0.25f, 300.0f, 200.0f}) PushF32(expected, value);
    // A reference takes the size of a pointer, eight bytes on a 64-bit platform. A null one is all
    // zeros, so it reads the same in both byte orders.
    for (size_t i = 0; i < sizeof(uintptr_t); i++) expected.push_back(0);  // no map
    EXPECT_EQ(Written(environment, kBig), expected);
    for (uint32_t order : {kBig, kLittle}) {
        FEnvironment* copy = Make<FEnvironment>();
        ASSERT_TRUE(RoundTrip(environment, copy, order));
        EXPECT_TRUE(Same(copy->GetAmbientLight(), environment->GetAmbientLight()));
        EXPECT_TRUE(Same(copy->GetFogColor(), environment->GetFogColor()));
        EXPECT_EQ(copy->GetFogStart(), 300.0f);
        EXPECT_EQ(copy->GetFogEnd(), 200.0f);
        EXPECT_EQ(copy->GetEnvironmentMap(), nullptr);
        copy->Release();
    }
    environment->Release();
}

TEST_F(EnvironmentTest, RefusesAMapThatIsNoTexture) {
    // A live object of a class that is no texture, so the reference itself resolves and only its
    // type is wrong.
    FEnvironment* stranger = Make<FEnvironment>("Stranger");
    FEnvironment* environment = Make<FEnvironment>();
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING, 0, FName("Graphics"));
    // Language, object flags, mutator count and the environment's flag word with fog on. All are
    // valid, so the reference at the end is the one cause of failure.
    archive << uint32_t(0) << uint32_t(0) << int32_t(0) << uint32_t(0x100);
    for (int i = 0; i < 10; i++) archive << 7.0f;
    archive.WriteObject(stranger);
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName("Graphics"));
    environment->Serialize(archive);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(TakeErrors(), 1);
    // Nothing was taken over.
    EXPECT_EQ(environment->GetEnvironmentFlags(), 0u);
    // Still the default and not the 7 from the stream, although the floats were read before the
    // bad reference.
    EXPECT_EQ(environment->GetFogEnd(), 1000.0f);
    EXPECT_EQ(environment->GetEnvironmentMap(), nullptr);
    archive.Reset();
    // Counted after Reset, when just the test's own reference should be left.
    EXPECT_EQ(stranger->GetRefCount(), 1);
    environment->Release();
    stranger->Release();
}

}  // namespace environmenttest
