// Entry point of the game program: brings the engine up and down.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/app/registration.h"
#include "engine/core/object.h"
#include "engine/core/storage.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/filesystemwii.h"
#include "engine/system/textdevicewii.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"

// The built-in storage "Intro", made from content/ at build time.
extern const unsigned char g_IntroImage[];
extern const std::size_t g_IntroImageSize;

namespace {
// Where the game's storages are searched on the disc.
const wchar_t* const kSearchPatterns[] = {
    L"Banner/*.ovs", L"Common/*.ovs", L"UI/*.ovs", L"Systems/*.ovs", L"Themes/*.ovs", L"Parts/*.ovs", L"Tools/*.ovs",
};

void Usage() { fprintf(stderr, "usage: zbwii [--disc DIR] [--save DIR]\n"); }
}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        bool hasValue = i + 1 < argc;
        if (!strcmp(argv[i], "--disc") && hasValue) {
            DVDSetRootDir(argv[++i]);
        } else if (!strcmp(argv[i], "--save") && hasValue) {
            NANDSetRootDir(argv[++i]);
        } else {
            fprintf(stderr, "zbwii: unknown or incomplete option \"%s\"\n", argv[i]);
            Usage();
            return 2;
        }
    }
    FFileSystemWii::SetBuiltInImage(g_IntroImage, g_IntroImageSize);

    {
        FConfigINI config(L"zb_wii");
        FTextDeviceWii textDevice;
        int familyCount = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
        FtInit(nullptr, nullptr, &textDevice, nullptr, &config, families, familyCount);
        FObject::StaticSetLanguage(9);  // English
        for (const wchar_t* pattern : kSearchPatterns) FStorage::StaticAddSearchPattern(pattern);
        FStorage::StaticLoadStorage(L"UI\\intro.ovs", 0, 0);

        // How long the log device waits for the report channel at shut-down.
        float exitWait = float(textDevice.GetExitWait());
        if (config.GetFloat(L"FTextDeviceWii", L"ExitWait", &exitWait, nullptr)) textDevice.SetExitWait(exitWait);

        FtExit();
    }
    return 0;
}
