/*
 * Backs the part suites with parts that answer from scripts, and with a small world to spawn them
 * in. A test part takes a number when constructed, and that number picks its record in a map
 * shared by the whole process; the overrides read answers from the record or note calls in it. The
 * world clears records and numbers when it is set up and again after its teardown, which runs from
 * the connections through level, models, game and classes to the harness.
 */
#include "support/game/partdouble.h"

#include <map>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "support/modules/testmodels.h"

FIMPLEMENT_CLASS(ZBWiiTestPart, ZBWiiPart)
FIMPLEMENT_CLASS(ZBWiiTestLogicPart, ZBWiiPart)

namespace partdouble {
// Static inside the function, so the map is built at its first use. A reference to a record stays
// valid while others are added, until ResetScripts clears the map.
std::map<int32_t, ZBWiiTestPart::Script>& Scripts() {
    static std::map<int32_t, ZBWiiTestPart::Script> scripts;
    return scripts;
}
int32_t& NextNumber() {
    static int32_t next = 0;
    return next;
}
}  // namespace partdouble

FClass* MakeClassDouble(const char* name, FClass* super, int32_t size, void (*constructor)(void*),
                        void (*initHook)()) {
    void* memory = FtMalloc(sizeof(FClass), L"new", FMEM_HEAP_DEFAULT, alignof(FClass));
    // Built in place in FtMalloc memory, which is why FreeClassDouble runs the destructor by hand
    // and passes the block to FtFree.
    FClass* doubleClass = ::new (memory) FClass(name, size, constructor, initHook);
    doubleClass->SetSuperClass(super);
    doubleClass->SetClass(FClass::StaticGetClass());
    doubleClass->Register();
    return doubleClass;
}

void FreeClassDouble(FClass* doubleClass) {
    doubleClass->~FClass();
    FtFree(doubleClass);
}

void DetachBothSides(ZBWiiPart* part, int slot) {
    ZBWiiPart* partner = part->GetConnectSlotPart(slot);
    if (!partner) return;
    // The connection may hold the last reference to the partner, so one more keeps it alive until
    // both sides have let go. The partner goes first because its slot number is read from the
    // part's slot, which must still be joined.
    partner->AddRef();
    partner->Disconnect(part->GetConnectSlotPartSlot(slot));
    part->Disconnect(slot);
    partner->Release();
}

ZBWiiTestPart::ZBWiiTestPart() : m_Number(partdouble::NextNumber()++) {}

// Indexing makes a default record the first time a number is asked for, so an unscripted part has
// no limit and is neither scripted as connecting nor as broken.
ZBWiiTestPart::Script& ZBWiiTestPart::script() { return partdouble::Scripts()[m_Number]; }

// Numbers start again at 0, so a test part still alive here would share its record with a new one.
void ZBWiiTestPart::ResetScripts() {
    partdouble::Scripts().clear();
    partdouble::NextNumber() = 0;
}

int ZBWiiTestPart::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ConnectUsual(slot, partnerSlot, partner, state);
}

int ZBWiiTestPart::Disconnect(int slot) { return DisconnectUsual(slot); }

void ZBWiiTestPart::UpdateConnection(ZBWiiPart* moved) {
    script().calls.push_back(std::string("UpdateConnection ") + static_cast<const char*>(moved->GetName()));
}

float ZBWiiTestPart::GetLimitedPosition(const FVector2& wanted, FVector2* limited, int slot) {
    Script& s = script();
    if (!s.hasLimit) return ZBWiiPart::GetLimitedPosition(wanted, limited, slot);
    if (limited) *limited = s.limit;
    return s.limitDistance;
}

bool ZBWiiTestPart::IsConnecting(FTArray<ZBWiiPart*>* visited) {
    Script& s = script();
    // Counted before the answer is chosen, so calls passed on to the base count as well.
    s.connectingAsked++;
    if (s.connecting) return true;
    return ZBWiiPart::IsConnecting(visited);
}

void ZBWiiTestPart::SetColorShader(int index, FShader* shader) {
    if (index >= 0 && index < 5) FtReplaceCounted(m_apColorShaders[index], shader);
}

void ZBWiiTestPart::SetDescription(FObject* description) { FtReplaceCounted(m_pDescription, description); }

void ZBWiiTestPart::EventJobDone(FObject*, void*) { script().calls.push_back("EventJobDone"); }

// The cast is needed because script() may add a record and so is not const.
bool ZBWiiTestPart::IsBroken() const { return const_cast<ZBWiiTestPart*>(this)->script().broken; }

void ZBWiiTestPart::Customize(const FName& name, const CustomizeValue& value) {
    script().customized[static_cast<const char*>(name)] = value.Value;
}

int32_t ZBWiiTestPart::GetCustomizeValue(const FName& name) {
    auto& values = script().customized;
    // Looked up with find, as indexing would add an entry for a name never set.
    auto found = values.find(static_cast<const char*>(name));
    return found == values.end() ? 0 : found->second;
}

void ZBWiiTestLogicPart::Build(bool infoIn) {
    ZBWiiLogicValue* value = new (this, FName::NONE, FName::NONE, 0) ZBWiiLogicValue();
    value->SetSystemName(FName("LogicSystem"));
    AddSystemValue(FName("LogicSystem"), value);
    SetLogicValue(value);
    value->Release();
    AddLogicInShape(this, IN_TAG);
    AddLogicOutShape(this, OUT_TAG);
    if (infoIn) AddInfoInShape(this, IN_TAG);
}

int ZBWiiTestLogicPart::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    if (!ConnectUsual(slot, partnerSlot, partner, state)) return 0;
    AddFreshConnectors(this, OUT_TAG, OUT_TAG, IN_TAG);
    return 1;
}

int ZBWiiTestLogicPart::Export(FArchive* archive) {
    ZBWiiPart::Export(archive);
    ExportLogicShapeInfo(this, archive);
    return 0;
}

int ZBWiiTestLogicPart::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    ImportLogicShapeInfo(this, archive, OUT_TAG, OUT_TAG, IN_TAG, IN_TAG);
    return 0;
}

// ---- world ---------------------------------------------------------------------------

PartWorld::PartWorld(const std::string& extraIni) {
    ZBWiiTestPart::ResetScripts();
    harness = new GameHarness(extraIni);
    game = harness->MakeGame();
    harness->Init(game);
    ZBWiiTestPart::StaticGetClass();
    ZBWiiTestLogicPart::StaticGetClass();
    level = new (nullptr, FName("Level"), FName("Puzzle"), 0) FLevel();
    level->EnableEditor(1);
    game->SetLevel(level);
}

PartWorld::~PartWorld() {
    FreeConnections();
    game->SetLevel(nullptr);
    game->SetHelpLevel(nullptr);
    if (level) {
        level->Empty();
        level->Release();
    }
    // The models are made on demand, so either may be null here; they go after the level's parts
    // that used them.
    if (m_pCrate) m_pCrate->Release();
    if (m_pArm) m_pArm->Release();
    game->Exit();
    ZBWiiTestPart::StaticUnregisterClass();
    ZBWiiTestLogicPart::StaticUnregisterClass();
    delete harness;
    ZBWiiTestPart::ResetScripts();
}

void FreeLevelConnections(FLevel* level) {
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
        // Written straight to the slot instead of through Disconnect, so no part's override of
        // that runs; the partner's end is cleared when the loop reaches that part.
        for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
    }
}

FModel* PartWorld::Crate() {
    if (!m_pCrate) {
        TestObjectMaker maker;
        m_pCrate = BuildCrate(maker);
    }
    return m_pCrate;
}

FModel* PartWorld::Arm() {
    if (!m_pArm) {
        TestObjectMaker maker;
        m_pArm = BuildArm(maker);
    }
    return m_pArm;
}

ZBWiiTestPart* PartWorld::Spawn(const char* name, const FVector2& position, FModel* model) {
    FEntity* entity = level->SpawnEntity(ZBWiiTestPart::StaticGetClass(), FName(name), nullptr,
                                         FVector3(position.x, position.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    ZBWiiTestPart* part = static_cast<ZBWiiTestPart*>(entity);
    if (!part) return nullptr;
    // The pointer value 1 is the header's default and stands for the crate, since null already
    // means no model. It must be replaced before SetModel sees it.
    if (model == reinterpret_cast<FModel*>(1)) model = Crate();
    part->SetModel(model);
    part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    part->UpdateTransform();
    return part;
}

ZBWiiTestLogicPart* PartWorld::SpawnLogic(const char* name, const FVector2& position, bool infoIn) {
    FEntity* entity = level->SpawnEntity(ZBWiiTestLogicPart::StaticGetClass(), FName(name), nullptr,
                                         FVector3(position.x, position.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    ZBWiiTestLogicPart* part = static_cast<ZBWiiTestLogicPart*>(entity);
    if (part) part->Build(infoIn);
    return part;
}

void PartWorld::Ring(const std::vector<ZBWiiTestPart*>& parts) {
    const FName rope("Rope");
    for (ZBWiiTestPart* part : parts) {
        part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, rope, -1);
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, rope, -1);
    }
    // With three parts the joins are 0 to 1, 1 to 2 and 2 to 0, the modulo closing the ring. Each
    // is entered from both ends. Slots 0 and 1 are taken to be the two just added, so the parts
    // must come without slots.
    for (size_t i = 0; i < parts.size(); i++) {
        ZBWiiTestPart* a = parts[i];
        ZBWiiTestPart* b = parts[(i + 1) % parts.size()];
        a->Connect(0, 1, b, ZBWiiPart::SLOT_CONNECTED);
        b->Connect(1, 0, a, ZBWiiPart::SLOT_CONNECTED);
    }
}
