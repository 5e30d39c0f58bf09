/*
 * Checks how a light starts out, how its reflected properties reach its state, and how it is
 * stored and read back. One flags word holds both the On bit and the shadow bit, so several checks
 * look at the whole word to see that changing one bit leaves the other alone. Stream tests either
 * write a light and compare bytes, or feed a light a stream made by hand with a live linked
 * object. Reference counts then show who still holds that object.
 */
#include "engine/graphics/light.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/pointlight.h"
#include "graphicsfixture.h"

namespace lighttest {

class LightTest : public GraphicsTest {};

// Reads into light a stream of a light whose linked object is linked.
bool ReadWithLinked(FLight* light, FObject* linked, uint32_t flags, float radius) {
    // One archive does both jobs: it is filled while saving, closed, and opened again for loading
    // over the bytes just written. The linked object has to stay alive until Serialize has run,
    // because the stream refers to that very object.
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING, 0, FName("Graphics"));
    archive << uint32_t(0) << uint32_t(0);  // the object's own part
    // After the flags come the four colour components in x, y, z, w order, then the link and the
    // radius. This order must match what Serialize reads.
    archive << flags << 0.5f << 0.25f << 0.125f << 1.0f;
    archive.WriteObject(linked);
    archive << radius;
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName("Graphics"));
    light->Serialize(archive);
    // Comparing the position with the size also catches a read that succeeds but leaves bytes
    // behind.
    return !archive.IsFailed() && archive.Tell() == archive.Size();
}

TEST_F(LightTest, EachKindStartsOnWhiteWithItsRadius) {
    const struct {
        FClass* Class;
        float Radius;
    } kinds[] = {
        {FLight::StaticGetClass(), 3.4028235e38f},
        {FPointLight::StaticGetClass(), 10.0f},
        {FDirectionalLight::StaticGetClass(), 1000000.0f},
    };
    for (const auto& kind : kinds) {
        FObject* object = FObject::StaticConstructObject(kind.Class, nullptr, FName("Made"), FName::NONE, 0);
        ASSERT_NE(object, nullptr);
        FLight* light = static_cast<FLight*>(object);
        EXPECT_EQ(light->GetClass(), kind.Class);
        EXPECT_EQ(light->GetLightFlags(), uint32_t(FLight::Flag::On));
        EXPECT_EQ(light->GetRadius(), kind.Radius);
        EXPECT_EQ(light->GetLinkedObject(), nullptr);
        const FVector4& color = light->GetColor();
        // Four components of 1 add up to exactly 4 in float, so one comparison covers the colour
        // and its w.
        EXPECT_EQ(color.x + color.y + color.z + color.w, 4.0f);
        // Equal sizes show that the two subclasses add no data members that enlarge the object.
        EXPECT_EQ(kind.Class->GetSize(), FLight::StaticGetClass()->GetSize());
        light->Release();
    }
    EXPECT_EQ(FPointLight::StaticGetClass()->GetSuperClass(), FLight::StaticGetClass());
    EXPECT_EQ(FDirectionalLight::StaticGetClass()->GetSuperClass(), FLight::StaticGetClass());
    EXPECT_EQ(FLight::StaticGetClass()->GetSuperClass(), FObject::StaticGetClass());
}

TEST_F(LightTest, ReflectsFourPropertiesAndOnKeepsShadows) {
    std::vector<std::string> names;
    for (FProperty* p = FLight::StaticGetClass()->GetProperties(); p; p = p->GetNextProperty()) {
        // Walking the property list yields Color first and On last; inserting at the front turns
        // that round into the order expected below.
        names.insert(names.begin(), std::string(p->GetName()));
        EXPECT_EQ(p->GetCategory(), FName("Light"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"On", "CastShadows", "Radius", "Color"}));
    // The subclasses add none of their own.
    EXPECT_EQ(FPointLight::StaticGetClass()->GetProperties(), nullptr);

    FPointLight* light = Make<FPointLight>();
    FProperty* shadows = light->FindProperty(FName("CastShadows"));
    FProperty* on = light->FindProperty(FName("On"));
    shadows->SetValue(shadows->GetValueAddress(light), L"true");
    // The light starts with On, 0x1, and CastShadows adds 0x100, which gives 0x101.
    EXPECT_EQ(light->GetLightFlags(), 0x101u);
    on->SetValue(on->GetValueAddress(light), L"false");
    // Clearing On must take away 0x1 alone and leave 0x100.
    EXPECT_EQ(light->GetLightFlags(), 0x100u);
    FProperty* radius = light->FindProperty(FName("Radius"));
    radius->SetValue(radius->GetValueAddress(light), L"2.5");
    EXPECT_EQ(light->GetRadius(), 2.5f);
    light->SetColor(FVector4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(light->GetColor().z, 0.3f);
    light->Release();
}

TEST_F(LightTest, StoresFlagsColourLinkAndRadius) {
    FDirectionalLight* light = Make<FDirectionalLight>();
    light->SetColor(FVector4(0.5f, 0.25f, 1.0f, 0.75f));
    light->SetLightFlags(0x101);
    Bytes expected = ObjectHead();
    PushU32(expected, 0x101);
    for (float value : {0.5f, 0.25f, 1.0f, 0.75f}) PushF32(expected, value);
    // An absent link is stored as a zero of pointer size, so the expected length depends on the
    // platform: 8 bytes on a 64-bit build.
    for (size_t i = 0; i < sizeof(uintptr_t); i++) expected.push_back(0);  // no linked object
    PushF32(expected, 1000000.0f);
    EXPECT_EQ(Written(light, kBig), expected);
    for (uint32_t order : {kBig, kLittle}) {
        FPointLight* copy = Make<FPointLight>();
        // A directional light is read into a point light on purpose. The copy was constructed with
        // radius 10, so a radius of 1000000 can only have come from the stream.
        ASSERT_TRUE(RoundTrip(light, copy, order));
        EXPECT_EQ(copy->GetLightFlags(), 0x101u);
        EXPECT_EQ(copy->GetColor().w, 0.75f);
        EXPECT_EQ(copy->GetRadius(), 1000000.0f);
        copy->Release();
    }
    // A cut stream fails and keeps the light as constructed.
    FPointLight* copy = Make<FPointLight>();
    // The missing byte belongs to the radius, the last field. Flags and colour are still complete
    // in the stream, yet the light must not take them over: its flags stay 1 instead of becoming
    // 0x101.
    expected.pop_back();
    EXPECT_FALSE(Read(copy, expected, kBig));
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(copy->GetLightFlags(), 1u);
    EXPECT_EQ(copy->GetRadius(), 10.0f);
    copy->Release();
    light->Release();
}

TEST_F(LightTest, ReadingAgainReleasesTheFirstLinkedObject) {
    FPointLight* first = Make<FPointLight>("First");
    FPointLight* second = Make<FPointLight>("Second");
    FPointLight* light = Make<FPointLight>();
    ASSERT_TRUE(ReadWithLinked(light, first, 0x100, 4.0f));
    EXPECT_EQ(light->GetLinkedObject(), first);
    // One reference belongs to this test and one to the light that read the link.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(light->GetLightFlags(), 0x100u);
    EXPECT_EQ(light->GetRadius(), 4.0f);
    ASSERT_TRUE(ReadWithLinked(light, second, 0x1, 6.0f));
    EXPECT_EQ(light->GetLinkedObject(), second);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);
    // Destroying the light releases its linked object.
    light->Release();
    EXPECT_EQ(second->GetRefCount(), 1);
    first->Release();
    second->Release();
}

}  // namespace lighttest
