// Fixture for the texture file suites: the engine runs on scratch disc and
// save folders with the texture importers and exporters registered; files
// are written to the disc and read back from the save memory.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/export.h"
#include "engine/core/import.h"
#include "engine/graphics/exporttexturedds.h"
#include "engine/graphics/exporttexturetga.h"
#include "engine/graphics/importtexturedds.h"
#include "engine/graphics/importtexturejpg.h"
#include "engine/graphics/importtexturetga.h"
#include "engine/graphics/movie.h"
#include "engine/graphics/texture.h"
#include "engine/render/importtexturerte.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/memmanager.h"
#include "graphicsfixture.h"
#include "support/scratchroots.h"

class TextureFileTest : public GraphicsTest {
protected:
    void WriteDisc(const std::string& name, const Bytes& bytes) {
        std::ofstream file(m_Roots.Disc() / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The bytes of a file in the save memory; false when it does not exist.
    static bool ReadSave(const std::string& name, Bytes& bytes) {
        std::wstring path = L"save:" + std::wstring(name.begin(), name.end());
        FArchive* file = FtGetFileSystem()->CreateFileArchive(path.c_str(), FFileSystem::MODE_READ, nullptr);
        if (!file) return false;
        bytes.assign(size_t(file->Size()), 0);
        if (!bytes.empty()) file->Read(bytes.data(), unsigned(bytes.size()));
        file->Close();
        FtDelete(file);
        return true;
    }
    static bool SaveExists(const std::string& name) {
        Bytes bytes;
        return ReadSave(name, bytes);
    }

    // Imports a disc file as a texture (into existing when given).
    static FTexture* Import(const std::string& name, FTexture* existing = nullptr) {
        std::wstring path = L"game:" + std::wstring(name.begin(), name.end());
        FObject* object = FImport::StaticImportObject(path.c_str(), FTexture::StaticGetClass(), nullptr, FName::NONE,
                                                      FName::NONE, existing, nullptr);
        EXPECT_TRUE(!object || object->IsKindOf(FTexture::StaticGetClass()));
        return static_cast<FTexture*>(object);
    }
    // Exports to the save memory; the exporter's result.
    static int Export(FObject* object, const std::string& name) {
        std::wstring path = L"save:" + std::wstring(name.begin(), name.end());
        return FExport::StaticExportObject(object, path.c_str(), nullptr, nullptr);
    }

    static int LiveObjects() {
        int live = 0;
        for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) live += FObject::StaticGetObject(i) ? 1 : 0;
        return live;
    }

    // Each damaged file is refused with one logged line naming it, leaves no
    // object behind, and leaves a texture given to fill as it was.
    void ExpectEachRefused(const std::string& name, const std::vector<std::pair<std::string, Bytes>>& cases) {
        FTexture* existing = Make<FTexture>("Kept");
        ASSERT_TRUE(existing->Init(FTexture::TYPE_2D, FTexture::FORMAT_L8, 2, 2, 0, 1, 0));
        Bytes kept = {9, 8, 7, 6};
        memcpy(existing->GetPixelData(), kept.data(), 4);
        uint64_t id = existing->GetResID();
        std::wstring path = L"game:" + std::wstring(name.begin(), name.end());
        for (const auto& c : cases) {
            WriteDisc(name, c.second);
            int live = LiveObjects();
            EXPECT_EQ(Import(name), nullptr) << c.first;
            EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, path.c_str()), 1) << c.first;
            EXPECT_EQ(TakeErrors(), 1) << c.first;
            EXPECT_EQ(LiveObjects(), live) << c.first;
            EXPECT_EQ(Import(name, existing), nullptr) << c.first;
            EXPECT_EQ(TakeErrors(), 1) << c.first;
            EXPECT_EQ(existing->GetFormat(), uint32_t(FTexture::FORMAT_L8)) << c.first;
            EXPECT_EQ(Block(existing), kept) << c.first;
            EXPECT_EQ(existing->GetResID(), id) << c.first;
        }
        existing->Release();
    }

    static Bytes Block(const FTexture* texture) {
        const uint8_t* data = texture->GetPixelData();
        return data ? Bytes(data, data + texture->GetBlockSize()) : Bytes();
    }

    ScratchRoots m_Roots;
};
