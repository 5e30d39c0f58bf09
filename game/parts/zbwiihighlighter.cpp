/*
 * Keeps markers on the connect slots of parts, one marker per part and slot however many players
 * ask for it, and works out their transforms and colours. Setup starts loading the marker model in
 * the background; markers added before it arrives are tracked without instances, and either tick
 * completes them afterwards. Tick blends through the colours of the players on a marker and pulses
 * its opacity, while TickFading instead fades a marker in near a player's pointer and out
 * elsewhere. Removing the last player drops the marker, and Exit drops them all. A running count
 * of markers without instances ties these steps together.
 */
#include "game/parts/zbwiihighlighter.h"

#include <cfloat>
#include <cmath>

#include "engine/app/model.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"

namespace zbwiihighlighter {
constexpr float kMinusHalfPi = -1.5707964f;
const FVector4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);
// Where a pointer that shows no sheet or fuse stands.
const FVector2 kFarPoint(1000.0f, 1000.0f);

// Transforms the zero point by the matrix, which leaves just its translation. Callers use this to
// take the position of a tag without its rotation.
FVector3 Origin(const FMatrix4& m) {
    const FVector3 zero(0.0f, 0.0f, 0.0f);
    FVector3 origin;
    FtVec3TransformCoord(&origin, &zero, &m);
    return origin;
}

FMatrix4 Translation(const FVector3& v) {
    FMatrix4 m;
    m.Translation(v);
    return m;
}

// Both comparisons fail for a value that is not a number, so such a value passes through
// unchanged.
float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// A step that is not a finite number moves nothing.
float Step(float dt) { return std::isfinite(dt) ? dt : 0.0f; }

// Null for a missing user, for one without data and for data of another class, so a non-null
// result also proves that the user itself is non-null.
ZBWiiUserData* UserDataOf(const FUser* user) {
    FObject* data = user ? user->GetUserData() : nullptr;
    return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
}
}  // namespace zbwiihighlighter

// The base registers the plain object constructor: the level info makes
// objects only of the classes derived from it.
FIMPLEMENT_CLASS_CONSTRUCTOR(ZBWiiHighlighter, FObject, FObject)

ZBWiiHighlighter::Highlighter::Highlighter()
    : ModelInstance(nullptr),
      ShaderInstance(nullptr),
      ColorIndex(0),
      ColorPhase(0.0f),
      Transform(FMatrix4::IDENTITY),
      Part(nullptr),
      Slot(-1) {
    Colors.SetGrow(8);
    Players.SetGrow(8);
}

// The reach starts unlimited and the ready flag at 0, so no model is handed out until EventJobDone
// has run.
ZBWiiHighlighter::ZBWiiHighlighter()
    : m_pGame(nullptr),
      m_Reach(FLT_MAX),
      m_pMarkerModel(nullptr),
      m_SystemName(FName::NONE),
      m_BaseTransform(FMatrix4::IDENTITY),
      m_ModelReady(0),
      m_MarkersWithoutInstance(0),
      m_pModelName(nullptr) {
    m_Markers.SetGrow(8);
}

ZBWiiHighlighter::~ZBWiiHighlighter() {
    DropAllMarkers();
    // The loader's job holds this object until it has run, so the slot is
    // settled by now.
    FtSafeRelease(m_pMarkerModel);
    FtSafeRelease(m_pGame);
}

// Called before markers can be drawn. Without a loader, a model name or a job the ready flag stays
// 0: markers are still added, found and removed, but never get instances.
void ZBWiiHighlighter::Setup(const char* systemName, float reach, const FMatrix4& baseTransform,
                             const char* modelName) {
    m_SystemName = FName(systemName);
    m_Reach = reach;
    m_BaseTransform = baseTransform;
    // The pointer is kept, not the text, and EventJobDone reads it once the background job ends,
    // so the string must still exist then.
    m_pModelName = modelName;
    FObjectLoader* loader = FtGetObjectLoader();
    if (!loader || !modelName) return;
    FObjectLoader::Job* job = loader->CreateJob(FObjectLoader::JOB_BACKGROUND);
    if (!job) return;
    job->SetOuter(this);
    // The loader writes the model straight into the member while the job runs. Other code
    // therefore goes through GetHighlighterModel, which hides the member until the ready flag is
    // up.
    job->LoadResource(MARKER_STORAGE, modelName, reinterpret_cast<FObject**>(&m_pMarkerModel));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiHighlighter::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiHighlighter::EventJobDone(FObject*, void*) {
    const char* name = m_pModelName ? m_pModelName : "";
    if (!m_pMarkerModel) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"%hs: no marker model \"%hs\" in \"%hs\"; its markers are not drawn.\n",
               static_cast<const char*>(GetClass()->GetName()), name, MARKER_STORAGE);
    } else if (!m_pMarkerModel->IsKindOf(FSimpleModel::StaticGetClass())) {
        // Marker instances are simple model instances.
        FtLogf(FTextDevice::FORMAT_ERROR, L"%hs: \"%hs\" of \"%hs\" is no simple model; its markers are not drawn.\n",
               static_cast<const char*>(GetClass()->GetName()), name, MARKER_STORAGE);
        FtSafeRelease(m_pMarkerModel);
    }
    // Raised after a failed load too: the job has finished with the slot, so Exit may release it.
    // GetHighlighterModel then returns null and the markers stay without instances.
    m_ModelReady = 1;
}

// ---- life ----------------------------------------------------------------------------

int ZBWiiHighlighter::Init(ZBWiiGame* game) {
    // The game is held by a counted reference, which Exit or the destructor gives back. TickFading
    // needs it to turn cursor positions into world points.
    FtReplaceCounted(m_pGame, game);
    return 1;
}

void ZBWiiHighlighter::Exit() {
    DropAllMarkers();
    // A model still being loaded is released by the destructor, once the
    // loader has let this object go.
    if (m_ModelReady) FtSafeRelease(m_pMarkerModel);
    FtSafeRelease(m_pGame);
}

// ---- getters -------------------------------------------------------------------------

const FName& ZBWiiHighlighter::GetSystemName() const { return m_SystemName; }

FModel* ZBWiiHighlighter::GetHighlighterModel() const { return m_ModelReady ? m_pMarkerModel : nullptr; }

int ZBWiiHighlighter::GetHighlighterCount() const { return m_Markers.GetCount(); }

// Null outside the range, which the getters below turn into their own defaults. The pointer leads
// into the array itself, so it must not be kept while markers are added or removed.
const ZBWiiHighlighter::Highlighter* ZBWiiHighlighter::GetMarker(int index) const {
    return index >= 0 && index < m_Markers.GetCount() ? &m_Markers[index] : nullptr;
}

ZBWiiPart* ZBWiiHighlighter::GetHighlighterPart(int index) const {
    const Highlighter* marker = GetMarker(index);
    return marker ? marker->Part : nullptr;
}

const FMatrix4& ZBWiiHighlighter::GetHighlighterTransform(int index) const {
    const Highlighter* marker = GetMarker(index);
    return marker ? marker->Transform : FMatrix4::IDENTITY;
}

FSimpleModelInstance* ZBWiiHighlighter::GetHighlighterModelInstance(int index) const {
    const Highlighter* marker = GetMarker(index);
    return marker ? marker->ModelInstance : nullptr;
}

// Part and slot together identify a marker: two slots of one part have separate markers. Returns
// -1 when there is none.
int ZBWiiHighlighter::FindHighlighter(const ZBWiiPart* part, int slot) const {
    for (int i = 0; i < m_Markers.GetCount(); i++) {
        if (m_Markers[i].Part == part && m_Markers[i].Slot == slot) return i;
    }
    return -1;
}

int ZBWiiHighlighter::GetShownCount() const { return m_Markers.GetCount() - m_MarkersWithoutInstance; }

int ZBWiiHighlighter::GetShownIndex(int k) const {
    if (k < 0) return -1;
    // Usually every marker has its instance and k is the index.
    if (m_MarkersWithoutInstance == 0) return k < m_Markers.GetCount() ? k : -1;
    // The k-th marker that has an instance. With instances on markers 0 and 2 but not on 1, k = 1
    // drops to 0 at marker 0, marker 1 leaves it alone, and marker 2 is returned. The instance
    // test must come first, or k would count markers that are not drawn.
    for (int i = 0; i < m_Markers.GetCount(); i++) {
        if (m_Markers[i].ModelInstance && k-- == 0) return i;
    }
    return -1;
}

FVector4 ZBWiiHighlighter::StaticGetUserColor(int player) {
    using namespace zbwiihighlighter;
    // Unsigned, so that -1 (every player) is white too.
    if (static_cast<unsigned>(player) >= static_cast<unsigned>(PLAYER_COUNT)) return kWhite;
    FUserManager* users = FtGetUserManager();
    if (!users) return kWhite;
    // The lock is held while the user count, the user and its data are read, so the range check
    // still holds when the user is fetched.
    FLocked lock(users);
    if (player >= users->GetUserCount()) return kWhite;
    const ZBWiiUserData* data = UserDataOf(users->GetUser(player));
    if (!data) return kWhite;
    const ZBWiiMotionCursor* cursor = data->GetMotionCursor();
    // The colour of the motion cursor goes before the one in the user data, which serves only when
    // there is no cursor.
    return cursor ? cursor->GetColor() : data->GetColor();
}

// ---- markers -------------------------------------------------------------------------

void ZBWiiHighlighter::MakeInstances(Highlighter& marker) {
    // Does nothing without a model or when the marker already has its instance, so it can be
    // called repeatedly. On success the marker owns both instances until DropMarker releases them.
    FModel* model = GetHighlighterModel();
    if (!model || marker.ModelInstance) return;
    FSimpleModelInstance* instance = static_cast<FSimpleModelInstance*>(
        FObject::StaticConstructObject(FSimpleModelInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (!instance) return;
    instance->Init(model);
    FWiiShaderInstance* shader = static_cast<FWiiShaderInstance*>(
        FObject::StaticConstructObject(FWiiShaderInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    if (!shader) {
        // A marker has both instances or neither. Giving the model instance back here leaves the
        // marker counted as without one, and the next tick tries again.
        instance->Release();
        return;
    }
    const FModel::ModelPart* modelPart = model->GetLevelCount() > 0 && model->GetPartCount(0) > 0
                                             ? model->GetPart(0, 0)
                                             : nullptr;
    FShader* source = modelPart ? modelPart->GetShader() : nullptr;
    // The marker gets a shader instance of its own, so that colouring it does not colour the
    // others. It is based on the shader of the first part of the first level, or on none if that
    // is missing or of another class.
    shader->Init(source && source->IsKindOf(FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(source)
                                                                          : nullptr);
    if (FModelInstance::Part* part = instance->GetLevelCount() > 0 && instance->GetPartCount(0) > 0
                                         ? instance->GetPart(0, 0)
                                         : nullptr) {
        part->SetShaderInstance(shader);
    }
    marker.ModelInstance = instance;
    marker.ShaderInstance = shader;
    m_MarkersWithoutInstance--;
}

void ZBWiiHighlighter::CompleteMarkers() {
    // The count spares the walk over the markers once all have their instances, which is the usual
    // state.
    if (m_MarkersWithoutInstance <= 0 || !GetHighlighterModel()) return;
    for (int i = 0; i < m_Markers.GetCount(); i++) MakeInstances(m_Markers[i]);
}

void ZBWiiHighlighter::AddHighlighter(ZBWiiPart* part, int slot, int player) {
    using namespace zbwiihighlighter;
    if (slot < 0 || !part) return;
    const int found = FindHighlighter(part, slot);
    if (found >= 0) {
        Highlighter& marker = m_Markers[found];
        // A player counts once per marker, so a repeated request needs only one removal. Players
        // and Colors run in parallel: entry i of one belongs to entry i of the other, and the two
        // must be changed together.
        if (marker.Players.Find(player)) return;
        marker.Players.PushBack(player);
        marker.Colors.PushBack(GetUserColor(player));
        return;
    }
    // The reference is taken after the array has grown, since growing may move the markers.
    const int index = m_Markers.Add(1);
    Highlighter& marker = m_Markers[index];
    part->AddRef();
    marker.Part = part;
    marker.Slot = slot;
    const int32_t tag = part->GetConnectSlotTagID(slot);
    if (tag >= 0) {
        // Stood up on the tag: turned a quarter about x, at the tag's origin.
        FMatrix4 turn;
        turn.RotationX(kMinusHalfPi);
        marker.Transform = turn * Translation(Origin(part->GetTagTransform(tag))) * part->GetTransform();
    } else {
        marker.Transform = part->GetTransform();
    }
    marker.Players.PushBack(player);
    // The colour is read once, here. A later change of the player's colour does not reach this
    // marker.
    marker.Colors.PushBack(GetUserColor(player));
    // Counted as missing first, because MakeInstances takes one off when it succeeds: from 0 the
    // count goes to 1 and back to 0 with the model loaded, and stays at 1 without it.
    m_MarkersWithoutInstance++;
    MakeInstances(marker);
}

void ZBWiiHighlighter::DropMarker(int index) {
    Highlighter& marker = m_Markers[index];
    // Tested before the releases below clear the pointer, otherwise a marker with an instance
    // would be counted as one without.
    if (!marker.ModelInstance) m_MarkersWithoutInstance--;
    FtSafeRelease(marker.ModelInstance);
    FtSafeRelease(marker.ShaderInstance);
    FtSafeRelease(marker.Part);
    m_Markers.Remove(index);
}

void ZBWiiHighlighter::DropAllMarkers() {
    // From the back, so that a removal does not disturb the indices still to be visited.
    for (int i = m_Markers.GetCount() - 1; i >= 0; i--) DropMarker(i);
    m_Markers.Empty(0);
    m_MarkersWithoutInstance = 0;
}

void ZBWiiHighlighter::RemoveHighlighter(ZBWiiPart* part, int slot, int player) {
    const int index = FindHighlighter(part, slot);
    if (index < 0) return;
    Highlighter& marker = m_Markers[index];
    FTArray<int>::Iterator at = marker.Players.Find(player);
    if (!at) return;
    const int position = at.GetIndex();
    marker.Players.Remove(position);
    marker.Colors.Remove(position);
    // Removing an entry shifts the colours behind it, so the blend starts again from the first
    // colour rather than from an index that may now be another player's or past the end.
    marker.ColorIndex = 0;
    marker.ColorPhase = 0.0f;
    if (marker.Players.GetCount() == 0) DropMarker(index);
}

// Drops the marker for all its players at once, unlike the removal by part and slot, which takes
// off a single player.
void ZBWiiHighlighter::RemoveHighlighter(int index) {
    if (index < 0 || index >= m_Markers.GetCount()) return;
    DropMarker(index);
}

void ZBWiiHighlighter::ClearHighlighter(int player) {
    for (int i = m_Markers.GetCount() - 1; i >= 0; i--) {
        // The marker may go: its part and slot are read first.
        ZBWiiPart* part = m_Markers[i].Part;
        const int slot = m_Markers[i].Slot;
        RemoveHighlighter(part, slot, player);
    }
}

// ---- ticks ---------------------------------------------------------------------------

FMatrix4 ZBWiiHighlighter::PlaceMarker(const Highlighter& marker) const {
    using namespace zbwiihighlighter;
    ZBWiiPart* part = marker.Part;
    FMatrix4 m = FMatrix4::IDENTITY;
    if (marker.Slot >= 0) {
        const int32_t tag = part->GetConnectSlotTagID(marker.Slot);
        if (tag >= 0) {
            m = Translation(Origin(part->GetTagTransform(tag)));
        } else if (ZBWiiClassLookup::IsA(part, ZBWiiClassLookup::ROBOT) ||
                   ZBWiiClassLookup::IsA(part, ZBWiiClassLookup::SUPER_BALL)) {
            // These parts have no tag for the slot, so the marker is moved along the part's own y
            // axis. The offset is applied before the part's transform and turns with the part.
            m = Translation(FVector3(0.0f, -UNTAGGED_DROP, 0.0f));
        }
    }
    // Applied from left to right: the base transform, the tag's offset, then the part. With an
    // identity base, a tag at (1, 2, 0) on an unturned part at (10, 0, 0) puts the marker at (11,
    // 2, 0).
    return m_BaseTransform * (m * part->GetTransform());
}

void ZBWiiHighlighter::SetMarkerColor(Highlighter& marker, const FVector4& color) {
    if (!marker.ShaderInstance) return;
    const FColorVec4 value(color.x, color.y, color.z, color.w);
    marker.ShaderInstance->AmbientColor = value;
    marker.ShaderInstance->DiffuseColor = value;
}

void ZBWiiHighlighter::Tick(float dt) {
    using namespace zbwiihighlighter;
    dt = Step(dt);
    CompleteMarkers();
    for (int i = 0; i < m_Markers.GetCount(); i++) {
        Highlighter& marker = m_Markers[i];
        marker.Transform = PlaceMarker(marker);

        const int count = marker.Colors.GetCount();
        // Also keeps the remainders below from dividing by zero.
        if (count == 0) continue;
        marker.ColorPhase += CYCLE_SPEED * dt;
        // A phase of 1.2 becomes 0.2 on the next colour. A phase of 2.7 becomes 1.7 and then 0.7,
        // still advancing by a single colour.
        if (marker.ColorPhase > 1.0f) {
            marker.ColorPhase -= 1.0f;
            marker.ColorIndex = (marker.ColorIndex + 1) % count;
            // A step of more than two seconds still leaves the phase within one blend.
            if (marker.ColorPhase > 1.0f) marker.ColorPhase = std::fmod(marker.ColorPhase, 1.0f);
        }
        if (marker.ColorIndex < 0 || marker.ColorIndex >= count) {
            marker.ColorIndex = 0;
            marker.ColorPhase = 0.0f;
        }
        const float phase = marker.ColorPhase;
        const FVector4& c0 = marker.Colors[marker.ColorIndex];
        // The last colour blends back into the first. With a single player both are the same
        // colour, so just the opacity changes.
        const FVector4& c1 = marker.Colors[(marker.ColorIndex + 1) % count];
        FVector4 color(c0.x + phase * (c1.x - c0.x), c0.y + phase * (c1.y - c0.y), c0.z + phase * (c1.z - c0.z),
                       c0.w + phase * (c1.w - c0.w));
        // The distance from the middle of the blend is 0.5 at either end and 0 halfway, so the
        // opacity factor runs from PULSE_BASE + 0.5 x PULSE_SCALE to PULSE_BASE and back within
        // each blend.
        color.w = Clamp01(color.w * (PULSE_SCALE * std::fabs(phase - 0.5f) + PULSE_BASE));
        SetMarkerColor(marker, color);
    }
}

// Used in place of Tick, as both set the transform and colour. The players' stored colours play no
// part here: the red, green and blue already in the shader instance are kept and only the opacity
// moves.
void ZBWiiHighlighter::TickFading(float dt) {
    using namespace zbwiihighlighter;
    dt = Step(dt);
    CompleteMarkers();
    FVector2 pointers[PLAYER_COUNT] = {kFarPoint, kFarPoint, kFarPoint, kFarPoint};
    FUserManager* users = FtGetUserManager();
    FLocked lock(users);
    for (int i = 0; users && i < users->GetUserCount() && i < PLAYER_COUNT; i++) {
        FUser* user = users->GetUser(i);
        const ZBWiiUserData* data = UserDataOf(user);
        // A user who has a current part, or whose state is not above STATE_REMOTE, keeps the far
        // point and so brings up no marker.
        if (!data || data->GetPartCurrent() || user->GetUserState() <= FUser::STATE_REMOTE) continue;
        const ZBWiiMotionCursor* cursor = data->GetMotionCursor();
        if (!m_pGame || !cursor) continue;
        // A cursor without a position (-1 in either) points nowhere.
        const FVector2& at = cursor->GetPosition();
        if (at.x == -1.0f || at.y == -1.0f) continue;
        pointers[i] = m_pGame->GetWorldFromCursorPos(cursor->GetPosition(), FVector3(0.0f, 0.0f, 0.0f), 0);
    }
    for (int i = 0; i < m_Markers.GetCount(); i++) {
        Highlighter& marker = m_Markers[i];
        ZBWiiPart* part = marker.Part;
        const int32_t tag = part->GetConnectSlotTagID(marker.Slot);
        const FMatrix4 m = tag >= 0 ? part->GetTagTransform(tag) : FMatrix4::IDENTITY;
        // Takes the tag's whole transform, rotation included, and leaves out the base transform,
        // unlike PlaceMarker.
        marker.Transform = m * part->GetTransform();
        if (!marker.ShaderInstance) continue;

        const FVector3 at = Origin(marker.Transform);
        bool near = false;
        // A part in use is never near, so its marker fades out even under a pointer.
        if (!(part->GetPartFlags() & ZBWiiPart::PART_IN_USE)) {
            for (const FVector2& pointer : pointers) {
                const float dx = pointer.x - at.x, dy = pointer.y - at.y;
                // Squared distances are compared in x and y only, so depth does not matter. One
                // pointer in range is enough.
                if (dx * dx + dy * dy < FADE_NEAR_SQUARED) near = true;
            }
        }
        const FColorVec4& current = marker.ShaderInstance->AmbientColor;
        // The opacity changes by the step itself, so a whole fade takes a summed step of 1. From
        // 0.9 a step of 0.25 gives 1.15, clamped to 1.
        const float alpha = Clamp01(current.a + (near ? dt : -dt));
        SetMarkerColor(marker, FVector4(current.r, current.g, current.b, alpha));
    }
}
