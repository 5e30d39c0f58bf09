/*
 * Answers the questions of the physics device and the renderer by testing the entity's class at
 * run time and then reading the matching game object. Null or an entity of another class gets a
 * neutral answer (false, 0, -1, null or the identity matrix), so the engine can ask about whatever
 * it meets. One static object serves both query interfaces. The one piece of shared state is the
 * game pointer, which StaticInstall sets, StaticRemove clears and the two Mii model calls read.
 */
#include "game/app/zbwiigamequeries.h"

#include "engine/app/level.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/parts/zbwiiuserdata.h"
#include "engine/ui/screenpicture.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiientity.h"
#include "game/parts/zbwiihighlighter.h"
#include "game/parts/zbwiimii.h"
#include "game/parts/zbwiipart.h"
#include "game/services/zbwiimiimanager.h"
#include "game/themes/zbwiienvironment.h"

namespace zbwiigamequeries {
// The game the installed queries answer for (not counted).
ZBWiiGame* g_pGame = nullptr;
// The class test must come before the cast, which checks nothing itself. Null and foreign entities
// both come back as null, so callers need one check.
const ZBWiiPart* AsPart(const FEntity* entity) {
    return entity && entity->IsKindOf(ZBWiiPart::StaticGetClass()) ? static_cast<const ZBWiiPart*>(entity) : nullptr;
}
// Picked when the entity is not const; GetHighlight needs this form because it writes to the
// part's record.
ZBWiiPart* AsPart(FEntity* entity) {
    return entity && entity->IsKindOf(ZBWiiPart::StaticGetClass()) ? static_cast<ZBWiiPart*>(entity) : nullptr;
}
// The level info's highlighter of that index, or null.
ZBWiiHighlighter* HighlighterOf(FEntity* levelInfo, int32_t index) {
    if (!levelInfo || !levelInfo->IsKindOf(VURorAvuveDezi::StaticGetClass())) return nullptr;
    const VURorAvuveDezi* info = static_cast<const VURorAvuveDezi*>(levelInfo);
    // With three highlighters, indices 0 to 2 give one, while -1 and 3 give null.
    return index >= 0 && index < info->GetHighlighterCount() ? info->GetHighlighter(index) : nullptr;
}
}  // namespace zbwiigamequeries

bool ZBWiiGameQueries::IsPart(const FEntity* entity) const { return zbwiigamequeries::AsPart(entity) != nullptr; }

uint32_t ZBWiiGameQueries::GetPartFlags(const FEntity* entity) const {
    const ZBWiiPart* part = zbwiigamequeries::AsPart(entity);
    // A part with no flags set also answers 0; IsPart tells the two cases apart.
    return part ? part->GetPartFlags() : 0;
}

bool ZBWiiGameQueries::IsLogicPart(const FEntity* entity) const {
    const ZBWiiPart* part = zbwiigamequeries::AsPart(entity);
    return part && part->IsLogicPart();
}

bool ZBWiiGameQueries::IsTiltingTube(const FEntity* entity) const {
    return ZBWiiClassLookup::IsA(entity, ZBWiiClassLookup::TUBE_TILTING);
}

bool ZBWiiGameQueries::GetFog(const FEnvironment* environment, float* fogNear, float* fogFar) const {
    // On false the two outputs keep their old values, so a caller must look at the result before
    // using them.
    if (!environment || !environment->IsKindOf(ZBWiiEnvironment::StaticGetClass())) return false;
    const ZBWiiEnvironment* game = static_cast<const ZBWiiEnvironment*>(environment);
    // Either output may be null when the caller wants just the other distance.
    if (fogNear) *fogNear = game->GetFogNear();
    if (fogFar) *fogFar = game->GetFogFar();
    return true;
}

bool ZBWiiGameQueries::GetModelMatrix(FEntity* entity, FMatrix4* out) const {
    if (!entity || !entity->IsKindOf(ZBWiiEntity::StaticGetClass())) return false;
    // A null output turns the call into a plain test of the entity's class.
    if (out) *out = static_cast<ZBWiiEntity*>(entity)->GetModelOffset();
    return true;
}

ZBWiiRendererQuery::Highlight* ZBWiiGameQueries::GetHighlight(FEntity* entity) const {
    ZBWiiPart* part = zbwiigamequeries::AsPart(entity);
    if (!part) return nullptr;
    Highlight& highlight = part->GetHighlight();
    // Both player fields are copied from the part on each call, so a value written there by a
    // caller lasts only until the next call. The pointer returned refers to the part's record and
    // must not outlive the part.
    highlight.Players = part->GetPartInteractiveFlags();
    highlight.InteractionPlayers = part->GetInteractive().PlayerBit;
    return &highlight;
}

bool ZBWiiGameQueries::IsBroken(FEntity* entity) const {
    const ZBWiiPart* part = zbwiigamequeries::AsPart(entity);
    return part && part->IsBroken();
}

int32_t ZBWiiGameQueries::GetHoldingPlayer(FEntity* entity) const {
    if (!entity) return -1;
    FUserManager* users = FtGetUserManager();
    if (!users) return -1;
    // The manager stays locked for the whole scan, through either return, so the user list cannot
    // change between the count and the lookups.
    FLocked lock(users);
    for (int i = 0; i < users->GetUserCount(); i++) {
        FUser* user = users->GetUser(i);
        // States up to and including STATE_REMOTE do not count as signed in here.
        if (!user || user->GetUserState() <= FUser::STATE_REMOTE) continue;
        FObject* data = user->GetUserData();
        if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
        const ZBWiiUserData* record = static_cast<const ZBWiiUserData*>(data);
        // The entity is known not to be null, so a user who holds nothing cannot match.
        if (static_cast<FEntity*>(record->GetPartCurrent()) == entity) return record->GetPlayerNumber();
    }
    return -1;
}

bool ZBWiiGameQueries::IsEditing(FEntity* entity) const {
    FLevel* level = entity ? entity->GetLevel() : nullptr;
    return level && level->IsEditor();
}

int32_t ZBWiiGameQueries::GetHighlighterCount(FEntity* levelInfo) const {
    if (!levelInfo || !levelInfo->IsKindOf(VURorAvuveDezi::StaticGetClass())) return 0;
    return static_cast<const VURorAvuveDezi*>(levelInfo)->GetHighlighterCount();
}

FModel* ZBWiiGameQueries::GetHighlighterModel(FEntity* levelInfo, int32_t highlighter) const {
    const ZBWiiHighlighter* h = zbwiigamequeries::HighlighterOf(levelInfo, highlighter);
    return h ? h->GetHighlighterModel() : nullptr;
}

int32_t ZBWiiGameQueries::GetHighlightCount(FEntity* levelInfo, int32_t highlighter) const {
    const ZBWiiHighlighter* h = zbwiigamequeries::HighlighterOf(levelInfo, highlighter);
    return h ? h->GetShownCount() : 0;
}

FMatrix4 ZBWiiGameQueries::GetHighlightTransform(FEntity* levelInfo, int32_t highlighter, int32_t k) const {
    const ZBWiiHighlighter* h = zbwiigamequeries::HighlighterOf(levelInfo, highlighter);
    // k counts the shown markers only, so GetShownIndex first turns it into the highlighter's own
    // index. Callers keep k below GetHighlightCount.
    return h ? h->GetHighlighterTransform(h->GetShownIndex(k)) : FMatrix4::IDENTITY;
}

FModelInstance* ZBWiiGameQueries::GetHighlightInstance(FEntity* levelInfo, int32_t highlighter, int32_t k) const {
    const ZBWiiHighlighter* h = zbwiigamequeries::HighlighterOf(levelInfo, highlighter);
    // Uses the same mapping as GetHighlightTransform, so equal k gives the instance and transform
    // of the same marker.
    return h ? h->GetHighlighterModelInstance(h->GetShownIndex(k)) : nullptr;
}

ZBWiiRendererQuery::Picture* ZBWiiGameQueries::CreateScreenPicture(FTexture* texture) const {
    return texture ? new FScreenPicture(texture) : nullptr;
}

bool ZBWiiGameQueries::GetMii(FEntity* entity, Mii* out) const {
    if (!entity || !entity->IsKindOf(ZBWiiMii::StaticGetClass())) return false;
    const ZBWiiMii* mii = static_cast<const ZBWiiMii*>(entity);
    // The output is filled only for a Mii figure and may be null if the caller just wants the
    // test.
    if (out) {
        out->Source = mii->GetMiiSource();
        out->Index = mii->GetMiiIndex();
        out->HeadPosition = mii->GetHeadPosition();
        out->HeadTurn = mii->GetHeadTurn();
    }
    return true;
}

int32_t ZBWiiGameQueries::CreateMiiModel(int32_t index, int32_t source) const {
    ZBWiiMiiManager* manager = zbwiigamequeries::g_pGame ? zbwiigamequeries::g_pGame->GetMiiManager() : nullptr;
    // The manager takes the source first and the index second, the reverse of this method's own
    // parameters.
    return manager ? manager->CreateModel(source, index) : -1;
}

void ZBWiiGameQueries::DrawMiiModel(int32_t id, const FMatrix4& transform) const {
    ZBWiiMiiManager* manager = zbwiigamequeries::g_pGame ? zbwiigamequeries::g_pGame->GetMiiManager() : nullptr;
    if (manager) manager->DrawModel(id, transform);
}

const ZBWiiGameQueries& ZBWiiGameQueries::StaticGet() {
    // Built on the first call and the same object from then on; StaticRemove depends on that fixed
    // address.
    static const ZBWiiGameQueries queries;
    return queries;
}

void ZBWiiGameQueries::StaticInstall(ZBWiiGame* game) {
    // The game is set before the queries go in, so the first question already finds it. As the
    // pointer is not counted, StaticRemove must run before the game is destroyed.
    zbwiigamequeries::g_pGame = game;
    FPhysicsPartQuery::StaticInstall(&StaticGet());
    ZBWiiRendererQuery::StaticInstall(&StaticGet());
}

void ZBWiiGameQueries::StaticRemove() {
    // Each interface is checked on its own, so queries that someone else has installed since are
    // left in place.
    if (FPhysicsPartQuery::StaticGet() == &StaticGet()) FPhysicsPartQuery::StaticInstall(nullptr);
    if (ZBWiiRendererQuery::StaticGet() == &StaticGet()) ZBWiiRendererQuery::StaticInstall(nullptr);
    zbwiigamequeries::g_pGame = nullptr;
}
