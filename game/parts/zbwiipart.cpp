/*
 * Carries what the game's parts have in common: loading, connections to other parts, membership in
 * systems, operation by a player, and copying for producers. QueuePartJob composes resource names
 * for QueueJob; when the job ends, EventPartJobChecked drops objects of the wrong class and then
 * calls EventJobDone, where a subclass builds itself. Slots and the system map hold counted
 * references, given up in Destroyed or in the destructor. Start and Stop frame a run and reset the
 * operation and the trigger count.
 */
#include "game/parts/zbwiipart.h"

#include <cstdio>

#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/mesh.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/math/random.h"
#include "engine/physics/physicsdevice.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/timerwii.h"
#include "game/app/zbwiigame.h"
#include "engine/core/refcount.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiisystemvalue.h"

FIMPLEMENT_CLASS(ZBWiiPart, ZBWiiEntity)

namespace zbwiipart {
// Longest resource name the composed names may reach.
constexpr size_t kNameRoom = 64;
}  // namespace zbwiipart

// These are defaults that a subclass may replace in its own constructor, as the paddle wheel does
// with its grid and damping.
ZBWiiPart::ZBWiiPart()
    : m_PartFlags(DEFAULT_PART_FLAGS),
      m_InteractiveMask(0),
      m_Operation(),
      m_PositionStep(0.25f, 0.25f),
      m_RotationStep(2.0f),
      m_SteeringBase(0.0f),
      m_SteeringReference(0.0f),
      m_ScaleStep(0.1f, 0.1f),
      m_Highlight(),
      m_GridCell{0, 0},
      m_RotationStepNumber(0),
      m_ScaleCell{0, 0},
      m_ConnectSlots(),
      m_SystemValues(),
      m_SavedPhysicsFlags(0),
      m_TriggerCount(0),
      m_AngularDamping(0.97f),
      m_LinearDamping(0.97f),
      m_InflateFactor(0.0f),
      m_pDescription(nullptr),
      m_ClonesThisTick(0),
      m_TriggerIdentity(-1),
      m_Flipped(0),
      m_apColorShaders{nullptr, nullptr, nullptr, nullptr, nullptr},
      m_PendingChecks() {
    m_ConnectSlots.SetGrow(8);
    m_SortOrder = SORT_PRIORITY;
}

ZBWiiPart::~ZBWiiPart() {
    for (FShader*& shader : m_apColorShaders) FtSafeRelease(shader);
    for (int i = 0; i < m_ConnectSlots.GetCount(); i++) FtSafeRelease(m_ConnectSlots[i].Partner);
    FtSafeRelease(m_Highlight.Shader);
    // The map stores bare pointers, so each value has to be released before Empty forgets it.
    for (auto it = m_SystemValues.Begin(); it; ++it) FtSafeRelease(it->Value);
    m_SystemValues.Empty();
    FtSafeRelease(m_pDescription);
    m_ConnectSlots.Empty(0);
}

// Null for a part in no level, or in a level whose game is of another class, so callers have to
// test the result.
ZBWiiGame* ZBWiiPart::GetGame() const {
    FLevel* level = GetLevel();
    FGame* game = level ? level->GetGame() : nullptr;
    return game && game->IsKindOf(ZBWiiGame::StaticGetClass()) ? static_cast<ZBWiiGame*>(game) : nullptr;
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiPart::PostLoad() { ZBWiiEntity::PostLoad(); }

void ZBWiiPart::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiEntity::Tick(dt, input, renderStep);
    // Renews ProducerClone's allowance of one copy. An override of Tick that left out the base
    // call would let a template make a single copy and then no more.
    m_ClonesThisTick = 0;
}

void ZBWiiPart::SetPosition(const FVector3& position) { ZBWiiEntity::SetPosition(position); }
void ZBWiiPart::SetRotation(const FQuaternion& rotation) { ZBWiiEntity::SetRotation(rotation); }
void ZBWiiPart::SetScale(const FVector3& scale) { ZBWiiEntity::SetScale(scale); }
void ZBWiiPart::Spawned() { ZBWiiEntity::Spawned(); }

void ZBWiiPart::Destroyed() {
    // The player operating this part during a run goes back to idle.
    if (FUserManager* users = FtGetUserManager()) {
        // Held over the whole walk, so the count and the users looked up belong together.
        FLocked lock(users);
        for (int i = 0; i < users->GetUserCount(); i++) {
            FUser* user = users->GetUser(i);
            FObject* data = user ? user->GetUserData() : nullptr;
            if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
            ZBWiiUserData* record = static_cast<ZBWiiUserData*>(data);
            // Having this part as the current one is not enough; the player must also be
            // operating. The search ends at the first match, so at most one player is set back.
            if (record->GetUserState() == ZBWiiUserData::STATE_OPERATING && record->GetPartCurrent() == this) {
                record->SetUserState(ZBWiiUserData::STATE_IDLE);
                break;
            }
        }
    }
    // The channels a skinned or morphed instance added to shared meshes go
    // with the part.
    if (m_pModelInstance && m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
        for (int i = 0; i < m_pModelInstance->GetPartCount(0); i++) {
            auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(m_pModelInstance->GetPart(0, i));
            // Only instance parts with a skin or morph palette are looked at. If such a part has
            // no mesh of its own, the channel is removed from the mesh of the matching model part.
            if (!part || (!part->GetSkinPalettePtr() && !part->GetMorphPalettePtr())) continue;
            FMesh* mesh = part->GetMesh();
            if (!mesh && Model && Model->GetPart(0, i)) mesh = Model->GetPart(0, i)->GetMesh();
            if (mesh) mesh->RemoveSubChannels(part->GetSubChannelID());
        }
    }
    // Every class has let go of the slots it disconnects on both sides by
    // now. A destroyed part holds no partner any more: two parts joined by a
    // slot that no class disconnects would otherwise keep each other alive
    // once their level lets them go. (A run's snapshot brings the slots back.)
    for (int i = 0; i < m_ConnectSlots.GetCount(); i++) {
        if (m_ConnectSlots[i].Partner) ConnectSlot(i, nullptr, -1, SLOT_FREE);
    }
    ZBWiiEntity::Destroyed();
}

void ZBWiiPart::DisconnectSlotsNamed(const FName& system) {
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        if (GetConnectSlotSystem(i) != system) continue;
        ZBWiiPart* partner = GetConnectSlotPart(i);
        if (!partner) continue;
        // The partner lets go first; held so that its letting go cannot free it.
        partner->AddRef();
        // The partner's slot number is read before either side lets go. The partner's Disconnect
        // may already have emptied slot i, so an override of Disconnect has to accept an empty
        // slot.
        partner->Disconnect(GetConnectSlotPartSlot(i));
        Disconnect(i);
        partner->Release();
    }
}

// ---- simulation ----------------------------------------------------------------------

void ZBWiiPart::Start() {
    ZBWiiEntity::Start();
    RandomHighlighter();
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        device->SetLinearDamping(this, -1, m_LinearDamping);
        device->SetAngularDamping(this, -1, m_AngularDamping);
    }
    // Saved before a template receives PHYSICS_TRIGGER below, so the saved flags do not contain
    // what the run adds.
    m_SavedPhysicsFlags = PhysicsFlags;
    // For the run a template turns into an unseen trigger. Trigger then counts what is inside it,
    // and ProducerClone waits for that count to return to 0.
    if (m_PartFlags & PART_PRODUCER_TEMPLATE) {
        PhysicsFlags |= PHYSICS_TRIGGER;
        Flags &= ~uint32_t(FLAG_VISIBLE);
    }
    m_Operation = Interactive();
    m_TriggerCount = 0;
}

void ZBWiiPart::Stop() {
    // Takes back what Start did to a template. The template flag has to stay set through the run,
    // or the part would remain an invisible trigger afterwards.
    if (m_PartFlags & PART_PRODUCER_TEMPLATE) {
        Flags |= FLAG_VISIBLE;
        PhysicsFlags &= ~uint32_t(PHYSICS_TRIGGER);
    }
    m_Operation = Interactive();
    m_TriggerCount = 0;
    ZBWiiEntity::Stop();
}

// State 1 counts up, state 3 counts down, and other states change nothing. Two up and one down
// leave 1. A step down at 0 stays at 0, so the next step up gives 1 rather than 0.
void ZBWiiPart::Trigger(FObject*, const FPhysicsDevice::Trigger* trigger) {
    if (!trigger) return;
    if (trigger->State == 1) m_TriggerCount++;
    if (trigger->State == 3) m_TriggerCount--;
    if (m_TriggerCount < 0) m_TriggerCount = 0;
}

// Asks for a new budget reckoning when a body is gone; outside play mode nothing happens.
void ZBWiiPart::BodyDestroyed(FObject*, void*) {
    ZBWiiGame* game = GetGame();
    ZBWiiMode* mode = game ? game->GetCurrentMode() : nullptr;
    if (mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass())) mode->SetBudgetRefresh(1);
}

// Copies this template into the level at its own place. The answer is null outside play mode, over
// budget, after a copy in the same tick, while something is inside, or when cloning or spawning
// fails. The pointer returned carries no reference for the caller; the level holds the part.
ZBWiiPart* ZBWiiPart::ProducerClone() {
    ZBWiiGame* game = GetGame();
    FLevel* level = GetLevel();
    ZBWiiMode* current = game ? game->GetCurrentMode() : nullptr;
    if (!level || !current || !current->IsKindOf(ZBWiiPlayMode::StaticGetClass())) return nullptr;
    ZBWiiPlayMode* mode = static_cast<ZBWiiPlayMode*>(current);
    int64_t ownCost = 0;
    if (m_pDescription && m_pDescription->IsKindOf(ZBWiiPartDescription::StaticGetClass())) {
        ownCost = static_cast<ZBWiiPartDescription*>(m_pDescription)->Cost;
    }
    // Summed in 64 bits so that large costs cannot wrap. A copy that exactly uses up the budget is
    // allowed: with a level cost of 90 and an own cost of 10, a budget of 100 passes and 99 does
    // not.
    if (int64_t(game->GetPartBudget()) < int64_t(mode->GetLevelCost()) + ownCost) return nullptr;
    // Asked for before the tests below, so it happens even in a tick that ends without a copy.
    mode->SetBudgetRefresh(1);
    // One copy a tick, and none while something is still inside the template.
    if (m_ClonesThisTick != 0 || m_TriggerCount != 0) return nullptr;
    // Counted before the cloning, so a failed attempt uses up this tick's allowance too.
    m_ClonesThisTick++;

    // The settings a copy takes over from its template, in this order.
    static const char* const kKeys[] = {"Color",    "InteractiveID", "Type",   "Flip",  "Activate",
                                        "Mount",    "Value1",        "Value2", "Value3"};
    constexpr int kKeyCount = int(sizeof(kKeys) / sizeof(kKeys[0]));
    FName keys[kKeyCount];
    CustomizeValue values[kKeyCount];
    for (int i = 0; i < kKeyCount; i++) {
        keys[i] = FName(kKeys[i]);
        // A setting this part does not have may read as 0, as on the paddle wheel, and is passed
        // on to the copy all the same.
        values[i].Value = GetCustomizeValue(keys[i]);
    }
    // FLAG_LOAD_AT_ONCE is what QueueJob tests to choose its kind of job. The settings applied
    // below work on the copy's model and slots.
    FObject* made = Clone(FName::NONE, FName::NONE, level, FLAG_LOAD_AT_ONCE, 0);
    if (!made) return nullptr;
    if (!made->IsKindOf(ZBWiiPart::StaticGetClass())) {
        made->Release();
        return nullptr;
    }
    ZBWiiPart* clone = static_cast<ZBWiiPart*>(made);
    // The copy must not be a template itself, or its own Start would hide it and make it a
    // trigger.
    clone->ClearPartFlags(PART_PRODUCER_TEMPLATE);
    clone->RaiseEntityFlags(FLAG_VISIBLE);
    for (int i = 0; i < kKeyCount; i++) clone->Customize(keys[i], values[i]);
    clone->CloneDone(this);
    // The copy enters the level unconnected; belts, ropes and other partners stay with the
    // template.
    for (int i = 0; i < clone->GetConnectSlotCount(); i++) clone->Disconnect(i);
    // The level holds the copy from here on; one that cannot be spawned goes with the reference.
    FEntity* spawned = level->SpawnEntity(clone, nullptr, GetPosition(), GetRotation(), -1);
    clone->Release();
    if (!spawned) return nullptr;
    // The copy is handed back hidden and stays unseen until something shows it.
    clone->ClearEntityFlags(FLAG_VISIBLE);
    return clone;
}

// ---- picking -------------------------------------------------------------------------

int ZBWiiPart::Intersect(const FRay& ray, float inflation, float* distance, int* part) {
    PickRules rules;
    rules.RequiredModelFlags = MODEL_PART_PICKABLE;
    // A Mii figure shows its own head: its instance parts' visibility does not count.
    rules.UseInstanceVisibility = !ZBWiiClassLookup::IsA(this, ZBWiiClassLookup::MII);
    return IntersectParts(ray, inflation, distance, part, rules);
}

int ZBWiiPart::OverlapTest(ZBWiiEntity* ignore, int mask, int collectAll, int* count) {
    return ZBWiiEntity::OverlapTest(ignore, mask, collectAll, count);
}

// ---- loose and shown -----------------------------------------------------------------

namespace zbwiipart {
// An empty "Logic" or "Info" slot does not count; only one with a partner in it does.
bool HasLogicPartner(const FTArray<ZBWiiPart::ConnectSlotData>& slots) {
    const FName logic("Logic");
    const FName info("Info");
    for (int i = 0; i < slots.GetCount(); i++) {
        if (slots[i].Partner && (slots[i].Name == logic || slots[i].Name == info)) return true;
    }
    return false;
}
}  // namespace zbwiipart

// A request to be loose is refused while a logic or info partner is connected, and the flag is
// then cleared rather than left as it was.
void ZBWiiPart::Loose(int loose) {
    if (loose && !zbwiipart::HasLogicPartner(m_ConnectSlots)) {
        m_PartFlags |= PART_LOOSE;
    } else {
        m_PartFlags &= ~uint32_t(PART_LOOSE);
    }
}

// Makes a loose part fixed once a logic or info partner has arrived. It goes through Loose, so a
// subclass's override runs as well. Losing the partner later does not make the part loose again.
void ZBWiiPart::CheckLoose() {
    if (zbwiipart::HasLogicPartner(m_ConnectSlots)) Loose(0);
}

void ZBWiiPart::Show(int show) {
    if (show) {
        Flags |= FLAG_VISIBLE;
    } else {
        Flags &= ~uint32_t(FLAG_VISIBLE);
    }
}

bool ZBWiiPart::IsLoose() const { return (m_PartFlags & PART_LOOSE) != 0; }

// ---- plain answers -------------------------------------------------------------------

void ZBWiiPart::EventJobDone(FObject*, void*) {}
// The empty bodies and fixed answers in this group are neutral defaults, so a caller can use them
// without knowing the part's class. GetHitSlot answers -1, which is no slot number.
void ZBWiiPart::EventSteer(FObject*, void*) {}
void ZBWiiPart::SuckedIn() {}
void ZBWiiPart::TestLogic() {}
bool ZBWiiPart::IsLogicPart() const { return false; }
float ZBWiiPart::GetLimitedPosition(const FVector2&, FVector2*, int) { return 0.0f; }
float ZBWiiPart::GetInflateFactor() const { return m_InflateFactor; }
bool ZBWiiPart::IsBroken() const { return false; }
void ZBWiiPart::HitSlot(int) {}
int ZBWiiPart::GetHitSlot() const { return -1; }
void ZBWiiPart::CloneDone(ZBWiiPart*) {}

// ---- interaction ---------------------------------------------------------------------

void ZBWiiPart::InteractionStart(const Interactive& interactive) {
    // Copied rather than referred to, because InteractionStop needs the user index later.
    m_Operation = interactive;
    m_PartFlags |= PART_OPERATED;
}

void ZBWiiPart::InteractionStop() {
    // The operating player's pointer takes its normal shape again.
    if (m_Operation.UserIndex >= 0) {
        if (FUserManager* users = FtGetUserManager()) {
            FLocked lock(users);
            // The index dates from the start of the interaction, so it is checked against the
            // present number of users before it is used.
            FUser* user = m_Operation.UserIndex < users->GetUserCount() ? users->GetUser(m_Operation.UserIndex) : nullptr;
            FObject* data = user ? user->GetUserData() : nullptr;
            if (data && data->IsKindOf(ZBWiiUserData::StaticGetClass())) {
                if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
                    cursor->SetMotionCursorType(ZBWiiMotionCursor::TYPE_ARROW);
                }
            }
        }
    }
    RandomHighlighter();
    // Only the flag is lowered here. m_Operation keeps the last operator until another
    // interaction, Start or Stop replaces it.
    m_PartFlags &= ~uint32_t(PART_OPERATED);
}

// Records the operator but does not raise PART_OPERATED, so InteractionDirectStop has nothing to
// take back.
void ZBWiiPart::InteractionDirectStart(const Interactive& interactive) { m_Operation = interactive; }

void ZBWiiPart::InteractionDirectStop() {}

// ---- highlight -----------------------------------------------------------------------

void ZBWiiPart::RandomHighlighter() {
    // Lists the players whose bits are set, starts the highlight at one of them and aims it at the
    // next, wrapping round. A mask of 0b1010 gives players 1 and 3; starting at list entry 1 shows
    // player 3 first and targets entry (1 + 1) % 2 = 0, player 1. With a single player both are
    // the same.
    if (!m_InteractiveMask) return;
    int32_t players[4];
    int32_t count = 0;
    for (int32_t bit = 0; bit < 4; bit++) {
        if (m_InteractiveMask & (1u << bit)) players[count++] = bit;
    }
    // A mask with nothing but bits above the lowest four gets this far with an empty list, and the
    // modulo below would divide by zero.
    if (!count) return;
    ZBWiiGame* game = GetGame();
    // The encyclopedia's demonstrations always start with the first player.
    const int32_t start = game && game->GetHelpLevel() ? 0 : FtRand() % count;
    m_Highlight.StartTime = game ? game->GetRunTime() : 0;
    m_Highlight.ColorIndex = players[start];
    m_Highlight.TargetColor = ZBWiiRenderer::StaticPlayerColor(players[(start + 1) % count]);
    m_Highlight.Switched = 0;
    m_Highlight.ForceSwitch = 1;
}

// ---- system values -------------------------------------------------------------------

void ZBWiiPart::AddSystemValue(const FName& system, ZBWiiSystemValue* value) {
    // The first value added for a system stays. A second one is ignored without a reference being
    // taken, so callers keep their own reference to manage either way.
    if (!value || m_SystemValues.Find(system)) return;
    value->AddRef();
    m_SystemValues.Insert(system, value);
}

bool ZBWiiPart::IsSystemRelevant(const FName& system) const {
    // The cast is there only to call Find from a const method; the map is not changed.
    return const_cast<FTMap<FName, ZBWiiSystemValue*>&>(m_SystemValues).Find(system).IsValid();
}

ZBWiiSystemValue* ZBWiiPart::GetSystemValue(const FName& system) const {
    auto it = const_cast<FTMap<FName, ZBWiiSystemValue*>&>(m_SystemValues).Find(system);
    // The pointer comes without a reference of its own, so it lasts only as long as the part or
    // another holder keeps the value.
    return it ? it->Value : nullptr;
}

// ---- loading -------------------------------------------------------------------------

int ZBWiiPart::QueueJob(const JobEntry* entries, int count) {
    // Returns 0 only when no loader or job can be had. Entries without a slot, storage or object
    // name are skipped, and a resource that cannot be queued does not change the answer of 1.
    FObjectLoader* loader = FtGetObjectLoader();
    if (!loader) return 0;
    const bool atOnce = (GetFlags() & FLAG_LOAD_AT_ONCE) != 0;
    FObjectLoader::Job* job = loader->CreateJob(atOnce ? 0 : 1);
    if (!job) return 0;
    job->SetOuter(this);
    // The list serves one job at a time: queueing another before the callback has come replaces
    // the checks of the first.
    m_PendingChecks.Empty(-1);
    for (int i = 0; i < count; i++) {
        const JobEntry& entry = entries[i];
        if (!entry.Slot || !entry.Storage || !entry.Object) continue;
        if (job->LoadResource(entry.Storage, entry.Object, entry.Slot)) {
            m_PendingChecks.PushBack({entry.Slot, entry.Class, FName(entry.Object)});
        }
    }
    // Added before the job is processed, because a job worked at once may end inside ProcessJob. A
    // part that queues from its constructor must therefore have its members ready by then.
    job->AddCallback(this, static_cast<FObject::HANDLER>(&ZBWiiPart::EventPartJobChecked));
    loader->ProcessJob(job);
    FtSafeRelease(job);
    return 1;
}

// For the name "PaddleWheel" this asks the storage "PaddleWheel" for "PaddleWheelModel" and
// "PaddleWheel1Shader" to "PaddleWheel5Shader", and the storage "PartDescriptions" for
// "PaddleWheelDesc". A separate shaders argument changes only the start of the shader names, not
// the storage they come from.
int ZBWiiPart::QueuePartJob(const char* name, const JobEntry* extra, int extraCount, const char* shaders,
                            const JobEntry* before, int beforeCount) {
    using zbwiipart::kNameRoom;
    if (name && !shaders) shaders = name;
    // The longest suffix, such as "1Shader", has 7 characters, and the closing zero makes 8. Names
    // of up to 56 characters therefore fit the 64 of the buffers, and no composed name is cut
    // short.
    if (!name || !*name || std::strlen(name) + 8 > kNameRoom || !*shaders || std::strlen(shaders) + 8 > kNameRoom) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Part: no resources for a part name that is empty or too long.\n");
        return 0;
    }
    if (extraCount < 0 || !extra) extraCount = 0;
    if (beforeCount < 0 || !before) beforeCount = 0;
    // The entries point into these local buffers, so they must not outlive this call. What is
    // needed later, for the class check, is kept by QueueJob as an FName.
    char model[kNameRoom], description[kNameRoom], shaderNames[5][kNameRoom];
    std::snprintf(model, sizeof model, "%sModel", name);
    std::snprintf(description, sizeof description, "%sDesc", name);
    FTArray<JobEntry> entries;
    // Seven stands for the model, the description and the five colour shaders.
    entries.Empty(7 + beforeCount + extraCount);
    entries.PushBack({name, model, reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()});
    // No class is given, so the check after loading lets any object through. That is why
    // ProducerClone tests the description's kind before reading its cost.
    entries.PushBack({"PartDescriptions", description, &m_pDescription, nullptr});
    // These go ahead of the shaders and the extra entries behind them, and the job receives them
    // in that order.
    for (int i = 0; i < beforeCount; i++) entries.PushBack(before[i]);
    for (int i = 0; i < 5; i++) {
        std::snprintf(shaderNames[i], sizeof shaderNames[i], "%s%dShader", shaders, i + 1);
        entries.PushBack({name, shaderNames[i], reinterpret_cast<FObject**>(&m_apColorShaders[i]),
                          FShader::StaticGetClass()});
    }
    for (int i = 0; i < extraCount; i++) entries.PushBack(extra[i]);
    return QueueJob(entries.GetData(), entries.GetCount());
}

void ZBWiiPart::EventPartJobChecked(FObject* sender, void* arguments) {
    // A storage may hold an object of another kind under an expected name:
    // such an object is dropped rather than used as what the slot holds.
    for (int i = 0; i < m_PendingChecks.GetCount(); i++) {
        PendingCheck& check = m_PendingChecks[i];
        // A reference to the part's own pointer, not a copy, so a rejected object is dropped from
        // the part itself.
        FObject*& held = *check.Slot;
        if (held && check.Class && !held->IsKindOf(check.Class)) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"Part: \"%hs\" is not of the expected class; not used.\n",
                   static_cast<const char*>(check.Object));
            FtSafeRelease(held);
        }
    }
    // Emptied before EventJobDone, so that a job queued from inside that hook keeps the checks it
    // has just listed. The hook runs last and finds its members already checked against the
    // classes named for them.
    m_PendingChecks.Empty(0);
    EventJobDone(sender, arguments);
}
