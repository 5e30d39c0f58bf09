/*
 * Plays small levels of parts step by step and records their motion bit for bit, so that two runs
 * can be compared exactly. The constructor sets up harness, game and level; parts then come from
 * classes found by name, from doubles with simple shapes, or from a level given as JSON. Run
 * starts the level, steps it, collects one row of words per step and stops it again. For a
 * comparison across processes the running test is started a second time with an environment
 * variable naming a file; that child writes its trace there as text and the parent parses it.
 */
#include "support/game/partscene.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/import.h"
#include "engine/core/memarchive.h"
#include "engine/core/storage.h"
#include "engine/math/quaternion.h"
#include "engine/math/random.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "game/app/zbwiigame.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "support/game/discfile.h"
#include "support/game/gameharness.h"
#include "support/game/partdouble.h"
#include "support/modules/physicsworld.h"
#include "support/modules/testdevices.h"
#include "tools/zblevelfile.h"

extern char** environ;

namespace partscene {
// Does two jobs: being set marks the process as the child, and its value is the file the child's
// trace goes to.
constexpr const char* kTraceVariable = "ORVIX_PARTSCENE_TRACE";

// Copies the bits instead of converting the value, so 1.0f gives 0x3f800000. Traces compared this
// way tell 0.0f from -0.0f, and a NaN equals itself when the bits agree.
uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The angle about z of a rotation (the level plane's turn).
float AngleOf(const FQuaternion& q) { return 2.0f * std::atan2(q.z, q.w); }

// The whole file, read in blocks (byte by byte, through the stream's
// iterators, reading a file took a tenth of a part suite's time).
std::vector<uint8_t> ReadFile(const std::filesystem::path& path, bool* ok) {
    // The flag says only whether the file could be opened. If not, the loop below is never entered
    // and the result is empty.
    std::ifstream in(path, std::ios::binary);
    *ok = bool(in);
    std::vector<uint8_t> bytes;
    std::vector<char> block(1 << 16);
    while (in) {
        in.read(block.data(), std::streamsize(block.size()));
        // The last read usually comes up short and ends the loop, but its bytes still count: a
        // file of 70000 bytes arrives as 65536 and then 4464, which is why gcount is used and not
        // the block's size.
        bytes.insert(bytes.end(), block.data(), block.data() + in.gcount());
    }
    return bytes;
}
}  // namespace partscene

// ---- trace -------------------------------------------------------------------------

void PartTraceRow::Add(float value) { m_Words.push_back(partscene::Bits(value)); }

// Reports the first difference only. Within a step the words both rows have are compared before
// the lengths, so {1, 2} against {1, 2, 3} gives "step 0: 2 words against 3"; the number of steps
// is looked at last, once the shared steps agree.
std::string PartTrace::Difference(const PartTrace& other) const {
    char text[160];
    for (size_t i = 0; i < rows.size() && i < other.rows.size(); i++) {
        const std::vector<uint32_t>& a = rows[i];
        const std::vector<uint32_t>& b = other.rows[i];
        for (size_t w = 0; w < a.size() && w < b.size(); w++) {
            if (a[w] == b[w]) continue;
            std::snprintf(text, sizeof text, "step %zu, word %zu: 0x%08x against 0x%08x", i, w, a[w], b[w]);
            return text;
        }
        if (a.size() != b.size()) {
            std::snprintf(text, sizeof text, "step %zu: %zu words against %zu", i, a.size(), b.size());
            return text;
        }
    }
    if (rows.size() != other.rows.size()) {
        std::snprintf(text, sizeof text, "%zu steps against %zu", rows.size(), other.rows.size());
        return text;
    }
    return "same";
}

// One line per step, each word as eight lower-case hexadecimal digits with a space between. A step
// without words becomes an empty line, which Parse turns back into an empty row, so the number of
// steps survives the trip.
std::string PartTrace::Text() const {
    std::string text;
    char word[12];
    for (const std::vector<uint32_t>& row : rows) {
        for (size_t w = 0; w < row.size(); w++) {
            std::snprintf(word, sizeof word, w ? " %08x" : "%08x", row[w]);
            text += word;
        }
        text += '\n';
    }
    return text;
}

bool PartTrace::Parse(const std::string& text) {
    rows.clear();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<uint32_t> row;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            // Takes just the form Text writes, so a word cut short or a stray message makes the
            // parse fail. The rows read before the bad word stay in place, and a caller has to
            // drop them.
            if (word.size() != 8 || word.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
            row.push_back(uint32_t(std::strtoul(word.c_str(), nullptr, 16)));
        }
        rows.push_back(std::move(row));
    }
    return true;
}

// ---- scene ---------------------------------------------------------------------------

PartScene::PartScene(uint32_t gravity) {
    ZBWiiTestPart::ResetScripts();
    harness = new GameHarness("[Game]\nPhysicsDevice = ZBWiiPhysicsDeviceBox2D\n");
    // The parts' storages are found by name among the disc's part and
    // system storages, as the program finds them.
    FStorage::StaticAddSearchPattern(L"Parts/*.ovs");
    FStorage::StaticAddSearchPattern(L"Systems/*.ovs");
    game = harness->MakeGame();
    harness->Init(game);
    ZBWiiTestPart::StaticGetClass();
    ZBWiiTestLogicPart::StaticGetClass();
    level = new (nullptr, FName("Level"), FName("Puzzle"), 0) FLevel();
    // Adds the particles flag to whatever flags the level already has.
    level->SetLevelFlags(level->GetLevelFlags() | FLevel::LEVEL_PARTICLES);
    level->EnableEditor(1);
    game->SetLevel(level);
    SpawnInfo(gravity);
}

PartScene::~PartScene() {
    // A run still going is ended first, which puts the level back in its editing state and
    // finishes the recorded voices before the parts are taken away.
    if (m_Running) Stop();
    FreeConnections();
    game->SetLevel(nullptr);
    if (level) {
        level->Empty();
        level->Release();
        level = nullptr;
    }
    game->Exit();
    ZBWiiTestPart::StaticUnregisterClass();
    ZBWiiTestLogicPart::StaticUnregisterClass();
    delete harness;
    ZBWiiTestPart::ResetScripts();
}

bool PartScene::UseDiscStorage(const char* path) {
    std::shared_ptr<const std::vector<uint8_t>> bytes = DiscFile(path);
    EXPECT_TRUE(bytes && !bytes->empty()) << "the build made no " << path;
    // EXPECT_TRUE only records a failure and carries on, so the same condition is tested again to
    // leave.
    if (!bytes || bytes->empty()) return false;
    std::string narrow(path);
    // Widens character by character, which holds for ASCII paths only.
    const std::wstring wide(narrow.begin(), narrow.end());
    harness->files->Add(wide, std::move(bytes));
    // A storage of that name the game has loaded already (an empty stand-in
    // of the harness) is read again from the new file.
    EXPECT_NE(FStorage::StaticLoadStorage(wide.c_str(), 1, 0), nullptr) << path;
    return true;
}

void PartScene::SpawnInfo(uint32_t gravity) {
    FObject* object =
        FObject::StaticConstructObject(VURorAvuveDezi::StaticGetClass(), level, FName::NONE, FName::NONE, 0);
    // On failure this returns from the function, which gtest allows only where nothing is
    // returned; it could not stand in the constructor itself.
    ASSERT_NE(object, nullptr);
    VURorAvuveDezi* info = static_cast<VURorAvuveDezi*>(object);
    info->SetStorage(level->GetStorage());
    info->SetGravity(gravity);
    level->SpawnEntity(info, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), 0);
    // Gives up the reference from construction; the level keeps the object from here on.
    info->Release();
}

void PartScene::BringIntoPlay(ZBWiiPart* part) {
    // What the modes do with every part of a loaded level and with a part just placed.
    part->RaiseEntityFlags(FEntity::FLAG_TICKABLE | FEntity::FLAG_CONSTRUCTED);
    part->UpdateTransform();
}

ZBWiiPart* PartScene::Spawn(const char* className, uint32_t cellX, uint32_t cellY) {
    FClass* partClass = FClass::StaticFindClass(className);
    EXPECT_TRUE(partClass && partClass->IsDerivedFrom(ZBWiiPart::StaticGetClass()) && partClass->IsConstructible())
        << className << " is no part class";
    // Repeats the expectation's test, as a class that is unknown, abstract or no part must not
    // reach the construction below.
    if (!partClass || !partClass->IsDerivedFrom(ZBWiiPart::StaticGetClass()) || !partClass->IsConstructible()) {
        return nullptr;
    }
    char name[80];
    // The counter is shared with SpawnDouble and goes up with each name, so parts of one class get
    // different names. A class name too long for the buffer is cut, not overrun.
    std::snprintf(name, sizeof name, "%s%d", className, m_Made++);
    FObject* object = FObject::StaticConstructObject(partClass, level, FName(name), FName::NONE, 0);
    EXPECT_NE(object, nullptr) << className;
    if (!object) return nullptr;
    object->SetStorage(level->GetStorage());
    // The harness's loader works jobs at once; a job left pending is worked
    // through here, as the level reader waits for its parts.
    for (int i = 0; i < 1000 && (object->GetFlags() & FObject::FLAG_JOB_PENDING); i++) {
        if (FObjectLoader* loader = FtGetObjectLoader()) loader->Tick(0.0f);
    }
    // The loop above gives up after 1000 ticks, so a job that never ends shows as a failed
    // expectation here and not as a hanging test.
    EXPECT_FALSE(object->GetFlags() & FObject::FLAG_JOB_PENDING) << className << " never finished loading";
    ZBWiiPart* part = static_cast<ZBWiiPart*>(object);
    // The cell has to be set before the spawn, because SpawnEntity is handed the position and
    // rotation that the part has after the move.
    part->SetGridCell(cellX, cellY);
    part->MoveToGrid(cellX, cellY);
    level->SpawnEntity(part, nullptr, part->GetPosition(), part->GetRotation(), -1);
    // Drops the reference from construction. The pointer returned is the level's, so a caller must
    // not release it.
    part->Release();
    BringIntoPlay(part);
    return part;
}

ZBWiiPart* PartScene::SpawnDouble(FModel* model, const FVector2& centre, float angle, bool fixed) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", fixed ? "Block" : "Loose", m_Made++);
    // A turn about z, with the angle in radians: a quarter turn gives z and w both about 0.707.
    // AngleOf is the way back, twice the arc tangent of z over w.
    FQuaternion rotation(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
    FEntity* entity = level->SpawnEntity(ZBWiiTestPart::StaticGetClass(), FName(name), nullptr,
                                         FVector3(centre.x, centre.y, 0.0f), rotation, -1);
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    part->SetModel(model);
    // Takes over the caller's reference to the model. The Block and Loose builders pass a freshly
    // made model straight in and keep nothing to release.
    model->Release();
    if (fixed) part->RaiseEntityFlags(FEntity::FLAG_STATIC);
    BringIntoPlay(part);
    return part;
}

ZBWiiPart* PartScene::Block(const FVector2& centre, const FVector2& halfSize, float angle) {
    TestShape shape;
    shape.type = FGeometry::TYPE_RECTANGLE;
    shape.halfSize = halfSize;
    return SpawnDouble(FtMakeTestPhysicsModel({shape}, {1.0f, 0.6f, 0.2f}), centre, angle, true);
}

// The floor's top lies at y = 0 (centre -0.5, half height 0.5) and the walls' inner faces at x =
// -8 and x = 8, which leaves a space 16 wide and open above. The walls run from y = -0.5 to 12.5,
// so they overlap the floor and no gap is left in the corners.
void PartScene::Box() {
    Block(FVector2(0.0f, -0.5f), FVector2(8.5f, 0.5f));
    Block(FVector2(-8.5f, 6.0f), FVector2(0.5f, 6.5f));
    Block(FVector2(8.5f, 6.0f), FVector2(0.5f, 6.5f));
}

ZBWiiPart* PartScene::LooseBall(const FVector2& centre, float radius, float density, float restitution) {
    TestShape shape;
    shape.type = FGeometry::TYPE_CIRCLE;
    shape.radius = radius;
    return SpawnDouble(FtMakeTestPhysicsModel({shape}, {density, 0.5f, restitution}), centre, 0.0f, false);
}

ZBWiiPart* PartScene::LooseBox(const FVector2& centre, const FVector2& halfSize, float density, float restitution) {
    TestShape shape;
    shape.type = FGeometry::TYPE_RECTANGLE;
    shape.halfSize = halfSize;
    return SpawnDouble(FtMakeTestPhysicsModel({shape}, {density, 0.5f, restitution}), centre, 0.0f, false);
}

bool PartScene::LoadLevelJson(const std::string& json) {
    ZBLevelFile file;
    std::string error;
    EXPECT_TRUE(file.FromJson(json, error)) << error;
    // Goes by the error text and not by the result of FromJson, so any text left there stops the
    // load.
    if (!error.empty()) return false;
    std::vector<uint8_t> bytes = file.Write();
    // Parts already in the level let go of each other before the import works on that same level.
    FreeConnections();
    // The byte order picks the way in: a little-endian level is written to the disc folder and
    // imported by its path, any other goes through a memory archive handed over in the import
    // options.
    if (file.little) {
        const std::filesystem::path path = harness->roots.Disc() / "partscene.zbl";
        {
            // The inner block closes the stream, so the bytes are all in the file before the
            // importer opens it.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        FImport::StaticImportObject(L"game:/partscene.zbl", FLevel::StaticGetClass(), nullptr, FName::NONE,
                                    FName::NONE, level, nullptr);
    } else {
        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
        if (!bytes.empty()) archive.Write(bytes.data(), unsigned(bytes.size()));
        archive.Close();
        ZBWiiImportLevelBINOptions* options = static_cast<ZBWiiImportLevelBINOptions*>(FObject::StaticConstructObject(
            ZBWiiImportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        // The options are given the address of a local archive, so the import has to finish and
        // the options be released before this block ends.
        options->SetMemArchive(&archive);
        FImport::StaticImportObject(L"partscene.zbl", FLevel::StaticGetClass(), nullptr, FName::NONE, FName::NONE,
                                    level, options);
        options->Release();
    }
    EXPECT_NE(Info(), nullptr);
    for (ZBWiiPart* part : Parts()) BringIntoPlay(part);
    return true;
}

void PartScene::Start() {
    if (m_Running) return;
    // Every run draws the same random numbers.
    _FtInitMath(0);
    FtSeedRand(FT_RAND_DEFAULT_SEED);
    // The editing state is left before the level starts, and Stop enters it again only after the
    // level has stopped.
    level->EnableEditor(0);
    level->Start();
    m_Running = true;
    m_Step = 0;
}

void PartScene::Step(float dt) {
    if (!m_Running) return;
    level->PreTick(dt);
    // The step number goes to the level and is raised only after PostTick, so the first step of a
    // run is number 0 and all three calls belong to one step.
    level->Tick(dt, nullptr, uint32_t(m_Step));
    level->PostTick(dt);
    m_Step++;
}

void PartScene::Stop() {
    // Does nothing when no run is going, so a test may call Stop itself and still leave the scene
    // to its destructor.
    if (!m_Running) return;
    level->Stop();
    // The console's device ends every voice when the level stops; the
    // recording device only notes the call, so its voices end here.
    FSoundDevice* sound = game->GetMainViewport() ? game->GetMainViewport()->GetSoundDevice() : nullptr;
    if (sound && sound->IsKindOf(FTestSoundDevice::StaticGetClass())) {
        for (int i = 0; i < FTestSoundDevice::kChannelCount; i++) static_cast<FTestSoundDevice*>(sound)->FinishSound(i);
    }
    level->EnableEditor(1);
    m_Running = false;
}

// Null without a game or main viewport, and also when the device is not the recording one, so the
// cast is made only on a matching class.
FTestSoundDevice* PartScene::Sound() const {
    FSoundDevice* sound = game && game->GetMainViewport() ? game->GetMainViewport()->GetSoundDevice() : nullptr;
    return sound && sound->IsKindOf(FTestSoundDevice::StaticGetClass()) ? static_cast<FTestSoundDevice*>(sound)
                                                                        : nullptr;
}

// Each part gives three words: x, y and angle. A logic part adds two per connector, so one output
// and two inputs make 3 + 2 + 4 = 9. Parts follow the level's entity order, and a destroyed part
// drops out, which shortens the row and moves the words behind it.
void PartScene::TraceStep(std::vector<uint32_t>& row) {
    for (ZBWiiPart* part : Parts()) {
        row.push_back(partscene::Bits(part->GetPosition().x));
        row.push_back(partscene::Bits(part->GetPosition().y));
        row.push_back(partscene::Bits(partscene::AngleOf(part->GetRotation())));
        // A logic part adds the flags and player mask of each of its
        // connectors: its outputs, then its inputs.
        if (const ZBWiiLogicBase* logic = dynamic_cast<const ZBWiiLogicBase*>(part)) {
            for (int k = 0; k < logic->GetLogicOutCount(); k++) {
                row.push_back(logic->GetLogicOut(k)->GetShapeFlags());
                row.push_back(logic->GetLogicOut(k)->GetPlayerMask());
            }
            for (int k = 0; k < logic->GetLogicInCount(); k++) {
                row.push_back(logic->GetLogicIn(k)->GetShapeFlags());
                row.push_back(logic->GetLogicIn(k)->GetPlayerMask());
            }
        }
    }
}

PartTrace PartScene::Run(int steps, float dt) {
    PartTrace trace;
    // If a run is already going this does nothing and the steps carry on from it, without a new
    // seed. Either way the scene is stopped when Run returns.
    Start();
    for (int i = 0; i < steps; i++) {
        if (before) before(i);
        Step(dt);
        std::vector<uint32_t> row;
        TraceStep(row);
        if (after) {
            // Words added by the callback go to the end of the same row, behind those of the
            // parts, so the row may only be moved into the trace afterwards.
            PartTraceRow added(row);
            after(added);
        }
        trace.rows.push_back(std::move(row));
    }
    Stop();
    return trace;
}

// A new list on each call, with uncounted pointers. Destroyed entities are left out even while the
// level still lists them, so a part destroyed in a step is missing from that step's row.
std::vector<ZBWiiPart*> PartScene::Parts() const {
    std::vector<ZBWiiPart*> parts;
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        if (entity->IsKindOf(ZBWiiPart::StaticGetClass())) parts.push_back(static_cast<ZBWiiPart*>(entity));
    }
    return parts;
}

ZBWiiPart* PartScene::Find(const char* className) const {
    for (ZBWiiPart* part : Parts()) {
        // Matches the exact class name, so an object of a derived class is not found. With several
        // of one class the first in the level's order is returned.
        if (std::strcmp(part->GetClass()->GetName(), className) == 0) return part;
    }
    return nullptr;
}

VURorAvuveDezi* PartScene::Info() const {
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        // Stricter than Parts: an entity without any flags is passed over too.
        if (entity && entity->GetEntityFlags() && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) &&
            entity->IsKindOf(VURorAvuveDezi::StaticGetClass())) {
            return static_cast<VURorAvuveDezi*>(entity);
        }
    }
    return nullptr;
}

FPhysicsDevice* PartScene::Physics() const { return game ? game->GetPhysicsDevice() : nullptr; }

void PartScene::FreeConnections() {
    for (ZBWiiPart* part : Parts()) {
        // Clears each end by itself without telling the partner, which works because the partner's
        // own slots are cleared in the same walk. Destroyed parts are not visited.
        for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
    }
}

// ---- second process ----------------------------------------------------------------

bool PartScene::IsTraceChild() {
    const char* file = std::getenv(partscene::kTraceVariable);
    // A variable set to an empty value counts as not set.
    return file && *file;
}

void PartScene::WriteChildTrace(const PartTrace& trace) {
    const char* file = std::getenv(partscene::kTraceVariable);
    if (!file || !*file) return;
    std::ofstream out(file, std::ios::trunc);
    out << trace.Text();
    EXPECT_TRUE(bool(out)) << "the trace could not be written to " << file;
}

// True in the child, where the test should then return. Going on to SecondProcessTrace there would
// start yet another process, and that one the next.
bool PartScene::HandedToParent(const PartTrace& trace) {
    if (!IsTraceChild()) return false;
    WriteChildTrace(trace);
    return true;
}

PartTrace PartScene::SecondProcessTrace() {
    PartTrace trace;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) {
        ADD_FAILURE() << "no test is running";
        return trace;
    }
    static int s_Runs = 0;
    // The process id keeps test programs running side by side apart, and the counter keeps several
    // calls within one program apart.
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("partscene-" + std::to_string(getpid()) + "-" + std::to_string(s_Runs++));
    const std::string traceFile = base.string() + ".trace";
    const std::string logFile = base.string() + ".log";
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) {
        ADD_FAILURE() << "the test program cannot be found";
        return trace;
    }
    // readlink gives a length and writes no terminator, so the string is cut to that length.
    self.resize(size_t(length));

    std::vector<std::string> variables;
    for (char** v = environ; v && *v; v++) {
        // An inherited value is left out so that the child finds only the one added below. The
        // comparison is by prefix, so a variable whose longer name begins the same way is dropped
        // too.
        if (std::strncmp(*v, partscene::kTraceVariable, std::strlen(partscene::kTraceVariable)) != 0) {
            variables.push_back(*v);
        }
    }
    variables.push_back(std::string(partscene::kTraceVariable) + "=" + traceFile);
    std::vector<char*> envp;
    // The pointers are taken only once the list is complete, since a growing vector may move its
    // strings. Both this array and the arguments must end in a null pointer.
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {self.data(), const_cast<char*>(filter.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Standard error joins standard output in the log. The order matters: descriptor 1 must
    // already point at the file when it is copied to 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // After a failed spawn there is no child to wait for and the status stays 0, so the test below
    // looks at the spawn result first.
    if (spawned == 0) waitpid(child, &status, 0);
    bool ok = false;
    std::vector<uint8_t> bytes = partscene::ReadFile(traceFile, &ok);
    bool logRead = false;
    std::vector<uint8_t> log = partscene::ReadFile(logFile, &logRead);
    std::error_code ignored;
    // The error code form does not throw, so a file the child never made is no trouble here. Both
    // files have been read by now.
    std::filesystem::remove(traceFile, ignored);
    std::filesystem::remove(logFile, ignored);
    // A failed expectation makes the child exit with a status other than 0, so its trace is
    // refused even if it was written whole, and its log is shown instead.
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !ok ||
        !trace.Parse(std::string(bytes.begin(), bytes.end()))) {
        ADD_FAILURE() << "the second process failed (" << spawned << ", status " << status << "):\n"
                      << std::string(log.begin(), log.end());
        // Parse may have left some rows before it failed; the caller gets an empty trace, not half
        // of one.
        trace.rows.clear();
    }
    return trace;
}
