// One run of the storage tool: the engine is up (with the tool's log device
// and file system) while the session lives, and the tool's commands work
// through the engine's own storage reader and writer, importers and codecs,
// so what the tool writes is what the engine reads. Each command returns 0 on
// success and 1 on failure; every failure is logged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/name.h"
#include "tools/ovsfilesystem.h"
#include "tools/ovslog.h"
#include "tools/ovsmanifest.h"

class FObject;
class FStorage;

class FOvsSession {
public:
    // Starts the engine; errors and warnings go to errors (null: only kept in the log).
    explicit FOvsSession(FILE* errors);
    // Ends the engine, with every storage the session loaded.
    ~FOvsSession();

    // The tool's command line (without the program's name): prints the usage
    // to out for --help or -h, the engine's version for --version, and to
    // errors with 2 for wrong arguments (an unknown language included);
    // otherwise runs the command in a session of its own and returns its result.
    static int RunCommand(const std::vector<std::string>& args, FILE* out, FILE* errors);

    // The command once build's defines are taken out of it.
    static int RunGivenCommand(const std::vector<std::string>& args, const std::map<std::string, std::string>& defines,
                               FILE* out, FILE* errors);

    FOvsSession(const FOvsSession&) = delete;
    FOvsSession& operator=(const FOvsSession&) = delete;

    // Writes the storage that the manifest file describes to outPath; refuses
    // an outPath that is the manifest or a file it names.
    int Build(const std::string& manifestPath, const std::string& outPath);
    // The bytes of the storage a parsed manifest describes; its files are
    // found from the manifest's folder, and every message names the manifest
    // and the line. False (logged) when an entry cannot be stored.
    bool BuildImage(const FOvsManifest& manifest, const std::string& manifestPath, std::vector<uint8_t>& image);
    // Prints the storage's header and one line per object: index, language,
    // stored and decoded bytes, class and path. Fails when an object's data
    // cannot be decoded (the other objects are still listed).
    int List(const std::string& storagePath, FILE* out);
    // Loads every object of the storage through the engine and logs each one
    // that fails; prints one line with the counts. 1 when any failed.
    int Check(const std::string& storagePath, FILE* out);
    // Writes the object at objectPath to outPath: a blob's bytes, or a text as
    // UTF-16 little-endian after the mark FF FE. language is a language name
    // or number; empty picks the path's only entry or its neutral one.
    int Extract(const std::string& storagePath, const std::string& objectPath, const std::string& language,
                const std::string& outPath);

    // Writes the object at objectPath (its only entry or its neutral one)
    // with the engine's exporter for its class and the extension of outPath.
    int Export(const std::string& storagePath, const std::string& objectPath, const std::string& outPath);

    // Values for ${NAME} in the font files of manifests ("--define NAME=VALUE").
    void SetDefines(const std::map<std::string, std::string>& defines) { m_Defines = defines; }
    // The file a manifest's entry names, found from the manifest's folder,
    // with ${NAME} in a font file filled from the defines; false with a
    // reason for a name not defined.
    bool GetEntryFile(const FOvsManifest::Entry& entry, const std::string& folder, std::string& file,
                      std::string& reason) const;
    // The name and value of a "--define" argument NAME=VALUE; false when it
    // has no "=" or the name is not a C identifier.
    static bool ParseDefine(const std::string& text, std::string& name, std::string& value);

    FOvsLog& GetLog() { return m_Log; }
    FOvsFileSystem& GetFileSystem() { return m_FileSystem; }

private:
    // Loads the storage's object at index (its own language) and describes it
    // in summary; false with a reason when it cannot be loaded or the engine
    // logs errors reading it. The object and the outers it loaded are let go.
    // languages: each path's language (PathLanguages), to find loaded outers.
    bool LoadForSummary(FStorage* storage, int index, const std::unordered_map<std::string, uint32_t>& languages,
                        std::string& summary, std::string& reason);
    // The name of the description at index in every language the storage
    // holds ("english \"Crate\", german \"Kiste\""), or "none".
    std::string DescriptionNames(FStorage* storage, int index,
                                 const std::unordered_map<std::string, uint32_t>& languages);
    // Loads the storage and the entry of objectPath in the language (empty:
    // the path's only entry or its neutral one); null, logged, when there is
    // none. The caller releases the object and the outers it loaded.
    FObject* LoadEntry(const std::string& storagePath, const std::string& objectPath, const std::string& language);

    // Makes the fonts and sprite sets of the entry (its object first, the
    // objects stored with it after); false, logged, when it cannot.
    bool BuildUiEntry(const FOvsManifest::Entry& entry, const std::string& filePath, FObject* outer,
                      const FName& name, const FName& storageName, const std::map<std::string, FObject*>& byPath,
                      std::vector<FObject*>& made);

    FOvsLog m_Log;
    FOvsFileSystem m_FileSystem;
    std::map<std::string, std::string> m_Defines;
};
