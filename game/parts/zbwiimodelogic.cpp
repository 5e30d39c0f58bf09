/*
 * Serves a game mode with what its players do to the level: turning a cursor into a world ray,
 * finding the part or free connect slot nearest that ray, deciding whether a user may take it,
 * greying parts out, and answering with sounds and rumble. Init comes first, as it takes the game,
 * from which level, viewport and devices are then fetched call by call, and starts loading the
 * samples. A pick goes from CursorRay to a part or slot search and, for a grab, on to GrabRefusal.
 * The grey-out flag ties the halves together: SetGrayOutMode writes it on the parts and the part
 * searches pass over those that carry it. Game, level info, rumble and samples are counted
 * references, given back by Exit or the destructor.
 */
#include "game/parts/zbwiimodelogic.h"

#include <cfloat>
#include <cmath>
#include <typeinfo>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/core/refcount.h"
#include "engine/graphics/camera.h"
#include "engine/input/inputdevice.h"
#include "engine/input/rumbleinputeffect.h"
#include "engine/math/matrix4.h"
#include "engine/math/sphere.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/themes/zbwiitheme.h"
#include "game/ui/zbwiiuicontextparthelp.h"

namespace zbwiimodelogic {

// The part help box's screen id.
constexpr uint32_t kScreenPartHelp = 60;

// A class of the game by name; null while it is not registered, so a test
// on it matches nothing. Looked up per call: classes come and go with
// their registration.
FClass* Find(const char* name) { return FClass::StaticFindClass(name); }
// False when either pointer is null, so a result of Find can be passed straight in. Classes
// derived from objectClass count too, unlike in IsExactly.
bool IsA(const FObject* object, const FClass* objectClass) {
    return object && objectClass && object->IsKindOf(objectClass);
}
bool IsExactly(const FObject* object, const FClass* objectClass) {
    return object && objectClass && object->GetClass() == objectClass;
}

bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The picking passes and, for an entity, a bit for each pass that takes it:
// pass 0 producer boards, pass 1 axles, pass 2 the parts that are none of
// the three, pass 3 backgrounds (a class of the list that is not registered
// takes nothing). 0 for an entity that is no part.
constexpr int kPickPasses = 4;
// The walk goes up to the root class, so a class derived from the axle is still taken by pass 1
// (result 2). Bit 2 has no class of its own in the caller's table and comes only from the last
// line: a part no listed class claims yields 4.
uint8_t PickPasses(const FObject* entity, const FClass* partClass, FClass* const (&passClasses)[kPickPasses]) {
    bool part = false;
    uint8_t taken = 0;
    for (const FClass* c = entity->GetClass(); c; c = c->GetSuperClass()) {
        part = part || c == partClass;
        for (int pass = 0; pass < kPickPasses; pass++) {
            if (passClasses[pass] && c == passClasses[pass]) taken |= uint8_t(1u << pass);
        }
    }
    if (!part) return 0;
    return taken ? taken : uint8_t(1u << 2);
}

// The passes of each entity of a pick, on the stack for a level of usual size.
class PickPassBuffer {
public:
    // Up to 1024 entities use the inline array, more go to the heap. Neither is cleared, so an
    // entry has to be written before it is read; there is no bounds check either.
    explicit PickPassBuffer(int count)
        : m_pData(count > int(sizeof(m_Inline)) ? new uint8_t[size_t(count)] : m_Inline) {}
    ~PickPassBuffer() {
        if (m_pData != m_Inline) delete[] m_pData;
    }
    // A copy would hold a pointer into the other object's inline array, or delete the same heap
    // block a second time.
    PickPassBuffer(const PickPassBuffer&) = delete;
    PickPassBuffer& operator=(const PickPassBuffer&) = delete;
    uint8_t& operator[](int i) { return m_pData[i]; }

private:
    uint8_t m_Inline[1024];
    uint8_t* m_pData;
};

// The classes whose parts the logic grey-out mode takes, compared exactly.
const char* const kLogicList[] = {
    "ZBWiiLogicAndOr",    "ZBWiiLogicIfPlayer", "ZBWiiLogicIncDec", "ZBWiiLogicLevelEnd", "ZBWiiLogicNot",
    "ZBWiiLogicOrder",    "ZBWiiLogicProducer", "ZBWiiLogicTrigger", "ZBWiiLogicWire",    "ZBWiiClock",
};

// The list must run parallel to kLogicList, one looked-up class per name, since the loop takes its
// length from there. A null entry matches nothing.
bool InLogicList(const FObject* object, FClass* const* list) {
    for (size_t i = 0; i < sizeof(kLogicList) / sizeof(kLogicList[0]); i++) {
        if (IsExactly(object, list[i])) return true;
    }
    return false;
}

// The live parts of a level, in list order.
template <typename F>
void ForEachPart(FLevel* level, F&& visit) {
    // A null level visits nothing, so callers may hand over GetLevel's result untested. Entities
    // flagged destroyed can still be in the list and are left out.
    if (!level) return;
    FClass* partClass = ZBWiiPart::StaticGetClass();
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        // The class test walks up the entity's classes here: a pick runs it
        // for every part of the level.
        const FClass* c = entity->GetClass();
        while (c && c != partClass) c = c->GetSuperClass();
        if (c) visit(static_cast<ZBWiiPart*>(entity));
    }
}

}  // namespace zbwiimodelogic

// Init loads name i into slot i and the play calls index by the SAMPLE_ constants, so this order
// must follow those constants.
const char* const ZBWiiModeLogic::kSampleNames[SAMPLE_COUNT] = {
    "PlacePartSample",       "GrabPartSample",        "DeletePartSample", "ForbidActionSample",
    "SimulationStartSample", "SimulationStopSample",  "PartErrorSample",
};

// The pointers start out null, so a play or pick call before Init returns its empty answer and the
// destructor has nothing to release.
ZBWiiModeLogic::ZBWiiModeLogic()
    : m_pGame(nullptr),
      m_pLevelInfo(nullptr),
      m_pPlaceRumble(nullptr),
      m_LevelChanged(0),
      m_apSamples{},
      m_BudgetChecked(0),
      m_BudgetRefresh(0) {}

// Releases the same references as Exit. Running after Exit relies on FtSafeRelease leaving the
// pointers null; otherwise the counts would drop twice.
ZBWiiModeLogic::~ZBWiiModeLogic() {
    for (int i = SAMPLE_COUNT - 1; i >= 0; i--) FtSafeRelease(m_apSamples[i]);
    FtSafeRelease(m_pPlaceRumble);
    FtSafeRelease(m_pLevelInfo);
    FtSafeRelease(m_pGame);
}

// ---- life ------------------------------------------------------------------------------

void ZBWiiModeLogic::Init(ZBWiiGame* game) {
    // Takes a count on the new game and drops the one on the old, so Init may run again; the
    // rumble and the samples are likewise released before they are replaced.
    FtReplaceCounted(m_pGame, game);
    FtSafeRelease(m_pPlaceRumble);
    m_pPlaceRumble = static_cast<FRumbleInputEffect*>(
        FObject::StaticConstructObject(FRumbleInputEffect::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (m_pPlaceRumble) {
        // With looping off and a set length the rumble ends by itself. That matters because
        // PlayPlaceRumble only starts it and no method here stops it.
        m_pPlaceRumble->m_Flags &= ~uint32_t(FRumbleInputEffect::FLAG_LOOPING);
        m_pPlaceRumble->SetDuration(kPlaceRumbleSeconds);
    }

    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Without a loader or a job the samples stay as they are; the game and the rumble are already
    // set up by then.
    if (!job) return;
    // The job holds its outer while it runs: the mode object, whose fields
    // the loader fills, outlives it so (the game when this logic has none).
    FObject* owner = dynamic_cast<FObject*>(this);
    job->SetOuter(owner ? owner : static_cast<FObject*>(game));
    for (int i = 0; i < SAMPLE_COUNT; i++) {
        // The loader writes a new pointer into this slot, so an old sample has to be released
        // first or its count would be lost.
        FtSafeRelease(m_apSamples[i]);
        job->LoadResource(kSampleStorage, kSampleNames[i], reinterpret_cast<FObject**>(&m_apSamples[i]));
    }
    // Nothing here waits for the job to finish, so slots may still be null when Init returns;
    // GetSample copes with that.
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiModeLogic::Exit() {
    for (int i = SAMPLE_COUNT - 1; i >= 0; i--) FtSafeRelease(m_apSamples[i]);
    FtSafeRelease(m_pPlaceRumble);
    FtSafeRelease(m_pLevelInfo);
    FtSafeRelease(m_pGame);
}

void ZBWiiModeLogic::SetLevelInfo(VURorAvuveDezi* levelInfo) { FtReplaceCounted(m_pLevelInfo, levelInfo); }

void ZBWiiModeLogic::ReleaseLevelInfo() { FtSafeRelease(m_pLevelInfo); }

// Picking, grey-out and sound test the game pointer and do nothing, or return their empty answer,
// once it is gone.
void ZBWiiModeLogic::ReleaseGame() { FtSafeRelease(m_pGame); }

// Returns 0 and leaves the descriptor unwritten, so a caller must not read it after that result.
int ZBWiiModeLogic::GetNextLevel(NextLevelDesc*) { return 0; }

// Null for an index out of range, a slot not filled yet or an object of another class, so callers
// have to test the result.
FSample* ZBWiiModeLogic::GetSample(int which) const {
    if (which < 0 || which >= SAMPLE_COUNT) return nullptr;
    // The loader stores whatever the storage holds under the name: an
    // object that is no sample is never played.
    FSample* sample = m_apSamples[which];
    return sample && reinterpret_cast<FObject*>(sample)->IsKindOf(FSample::StaticGetClass()) ? sample : nullptr;
}

// The array holds user pointers, so a and b point at pointers and need one more dereference;
// entries must not be null. The result is negative when the first user has the lower index: users
// 0 and 2 compare as -2.
int ZBWiiModeLogic::StaticSortUser(const void* a, const void* b, void*) {
    const FUser* first = *static_cast<FUser* const*>(a);
    const FUser* second = *static_cast<FUser* const*>(b);
    return first->GetUserIndex() - second->GetUserIndex();
}

// Player 0 gives PART_MARK_PLAYER0 itself and player 2 the bit two places higher, so the four
// marks must stay adjacent in the flag word. For -1 or 4 the result is 0, which marks nothing.
uint32_t ZBWiiModeLogic::StaticMarkBit(int player) {
    // Only the four players have a mark: a shift by any other index would
    // be out of the word or into the bits after the marks.
    return player >= 0 && player <= 3 ? uint32_t(ZBWiiPart::PART_MARK_PLAYER0) << player : 0u;
}

// The kind a slot needs opposite it: plug and socket swap, a joint pairs with a joint. The value
// is compared whole, so several kinds combined give 0.
uint32_t ZBWiiModeLogic::StaticComplementKind(uint32_t kind) {
    switch (kind) {
        case ZBWiiPart::SLOT_PLUG: return ZBWiiPart::SLOT_SOCKET;
        case ZBWiiPart::SLOT_SOCKET: return ZBWiiPart::SLOT_PLUG;
        case ZBWiiPart::SLOT_JOINT: return ZBWiiPart::SLOT_JOINT;
        default: return 0;
    }
}

// ---- the picking ray -------------------------------------------------------------------

FRay ZBWiiModeLogic::GetCursorRay(const FVector2& cursor, bool* valid) const {
    // What a failed call returns: a ray from the origin along +z. It looks like any usable ray, so
    // only the valid flag tells a caller that there was none.
    const FRay none(FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, 0.0f, 1.0f));
    if (valid) *valid = false;
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    FCamera* camera = level ? level->GetCamera() : nullptr;
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    if (!camera || !viewport || !std::isfinite(cursor.x) || !std::isfinite(cursor.y)) return none;
    const uint32_t width = viewport->GetOutputWidth();
    const uint32_t height = viewport->GetOutputHeight();
    // Both sizes are divisors below.
    if (width == 0 || height == 0) return none;
    // Maps pixels to -1..1, with y turned over because the cursor counts downwards. On a 640 by
    // 480 output the cursor (160, 120) gives nx = 0.5 - 1 = -0.5 and ny = -(0.5 - 1) = 0.5.
    const float nx = 2.0f * cursor.x / float(width) - 1.0f;
    const float ny = -(2.0f * cursor.y / float(height) - 1.0f);

    FRay ray;
    if (camera->IsOrthogonal()) {
        FMatrix4 viewProjection, inverse;
        // View first, then projection, so the inverse leads from the screen back to the world. The
        // cursor moves only the ray's origin here; the direction is the camera's own, which keeps
        // the rays parallel.
        FtMatrixMultiply(&viewProjection, &camera->GetViewMatrix(), &camera->GetProjectionMatrix());
        FtMatrixInverse(&inverse, &viewProjection);
        const FVector3 screen(nx, ny, 0.0f);
        FtVec3TransformCoord(&ray.origin, &screen, &inverse);
        ray.direction = camera->GetDirection();
    } else {
        // The view matrix is the console library's: the camera looks along
        // -z of its view space, from the eye mirrored in z (FMatrix4::LookAt).
        // So the ray starts where the view puts its centre and leaves along
        // -z in view space, which is where the game's own projection of a
        // world point (GetCursorFromWorldPos) and its drawing put it.
        const FMatrix4& projection = camera->GetProjectionMatrix();
        const FMatrix4& inverseView = camera->GetInverseViewMatrix();
        // Dividing by the projection's scales gives the point one unit ahead in view space that
        // the cursor covers: nx = 0.5 with a scale of 2 lies 0.25 to the side.
        const FVector3 seen(nx / projection.m[0][0], ny / projection.m[1][1], -1.0f);
        const FVector3 centre(0.0f, 0.0f, 0.0f);
        // The direction is turned as a normal, without the view's translation, while the centre is
        // moved as a point and so lands on the eye. Swapping the two calls would break both.
        FtVec3TransformNormal(&ray.direction, &seen, &inverseView);
        FtVec3TransformCoord(&ray.origin, &centre, &inverseView);
    }
    // A camera that cannot be inverted (or a lens without a width) leaves
    // no ray: numbers that are not finite, or no direction at all.
    const float length = ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y +
                         ray.direction.z * ray.direction.z;
    // The length is the squared one. It gets its own finite test because large but finite
    // components can overflow when squared.
    if (!zbwiimodelogic::Finite(ray.origin) || !zbwiimodelogic::Finite(ray.direction) || !(length > 0.0f) ||
        !std::isfinite(length)) {
        return none;
    }
    if (valid) *valid = true;
    return ray;
}

// Goes through the game's GetCursorRay, not directly through the one above. The ray is written
// even when the result is false, so callers must check the result before they use it.
bool ZBWiiModeLogic::CursorRay(const FVector2& cursor, FRay* ray) const {
    if (!m_pGame) return false;
    bool valid = false;
    *ray = m_pGame->GetCursorRay(cursor, nullptr, &valid);
    return valid;
}

// ---- picking ---------------------------------------------------------------------------

FVector3 ZBWiiModeLogic::StaticSlotPoint(ZBWiiPart* part, int slot) {
    // A slot's place comes in two steps: the tag's matrix takes the origin into the part's space,
    // then the part's transform takes it into the world. A slot with no tag (negative id) sits at
    // the part's own origin. The part must not be null.
    const int32_t tag = part->GetConnectSlotTagID(slot);
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 local = origin;
    if (tag >= 0) {
        const FMatrix4 tagMatrix = part->GetTagTransform(tag);
        FtVec3TransformCoord(&local, &origin, &tagMatrix);
    }
    FVector3 world;
    FtVec3TransformCoord(&world, &local, &part->GetTransform());
    return world;
}

ZBWiiPart* ZBWiiModeLogic::GetPartUnderCursor(const FVector2& cursor, ZBWiiPart* exclude, int* modelPart) {
    using namespace zbwiimodelogic;
    FRay ray;
    if (!CursorRay(cursor, &ray)) return nullptr;
    FLevel* level = m_pGame->GetLevel();
    if (!level) return nullptr;
    // The passes in order: producer boards, axles, the other parts, backgrounds.
    FClass* const passClasses[kPickPasses] = {Find("ZBWiiLogicProducerBoard"), Find("ZBWiiAxle"), nullptr,
                                              Find("ZBWiiBackground")};
    FClass* partClass = ZBWiiPart::StaticGetClass();

    // Which passes take each live part, one walk up its classes for all
    // four tests; the passes then visit their parts in level order.
    const int count = level->GetEntityCount();
    // One entry per entity, all written by the next loop. The passes below fetch entities again by
    // the same index, so the level's list must not change before this method returns.
    PickPassBuffer passes(count);
    uint8_t present = 0;
    for (int i = 0; i < count; i++) {
        FEntity* entity = level->GetEntity(i);
        const bool live = entity && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED);
        const uint8_t taken = live ? PickPasses(entity, partClass, passClasses) : 0;
        passes[i] = taken;
        present |= taken;
    }

    ZBWiiPart* best = nullptr;
    float bestDistance = FLT_MAX;
    // A hit in an earlier pass ends the search, however close a part of a later pass would be. An
    // axle in front of or behind a larger part can thus be picked, and a background only when
    // nothing else is hit.
    for (int pass = 0; pass < kPickPasses && !best; pass++) {
        const uint8_t bit = uint8_t(1u << pass);
        if (!(present & bit)) continue;
        for (int i = 0; i < count; i++) {
            if (!(passes[i] & bit)) continue;
            // The cast holds because PickPasses gives a bit only to entities that derive from the
            // part class.
            ZBWiiPart* part = static_cast<ZBWiiPart*>(level->GetEntity(i));
            if (part == exclude || !part->IsVisible()) continue;
            const uint32_t flags = part->GetPartFlags();
            if ((flags & ZBWiiPart::PART_GREYED_OUT) || !(flags & ZBWiiPart::PART_PICKABLE)) continue;
            float along = FLT_MAX;
            int hitPart = -1;
            if (!part->Intersect(ray, part->GetInflateFactor(), &along, &hitPart)) continue;
            FModel* model = part->GetModel();
            if (!model) continue;
            FVector3 centre;
            FtVec3TransformCoord(&centre, &model->GetBoundingSphere().centre, &part->GetTransform());
            // Hits are ranked by how far the ray passes from the centre of the bounding sphere,
            // not by depth. Of two parts hit at 0.3 and 0.1 from their centres the second wins,
            // even if it lies behind; on a tie the first in level order stays.
            const float distance = ray.Distance(centre);
            // A distance that is not a number is no distance: passed over.
            if (!std::isfinite(distance) || !(distance < bestDistance)) continue;
            bestDistance = distance;
            best = part;
            // Overwritten with each better hit, so it ends up belonging to the part returned. With
            // no hit the caller's value stays untouched.
            if (modelPart) *modelPart = hitPart;
        }
    }
    return best;
}

// Returns the free slot nearest the ray within kSlotPickDistance, or -1 for a null part, no ray or
// no slot in reach.
int ZBWiiModeLogic::GetSlotByTag(ZBWiiPart* part, const FVector2& cursor) {
    FRay ray;
    if (!part || !CursorRay(cursor, &ray)) return -1;
    int best = -1;
    float bestDistance = FLT_MAX;
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        // A slot that already has a partner is not offered.
        if (part->GetConnectSlotPart(i)) continue;
        const float distance = ray.Distance(StaticSlotPoint(part, i));
        if (distance < kSlotPickDistance && distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Searches slots, not shapes: the ray need not touch a part, only pass within kSlotPickDistance of
// one of its free slots. FName::NONE and ANY_KIND act as wildcards. The pickable flag is not asked
// for, unlike in GetPartUnderCursor, and the slot is written only when one is found.
ZBWiiPart* ZBWiiModeLogic::GetPartByTag(const FVector2& cursor, const FName& name, uint32_t kind, int* slot,
                                        ZBWiiPart* exclude) {
    FRay ray;
    if (!CursorRay(cursor, &ray)) return nullptr;
    ZBWiiPart* best = nullptr;
    float bestDistance = FLT_MAX;
    // The game pointer is known to be set here, since CursorRay fails without it.
    zbwiimodelogic::ForEachPart(m_pGame->GetLevel(), [&](ZBWiiPart* part) {
        if (part == exclude || !part->IsVisible() || (part->GetPartFlags() & ZBWiiPart::PART_GREYED_OUT)) return;
        for (int i = 0; i < part->GetConnectSlotCount(); i++) {
            const ZBWiiPart::ConnectSlotData* data = part->GetConnectSlot(i);
            if (data->Partner) continue;
            if (name != FName::NONE && data->Name != name) continue;
            if (kind != ANY_KIND && data->Kind != kind) continue;
            const float distance = ray.Distance(StaticSlotPoint(part, i));
            if (distance < kSlotPickDistance && distance < bestDistance) {
                bestDistance = distance;
                best = part;
                if (slot) *slot = i;
            }
        }
    });
    return best;
}

// ---- grabbing --------------------------------------------------------------------------

int ZBWiiModeLogic::GrabRefusal(ZBWiiPart* part, const FUser* user) const {
    // The result 0 lets the grab go on, 1 means that another user's data has this part as its
    // current one, and 2 that the part is in use or being connected. GrabPart refuses silently on
    // 1 and with the forbid sound on 2.
    FUserManager* users = FtGetUserManager();
    if (!users) return 0;
    // The user's own data is passed over below, so a part does not count as taken because this
    // user has it. With no user this is null and nobody is passed over.
    FObject* own = user ? user->GetUserData() : nullptr;
    FClass* dataClass = ZBWiiUserData::StaticGetClass();
    // Held until the method returns, so the manager stays locked while its users are walked.
    FLocked locked(users);
    for (int i = 0; i < users->GetUserCount(); i++) {
        FUser* other = users->GetUser(i);
        FObject* data = other ? other->GetUserData() : nullptr;
        // User data of another class is skipped, which is what makes the cast below valid.
        if (!data || data == own || !data->IsKindOf(dataClass)) continue;
        if (static_cast<ZBWiiUserData*>(data)->GetPartCurrent() == part) return 1;
        if ((part->GetPartFlags() & ZBWiiPart::PART_IN_USE) || part->IsConnecting(nullptr)) return 2;
    }
    return 0;
}

// Chooses a part and plays the grab sound, but does not record the part as the user's current one;
// that is left to the caller. With onlyLoose set, a part that is not loose is refused without a
// sound.
ZBWiiPart* ZBWiiModeLogic::GrabPart(const FVector2& cursor, const FUser* user, int onlyLoose, int, int playSound) {
    ZBWiiPart* part = GetPartUnderCursor(cursor);
    if (!part) return nullptr;
    if (onlyLoose && !part->IsLoose()) return nullptr;
    switch (GrabRefusal(part, user)) {
        case 1: return nullptr;
        case 2: PlayForbidActionSample(user); return nullptr;
        default: break;
    }
    if (playSound) PlaySample(SAMPLE_GRAB_PART, user ? user->GetUserIndex() : -1, 1.0f);
    return part;
}

// Both refusals are silent here. The slot may already have been written when the part is then
// refused, so it means something only if a part is returned.
ZBWiiPart* ZBWiiModeLogic::GrabPartByTag(const FVector2& cursor, const FUser* user, const FName& name, uint32_t kind,
                                         int* slot, ZBWiiPart* exclude) {
    ZBWiiPart* part = GetPartByTag(cursor, name, kind, slot, exclude);
    if (!part) return nullptr;
    return GrabRefusal(part, user) == 0 ? part : nullptr;
}

int ZBWiiModeLogic::PickThemePart(const FRay& ray, uint32_t modeState) {
    // While the part help is shown, the press belongs to it.
    ZBWiiUIContext* help = m_pGame ? m_pGame->GetUIContext(zbwiimodelogic::kScreenPartHelp) : nullptr;
    if (help && help->IsInWindow()) return -1;
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    if (!level) return -1;
    FClass* themeClass = ZBWiiTheme::StaticGetClass();
    for (int i = 0; i < level->GetEntityCount(); i++) {
        // The first live theme in the level answers for all: its result is returned even if it is
        // a miss, and later themes are not asked.
        FEntity* entity = level->GetEntity(i);
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) || !entity->IsKindOf(themeClass)) continue;
        return static_cast<ZBWiiTheme*>(entity)->PickThemePart(ray, modeState);
    }
    return -1;
}

// ---- grey-out and part types -----------------------------------------------------------

void ZBWiiModeLogic::SetGrayOutMode(uint32_t mode) {
    using namespace zbwiimodelogic;
    // Mode 0 passes and clears the flag on all parts, while a mode above 3 leaves everything as it
    // was.
    if (mode > 3 || !m_pGame) return;
    FClass* list[sizeof(kLogicList) / sizeof(kLogicList[0])];
    // Looked up once per call and not per part, as each part may be compared with the whole list.
    for (size_t i = 0; i < sizeof(kLogicList) / sizeof(kLogicList[0]); i++) list[i] = Find(kLogicList[i]);
    FClass* background = Find("ZBWiiBackground");
    FClass* mii = Find("ZBWiiMii");
    ForEachPart(m_pGame->GetLevel(), [&](ZBWiiPart* part) {
        bool grey = false;
        switch (mode) {
            case 1: grey = InLogicList(part, list); break;
            // Modes 2 and 3 differ in more than the logic parts: a part of a class derived from
            // ZBWiiMii is greyed in mode 2, which compares exactly, but spared in mode 3.
            case 2: grey = !InLogicList(part, list) && !IsA(part, background) && !IsExactly(part, mii); break;
            case 3: grey = !IsA(part, background) && !IsA(part, mii); break;
            default: break;
        }
        if (grey) {
            part->RaisePartFlags(ZBWiiPart::PART_GREYED_OUT);
        } else {
            // Clearing matters as much as raising, since it undoes what an earlier mode greyed.
            // The flag also decides picking: GetPartUnderCursor and GetPartByTag pass over greyed
            // parts.
            part->ClearPartFlags(ZBWiiPart::PART_GREYED_OUT);
        }
    });
    HighlightSheets();
    HighlightFuzes();
}

// The order of the tests decides: exact classes first, then backgrounds, then slots. A ZBWiiCable
// therefore stays a cable whatever its slots are, and a class derived from ZBWiiRope misses the
// table and is judged by the later tests.
int ZBWiiModeLogic::GetPartType(ZBWiiPart* part) {
    using namespace zbwiimodelogic;
    if (!part) return PARTTYPE_OTHER;
    FClass* partClass = part->GetClass();
    const struct {
        const char* Name;
        int Type;
    } exact[] = {
        {"ZBWiiRope", PARTTYPE_ROPE},   {"ZBWiiLogicWire", PARTTYPE_LOGIC_WIRE}, {"ZBWiiBelt", PARTTYPE_BELT},
        {"ZBWiiAxle", PARTTYPE_AXLE},   {"ZBWiiCable", PARTTYPE_CABLE},          {"ZBWiiSheet", PARTTYPE_SHEET},
        {"ZBWiiFuze", PARTTYPE_FUZE},
    };
    for (const auto& entry : exact) {
        if (partClass && partClass == Find(entry.Name)) return entry.Type;
    }
    // Backgrounds return from within this branch, so one with a cable socket still counts as
    // PARTTYPE_OTHER and not as a power input.
    if (IsA(part, Find("ZBWiiBackground"))) {
        if (IsExactly(part, Find("ZBWiiCaribbeanPillar"))) return PARTTYPE_CARIBBEAN_PILLAR;
        if (IsExactly(part, Find("ZBWiiCaribbeanPlank"))) return PARTTYPE_CARIBBEAN_PLANK;
        return PARTTYPE_OTHER;
    }
    const FName cable("Cable");
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        const ZBWiiPart::ConnectSlotData* data = part->GetConnectSlot(i);
        if (data->Name == cable && data->Kind == ZBWiiPart::SLOT_SOCKET) return PARTTYPE_POWER_INPUT;
    }
    return PARTTYPE_OTHER;
}

// ---- feedback --------------------------------------------------------------------------

int ZBWiiModeLogic::PlaySample(int which, int speaker, float volume) {
    // The speaker is a user's index, or -1 when the sound belongs to no particular user. Returns
    // the channel, or -1 when the sample, the device or a channel is lacking.
    FSample* sample = GetSample(which);
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FSoundDevice* sound = viewport ? viewport->GetSoundDevice() : nullptr;
    if (!sample || !sound) return -1;
    const int channel = sound->PlaySound(sample, 0, FSoundDevice::CHANNEL_ANY, speaker);
    if (channel < 0) return -1;
    // The volume belongs to a channel, which is known only once the sound has started.
    sound->SetVolume(channel, volume);
    return channel;
}

void ZBWiiModeLogic::PlayPlaceSample(const FUser* user) {
    PlaySample(SAMPLE_PLACE_PART, user ? user->GetUserIndex() : -1, 1.0f);
}

void ZBWiiModeLogic::PlayDeleteSample(const FUser* user) {
    PlaySample(SAMPLE_DELETE_PART, user ? user->GetUserIndex() : -1, 1.0f);
}

// Sounds twice, once on the user's speaker and once with speaker -1; with no user both go to -1.
void ZBWiiModeLogic::PlayForbidActionSample(const FUser* user) {
    if (!m_pGame) return;
    const float volume = m_pGame->GetEffectsVolume();
    PlaySample(SAMPLE_FORBID_ACTION, user ? user->GetUserIndex() : -1, volume);
    PlaySample(SAMPLE_FORBID_ACTION, -1, volume);
}

// Starts two voices at half the effects volume each: an effects volume of 0.8 gives two at 0.4.
// The user plays no part in it.
void ZBWiiModeLogic::PlayStartSimSample(const FUser*) {
    if (!m_pGame) return;
    const float volume = 0.5f * m_pGame->GetEffectsVolume();
    PlaySample(SAMPLE_SIMULATION_START, -1, volume);
    PlaySample(SAMPLE_SIMULATION_START, -1, volume);
}

void ZBWiiModeLogic::PlayStopSimSample(const FUser*) {
    if (!m_pGame) return;
    const float volume = 0.5f * m_pGame->GetEffectsVolume();
    PlaySample(SAMPLE_SIMULATION_STOP, -1, volume);
    PlaySample(SAMPLE_SIMULATION_STOP, -1, volume);
}

// Heard only on the user's own speaker, so without a user nothing is played.
void ZBWiiModeLogic::PlayPartErrorSample(const FUser* user) {
    if (!user || !m_pGame) return;
    PlaySample(SAMPLE_PART_ERROR, user->GetUserIndex(), m_pGame->GetEffectsVolume());
}

// Asks the device by sample, because PlayPartErrorSample keeps no channel to ask about.
int ZBWiiModeLogic::IsPartErrorSamplePlaying() {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FSoundDevice* sound = viewport ? viewport->GetSoundDevice() : nullptr;
    FSample* sample = GetSample(SAMPLE_PART_ERROR);
    return sound && sample && sound->IsPlaying(sample) ? 1 : 0;
}

// One effect object serves all devices; the device number is passed on unchecked.
void ZBWiiModeLogic::PlayPlaceRumble(int device) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FInputDevice* input = viewport ? viewport->GetInputDevice() : nullptr;
    if (input && m_pPlaceRumble) input->StartEffect(device, m_pPlaceRumble);
}

// Works only while the help box is in the window. A call made before that is dropped and not
// remembered, so it has to be repeated once the box is up. The class test guards the cast below.
void ZBWiiModeLogic::EnablePartHelpCancelButton(int enable) {
    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(zbwiimodelogic::kScreenPartHelp) : nullptr;
    if (!screen || !screen->IsKindOf(ZBWiiUIContextPartHelp::StaticGetClass()) || !screen->IsInWindow()) return;
    static_cast<ZBWiiUIContextPartHelp*>(screen)->SetClickable(enable);
}
