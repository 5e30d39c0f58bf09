// The colour, image and sprite brushes: their stored forms in both byte
// orders, their defaults and reflection, and what each DrawRect sends to the
// device register by register.
#include "engine/ui/brush.h"

#include <gtest/gtest.h>

#include <cmath>

#include "drawfixture.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/property.h"
#include "engine/graphics/mesh.h"
#include "engine/math/mathfn.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/imagebrush.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteshader.h"

namespace brushtest {

// "ConstantF 1 <reg> <count>:" followed by the values as the device prints them.
std::string Constant(uint32_t reg, std::vector<float> values, uint32_t count = 1) {
    std::string call = "ConstantF 1 " + std::to_string(reg) + " " + std::to_string(count) + ":";
    // Pads missing values with zeros up to four per register, and would silently drop any beyond
    // that.
    values.resize(4 * count, 0.0f);
    for (float v : values) {
        char number[32];
        // %g keeps six significant digits, so differences smaller than that vanish from the
        // compared text.
        snprintf(number, sizeof number, " %g", double(v));
        call += number;
    }
    return call;
}
// Sends the 16 floats row by row as four registers, so a matrix at register 16 occupies 16 to 19.
std::string MatrixConstant(uint32_t reg, const FMatrix4& m) {
    return Constant(reg, std::vector<float>(&m.m[0][0], &m.m[0][0] + 16), 4);
}

// These wrappers return by value so that matrices can be chained. In a product the left matrix
// acts first: Scaling(...) * Translation(...) scales, then moves by the unscaled offset.
FMatrix4 Scaling(float x, float y, float z) {
    FMatrix4 m;
    FtMatrixScaling(&m, x, y, z);
    return m;
}
FMatrix4 Translation(float x, float y, float z) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, z);
    return m;
}
FMatrix4 RotationZ(float angle) {
    FMatrix4 m;
    FtMatrixRotationZ(&m, angle);
    return m;
}

class BrushTest : public DrawTest {
protected:
    // The mesh's name is read at run time, so the expected texts need not assume how it was
    // chosen.
    std::string MeshName(FMesh* mesh) { return static_cast<const char*>(mesh->GetName()); }
};

TEST_F(BrushTest, ClassDefaultsAndPropertiesInTheirOrder) {
    FColorBrush* color = Make<FColorBrush>();
    EXPECT_FLOAT_EQ(color->Opacity, 1.0f);
    EXPECT_FLOAT_EQ(color->Color.r, 0.5f);
    EXPECT_FLOAT_EQ(color->Color.a, 1.0f);
    FImageBrush* image = Make<FImageBrush>();
    EXPECT_EQ(image->Texture, nullptr);
    EXPECT_EQ(image->Right, 1);
    EXPECT_EQ(image->Bottom, 1);
    EXPECT_EQ(image->Width, 1);
    EXPECT_EQ(image->SrcBlendFactor, 5);
    EXPECT_EQ(image->DstBlendFactor, 6);
    FSpriteBrush* sprite = Make<FSpriteBrush>();
    // -1 stands for no cell; a brush in this state draws nothing until it is given one.
    EXPECT_EQ(sprite->CellIndex, -1);
    EXPECT_EQ(sprite->ColorOp, 2);
    EXPECT_EQ(sprite->AlphaOp, 2);

    // Properties in registration order (the class lists the latest first),
    // with their categories.
    auto names = [](FClass* c) {
        std::vector<std::string> found;
        for (FProperty* p = c->GetProperties(); p; p = p->GetNextProperty()) {
            // Inserting at the front turns the list's latest-first order back into registration
            // order.
            found.insert(found.begin(), std::string(static_cast<const char*>(p->GetName())) + "/" +
                                            static_cast<const char*>(p->GetCategory()));
        }
        return found;
    };
    EXPECT_EQ(names(FBrush::StaticGetClass()), std::vector<std::string>{"Opacity/Brush"});
    // A class lists just the properties it adds itself: Opacity appears under the base and is not
    // repeated here.
    EXPECT_EQ(names(FColorBrush::StaticGetClass()), std::vector<std::string>{"Color/Brush"});
    EXPECT_EQ(names(FImageBrush::StaticGetClass()),
              (std::vector<std::string>{"Texture/Texture", "x/Texture", "y/Texture", "w/Texture", "h/Texture",
                                        "Color/Brush", "SrcBlendFactor/Blending", "DstBlendFactor/Blending"}));
    EXPECT_EQ(names(FSpriteBrush::StaticGetClass()), (std::vector<std::string>{"Color/Brush", "SpriteSet/Brush"}));
    // The blend enumerators are the device's codes.
    FEnumProperty* blend = static_cast<FEnumProperty*>(image->FindProperty(FName("DstBlendFactor")));
    ASSERT_EQ(blend->GetEnumerators().GetCount(), 10);
    EXPECT_STREQ(blend->GetEnumerators()[0].Name, "Zero");
    EXPECT_EQ(blend->GetEnumerators()[0].Value, 1);
    EXPECT_STREQ(blend->GetEnumerators()[9].Name, "InvDstColor");
    EXPECT_EQ(blend->GetEnumerators()[9].Value, 10);
    // The text form of an enum property is the enumerator's name, and the field receives its
    // value, here 9, not its position in the list.
    EXPECT_EQ(blend->SetValue(&image->DstBlendFactor, L"DstColor"), 1);
    EXPECT_EQ(image->DstBlendFactor, 9);
    // The base draws nothing of its own: it is made as a bare mutable object.
    EXPECT_FALSE(FBrush::StaticGetClass()->IsConstructible());
    color->Release();
    image->Release();
    sprite->Release();
}

TEST_F(BrushTest, EachClassSharesOneQuadUntilItsClassIsUnregistered) {
    FColorBrush* a = Make<FColorBrush>();
    FColorBrush* b = new (nullptr, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(1, 0, 0, 1));
    ASSERT_NE(FColorBrush::ms_pMesh, nullptr);
    // Kept so that the pointer can be compared after the brushes are gone.
    FMesh* quad = FColorBrush::ms_pMesh;
    FImageBrush* image = Make<FImageBrush>();
    ASSERT_NE(FImageBrush::ms_pMesh, nullptr);
    EXPECT_NE(FImageBrush::ms_pMesh, quad);
    EXPECT_EQ(quad->GetVertexCount(), 4u);
    // Making a brush builds the quad but no shader programs.
    EXPECT_EQ(FColorBrush::ms_pVertexProgram, nullptr);
    EXPECT_EQ(FImageBrush::ms_pFragmentProgram, nullptr);
    a->Release();
    b->Release();
    image->Release();
    EXPECT_EQ(FColorBrush::ms_pMesh, quad);  // outlives its brushes
    // Unregistering the class is what gives up the quad. Each class clears its own pointer, so
    // both need the call.
    FColorBrush::StaticUnregisterClass();
    EXPECT_EQ(FColorBrush::ms_pMesh, nullptr);
    FImageBrush::StaticUnregisterClass();
    EXPECT_EQ(FImageBrush::ms_pMesh, nullptr);
}

// The test for zero has to be exact: -0.0f equals zero and is skipped, while a negative side is a
// legal, mirrored rectangle and must still be drawn.
TEST_F(BrushTest, ColorBrushSkipsOnlyAnExactlyZeroSide) {
    FColorBrush* brush = new (nullptr, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(0.25f, 0.5f, 0.75f, 1.0f));
    const FMatrix4 transform = Translation(5, 6, 0);
    const struct {
        float width, height;
        bool drawn;
    } cases[] = {{0, 10, false}, {10, 0, false}, {-0.0f, 3, false}, {-8, 4, true}, {8, -4, true}, {20, 10, true}};
    for (const auto& c : cases) {
        brush->DrawRect(m_pScene, c.width, c.height, transform);
        std::vector<std::string> calls = TakeCalls();
        if (!c.drawn) {
            EXPECT_TRUE(calls.empty()) << c.width << "x" << c.height;
            // Skipped rectangles must send nothing at all, not even constants, so there is no list
            // to compare.
            continue;
        }
        // The quad is stretched to the rectangle first and then placed. For 20 x 10 the point (1,
        // 1, 0) goes to (20, 10, 0) and then, moved by (5, 6), to (25, 16, 0).
        const FMatrix4 world = Scaling(c.width, c.height, 1) * transform;
        // Comparing the whole list fixes the order and also rules out extra calls. Registers 4, 8
        // and 16 take projection, identity and world; 31 and 30 both take the colour, and 40 to 43
        // are cleared first so that nothing is left over from an earlier draw.
        const std::vector<std::string> expected = {
            Constant(40, {0, 0, 0, 0}),
            Constant(41, {0, 0, 0, 0}),
            Constant(42, {0, 0, 0, 0}),
            Constant(43, {0, 0, 0, 0}),
            MatrixConstant(4, *m_pScene->GetProjectionMatrixPtr()),
            MatrixConstant(8, FMatrix4::IDENTITY),
            MatrixConstant(16, world),
            Constant(31, {0.25f, 0.5f, 0.75f, 1}),
            Constant(30, {0.25f, 0.5f, 0.75f, 1}),
            "DrawMesh " + MeshName(FColorBrush::ms_pMesh) + " 0 4294967295 -1 0",
        };
        EXPECT_EQ(calls, expected) << c.width << "x" << c.height;
    }
    // No render state is touched.
    EXPECT_EQ(m_pDevice->m_CullMode, FGraphicsDevice::CULL_BACK);
    brush->Release();
}

TEST_F(BrushTest, ImageBrushDrawsItsTexelsAndFollowsWidthThroughReflection) {
    FTexture* texture = Texture("Picture", 64, 32);
    FImageBrush* brush =
        new (nullptr, FName::NONE, FName::NONE, 0) FImageBrush(texture, 0, 0, 64, 32, FVector4(1, 1, 1, 0.5f));
    // One reference is held outside the brush and one by the brush itself.
    EXPECT_EQ(texture->GetRefCount(), 2);
    EXPECT_EQ(brush->Width, 64);
    EXPECT_EQ(brush->Height, 32);
    brush->DrawRect(m_pScene, 128, 64, FMatrix4::IDENTITY);
    // Beyond the colour brush's calls there are the operations (2, 2) in register 40, a cleared
    // register 33 and the texture matrix at 50, which is the identity because the rectangle covers
    // the whole picture. The texture is bound just before the draw and unbound after it, so later
    // draws do not inherit it.
    const std::vector<std::string> expected = {
        Constant(40, {2, 2, 0, 0}),
        Constant(41, {0, 0, 0, 0}),
        Constant(42, {0, 0, 0, 0}),
        Constant(43, {0, 0, 0, 0}),
        MatrixConstant(4, *m_pScene->GetProjectionMatrixPtr()),
        MatrixConstant(8, FMatrix4::IDENTITY),
        MatrixConstant(16, Scaling(128, 64, 1)),
        Constant(31, {1, 1, 1, 0.5f}),
        Constant(30, {1, 1, 1, 0.5f}),
        Constant(33, {0, 0, 0, 0}),
        MatrixConstant(50, FMatrix4::IDENTITY),
        "SetTexture 0 Picture 0",
        "DrawMesh " + MeshName(FImageBrush::ms_pMesh) + " 0 4294967295 -1 0",
        "SetTexture 0 null 0",
    };
    EXPECT_EQ(TakeCalls(), expected);

    // "w" set through the reflection, which reports the change: the left quarter.
    FProperty* w = brush->FindProperty(FName("w"));
    ASSERT_EQ(w->SetValue(w->GetValueAddress(brush), L"16"), 1);
    // SetValue writes only the field. This notification is what moves the right edge, to 0 + 16;
    // without it the brush would go on drawing the old rectangle.
    brush->PropertyChanged(w);
    EXPECT_EQ(brush->Right, 16);
    brush->DrawRect(m_pScene, 128, 64, FMatrix4::IDENTITY);
    // The scale is the rectangle over the texture: 16 / 64 = 0.25 across and 32 / 32 = 1 down.
    EXPECT_TRUE(Near(Matrix(50), Scaling(0.25f, 1, 1)));
    // "x" moves the rectangle and keeps its width.
    FProperty* x = brush->FindProperty(FName("x"));
    ASSERT_EQ(x->SetValue(x->GetValueAddress(brush), L"32"), 1);
    brush->PropertyChanged(x);
    // The right edge is the new x plus the kept width, 32 + 16 = 48, and the texture offset below
    // becomes 32 / 64 = 0.5.
    EXPECT_EQ(brush->Right, 48);
    brush->DrawRect(m_pScene, 128, 64, FMatrix4::IDENTITY);
    EXPECT_TRUE(Near(Matrix(50), Scaling(0.25f, 1, 1) * Translation(0.5f, 0, 0)));
    // Another property leaves the edges alone.
    brush->Right = 99;
    // Were the edges recomputed for every property, the 99 would turn back into 48.
    brush->PropertyChanged(brush->FindProperty(FName("Color")));
    EXPECT_EQ(brush->Right, 99);
    // Discards the calls of the draws above, so the check below sees only the ones that should
    // stay silent.
    TakeCalls();

    // Nothing without a texture, for a texture without texels, or a zero side.
    brush->DrawRect(m_pScene, 0, 10, FMatrix4::IDENTITY);
    // A texture of size 0 x 0 would make the texel scale divide by zero. Setting it also makes the
    // brush give up its reference to the picture.
    brush->SetTexture(Texture("Empty", 0, 0));
    brush->DrawRect(m_pScene, 10, 10, FMatrix4::IDENTITY);
    brush->SetTexture(nullptr);
    brush->DrawRect(m_pScene, 10, 10, FMatrix4::IDENTITY);
    EXPECT_TRUE(TakeCalls().empty());
    // Only the outside reference is left, so SetTexture released what the constructor had taken.
    EXPECT_EQ(texture->GetRefCount(), 1);
    brush->Release();
}

// Each brush is read from bytes written by hand, checked field by field and saved again. The saved
// bytes must equal the input, which catches a field that is skipped, reordered or stored in the
// wrong byte order.
TEST_F(BrushTest, StoredFormsRoundTripInBothByteOrders) {
    FTexture* texture = Texture("Picture", 64, 32);
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        // Colour brush.
        StreamBytes color(little);
        // The base's opacity comes first, followed by the four colour floats.
        color.Mutable().F32(0.5f).Floats({0.1f, 0.2f, 0.3f, 0.4f});
        FColorBrush* c = Make<FColorBrush>();
        ByteArchive in(little);
        in.bytes = color.bytes;
        in.OpenForLoading();
        c->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        EXPECT_FLOAT_EQ(c->Opacity, 0.5f);
        EXPECT_FLOAT_EQ(c->Color.b, 0.3f);
        ByteArchive out(little);
        out.OpenForSaving();
        c->Serialize(out);
        EXPECT_EQ(out.bytes, color.bytes);
        c->Release();

        // Image brush: Width and Height come from the rectangle.
        StreamBytes image(little);
        // After the opacity come the reserved word, the texture reference and the edges left 8,
        // top 4, right 40 and bottom 28. Width and height are not stored: 40 - 8 = 32 and 28 - 4 =
        // 24.
        image.Mutable().F32(1.0f).U32(0x11223344u).U32(1).I32(8).I32(4).I32(40).I32(28);
        image.Floats({1, 0.5f, 0.25f, 1}).I32(2).I32(3);
        FImageBrush* i = Make<FImageBrush>();
        ByteArchive imageIn(little);
        // The reference 1 in the bytes resolves to the object added here, so it has to be added
        // before loading.
        imageIn.Add(texture);
        imageIn.bytes = image.bytes;
        imageIn.OpenForLoading();
        i->Serialize(imageIn);
        ASSERT_FALSE(imageIn.IsFailed());
        EXPECT_EQ(i->Texture, texture);
        // The value is arbitrary; it has to survive loading and saving unchanged.
        EXPECT_EQ(i->Reserved, 0x11223344u);
        EXPECT_EQ(i->Width, 32);
        EXPECT_EQ(i->Height, 24);
        EXPECT_EQ(i->SrcBlendFactor, 2);
        ByteArchive imageOut(little);
        // The saving archive needs the same object under the same number, or the reference would
        // not be written as 1 again.
        imageOut.Add(texture);
        imageOut.OpenForSaving();
        i->Serialize(imageOut);
        EXPECT_EQ(imageOut.bytes, image.bytes);
        i->Release();

        // Sprite brush: its set and colour; no cell, so it draws nothing.
        FSpriteSet* set = ReadSet(SetBytes(little), little, {texture});
        ASSERT_NE(set, nullptr);
        StreamBytes sprite(little);
        // Neither the cell's name nor its index is part of the stored form, which is why a loaded
        // brush still has index -1 although its set is present.
        sprite.Mutable().F32(1.0f).U32(1).Floats({1, 1, 0, 1});
        FSpriteBrush* s = Make<FSpriteBrush>();
        ByteArchive spriteIn(little);
        spriteIn.Add(set);
        spriteIn.bytes = sprite.bytes;
        spriteIn.OpenForLoading();
        s->Serialize(spriteIn);
        ASSERT_FALSE(spriteIn.IsFailed());
        EXPECT_EQ(s->SpriteSet, set);
        EXPECT_EQ(s->CellIndex, -1);
        s->DrawRect(m_pScene, 32, 32, FMatrix4::IDENTITY);
        EXPECT_TRUE(TakeCalls().empty());
        ByteArchive spriteOut(little);
        spriteOut.Add(set);
        spriteOut.OpenForSaving();
        s->Serialize(spriteOut);
        EXPECT_EQ(spriteOut.bytes, sprite.bytes);
        s->Release();
    }
}

TEST_F(BrushTest, ReferencesOfAnotherClassAreRefusedWithOneError) {
    FTexture* texture = Texture("Picture", 64, 32);
    FSpriteSet* set = ReadSet(SetBytes(false), false, {texture});
    ASSERT_NE(set, nullptr);
    // Clears errors counted so far, so that the counts below belong to the two loads alone.
    TakeErrors();
    // An image brush given a sprite set, a sprite brush given a texture.
    StreamBytes image(false);
    image.Mutable().F32(1.0f).U32(0).U32(1).I32(0).I32(0).I32(4).I32(4).Floats({1, 1, 1, 1}).I32(5).I32(6);
    // The brush starts with a valid texture and a width of 64, so a partly applied load would
    // show. Its name is what the log is searched for.
    FImageBrush* i = new (nullptr, FName("Frame"), FName::NONE, 0) FImageBrush(texture, 0, 0, 64, 32, FVector4(1, 1, 1, 1));
    ByteArchive imageIn(false);
    // Reference 1 now leads to a sprite set where a texture is required.
    imageIn.Add(set);
    imageIn.bytes = image.bytes;
    imageIn.OpenForLoading();
    i->Serialize(imageIn);
    EXPECT_TRUE(imageIn.IsFailed());
    EXPECT_EQ(i->Texture, texture);  // as it was
    // The stream's rectangle is 4 wide; the width is still 64, so the refused load did not reach
    // the derived size.
    EXPECT_EQ(i->Width, 64);
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"Frame"), 1);
    // Together with the line above: exactly one error in total, and it names the brush that
    // failed.
    EXPECT_EQ(TakeErrors(), 1);

    StreamBytes sprite(false);
    sprite.Mutable().F32(1.0f).U32(1).Floats({1, 1, 1, 1});
    // The same in reverse: a brush with a good set reads a reference that leads to a texture.
    FSpriteBrush* s = new (nullptr, FName("Icon"), FName::NONE, 0) FSpriteBrush(set, FName("Box"), FVector4(1, 1, 1, 1));
    ByteArchive spriteIn(false);
    spriteIn.Add(texture);
    spriteIn.bytes = sprite.bytes;
    spriteIn.OpenForLoading();
    s->Serialize(spriteIn);
    EXPECT_TRUE(spriteIn.IsFailed());
    EXPECT_EQ(s->SpriteSet, set);
    EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, L"Icon"), 1);
    EXPECT_EQ(TakeErrors(), 1);
    i->Release();
    s->Release();
}

TEST_F(BrushTest, SpriteBrushFitsTheCellBoundsOnWholeUnits) {
    FTexture* texture = Texture("Sheet", 64, 64);
    FSpriteSet* set = ReadSet(SetBytes(false), false, {texture});
    ASSERT_NE(set, nullptr);
    FSpriteBrush* brush = new (nullptr, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName("Box"), FVector4(1, 1, 1, 1));
    // The constructor looks the cell up by name and keeps its index.
    EXPECT_EQ(brush->CellIndex, 0);
    EXPECT_EQ(set->GetRefCount(), 2);
    // The cell "Box": rectangle and bounds (0, 0)-(32, 32), offset (0, 0). The
    // world matrix is the cell's (scaled to 32 x 32) then the brush's.
    const FMatrix4 cellQuad = Scaling(32, 32, 1);
    // The offset is cut to whole units, 10.7 to 10 and 20.2 to 20, and its depth of 3 is dropped.
    // In "scaled" the lengths are multiplied by the x stretch of 2: 16 * 2 / 32 = 1 across and (30
    // + 2) * 2 / 32 = 2 down, while the y stretch of 3 has no effect. The zero z scale flattens
    // the result.
    const struct {
        const char* name;
        FMatrix4 transform;
        float width, height;
        FMatrix4 cell;  // the brush's cell matrix
    } cases[] = {
        // sx = 64 / 32, sy = (64 + 2) / 32.
        {"identity", FMatrix4::IDENTITY, 64, 64, Scaling(2, 2.0625f, 0)},
        {"translated", Translation(10.7f, 20.2f, 3), 64, 64, Scaling(2, 2.0625f, 0) * Translation(10, 20, 0)},
        // The height is measured along the first axis too: a transform that
        // stretches only y changes neither length.
        {"scaled", Scaling(2, 3, 1), 16, 30, Scaling(1, 2, 0)},
        // Turned a quarter: the y axis points to -x, so the angle is acos(0).
        {"rotated", RotationZ(FT_PI / 2), 32, 30, RotationZ(FT_PI / 2) * Scaling(1, 1, 0)},
    };
    for (const auto& c : cases) {
        brush->DrawRect(m_pScene, c.width, c.height, c.transform);
        EXPECT_TRUE(Near(Matrix(16), cellQuad * c.cell)) << c.name;
        // Taking the calls on every pass also keeps one case's draw from being counted in the
        // next.
        EXPECT_EQ(Starting(TakeCalls(), "DrawMesh").size(), 1u) << c.name;
    }
    // Turned the other way: 2 pi - acos(0).
    brush->DrawRect(m_pScene, 32, 30, RotationZ(-FT_PI / 2));
    // acos yields only 0 to pi, so a quarter turn either way gives acos(0) = pi / 2. The direction
    // has to be worked out separately, and this turn becomes 2 pi - pi / 2 = 1.5 pi.
    EXPECT_TRUE(Near(Matrix(16), cellQuad * RotationZ(1.5f * FT_PI) * Scaling(1, 1, 0)));
    TakeCalls();

    // A name the set does not hold, and no set: nothing.
    FSpriteBrush* unknown = new (nullptr, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName("Nope"), FVector4(1, 1, 1, 1));
    FSpriteBrush* none = new (nullptr, FName::NONE, FName::NONE, 0) FSpriteBrush(nullptr, FName("Box"), FVector4(1, 1, 1, 1));
    // A failed lookup and a missing set both end in -1, so drawing has a single case to reject.
    EXPECT_EQ(unknown->CellIndex, -1);
    EXPECT_EQ(none->CellIndex, -1);
    unknown->DrawRect(m_pScene, 10, 10, FMatrix4::IDENTITY);
    none->DrawRect(m_pScene, 10, 10, FMatrix4::IDENTITY);
    EXPECT_TRUE(TakeCalls().empty());
    unknown->Release();
    none->Release();
    brush->Release();
    // Both brushes that were given the set have returned their references.
    EXPECT_EQ(set->GetRefCount(), 1);
}

// The operations live in the set, and a brush writes its own into it when it draws. A set shared
// by several brushes therefore carries the last one's choice into any direct draw.
TEST_F(BrushTest, SpriteBrushOperationsStayOnTheSet) {
    FTexture* texture = Texture("Sheet", 64, 64);
    FSpriteSet* set = ReadSet(SetBytes(false), false, {texture});
    ASSERT_NE(set, nullptr);
    FSpriteBrush* add = new (nullptr, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName("Box"), FVector4(1, 1, 1, 1));
    FSpriteBrush* plain = new (nullptr, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName("Dot"), FVector4(1, 1, 1, 1));
    // Changes the brush alone; the set takes the value over in the DrawRect that follows.
    add->SetColorOp(5);
    add->DrawRect(m_pScene, 16, 16, FMatrix4::IDENTITY);
    EXPECT_EQ(set->ColorOp, 5);
    EXPECT_EQ(set->AlphaOp, 2);
    // A direct draw on the set still adds...
    TakeCalls();
    // Draws without a brush, so register 40 shows what the set itself holds: (5, 2), left behind
    // by the brush above.
    set->DrawCell(m_pScene, 1, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), nullptr, 0);
    EXPECT_EQ(Starting(TakeCalls(), "ConstantF 1 40 "), std::vector<std::string>{Constant(40, {5, 2, 0, 0})});
    // ...until a brush with Modulate sets it back before it draws.
    plain->DrawRect(m_pScene, 16, 16, FMatrix4::IDENTITY);
    // This brush never had its operation changed, yet it has to write the default 2, or it would
    // draw with the other brush's 5.
    EXPECT_EQ(Starting(TakeCalls(), "ConstantF 1 40 "), std::vector<std::string>{Constant(40, {2, 2, 0, 0})});
    EXPECT_EQ(set->ColorOp, 2);
    add->Release();
    plain->Release();
}

TEST_F(BrushTest, SpriteBrushDrawsNothingForAStaleCellOrFlatBounds) {
    FTexture* texture = Texture("Sheet", 64, 64);
    FSpriteSet* set = ReadSet(SetBytes(false), false, {texture});
    ASSERT_NE(set, nullptr);
    FSpriteBrush* dot = new (nullptr, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName("Dot"), FVector4(1, 1, 1, 1));
    ASSERT_EQ(dot->CellIndex, 1);
    // Flat bounds: nothing to divide by.
    set->Cells[1].Bounds.r = set->Cells[1].Bounds.l;
    // With the right edge equal to the left, the width is 0 and the scale to the rectangle has no
    // finite value, so the draw has to be dropped before the division.
    dot->DrawRect(m_pScene, 16, 16, FMatrix4::IDENTITY);
    EXPECT_TRUE(TakeCalls().empty());
    // The set loaded again with one cell: the brush's index is out of range.
    StreamBytes one(false);
    // This set holds only "Box", so the single valid index is 0.
    one.Object().U32(0).I32(1).U32(1).I32(1).Name("Box").I32(0).Floats({0, 0, 8, 8, 0, 0, 0, 0, 8, 8});
    one.I32(0).I32(0);
    ByteArchive archive(false);
    archive.Add(texture);
    archive.bytes = one.bytes;
    archive.OpenForLoading();
    // Loads into the same object, so the brush's pointer stays good while the index it found at
    // construction, 1, no longer matches any cell.
    set->Serialize(archive);
    ASSERT_FALSE(archive.IsFailed());
    ASSERT_EQ(set->Cells.GetCount(), 1);
    dot->DrawRect(m_pScene, 16, 16, FMatrix4::IDENTITY);
    // The index must be checked against the current count at each draw; the lookup by name is not
    // repeated after a reload.
    EXPECT_TRUE(TakeCalls().empty());
    dot->Release();
}

}  // namespace brushtest
