/*
 * Checks an image element that paints through a brush: what it draws with and without one, and how
 * the brush survives being saved and loaded. An image rendered into the kit's scene leaves draw
 * calls that Take hands back as text. The same image is then saved in both byte orders, and its
 * bytes are read back against two object tables, one good and one with the wrong kind of object.
 */
#include "engine/ui/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "support/modules/bytearchive.h"
#include "support/modules/uikit.h"

namespace imagetest {

TEST(Image, DrawsItsBrushOverTheArrangedSizeAndStoresIt) {
    UIKit kit;
    FImage* image = static_cast<FImage*>(
        FObject::StaticConstructObject(FImage::StaticGetClass(), nullptr, FName("Picture"), FName::NONE, 0));
    kit.owned.push_back(image);
    image->SetContext(kit.context);
    kit.Layout();
    kit.Take();
    image->Render(kit.scene);
    // With no brush set, rendering is legal and draws nothing.
    EXPECT_TRUE(kit.Take().empty());
    FTestUIBrush* brush = new (nullptr, FName("Picture"), FName::NONE, 0) FTestUIBrush();
    kit.owned.push_back(brush);
    FtReplaceCounted(image->Brush, static_cast<FBrush*>(brush));
    image->Render(kit.scene);
    // A root image fills the context, whatever the brush's own size.
    EXPECT_EQ(kit.Take(), (std::vector<std::string>{"Brush Picture 640 480 0 0"}));

    for (bool little : {true, false}) {
        ByteArchive out(little);
        out.OpenForSaving();
        image->Serialize(out);
        FImage* copy = static_cast<FImage*>(
            FObject::StaticConstructObject(FImage::StaticGetClass(), nullptr, FName("Copy"), FName::NONE, 0));
        kit.owned.push_back(copy);
        ByteArchive in(little);
        in.objects = out.objects;
        // Copying the table copies bare pointers, so the references for the second archive are
        // taken by hand.
        for (FObject* object : in.objects) object->AddRef();
        in.bytes = out.bytes;
        in.OpenForLoading();
        copy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->Brush, brush);
        // A brush place naming an element is refused.
        FImage* victim = static_cast<FImage*>(
            FObject::StaticConstructObject(FImage::StaticGetClass(), nullptr, FName("Victim"), FName::NONE, 0));
        kit.owned.push_back(victim);
        ByteArchive bad(little);
        // The bytes stay the same; the table now offers an image where the brush was, so the load
        // must fail on the object's type.
        bad.objects = {copy};
        copy->AddRef();
        bad.bytes = out.bytes;
        bad.OpenForLoading();
        victim->Serialize(bad);
        EXPECT_TRUE(bad.IsFailed());
        EXPECT_EQ(victim->Brush, nullptr);
    }
}

}  // namespace imagetest
