// Fixture for the sound suites: the engine runs with every family registered
// on scratch disc and save folders (errors reach a log the test reads), files
// are written to the disc and imported from it, and archives are filled from
// hand-made bytes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/app/registration.h"
#include "engine/core/import.h"
#include "engine/core/memarchive.h"
#include "engine/sound/sample.h"
#include "engine/system/core.h"
#include "support/logcapture.h"
#include "support/modules/soundfiles.h"
#include "support/scratchroots.h"

using soundfiles::Bytes;

class SoundTest : public ::testing::Test {
protected:
    // Both values are OR-ed into the archive's open flags by Written and Read. kBig adds no flag,
    // so bytes keep the archive's plain order; kLittle turns swapping on.
    static constexpr uint32_t kBig = 0;
    static constexpr uint32_t kLittle = FArchive::FLAG_SWAP;

    void SetUp() override {
        int familyCount = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
        FtInit(L"", nullptr, &m_Log, nullptr, nullptr, families, familyCount);
        // Messages logged during start-up are dropped here, so TakeErrors counts only what the
        // test itself causes.
        m_Log.lines.clear();
    }
    void TearDown() override { FtExit(); }

    // Counting also empties the log, so each call reports the errors since the call before, and
    // other lines captured up to then are gone too.
    int TakeErrors() {
        int errors = m_Log.Count(FTextDevice::FORMAT_ERROR, L"");
        m_Log.lines.clear();
        return errors;
    }

    template <typename T>
    static T* Make(const char* name = nullptr) {
        return new (nullptr, FName(name), FName::NONE, 0) T();
    }

    void WriteDisc(const std::string& name, const Bytes& bytes) {
        std::ofstream file(m_Roots.Disc() / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Imports a disc file as a sample by its extension (into existing when given).
    static FSample* Import(const std::string& name, FObject* existing = nullptr) {
        // Widens the name one char at a time, which is right only for plain ASCII file names.
        std::wstring path = L"game:" + std::wstring(name.begin(), name.end());
        FObject* object = FImport::StaticImportObject(path.c_str(), FSample::StaticGetClass(), nullptr, FName::NONE,
                                                      FName::NONE, existing, nullptr);
        // Guards the static_cast below. A null result passes, so a test can expect an import to
        // fail.
        EXPECT_TRUE(!object || object->IsKindOf(FSample::StaticGetClass()));
        return static_cast<FSample*>(object);
    }

    static Bytes Written(FObject* object, uint32_t order) {
        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING | order, 0, FName("Sound"));
        object->Serialize(archive);
        // The bytes are copied out because the archive, and its buffer with it, ends with this
        // function.
        const uint8_t* data = archive.GetData();
        return data ? Bytes(data, data + archive.Size()) : Bytes();
    }
    // Fills the archive in a saving pass, then reopens it for loading in the wanted order. True
    // needs both no failure and every byte consumed, so an object that stops early also gives
    // false.
    static bool Read(FObject* object, const Bytes& bytes, uint32_t order) {
        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING, 0, FName("Sound"));
        if (!bytes.empty()) archive.Write(bytes.data(), static_cast<unsigned int>(bytes.size()));
        archive.Close();
        archive.Open(FArchive::FLAG_LOADING | order, 0, FName("Sound"));
        object->Serialize(archive);
        return !archive.IsFailed() && archive.Tell() == archive.Size();
    }

    static Bytes DataOf(const FSample* s) { return s->Data ? Bytes(s->Data, s->Data + s->DataSize) : Bytes(); }

    static int LiveObjects() {
        int live = 0;
        // Table slots can be empty, so the table size alone is no count of objects.
        for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) live += FObject::StaticGetObject(i) ? 1 : 0;
        return live;
    }

    ScratchRoots m_Roots;
    LogCapture m_Log;
};
