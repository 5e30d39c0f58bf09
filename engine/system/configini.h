// The configuration over INI texts. Each text is a blob of the built-in storage
// "Intro" named after the file; files are read on first use and stay loaded
// until they are flushed with unload or the configuration exits.
#pragma once

#include <cstdint>

#include "engine/core/map.h"
#include "engine/system/config.h"
#include "engine/system/str.h"

class FConfigINI : public FConfig {
public:
    // One INI text in memory: sections in the order first seen, each with its
    // keys in the order first seen. Names compare exactly (case-sensitive).
    class File {
    public:
        typedef FTMap<FString, FString> Section;

        // Longest line a text may hold, in characters; a longer line is
        // refused with a logged error (a text that has such a line is damaged).
        static constexpr unsigned long MAX_LINE = 4096;
        // Longest file name, in characters: the 8-bit form of the name, with
        // its terminator, must fit the 128 bytes of a storage path.
        static constexpr unsigned long MAX_NAME = 127;

        File();
        ~File();
        File(const File&) = delete;
        File& operator=(const File&) = delete;

        // Reads the text name from the storage "Intro". A missing text leaves
        // the file empty and is not an error; 0 when the name is refused or the
        // text is damaged (all logged).
        int Read(const wchar_t* name);
        // Replaces the sections with those of the text bytes (size bytes): 8-bit
        // text, one byte per character up to the first 0 byte, after a UTF-8
        // byte-order mark if there is one; or UTF-16 after its byte-order
        // mark. 0 when the text is not read whole, logged: a line with a stray
        // control character or an over-long line is left out (the other lines
        // stand); UTF-16 without a mark is not read at all. name is for the
        // messages.
        int ReadText(const wchar_t* name, const char* bytes, unsigned long size);
        // When the file is dirty: clears the flag and composes the text. There
        // is nowhere to store the text, so it is discarded.
        void Write(const wchar_t* name);
        // The written form of the file: "[section]\r\n", "key = value\r\n" per
        // key (values with a space or tab in double quotes), "\r\n" after each section.
        void Compose(FString& text);

        // Drops every section.
        void Empty();
        // The section of that name, or null; AddSection adds it when missing.
        Section* FindSection(const wchar_t* name);
        Section* AddSection(const wchar_t* name);
        int GetSectionCount() const { return m_Sections.GetCount(); }

        uint32_t IsDirty() const { return m_Dirty; }
        void SetDirty(uint32_t dirty) { m_Dirty = dirty; }

    private:
        // Parses a terminated wide text of length characters.
        int Parse(const wchar_t* name, const wchar_t* text, unsigned long length);

        FTMap<FString, Section*> m_Sections;
        uint32_t m_Dirty;
    };

    // The base name is kept, not copied: it must outlive the configuration.
    explicit FConfigINI(const wchar_t* baseName);
    ~FConfigINI() override;
    FConfigINI(const FConfigINI&) = delete;
    FConfigINI& operator=(const FConfigINI&) = delete;

    // The loaded file of that name (null: the base name), adding it when it is
    // not loaded yet and, unless noRead is not 0, reading it. Null before Init.
    File* FindFile(const wchar_t* file, int noRead);

    // Creates the map of loaded files; 0 when it cannot be made. No file is
    // read here: each, the base file among them, is read at its first use
    // (through the storages, so the object system must be up by then).
    int Init() override;
    void Exit() override;
    void Flush(int unload, const wchar_t* file) override;

    const wchar_t* GetString(const wchar_t* section, const wchar_t* key, const wchar_t* file) override;
    int GetString(const wchar_t* section, const wchar_t* key, wchar_t* buffer, unsigned long size,
                  const wchar_t* file) override;
    int GetString(const wchar_t* section, const wchar_t* key, FString* value, const wchar_t* file) override;
    int GetBool(const wchar_t* section, const wchar_t* key, int* value, const wchar_t* file) override;
    int GetInt(const wchar_t* section, const wchar_t* key, int* value, const wchar_t* file) override;
    int GetFloat(const wchar_t* section, const wchar_t* key, float* value, const wchar_t* file) override;

    // A setter never reads the file: a file first touched by a setter starts empty.
    // SetString stores the value and marks the file dirty unless the key
    // already holds the same text ignoring letter case.
    void SetString(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file) override;
    void SetBool(const wchar_t* section, const wchar_t* key, int value, const wchar_t* file) override;
    void SetInt(const wchar_t* section, const wchar_t* key, int value, const wchar_t* file) override;
    void SetFloat(const wchar_t* section, const wchar_t* key, float value, const wchar_t* file) override;

    void EmptySection(const wchar_t* section, const wchar_t* file) override;

    const wchar_t* GetBaseName() const { return m_pBaseName; }

private:
    // The stored value of section and key in file (read if needed), or null.
    FString* FindValue(const wchar_t* section, const wchar_t* key, const wchar_t* file);
    // Drops every loaded file, or only the one of that name.
    void Unload(const wchar_t* file);

    const wchar_t* m_pBaseName;
    FTMap<FString, File*>* m_pFiles;
};
