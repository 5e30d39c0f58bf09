// The inbox's page of a friend's level: the level's header and packed name
// read from the received bytes, the 256 x 256 DXT1 thumbnail turned into an
// A8R8G8B8 texture under an image brush, and the label texts of the sender
// and the page, against converting the same thumbnail alone. The ratio says
// what the page adds to the picture's conversion. Goal: at most 1.5.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/registration.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/graphics/texture.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/imagebrush.h"
#include "game/app/registration.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/services/zbwiic24dialogs.h"
#include "game/services/zbwiiuicontextinbox.h"
#include "platform/os/os.h"

namespace {

const int kRounds = 40;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An empty level named as a friend names it, as a slot holds it.
std::vector<uint8_t> Level() {
    FLevel* level = static_cast<FLevel*>(
        FObject::StaticConstructObject(FLevel::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    FMemArchive image;
    auto* options = static_cast<ZBWiiExportLevelBINOptions*>(FObject::StaticConstructObject(
        ZBWiiExportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    options->targetArchive = &image;
    options->levelName = L"The friend's bridge";
    options->levelDesc = L"Build a bridge over the gap with the planks and the rope.";
    FObject::StaticExportObject(level, L"level.zbl", nullptr, options);
    options->Release();
    level->Release();
    return std::vector<uint8_t>(image.GetData(), image.GetData() + image.Size());
}

// A thumbnail of varied blocks (two colours, mixed indices), 32768 bytes.
std::vector<uint8_t> Thumbnail() {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 64 * 64; i++) {
        const uint16_t a = uint16_t(0x341F + i * 37), b = uint16_t(0xF800 - i * 11);
        const uint8_t block[8] = {uint8_t(a >> 8), uint8_t(a), uint8_t(b >> 8), uint8_t(b),
                                  uint8_t(i), uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 7)};
        bytes.insert(bytes.end(), block, block + 8);
    }
    return bytes;
}

}  // namespace

int main() {
    OSSetArenaSizes(size_t(64) << 20, size_t(256) << 20);
    FTextDeviceNull log;
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(nullptr, nullptr, &log, nullptr, nullptr, families, familyCount);
    if (FObjectLoader* loader = FtGetObjectLoader()) loader->SetSynchronous(1);
    _ZBRegisterGameClasses();
    const std::vector<uint8_t> level = Level();
    const std::vector<uint8_t> thumb = Thumbnail();

    double pageBest = 1e30, aloneBest = 1e30;
    bool same = true;
    for (int round = 0; round < kRounds; round++) {
        // The page: header, texts, picture and brush.
        auto start = std::chrono::steady_clock::now();
        const ZBWiiUIContextInbox::LevelHeader header =
            ZBWiiUIContextInbox::StaticReadHeader(level.data(), uint32_t(level.size()));
        FText* message = ZBWiiC24Dialogs::MakeText(L"Anna\n" + header.Name);
        FText* page = ZBWiiC24Dialogs::MakeText(L"1/3");
        FTexture* texture = ZBWiiUIContextInbox::StaticMakeThumbnail(thumb.data(), uint32_t(thumb.size()));
        FImageBrush* brush = texture ? new (nullptr, FName::NONE, FName::NONE, 0)
                                           FImageBrush(texture, 0, 0, int32_t(texture->GetWidth()),
                                                       int32_t(texture->GetHeight()), FVector4(1.0f, 1.0f, 1.0f, 1.0f))
                                     : nullptr;
        pageBest = std::min(pageBest, Seconds(start));
        same = same && brush && header.Name == L"The friend's bridge";
        FtSafeRelease(brush);
        FtSafeRelease(texture);
        FtSafeRelease(message);
        FtSafeRelease(page);

        // The picture alone: the same conversion by the texture.
        start = std::chrono::steady_clock::now();
        FTexture* alone = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
        alone->Init(FTexture::TYPE_2D, FTexture::FORMAT_DXT1, 256, 256, 0, 1, 0);
        std::copy(thumb.begin(), thumb.end(), alone->GetPixelData());
        alone->SetFormat(FTexture::FORMAT_A8R8G8B8);
        aloneBest = std::min(aloneBest, Seconds(start));
        same = same && alone->GetFormat() == FTexture::FORMAT_A8R8G8B8;
        alone->Release();
    }
    printf("level: %zu bytes, thumbnail %zu bytes%s\n", level.size(), thumb.size(), same ? "" : " (the page FAILED)");
    printf("inbox page built:            %8.3f ms\n", pageBest * 1e3);
    printf("thumbnail converted alone:   %8.3f ms\n", aloneBest * 1e3);
    printf("ratio page / thumbnail:      %8.2f (goal: at most 1.5; best of %d rounds each)\n", pageBest / aloneBest,
           kRounds);
    _ZBUnregisterGameClasses();
    FtExit();
    return same ? 0 : 1;
}
