// What the texture file fuzz targets share: a file system that serves the
// current input as every file to read and takes every file written, and one
// run of an input: the file imported as a texture by the path's extension,
// and what imports exported as DDS and as TGA and converted to A8R8G8B8.
// The engine, with every class family, starts once per process and restarts
// after an input that left objects alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/app/registration.h"
#include "engine/core/archive.h"
#include "engine/core/export.h"
#include "engine/core/import.h"
#include "engine/graphics/exporttexturedds.h"
#include "engine/graphics/exporttexturetga.h"
#include "engine/graphics/importtexturedds.h"
#include "engine/graphics/importtexturetga.h"
#include "engine/graphics/texture.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"

namespace texturefuzz {

// The input, read in place (values little-endian, as file archives are).
class InputFile : public FArchive {
public:
    InputFile(const uint8_t* data, size_t size) : m_pData(data), m_Size(size), m_Position(0) {
        SetFlags(FLAG_LOADING | FLAG_SWAP);
    }
    int Close() override {
        SetFlags(0);
        return 1;
    }
    unsigned int Read(void* buffer, unsigned int count) override {
        if (m_Position < 0 || static_cast<size_t>(m_Position) >= m_Size) return 0;
        size_t n = m_Size - static_cast<size_t>(m_Position);
        if (n > count) n = count;
        memcpy(buffer, m_pData + m_Position, n);
        m_Position += static_cast<int>(n);
        return static_cast<unsigned int>(n);
    }
    unsigned int Write(const void*, unsigned int) override { return 0; }
    void Flush() override {}
    int Tell() override { return m_Position; }
    void Seek(int position) override { m_Position = position; }
    int Size() override { return static_cast<int>(m_Size); }

private:
    const uint8_t* m_pData;
    size_t m_Size;
    int m_Position;
};

// A file written: its bytes are counted and dropped.
class OutputFile : public FArchive {
public:
    OutputFile() : m_Written(0) { SetFlags(FLAG_SAVING | FLAG_SWAP); }
    int Close() override {
        SetFlags(0);
        return 1;
    }
    unsigned int Read(void*, unsigned int) override { return 0; }
    unsigned int Write(const void*, unsigned int count) override {
        m_Written += count;
        return count;
    }
    void Flush() override {}
    int Tell() override { return static_cast<int>(m_Written); }
    void Seek(int) override {}

private:
    uint64_t m_Written;
};

class InputFileSystem : public FFileSystem {
public:
    void Set(const uint8_t* data, size_t size) {
        m_pData = data;
        m_Size = size;
    }

    void Init() override {}
    void Exit() override {}
    void AddRootPath(const wchar_t*) override {}
    void RemoveRootPath(const wchar_t*) override {}
    FArchive* CreateFileArchive(const wchar_t*, unsigned int mode, FTextDevice*) override {
        if (mode & MODE_WRITE) return new (L"OutputFile") OutputFile();
        return new (L"InputFile") InputFile(m_pData, m_Size);
    }
    uint32_t GetFileSize(const wchar_t*) override { return static_cast<uint32_t>(m_Size); }
    int Delete(const wchar_t*) override { return 0; }
    int Copy(const wchar_t*, const wchar_t*, int, PROGRESS, void*, int*) override { return 0; }
    FTArray<FindData> FindFiles(const wchar_t*) override { return FTArray<FindData>(FMEM_HEAP_DEFAULT); }
    int CreateDirectory(const wchar_t*) override { return 0; }
    int RemoveDirectory(const wchar_t*) override { return 0; }
    int RemoveMappedBuffer(const wchar_t*) override { return 0; }
    void SetLastResult(int) override {}
    int GetLastResult() override { return 0; }

private:
    const uint8_t* m_pData = nullptr;
    size_t m_Size = 0;
};

inline InputFileSystem g_Files;
inline FTextDeviceNull g_Log;
inline int32_t g_LiveAtStart = 0;

inline int32_t CountLiveObjects() {
    int32_t live = 0;
    for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
        if (FObject::StaticGetObject(i)) live++;
    }
    return live;
}

inline void Start() {
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(nullptr, nullptr, &g_Log, &g_Files, nullptr, families, familyCount);
    g_LiveAtStart = CountLiveObjects();
}

inline void Stop() {
    FtExit();
}

inline void DropReport(const char*, void*) {}

inline void Initialize() {
    // The report channel would fill the fuzzer's output.
    OSSetReportSink(DropReport, nullptr);
    Start();
}

// One input as the file at path (its extension chooses the importer).
inline void Run(const uint8_t* data, size_t size, const wchar_t* path) {
    g_Files.Set(data, size);
    FObject* object = FImport::StaticImportObject(path, FTexture::StaticGetClass(), nullptr, FName::NONE,
                                                  FName::NONE, nullptr, nullptr);
    if (object) {
        FTexture* texture = static_cast<FTexture*>(object);
        FExport::StaticExportObject(texture, L"fuzz.dds", nullptr, nullptr);
        FExport::StaticExportObject(texture, L"fuzz.tga", nullptr, nullptr);
        texture->SetFormat(FTexture::FORMAT_A8R8G8B8);
        texture->Release();
    }
    if (CountLiveObjects() != g_LiveAtStart) {
        Stop();
        Start();
    }
}

}  // namespace texturefuzz
