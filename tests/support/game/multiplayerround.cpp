#include "support/game/multiplayerround.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/input/inputdevice.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gxhost.h"
#include "platform/kpad/kpad.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/reportcapture.h"

// The storage image linked into zbwii.
extern const unsigned char g_IntroImage[];
extern const std::size_t g_IntroImageSize;

namespace multiplayerround {

// ---- the built disc behind the harness's files ----------------------------------------

// The built disc's files by their relative path in lower case, each read
// once per process: every round reads the same disc, and a round's start-up
// alone asks for more than a hundred of its storages.
class DiscFileCache {
public:
    // The file's bytes, or null when the disc has no such file.
    static const std::vector<uint8_t>* Get(const std::string& relative) {
        static DiscFileCache cache;
        std::lock_guard<std::mutex> lock(cache.m_Mutex);
        std::string key = relative;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        auto found = cache.m_Files.find(key);
        if (found == cache.m_Files.end()) {
            Entry entry;
            if (cache.m_Paths.empty()) cache.m_Paths = Index();
            const auto path = cache.m_Paths.find(key);
            entry.Found = path != cache.m_Paths.end() && Read(path->second, &entry.Bytes);
            found = cache.m_Files.emplace(key, std::move(entry)).first;
        }
        return found->second.Found ? &found->second.Bytes : nullptr;
    }

private:
    struct Entry {
        bool Found = false;
        std::vector<uint8_t> Bytes;
    };
    // The disc's files by their relative path in lower case ("/" between
    // folders): letter case is ignored as the disc ignores it.
    static std::map<std::string, std::filesystem::path> Index() {
        std::map<std::string, std::filesystem::path> paths;
        const std::filesystem::path disc(ORVIX_DISC_DIR);
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(disc, error), end; !error && it != end;
             it.increment(error)) {
            if (!it->is_regular_file(error)) continue;
            std::string key = it->path().lexically_relative(disc).generic_string();
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            paths.emplace(key, it->path());
        }
        return paths;
    }
    // The whole file, read at once.
    static bool Read(const std::filesystem::path& file, std::vector<uint8_t>* bytes) {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        if (!in) return false;
        // The storages' archives count their bytes in int.
        const std::streamoff size = in.tellg();
        if (size < 0 || size > std::streamoff(INT32_MAX)) return false;
        bytes->resize(size_t(size));
        in.seekg(0);
        return size == 0 || bool(in.read(reinterpret_cast<char*>(bytes->data()), size));
    }

    std::mutex m_Mutex;
    std::map<std::string, std::filesystem::path> m_Paths;
    std::map<std::string, Entry> m_Files;
};

// A file served from bytes owned elsewhere (the process's copy of the disc,
// the program's storage image), as the file system serves its cached copies
// and the built-in image: read only, little-endian, from position 0.
class SharedBytesArchive : public FArchive {
public:
    SharedBytesArchive(const uint8_t* data, size_t size) : m_pData(data), m_Size(size) {
        SetFlags(FLAG_LOADING | FLAG_SWAP);
    }
    int Close() override { return 1; }
    unsigned int Read(void* buffer, unsigned int count) override {
        if (!buffer || count == 0 || m_Position < 0 || size_t(m_Position) >= m_Size) return 0;
        const size_t left = m_Size - size_t(m_Position);
        const unsigned int n = count < left ? count : unsigned(left);
        std::memcpy(buffer, m_pData + m_Position, n);
        m_Position += int(n);
        return n;
    }
    // The disc cannot be written (the count never equals what was asked for).
    unsigned int Write(const void*, unsigned int) override { return unsigned(-1); }
    void Flush() override {}
    int Tell() override { return m_Position; }
    void Seek(int position) override { m_Position = position; }
    int Size() override { return int(m_Size); }

private:
    const uint8_t* m_pData;
    size_t m_Size;
    int m_Position = 0;
};

// The harness's files first, then the built disc: a storage the disc holds is
// read when the game first asks for it, so a round reads only the storages
// its level uses. The program's storage image is served as the program
// serves it, without a copy.
class BuiltDiscFiles : public FStorage::FileSource {
public:
    explicit BuiltDiscFiles(MemoryFiles* memory) : m_pMemory(memory) { FStorage::StaticSetFileSource(this); }
    ~BuiltDiscFiles() override { FStorage::StaticSetFileSource(m_pMemory); }
    BuiltDiscFiles(const BuiltDiscFiles&) = delete;
    BuiltDiscFiles& operator=(const BuiltDiscFiles&) = delete;

    FArchive* Open(const wchar_t* path, uint32_t mode) override {
        if (!path) return nullptr;
        const std::string key = Key(path);
        if (key == "ui/intro.ovs") return new (L"BuiltDiscFiles") SharedBytesArchive(g_IntroImage, g_IntroImageSize);
        if (!m_Taken.count(key)) {
            if (FArchive* archive = m_pMemory->Open(path, mode)) return archive;
            if (!Take(path)) return nullptr;
        }
        const std::vector<uint8_t>* bytes = DiscFileCache::Get(key);
        return new (L"BuiltDiscFiles") SharedBytesArchive(bytes->data(), bytes->size());
    }
    void FindFiles(const wchar_t* pattern, FTArray<FString>& names) override { m_pMemory->FindFiles(pattern, names); }

    // Puts the disc's file in the place of the harness's (an empty stand-in
    // the game preloads); false when the disc has no such file.
    bool Take(const std::wstring& path) {
        const std::string key = Key(path);
        if (!DiscFileCache::Get(key)) return false;
        if (m_Taken.insert(key).second) taken.push_back(key);
        return true;
    }

    std::vector<std::string> taken;

private:
    // A path as the disc's files are found: "game:" and leading slashes
    // dropped, "/" between folders, in lower case.
    static std::string Key(const std::wstring& path) {
        std::string key;
        for (wchar_t c : path) key += c == L'\\' ? '/' : char(std::tolower(static_cast<unsigned char>(char(c))));
        if (key.rfind("game:", 0) == 0) key.erase(0, 5);
        while (!key.empty() && key[0] == '/') key.erase(0, 1);
        return key;
    }

    MemoryFiles* m_pMemory;
    std::set<std::string> m_Taken;
};

// ---- the screen doubles ----------------------------------------------------------------

// The multiplayer summary screen: keeps what each summary it is handed says.
class SummaryScreen : public RecordingScreen, public ZBWiiLevelSummaryScreen {
public:
    void SetLevelSummary(FObject* summary) override {
        summaries++;
        const ZBWiiSummaryMP* mp = dynamic_cast<const ZBWiiSummaryMP*>(summary);
        if (!mp) return;
        kind = mp->GetRankingKind();
        entries.clear();
        for (int i = 0; i < mp->GetPlayers().GetCount(); i++) entries.push_back(mp->GetPlayers()[i]);
    }
    int summaries = 0;
    uint8_t kind = 0;
    std::vector<ZBWiiSummaryMP::PlayerData> entries;
};

template <class T>
T* EnsureScreen(ZBWiiGame* game, uint32_t id) {
    if (!game->GetUIContext(id)) {
        FUIContext* made = game->CreateUIContext(id);
        if (!made) return nullptr;
        game->SetUIContext(id, static_cast<ZBWiiUIContext*>(made));
        made->Release();
    }
    return dynamic_cast<T*>(game->GetUIContext(id));
}

// ---- the game ---------------------------------------------------------------------------

// The play modes' walk over the players' records, for the round's own steps.
struct Players : ZBWiiPlayMode {
    using ZBWiiPlayMode::StaticForEachUserData;
};

// The game as the program runs it, one step per pass and drawn as the
// program draws it (every second step): what a drawn frame leaves behind
// (the parts' bone matrices refreshed for drawing, the picture captured and
// dimmed behind the countdown, which holds the level still) is what the
// players' pointers meet, so a round without drawing would pick other parts
// than the program does. Nobody sees the pictures: the graphics layer takes
// every call but rasterises nothing. The round's steps are taken before each
// of the game's own: once the start-up steps have run, the
// players sign in on their seats and the level is chosen and loaded in the
// multiplayer mode; once it is in, its task shows, the countdown runs out
// and the run starts; the loop ends at the level's end or once the round's
// time has run out.
class FRoundGame : public ZBWiiGame {
    FDECLARE_CLASS(FRoundGame, ZBWiiGame)

public:
    FRoundGame() {}
    void Tick(float dt, uint32_t renderStep) override {
        const int64_t step = KPADHostGetStep();
        if (phase == PHASE_WAITING) Choose(step);
        if (phase == PHASE_LOADING) Show(step);
        if (phase == PHASE_COUNTDOWN) Count(step);
        ZBWiiGame::Tick(dt, renderStep);
        if (phase == PHASE_RUNNING && (outcome->Ended || step >= lastStep)) {
            Finish();
            Quit(0);
        }
    }
    void Fail(const std::string& fault) {
        if (outcome->Fault.empty()) outcome->Fault = fault;
        phase = PHASE_DONE;
        Quit(0);
    }
    ZBWiiMultiPlayerMode* Mode() {
        ZBWiiMode* mode = GetModeObject(MODE_MULTI_PLAYER);
        return mode && mode->IsKindOf(ZBWiiMultiPlayerMode::StaticGetClass()) ? static_cast<ZBWiiMultiPlayerMode*>(mode)
                                                                                 : nullptr;
    }
    // The players sign in on their seats (as the sign-in screens seat them)
    // and the level is chosen, as its level choice would.
    void Choose(int64_t step) {
        const bool started = (GetDoneFlags() & DONE_UI_SETTINGS) && GetStartUpQueueLength() == 0;
        ZBWiiMultiPlayerMode* mode = Mode();
        if (!started || !mode) return;
        std::vector<ZBWiiUserData*> seats(size_t(round->players), nullptr);
        Players::StaticForEachUserData([&](FUser* user, ZBWiiUserData* data) {
            const int index = user->GetUserIndex();
            if (index >= 0 && index < round->players && user->GetUserState() >= 2) seats[size_t(index)] = data;
        });
        for (int seat = 0; seat < round->players; seat++) {
            if (seats[size_t(seat)]) continue;
            if (step >= kSignInSteps) {
                Fail("remote " + std::to_string(seat) + " is not connected by step " + std::to_string(step) +
                     ": the script must connect a remote for every player");
            }
            return;
        }
        for (int seat = 0; seat < round->players; seat++) {
            ZBWiiUserData* data = seats[size_t(seat)];
            data->GetUser()->SetUserState(3);
            data->SetPlayerNumber(seat);
        }
        InitProfiles();
        SetActiveProfile(0);
        ZBWiiProfile* profile = GetActiveProfile();
        if (!profile) return Fail("the game has no profile");
        if (!profile->GetLevelProgress(ZBWiiMultiPlayerMode::PACK_SETS, set->chapter, level->Level)) {
            return Fail("the profile keeps no progress of chapter " + std::to_string(set->chapter) + ", level " +
                        std::to_string(level->Level));
        }
        outcome->PlayedBefore = Played(profile);
        task = EnsureScreen<RecordingScreen>(this, ZBWiiPlayMode::SCREEN_MESSAGE_LARGE);
        countdown = EnsureScreen<CountdownDouble>(this, ZBWiiMultiPlayerMode::SCREEN_COUNTDOWN);
        summary = EnsureScreen<SummaryScreen>(this, ZBWiiMultiPlayerMode::SCREEN_MP_SUMMARY);
        if (!task || !countdown || !summary) return Fail("the screen doubles were not made");
        ZBWiiLevelSlotInfo* slot = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
        slot->category = set->set;
        slot->chapterIndex = set->chapter;
        slot->levelIndex = level->Level;
        SetCurrentLevelSlotInfo(slot);
        slot->Release();
        LoadLevelInfo request;
        request.Path = FString(path.c_str());
        request.Group = set->set;
        request.Level = level->Level;
        request.PlayerCount = round->players;
        request.ModeId = MODE_MULTI_PLAYER;
        LoadLevel(&request);
        mode->AddEventHandler(ZBWiiMode::EventIDLevelEnd, this, static_cast<HANDLER>(&FRoundGame::LevelEnded));
        phase = PHASE_LOADING;
    }
    // Once the level and its theme are in: the task, and at once the
    // countdown (the task box's button), which the players wait out.
    void Show(int64_t step) {
        ZBWiiMultiPlayerMode* mode = Mode();
        if (!IsLevelLoaded() || !GetThemeLoaded() || GetCurrentMode() != mode) {
            if (step >= kLoadSteps) Fail("the level is not loaded by step " + std::to_string(step));
            return;
        }
        if (VURorAvuveDezi* info = mode->GetLevelInfo()) outcome->LevelFlags = info->GetLevelFlags();
        // The loading curtain opens on the task.
        mode->Reset();
        NextUIContext(ZBWiiPlayMode::SCREEN_MESSAGE_LARGE, ZBWiiMultiPlayerMode::SCREEN_COUNTDOWN, 0);
        if (mode->GetPlayState() != ZBWiiPlayMode::PLAY_COUNTDOWN) return Fail("the countdown did not start");
        countdownStep = step;
        // The script's run begins with the level's run.
        for (KPADHostScriptEntry& entry : remotes->Entries) {
            if (entry.Step >= kHeldBack) entry.Step = entry.Step - kHeldBack + step + kEndSteps;
        }
        phase = PHASE_COUNTDOWN;
    }
    // The countdown's last moments come once the picture behind it has
    // dimmed; its end once the level has brightened again: the run starts.
    void Count(int64_t step) {
        ZBWiiMultiPlayerMode* mode = Mode();
        if (step == countdownStep + kPreEndSteps) {
            countdown->Raise(ZBWiiMultiPlayerMode::kPreEnd);
            if (mode->GetPlayState() != ZBWiiPlayMode::PLAY_BUILDING) {
                Fail("the countdown's last moments did not lead to building");
            }
            return;
        }
        if (step < countdownStep + kEndSteps) return;
        countdown->Raise(ZBWiiMultiPlayerMode::kEnd);
        if (mode->GetPlayState() != ZBWiiPlayMode::PLAY_START) return Fail("the countdown's end did not start the run");
        FRenderer* renderer = GetRenderer();
        if (renderer && renderer->IsKindOf(ZBWiiRenderer::StaticGetClass()) &&
            (static_cast<ZBWiiRenderer*>(renderer)->GetFlags() & ZBWiiPlayMode::RENDER_FROZEN)) {
            return Fail("the picture is still dimmed as the run starts");
        }
        if (mode->GetPlayerCount() != round->players) return Fail("the mode lost its player count");
        if (!ShowCursors()) return Fail("a seated player's pointer has not loaded: it would not follow the remote");
        outcome->RunStep = step;
        lastStep = step + int64_t(round->seconds) * 60;
        phase = PHASE_RUNNING;
    }
    // The seated players' pointers show where their remotes point, as the
    // sign-in screens leave them. False when a seated player's pointer has
    // not loaded (its sprites from the storage "UI"): until it has, it takes
    // no pointer moves.
    bool ShowCursors() {
        FInputDevice* input = m_pMainViewport ? m_pMainViewport->GetInputDevice() : nullptr;
        bool loaded = true;
        Players::StaticForEachUserData([input, &loaded](FUser*, ZBWiiUserData* player) {
            ZBWiiMotionCursor* cursor = player->GetPlayerNumber() >= 0 ? player->GetMotionCursor() : nullptr;
            if (!cursor) return;
            loaded = loaded && cursor->IsLoaded();
            cursor->RaiseFlags(ZBWiiMotionCursor::FLAG_WRITTEN_WITH_TAKES | ZBWiiMotionCursor::FLAG_DRAWN |
                               ZBWiiMotionCursor::FLAG_TAKES_POINTER);
            if (input && cursor->GetDeviceID() >= 0) cursor->SetPosition(input->GetMousePosition(cursor->GetDeviceID()));
        });
        return loaded;
    }
    void LevelEnded(FObject*, void* arguments) {
        if (outcome->Ended) return;
        const ZBWiiPlayMode::LevelEndArgs* args = static_cast<const ZBWiiPlayMode::LevelEndArgs*>(arguments);
        outcome->Ended = true;
        outcome->Result = args ? args->Result : -1;
        outcome->Mask = args ? uint32_t(args->PlayerMask) : 0u;
        outcome->EndStep = KPADHostGetStep();
        if (ZBWiiMultiPlayerMode* mode = Mode()) outcome->LevelTime = mode->GetLevelTime();
    }
    void Finish() {
        if (ZBWiiMultiPlayerMode* mode = Mode()) {
            mode->RemoveEventHandler(ZBWiiMode::EventIDLevelEnd, this, static_cast<HANDLER>(&FRoundGame::LevelEnded));
            if (!outcome->Ended) outcome->LevelTime = mode->GetLevelTime();
        }
        if (ZBWiiProfile* profile = GetActiveProfile()) outcome->PlayedAfter = Played(profile);
        outcome->Summaries = summary->summaries;
        outcome->RankingKind = summary->kind;
        outcome->Entries = summary->entries;
        SetCurrentLevelSlotInfo(nullptr);
        phase = PHASE_DONE;
    }
    bool Played(ZBWiiProfile* profile) {
        FLocked locked(profile->GetMutex());
        const ZBWiiProfile::LevelProgress* progress =
            profile->GetLevelProgress(ZBWiiMultiPlayerMode::PACK_SETS, set->chapter, level->Level);
        return progress && (progress->Flags & ZBWiiProfile::LEVEL_PLAYED);
    }

    // The remotes connect at step 0; the user manager hears of them within a few steps.
    static constexpr int64_t kSignInSteps = 60;
    static constexpr int64_t kLoadSteps = 600;
    // The countdown: its last moments a second after it opens (the picture
    // dims for half a second once drawn), its end 45 steps later (the level
    // brightens for half a second).
    static constexpr int64_t kPreEndSteps = 60;
    static constexpr int64_t kEndSteps = 105;
    // A script's steps are those of "zbwii --level --fast", whose level runs
    // from step 13: its lines before that step play at their steps (the
    // remotes connect and point), the others are held back until the
    // countdown has opened and then play at the same step of the round's run.
    static constexpr int64_t kScriptRunStep = 13;
    static constexpr int64_t kHeldBack = int64_t(1) << 40;
    enum Phase { PHASE_WAITING, PHASE_LOADING, PHASE_COUNTDOWN, PHASE_RUNNING, PHASE_DONE };
    Phase phase = PHASE_WAITING;
    int64_t lastStep = 0;
    int64_t countdownStep = 0;
    const MultiPlayerSet* set = nullptr;
    const RoundLevel* level = nullptr;
    const RoundLine* round = nullptr;
    std::wstring path;
    RoundOutcome* outcome = nullptr;
    KPADHostScript* remotes = nullptr;
    RecordingScreen* task = nullptr;
    CountdownDouble* countdown = nullptr;
    SummaryScreen* summary = nullptr;
};
FIMPLEMENT_CLASS(FRoundGame, ZBWiiGame)

}  // namespace multiplayerround

bool ReadRoundFile(const std::filesystem::path& path, std::vector<RoundLine>* rounds, std::string* error) {
    rounds->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path.string() + ": cannot be read";
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Up to every set's most: a round past its own level's set is refused
    // where the level is played.
    return ZBLevelTable::ParseRounds(path.string(), text, 4, *rounds, *error);
}

RoundOutcome PlayMultiPlayerRound(const RoundLevel& level, const RoundLine& round, const KPADHostScript& script) {
    using namespace multiplayerround;
    RoundOutcome outcome;
    const MultiPlayerSet* set = FindMultiPlayerSet(level.Set);
    if (!set) {
        outcome.Fault = "there is no multiplayer set " + std::to_string(level.Set);
        return outcome;
    }
    // Only the players' remotes answer.
    KPADHostScript remotes;
    for (KPADHostScriptEntry entry : script.Entries) {
        if (entry.Remote >= round.players) continue;
        if (entry.Step >= FRoundGame::kScriptRunStep) {
            entry.Step = entry.Step - FRoundGame::kScriptRunStep + FRoundGame::kHeldBack;
        }
        remotes.Entries.push_back(entry);
    }
    char discPath[32];
    std::snprintf(discPath, sizeof discPath, "Levels/mp/%d/%02d.zbl", level.Set, level.Level);
    const std::string mapped = std::string("/") + discPath;
    std::string reason;
    // The remote layer counts its steps from the game's first, as in the program.
    KPADHostReset();
    {
        GameHarness harness{GameHarness::BuiltInIntro()};
        RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextMessageLarge");
        RegisterScreenDouble<CountdownDouble>("ZBWiiUIContextMPCountDown");
        RegisterScreenDouble<SummaryScreen>("ZBWiiUIContextMPSummary");
        BuiltDiscFiles disc(harness.files);
        // The storages a level's parts and theme need of those the game
        // preloads, and "UI", whose sprites the players' pointers load.
        for (const wchar_t* preloaded :
             {L"Parts/partscommon.ovs", L"UI/ui.ovs", L"UI/uisounds.ovs", L"Themes/caribbean.ovs",
              L"Themes/constructionroom.ovs", L"Themes/crystal.ovs", L"Themes/desert.ovs", L"Themes/greenland.ovs"}) {
            if (!disc.Take(preloaded)) {
                ADD_FAILURE() << "the built disc has no storage "
                              << std::string(preloaded, preloaded + std::wcslen(preloaded));
            }
        }
        if (!DVDHostMapFile(mapped.c_str(), level.File.c_str(), &reason)) {
            outcome.Fault = level.File.string() + ": cannot be read (" + reason + ")";
            return outcome;
        }
        KPADHostSetStepHook(KPADHostApplyScript, &remotes);
        const bool drawing = GXHostDrawing();
        GXHostSetDrawing(false);
        FRoundGame::StaticGetClass();
        FRoundGame* game = new (nullptr, FName("Zorbix Wii"), FName::NONE, 0) FRoundGame();
        if (game) {
            // As "zbwii --level" runs: past the front end.
            game->SetFrontEnd(0);
            game->set = set;
            game->level = &level;
            game->round = &round;
            game->path = std::wstring(discPath, discPath + std::strlen(discPath));
            game->outcome = &outcome;
            game->remotes = &remotes;
            game->SetOneStepPerPass(1);
            // The loop's guard: the start-up, the load and the round's time.
            game->QuitAfterSteps(FRoundGame::kLoadSteps + FRoundGame::kEndSteps + int64_t(round.seconds) * 60 + 60);
            {
                ReportCapture report;
                game->Run();
            }
            if (outcome.Fault.empty() && game->phase != FRoundGame::PHASE_DONE) {
                outcome.Fault = game->phase == FRoundGame::PHASE_RUNNING ? "the loop ended before the round's time"
                                                                         : "the round never started";
            }
            game->Release();
        } else {
            outcome.Fault = "the game object cannot be created";
        }
        FRoundGame::StaticUnregisterClass();
        GXHostSetDrawing(drawing);
        KPADHostSetStepHook(nullptr, nullptr);
        DVDHostMapFile(nullptr, nullptr);
        outcome.DiscStorages = disc.taken;
    }
    KPADHostReset();
    return outcome;
}
