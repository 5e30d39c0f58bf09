/*
 * Supplies sources and probes for logic signal tests in two settings: SignalKit builds gate
 * storages in memory, while SignalScene serves storages from the disc and lays wires through the
 * mode logic. Both part classes share one life cycle: the constructor queues a model load,
 * EventJobDone adds the connector shape once completion succeeds, and Destroyed tears the signal
 * state down before the base class acts. In a running level the source picks a program entry in
 * Tick and sends it in TestLogic, and the probe records its input in Tick. SignalScene registers
 * and binds the classes before parts are spawned, and must empty the level before it unregisters
 * them.
 */
#include "support/game/signaldouble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/export.h"
#include "engine/core/memarchive.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/levels/zbwiilevelbin.h"
#include "game/parts/zbwiisignalsteps.h"
#include "tools/zblevelfile.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/render/wiishader.h"
#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"
#include "support/memoryfiles.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

namespace signaldouble {

// What WriteGateStorage needs to build one storage. The order of tags matters: the first is placed
// as the output, the later ones as inputs.
struct Gate {
    const char* storage;
    const wchar_t* file;
    std::vector<const char*> tags;
    std::vector<const char*> parts;
    std::vector<const char*> shaders;
};

// The storage name is also the prefix for the cube, plain shader and model, so the row "LogicNot"
// yields "LogicNotModel", the name the doubles ask for.
const Gate kGates[] = {
    {"LogicNot", L"Parts/logicnot.ovs", {"LogicOut", "LogicIn"}, {"Body"}, {}},
    {"LogicAndOr", L"Parts/logicandor.ovs", {"LogicOut", "LogicIn01", "LogicIn02"}, {"Body"},
     {"LogicAndShader", "LogicOrShader"}},
    {"LogicSwitch", L"Parts/logicswitch.ovs", {"LogicOut", "LogicIn"}, {"Body"},
     {"LogicSwitchOffBodyShader", "LogicSwitchOnBodyShader"}},
    {"LogicIfPlayer", L"Parts/logicifplayer.ovs", {"LogicOut", "LogicIn"},
     {"Body", "Player1", "Player2", "Player3", "Player4"}, {"LogicIfPlayerBodyShader", "LogicSetPlayerBodyShader"}},
    {"LogicOrder", L"Parts/logicorder.ovs", {"LogicOut", "LogicIn01", "LogicIn02", "LogicIn03", "LogicIn04", "LogicIn05"},
     {"Body", "LightRed", "LightGreen", "Plug01", "Plug02", "Plug03", "Plug04", "Plug05"},
     {"LogicOrderLightRedOnShader", "LogicOrderLightRedOffShader", "LogicOrderLightGreenOnShader",
      "LogicOrderLightGreenOffShader", "LogicOrderPlugOnShader", "LogicOrderPlugOffShader"}},
};

// A plain shift within the plane z = 0; the connector tags get no rotation of their own.
FMatrix4 At(float x, float y) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, 0.0f);
    return m;
}

void WriteGateStorage(MemoryFiles* files, const Gate& gate) {
    // A storage found under this name is used as it is, and files is left untouched. This lets
    // several kits be made while the storages stay loaded.
    if (FStorage::StaticFindStorage(FName(gate.storage))) return;
    std::vector<uint8_t> bytes;
    {
        // The builder and maker live in this inner block, so they are gone before the storage is
        // loaded under the same name; bytes carries the result out.
        StorageBuilder builder(gate.storage);
        TestObjectMaker maker(&builder);
        const std::string prefix(gate.storage);
        FMesh* cube = BuildTestCube(maker, (prefix + "Cube").c_str());
        FWiiShader* plain = maker.Make<FWiiShader>((prefix + "PlainShader").c_str());
        FSimpleModel* model = maker.Make<FSimpleModel>((prefix + "Model").c_str());
        // The parts share one cube and one shader and differ by name alone, which is what a lookup
        // by part name needs.
        for (const char* part : gate.parts) model->AddPart(FName(part), cube, plain);
        // Outputs on the right, inputs down the left.
        for (size_t i = 0; i < gate.tags.size(); i++) {
            // Index 0 goes to the right edge. Inputs step down by 0.25 from y = 0.25: the five
            // inputs of "LogicOrder" land at 0.25, 0, -0.25, -0.5 and -0.75.
            model->AddTag(FName(gate.tags[i]), i == 0 ? At(0.5f, 0.0f) : At(-0.5f, 0.5f - 0.25f * float(i)));
        }
        std::vector<FObject*> made = {cube, plain, model};
        // No model part uses these shaders. They are kept in the list so that the loop below
        // releases them along with the rest.
        for (const char* shader : gate.shaders) made.push_back(maker.Make<FWiiShader>(shader));
        for (FObject* object : made) object->Release();
        bytes = builder.Build();
    }
    std::wstring path(gate.file);
    // The file must be in place before the load, which asks for it by the same path.
    files->Add(path.c_str(), bytes);
    FStorage::StaticLoadStorage(path.c_str(), 0, 0);
}

// The model every scene double loads: its tags "LogicOut" and "LogicIn".
constexpr const char* kDoubleStorage = "LogicNot";
// Has to name a model inside kDoubleStorage, because the two travel together in the doubles' load
// entries.
constexpr const char* kDoubleModel = "LogicNotModel";
// Type-table names the level reader and writer use for the doubles.
constexpr const char* kSourceTableName = "ZBWiiLogicTrigger";
constexpr const char* kProbeTableName = "ZBWiiLogicLevelEnd";
// The built disc's storages a signal scene serves.
const char* const kSceneStorages[] = {
    "Parts/logicnot.ovs",    "Parts/logicandor.ovs", "Parts/logicswitch.ovs", "Parts/logicifplayer.ovs",
    "Parts/logicorder.ovs",  "Parts/logicwire.ovs",  "Parts/partdesc.ovs",   "UI/uisounds.ovs",
};
}  // namespace signaldouble

FIMPLEMENT_CLASS(ZBWiiTestSignalSource, ZBWiiPart)
FIMPLEMENT_CLASS(ZBWiiTestSignalProbe, ZBWiiPart)

// ---- source --------------------------------------------------------------------------

ZBWiiTestSignalSource::ZBWiiTestSignalSource() {
    // The signal state is set up before the job is queued, so it is ready even if the load
    // completes at once.
    ZBWiiSignalSteps::Construct(this);
    // The entry passes the address of the part's model handle as the place for the loaded object,
    // and FModel's class as the type expected there.
    const JobEntry entries[] = {{signaldouble::kDoubleStorage, signaldouble::kDoubleModel,
                                 reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()}};
    QueueJob(entries, 1);
}

// The signal state goes first, while the base part is still whole.
void ZBWiiTestSignalSource::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiPart::Destroyed();
}

// Resets the counters but keeps m_Program, so a second run replays the same program from its first
// entry.
void ZBWiiTestSignalSource::Start() {
    ZBWiiPart::Start();
    m_Asked = 0;
    m_Tick = 0;
    m_Current = 0;
}

void ZBWiiTestSignalSource::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // The post-increment leaves m_Current at the step in progress and m_Tick at the next: after
    // the first tick they are 0 and 1. An editor level moves neither.
    if (GetLevel() && !GetLevel()->IsEditor()) m_Current = m_Tick++;
}

// The object is passed twice because the helper works on both of its bases, the part and the logic
// base. The output tag is -1 until EventJobDone has found it, so connections belong after the
// load.
int ZBWiiTestSignalSource::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiTestSignalSource::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

// The program and counters are not part of the record. A source read from a level file therefore
// stays low until the test calls SetProgram.
int ZBWiiTestSignalSource::Export(FArchive* archive) {
    if (!ZBWiiSignalSteps::ExportRecordHead(this, archive)) return 0;
    return ZBWiiSignalSteps::ExportRecordTail(this, archive);
}

int ZBWiiTestSignalSource::Import(FArchive* archive) {
    if (!ZBWiiSignalSteps::ImportRecordHead(this, archive)) return 0;
    // The source has an output tag and nothing else to offer, so the remaining tag arguments are
    // SKIP.
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, m_iLogicOutTag, ZBWiiSignalSteps::SKIP,
                                       ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP);
    // The tail's outcome is judged by the archive: its failure flag is read after both halves, so
    // an error in the tail still makes the import return 0.
    return archive->IsFailed() ? 0 : 1;
}

void ZBWiiTestSignalSource::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // The tag search needs the loaded model. Unless Complete reports success, the tag stays -1 and
    // no output shape is added.
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    AddLogicOutShape(this, m_iLogicOutTag);
}

void ZBWiiTestSignalSource::TestLogic() {
    // Counted before the program is looked at, so a source without a program still shows how often
    // it was asked.
    m_Asked++;
    // Handled first because the modulo below would divide by zero on an empty program.
    if (m_Program.empty()) {
        ZBWiiSignalSteps::SetOutputs(this, false, 0);
        return;
    }
    // With three entries, step 4 picks entry 1. Repeated calls within a step read the same
    // m_Current, so asking once per wired output changes m_Asked but not the signal.
    const SignalSeen& now = m_Program[size_t(m_Current) % m_Program.size()];
    ZBWiiSignalSteps::SetOutputs(this, now.high, now.mask);
}

// ---- probe ---------------------------------------------------------------------------

ZBWiiTestSignalProbe::ZBWiiTestSignalProbe() {
    ZBWiiSignalSteps::Construct(this);
    // The same model as the source's; the probe differs in which tag it looks up once the load is
    // done.
    const JobEntry entries[] = {{signaldouble::kDoubleStorage, signaldouble::kDoubleModel,
                                 reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()}};
    QueueJob(entries, 1);
}

void ZBWiiTestSignalProbe::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiPart::Destroyed();
}

// Clearing here keeps index n of the history equal to tick n of the current run.
void ZBWiiTestSignalProbe::Start() {
    ZBWiiPart::Start();
    m_History.clear();
}

void ZBWiiTestSignalProbe::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // The input is read at the moment of the tick and stored by value, so later signals cannot
    // alter earlier entries. Editor ticks add nothing.
    if (GetLevel() && !GetLevel()->IsEditor()) m_History.push_back(Seen());
}

int ZBWiiTestSignalProbe::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ConnectUsual(slot, partnerSlot, partner, state);
}

int ZBWiiTestSignalProbe::Disconnect(int slot) { return DisconnectUsual(slot); }

// The history stays out of the record, so a probe made from a level file begins with an empty one.
int ZBWiiTestSignalProbe::Export(FArchive* archive) {
    if (!ZBWiiSignalSteps::ExportRecordHead(this, archive)) return 0;
    return ZBWiiSignalSteps::ExportRecordTail(this, archive);
}

int ZBWiiTestSignalProbe::Import(FArchive* archive) {
    if (!ZBWiiSignalSteps::ImportRecordHead(this, archive)) return 0;
    // All four tags are SKIP, since the probe uses its input tag once in EventJobDone and does not
    // keep it.
    ZBWiiSignalSteps::ImportRecordTail(this, this, archive, ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP,
                                       ZBWiiSignalSteps::SKIP, ZBWiiSignalSteps::SKIP);
    return archive->IsFailed() ? 0 : 1;
}

void ZBWiiTestSignalProbe::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    if (!ZBWiiSignalSteps::Complete(this, this)) return;
    AddLogicInShape(this, ZBWiiSignalSteps::FindTag(this, "LogicIn"));
}

// Reads logic input 0 as it stands now. Tick calls this for its entries, so a direct call and the
// history report signals in the same form.
SignalSeen ZBWiiTestSignalProbe::Seen() const {
    const ZBWiiLogicValue::Logic* input = GetLogicIn(0);
    return SignalSeen{ZBWiiSignalSteps::IsHigh(input), ZBWiiSignalSteps::MaskOf(input)};
}

// ---- the signal scene ----------------------------------------------------------------

SignalScene::SignalScene() {
    // The storages are served before any part exists, because a double queues its model load in
    // its constructor.
    for (const char* path : signaldouble::kSceneStorages) UseDiscStorage(path);
    // Called for their effect: the classes have to be registered before Spawn can find them by
    // name.
    ZBWiiTestSignalSource::StaticGetClass();
    ZBWiiTestSignalProbe::StaticGetClass();
    ZBWiiLevelBIN::StaticBindClass(signaldouble::kSourceTableName, ZBWiiTestSignalSource::StaticGetClass());
    ZBWiiLevelBIN::StaticBindClass(signaldouble::kProbeTableName, ZBWiiTestSignalProbe::StaticGetClass());
    mode.Init(game);
}

SignalScene::~SignalScene() {
    // A run is ended first, while the mode logic and all parts are still there.
    if (IsRunning()) Stop();
    mode.Exit();
    // The doubles go before their classes.
    game->SetLevel(nullptr);
    // Joined slots refer to each other's parts. Setting each slot free with partner null and
    // partner slot -1 breaks those ties before Empty lets the parts go.
    for (ZBWiiPart* part : Parts()) {
        for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
    }
    level->Empty();
    // The table entries are cleared before the classes are unregistered, so the level reader is
    // not left bound to a class that is gone.
    ZBWiiLevelBIN::StaticBindClass(signaldouble::kSourceTableName, nullptr);
    ZBWiiLevelBIN::StaticBindClass(signaldouble::kProbeTableName, nullptr);
    ZBWiiTestSignalSource::StaticUnregisterClass();
    ZBWiiTestSignalProbe::StaticUnregisterClass();
}

ZBWiiTestSignalSource* SignalScene::Source(uint32_t cellX, uint32_t cellY) {
    return static_cast<ZBWiiTestSignalSource*>(Spawn("ZBWiiTestSignalSource", cellX, cellY));
}

ZBWiiTestSignalProbe* SignalScene::Probe(uint32_t cellX, uint32_t cellY) {
    return static_cast<ZBWiiTestSignalProbe*>(Spawn("ZBWiiTestSignalProbe", cellX, cellY));
}

ZBWiiLogicWire* SignalScene::Wire(ZBWiiPart* from, ZBWiiPart* to, int input) {
    const FName logic("Logic");
    const int out = SignalKit::FreeLogicOut(from);
    int in = -1;
    // n advances on logic sockets only, whether joined or not. With slots plug, socket, socket and
    // input 1, the first socket compares 0, the second compares 1, and in becomes 2.
    for (int i = 0, n = 0; to && i < to->GetConnectSlotCount() && in < 0; i++) {
        const ZBWiiPart::ConnectSlotData* data = to->GetConnectSlot(i);
        if (data->Name == logic && data->Kind == ZBWiiPart::SLOT_SOCKET && n++ == input) in = i;
    }
    EXPECT_GE(out, 0) << "no free logic output";
    EXPECT_GE(in, 0) << "no logic input " << input;
    // EXPECT_GE records a failure and carries on, so this return is what keeps a slot of -1 from
    // reaching JoinWire.
    if (out < 0 || in < 0) return nullptr;
    return JoinWire(logic, from, out, to, in, true);
}

ZBWiiLogicWire* SignalScene::InfoWire(ZBWiiPart* from, ZBWiiPart* to) {
    const FName info("Info");
    // Unlike the input search in Wire, this one skips slots that have a partner, so repeated calls
    // move on to the next free slot. A null part gives -1.
    auto freeSlot = [&](ZBWiiPart* part, uint32_t kind) {
        for (int i = 0; part && i < part->GetConnectSlotCount(); i++) {
            const ZBWiiPart::ConnectSlotData* data = part->GetConnectSlot(i);
            if (data->Name == info && data->Kind == kind && !data->Partner) return i;
        }
        return -1;
    };
    const int out = freeSlot(from, ZBWiiPart::SLOT_PLUG);
    const int in = freeSlot(to, ZBWiiPart::SLOT_SOCKET);
    EXPECT_GE(out, 0) << "no free info output";
    EXPECT_GE(in, 0) << "no free info input";
    if (out < 0 || in < 0) return nullptr;
    return JoinWire(info, from, out, to, in, false);
}

ZBWiiLogicWire* SignalScene::JoinWire(const FName& kind, ZBWiiPart* from, int out, ZBWiiPart* to, int in,
                                      bool showEnds) {
    // The wire is told to load at once because its ends are joined further down in this same call.
    FObject* object = FObject::StaticConstructObject(ZBWiiLogicWire::StaticGetClass(), level, FName::NONE, FName::NONE,
                                                     ZBWiiPart::FLAG_LOAD_AT_ONCE);
    ZBWiiLogicWire* wire = static_cast<ZBWiiLogicWire*>(object);
    if (!wire) return nullptr;
    wire->SetStorage(level->GetStorage());
    level->SpawnEntity(wire, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    // The level holds the wire from SpawnEntity on, so the reference from construction is given
    // up. The returned pointer is borrowed from the level.
    wire->Release();
    wire->RaiseEntityFlags(FEntity::FLAG_TICKABLE | FEntity::FLAG_CONSTRUCTED);
    // As a player lays it: the free slots of the kind are marked, then the
    // marked slot joins the wire's first free slot of the other kind.
    int joined = 0;
    // The output end comes first, so it meets the wire's first free slot and the input end takes
    // what is left.
    const struct {
        ZBWiiPart* part;
        int slot;
    } ends[] = {{from, out}, {to, in}};
    for (const auto& end : ends) {
        // The flag is not taken back afterwards: parts joined with showEnds remain visible.
        if (showEnds) end.part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        // Slots are marked for one end at a time, using that end's own slot type, and unmarked
        // before the next, so marks from the first end cannot influence the second.
        mode.MarkConnections(kind, 0, end.part->GetConnectSlotType(end.slot), wire);
        joined += mode.GenerateConnection(end.part, end.slot, wire, ZBWiiPart::SLOT_CONNECTED, 0);
        mode.UnMarkAll(FName::NONE, 0);
    }
    // Each accepted end adds 1. If one is refused the sum falls short and the caller gets null,
    // although the spawned wire is still in the level.
    EXPECT_EQ(joined, 2) << "a wire end was refused";
    return joined == 2 ? wire : nullptr;
}

std::string SignalScene::LevelJson(bool little) {
    std::vector<uint8_t> bytes;
    int written = 0;
    if (little) {
        written = FExport::StaticExportObject(level, L"save:/signalscene.zbl", nullptr, nullptr);
        // The file lies below the title's home folder of the save memory.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(harness->roots.Save())) {
            // Matching on the file name alone makes the search independent of the folders above
            // it.
            if (entry.path().filename() != "signalscene.zbl") continue;
            {
                // The inner block closes the stream before the file is removed, which matters on
                // systems that refuse to delete an open file.
                std::ifstream in(entry.path(), std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            std::error_code ignored;
            // The error-code form does not throw when removal fails. The loop then breaks, so it
            // does not iterate on past the deleted entry.
            std::filesystem::remove(entry.path(), ignored);
            break;
        }
    } else {
        FMemArchive archive;
        ZBWiiExportLevelBINOptions* options = static_cast<ZBWiiExportLevelBINOptions*>(FObject::StaticConstructObject(
            ZBWiiExportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        // The options hold a bare pointer to the local archive, so they are released before it
        // goes out of scope.
        options->targetArchive = &archive;
        written = FExport::StaticExportObject(level, L"signalscene.zbl", nullptr, options);
        options->Release();
        // An archive without data leaves bytes empty, and the parser below then decides what to
        // report.
        if (archive.GetData()) bytes.assign(archive.GetData(), archive.GetData() + archive.Size());
    }
    EXPECT_EQ(written, 1) << "the level was not written";
    ZBLevelFile file;
    std::string error;
    int fault = -1;
    // Parsing runs even after a failed export, so one test log can show both problems. The byte
    // order must match the branch that filled bytes.
    const bool parsed = file.Parse(bytes, little, error, &fault);
    EXPECT_TRUE(parsed) << error << " (record " << fault << ")";
    return written == 1 && parsed ? file.ToJson() : std::string();
}

// Acts on the parts present at the time of the call; parts spawned later need another call.
void SignalScene::FixInPlace() {
    for (ZBWiiPart* part : Parts()) part->RaiseEntityFlags(FEntity::FLAG_STATIC);
}

ZBWiiTestSignalSource* SignalScene::FindSource() const {
    return static_cast<ZBWiiTestSignalSource*>(Find("ZBWiiTestSignalSource"));
}

ZBWiiTestSignalProbe* SignalScene::FindProbe() const {
    return static_cast<ZBWiiTestSignalProbe*>(Find("ZBWiiTestSignalProbe"));
}

// The stream keeps hexadecimal mode once set, so std::dec is put back for whatever is printed
// next.
void PrintTo(const SignalSeen& seen, std::ostream* out) {
    *out << (seen.high ? "high 0x" : "low 0x") << std::hex << seen.mask << std::dec;
}

// The storages are loaded up front because gates ask for them when spawned. Both pointers are
// borrowed: the world and the kit must outlive this object.
SignalKit::SignalKit(PartWorld* world, LogicKit* kit) : m_pWorld(world), m_pKit(kit) {
    for (const signaldouble::Gate& gate : signaldouble::kGates) signaldouble::WriteGateStorage(world->harness->files, gate);
}

ZBWiiPart* SignalKit::Spawn(const char* className, const char* name, const FVector2& position) {
    FClass* partClass = FClass::StaticFindClass(className);
    // An unknown class gives null without a test failure, so the caller has to check the result.
    if (!partClass) return nullptr;
    FEntity* entity = m_pWorld->level->SpawnEntity(partClass, FName(name), nullptr,
                                                   FVector3(position.x, position.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    if (!entity) return nullptr;
    entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    // Brings the transform in line with the spawn position now, without waiting for a level tick.
    entity->UpdateTransform();
    return static_cast<ZBWiiPart*>(entity);
}

ZBWiiTestGate* SignalKit::Source(const char* name, const FVector2& position) {
    // The last argument separates the two doubles: 0 here, and 1 for the probe, whose input Seen
    // reads through GetLogicIn(0).
    return m_pKit->Gate(name, position, 0);
}

ZBWiiTestGate* SignalKit::Probe(const char* name, const FVector2& position) { return m_pKit->Gate(name, position, 1); }

SignalSeen SignalKit::Seen(const ZBWiiTestGate* probe) {
    const ZBWiiLogicValue::Logic* input = probe ? probe->GetLogicIn(0) : nullptr;
    // A missing probe or input reads as low with mask 0, which looks the same as an input that
    // received no signal.
    if (!input) return SignalSeen{false, 0};
    return SignalSeen{(input->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) != 0, input->GetPlayerMask()};
}

int SignalKit::FreeLogicOut(ZBWiiPart* part) {
    const FName logic("Logic");
    for (int i = 0; part && i < part->GetConnectSlotCount(); i++) {
        const ZBWiiPart::ConnectSlotData* slot = part->GetConnectSlot(i);
        // A plug with a partner is passed over, so after one wire is laid the next call finds a
        // different output or returns -1.
        if (slot->Name == logic && slot->Kind == ZBWiiPart::SLOT_PLUG && !slot->Partner) return i;
    }
    return -1;
}

ZBWiiLogicWire* SignalKit::Wire(ZBWiiPart* from, ZBWiiPart* to, int input) {
    const FName logic("Logic");
    int slot = -1;
    // Sockets are counted even when joined, so input numbers do not shift as wires are added.
    for (int i = 0, n = 0; to && i < to->GetConnectSlotCount() && slot < 0; i++) {
        const ZBWiiPart::ConnectSlotData* data = to->GetConnectSlot(i);
        if (data->Name == logic && data->Kind == ZBWiiPart::SLOT_SOCKET && n++ == input) slot = i;
    }
    return m_pKit->Wire(from, FreeLogicOut(from), to, slot);
}

std::vector<uint32_t> SignalKit::LogicWords(FLevel* level) {
    std::vector<uint32_t> words;
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        // The logic base is not on the path from FEntity to the part, so a run-time cast has to
        // find it; entities without it add no words.
        const ZBWiiLogicBase* logic = entity ? dynamic_cast<const ZBWiiLogicBase*>(entity) : nullptr;
        if (!logic) continue;
        // A connector adds two words, flags then mask, with outputs before inputs: one output and
        // two inputs make six words. Traces match by position, so this order must stay fixed.
        for (int k = 0; k < logic->GetLogicOutCount(); k++) {
            words.push_back(logic->GetLogicOut(k)->GetShapeFlags());
            words.push_back(logic->GetLogicOut(k)->GetPlayerMask());
        }
        for (int k = 0; k < logic->GetLogicInCount(); k++) {
            words.push_back(logic->GetLogicIn(k)->GetShapeFlags());
            words.push_back(logic->GetLogicIn(k)->GetPlayerMask());
        }
    }
    return words;
}
