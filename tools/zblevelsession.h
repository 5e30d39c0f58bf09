// One run of the levels tool: the engine and the game's classes are up
// (with the tool's log device and the storage tool's host file system)
// while the session lives. The parts read their models from the disc
// folder's storages, as in the game: some parts make connection slots only
// once their model has loaded, so a part record reads as the game reads it
// only with its storage at hand. The commands show a level file, take it apart
// into its JSON form, make a level from that form and check a level through
// the game's importer and exporter. Each command returns 0 on success and 1
// on failure; every failure is logged on the error stream as "zblevel: ...".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/system/textdevice.h"
#include "tools/ovsfilesystem.h"

class ZBLevelSession {
public:
    // The tool's log device: warnings and errors go to the error stream,
    // each line prefixed "zblevel: "; the lines are kept for the caller.
    class Log : public FTextDevice {
    public:
        explicit Log(FILE* errors);
        void Serialize(FORMAT level, const wchar_t* text) override;
        const std::wstring& GetText() const { return m_Text; }
        int GetErrorCount() const { return m_ErrorCount; }
        void Clear();

    private:
        FILE* m_pErrors;
        std::wstring m_Text;
        int m_ErrorCount;
    };

    // Starts the engine and registers the game's classes; the storages are
    // searched for in disc's folders as the game searches its disc (none
    // when disc is empty).
    explicit ZBLevelSession(FILE* errors, const std::string& disc = std::string());
    ~ZBLevelSession();

    ZBLevelSession(const ZBLevelSession&) = delete;
    ZBLevelSession& operator=(const ZBLevelSession&) = delete;

    // The folder "disc" beside the program, as the game finds its disc.
    static std::string DefaultDiscFolder();

    // The tool's command line (without the program's name): the usage for
    // --help or -h, the engine's version for --version, the usage on errors
    // with 2 for wrong arguments; otherwise the command's result.
    static int RunCommand(const std::vector<std::string>& args, FILE* out, FILE* errors);

    // image: the input is the big-endian level image of a profile slot.
    int Show(const std::string& path, bool image, FILE* out);
    int Dump(const std::string& path, bool image, const std::string& outPath);
    // image: the level is written big-endian whatever the JSON says.
    int Build(const std::string& path, bool image, const std::string& outPath);
    // Imports the level through the game's importer and exports it again;
    // prints "FILE: N records, M parts read, K problems". 1 for unknown ids,
    // a damaged level, a record where reading stopped, a refused connection,
    // a part whose model did not load from the disc folder, or (a version 2
    // level) records that export to other bytes.
    int Check(const std::string& path, bool image, FILE* out);
    // For each level file: its dump, built again, must give the file's bytes,
    // and the level must pass Check (whose line it prints). Ends with
    // "N levels: same bytes, checked", or "F of N levels failed" and 1.
    int Verify(const std::vector<std::string>& paths, FILE* out);
    // Merges a level's source with its solution: solvedPath gets the level's
    // fixed parts followed by the solution's parts (each a bin part a player
    // places), startPath the fixed parts alone (the level as a run starts it,
    // its bin hidden). Refuses, naming the file and the key, a class without
    // a part, a bin part before a fixed part, a solution the bin does not
    // cover, a part outside the level's area, two parts in one cell, a part
    // whose model did not load from the disc folder and a connection to a
    // record or slot that does not exist or that the game refuses; then
    // neither level is left behind. Prints "LEVEL: F fixed
    // parts, B in the bin, S in the solution, K bonus objects".
    int Solve(const std::string& levelPath, const std::string& solutionPath, const std::string& solvedPath,
              const std::string& startPath, FILE* out);

    // The levels table of a document (content/README.md): made from the
    // single-player levels under levelsDir and their figures in the levels
    // configuration at iniPath (tools/zbleveltable.h), it replaces the text
    // between the document's two marker lines, the rest kept as it was.
    // Refuses a document without both markers once each, and a document that
    // is one of the sources; a document already up to date is left alone.
    // check: nothing is written; 1 when the table differs, naming the
    // command that makes it again.
    int Table(const std::string& levelsDir, const std::string& iniPath, const std::string& documentPath, bool check,
              FILE* out);
    // The multiplayer levels table of a document, made from the levels
    // under setsDir (<set>/NN.json) and their rounds files, between its own
    // marker lines; otherwise as Table.
    int MultiPlayerTable(const std::string& setsDir, const std::string& documentPath, bool check, FILE* out);

    Log& GetLog() { return m_Log; }
    const std::string& GetDiscFolder() const { return m_Disc; }
    // Why the disc folder serves no storage (empty when it is a folder).
    const std::string& GetDiscFault() const { return m_DiscFault; }

private:
    // A table of a document: what the messages call it, its marker lines
    // and the command that makes it again.
    struct TableKind {
        const char* what;
        const char* begin;
        const char* end;
        std::string command;
    };
    // Writes (or, check, compares) the table between the document's marker
    // lines; refuses a document that is one of the sources.
    int WriteTable(const std::string& documentPath, const std::vector<std::string>& sources, const std::string& table,
                   const TableKind& kind, size_t count, bool check, FILE* out);
    // The host file system, which also lists a folder's files for the
    // storage search.
    class DiscFiles : public FOvsFileSystem {
    public:
        using FOvsFileSystem::FindFiles;
        // The names of the regular files in the pattern's folder that match
        // its last part ("/disc/Parts/*.ovs"), sorted; none when the folder
        // cannot be read.
        void FindFiles(const wchar_t* pattern, FTArray<FString>& names) override;
    };

    Log m_Log;
    DiscFiles m_FileSystem;
    std::string m_Disc;       // as given
    std::string m_DiscFault;  // why the disc folder serves nothing (empty when it serves)
};
