// The placeholder texture importers and the movie resource.
#include "engine/graphics/movie.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/event.h"
#include "texturefiles.h"

namespace movietest {

class MovieTest : public TextureFileTest {};

TEST_F(MovieTest, PlaceholderExtensionsFindTheirImporterAndYieldNothing) {
    // The files exist and hold a valid image: nothing is read from them all the same.
    Bytes grey = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0x20, 0x42};
    for (const char* name : {"picture.jpg", "picture.JPG", "render.rte", "render.rtex"}) {
        WriteDisc(name, grey);
        EXPECT_EQ(Import(name), nullptr) << name;
    }
    EXPECT_EQ(TakeErrors(), 0);
    // The same bytes under "tga" are read, so the importers above were the ones asked.
    WriteDisc("picture.tga", grey);
    FTexture* texture = Import("picture.tga");
    EXPECT_NE(texture, nullptr);
    if (texture) texture->Release();

    FImportTextureRTE* rte = Make<FImportTextureRTE>();
    EXPECT_EQ(rte->GetExtensionCount(), 2u);
    EXPECT_EQ(std::wstring(rte->GetExtension(0)), L"rte");
    EXPECT_EQ(std::wstring(rte->GetExtension(1)), L"rtex");
    EXPECT_EQ(rte->GetExtension(2), nullptr);
    EXPECT_EQ(rte->GetImportClass(), FTexture::StaticGetClass());
    FImportTextureJPG* jpg = Make<FImportTextureJPG>();
    EXPECT_EQ(jpg->GetExtensionCount(), 1u);
    EXPECT_EQ(std::wstring(jpg->GetExtension(0)), L"jpg");
    EXPECT_EQ(std::wstring(jpg->GetExtension(7)), L"jpg");
    EXPECT_EQ(jpg->GetImportClass(), FTexture::StaticGetClass());
    rte->Release();
    jpg->Release();
}

TEST_F(MovieTest, EndOfFileIsRegisteredOncePerRunOfTheObjectSystem) {
    FMovie* first = Make<FMovie>();
    int32_t id = FMovie::EventIDEndOfFile;
    ASSERT_NE(id, -1);
    FMovie* second = Make<FMovie>();
    EXPECT_EQ(FMovie::EventIDEndOfFile, id);
    FObject* event = FObject::StaticGetObject(id);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(event->IsKindOf(FEvent::StaticGetClass()));
    EXPECT_EQ(event->GetName(), FName("EndOfFile"));
    EXPECT_EQ(static_cast<FEvent*>(event)->GetRouting(), FObject::ROUTING_BUBBLE);
    EXPECT_EQ(static_cast<FEvent*>(event)->GetHandlerList(second), &second->EndOfFileHandlers);
    first->Release();
    second->Release();
    // The event goes with its class; the next run registers it afresh.
    FMovie::StaticUnregisterClass();
    EXPECT_EQ(FMovie::EventIDEndOfFile, -1);
    FMovie* again = Make<FMovie>();
    EXPECT_NE(FMovie::EventIDEndOfFile, -1);
    again->Release();
}

TEST_F(MovieTest, StoresOnlyTheObjectsOwnPart) {
    FMovie* movie = Make<FMovie>();
    movie->SetLanguage(9);
    for (uint32_t order : {kBig, kLittle}) {
        Bytes written = Written(movie, order);
        EXPECT_EQ(written.size(), 8u);
        FMovie* copy = Make<FMovie>();
        EXPECT_TRUE(Read(copy, written, order));
        EXPECT_EQ(copy->GetLanguage(), 9);
        copy->Release();
    }
    movie->Release();
}

}  // namespace movietest
