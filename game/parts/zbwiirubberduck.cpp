/*
 * Builds a draggable toy whose squeak is set off by a hard contact, a direct grab or the operating
 * player's button; all three end in Squeak. The constructor queues the loading job, and
 * EventJobDone turns its results into a model instance, an output and a colour. Dragging,
 * settings, connections and the record tail are handed to ZBWiiPartBehaviours together with the
 * class's constants row, while this class holds what those helpers work on: the drag target,
 * colour index, output tag and squeak sample.
 */
#include "game/parts/zbwiirubberduck.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiidragturn.h"

FIMPLEMENT_CLASS(ZBWiiRubberDuck, ZBWiiPart)

namespace zbwiirubberduck {
// Entity flags the duck starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr float kDamping = 0.6f;
// Players 1 to 4 have remote speakers 0 to 3.
constexpr int32_t kRemotes = 4;

// The effects volume of the duck's game; a level of another game plays unscaled.
float EffectsVolume(const ZBWiiPart* part) {
    // The cast to ZBWiiGame comes after the kind check has passed. A part without a level or a
    // game, and a volume that is NaN or infinite, also give 1.0, so Squeak can multiply by the
    // result without a check of its own.
    FLevel* level = part->GetLevel();
    FGame* game = level ? level->GetGame() : nullptr;
    if (!game || !game->IsKindOf(ZBWiiGame::StaticGetClass())) return 1.0f;
    const float volume = static_cast<ZBWiiGame*>(game)->GetEffectsVolume();
    return std::isfinite(volume) ? volume : 1.0f;
}
}  // namespace zbwiirubberduck

// The table is searched on the first call and the row kept for later ones. The constructor already
// reads DefaultColor through here, so the row must exist under exactly this name before the first
// duck is made.
const ZBWiiPartBehaviours::ClassConstants& ZBWiiRubberDuck::Constants() {
    static const ZBWiiPartBehaviours::ClassConstants* row = ZBWiiPartBehaviours::Find("ZBWiiRubberDuck");
    return *row;
}

ZBWiiRubberDuck::ZBWiiRubberDuck()
    : m_DragTarget(0.0f, 0.0f, 0.0f), m_ColorIndex(Constants().DefaultColor), m_InfoOutTag(-1) {
    using namespace zbwiirubberduck;
    Flags &= ~kDrawnAndTicked;
    PhysicsFlags |= FEntity::PHYSICS_CONTACTS;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(ROTATION_GRID);
    SetDamping(kDamping, kDamping);
    m_Highlight.Scale = FVector3(0.65f, 0.65f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.1f, 0.0f);
    // The job gets the address of the sample's Sound pointer inside this object; the destructor
    // releases what was stored there.
    const JobEntry extra[] = {
        {"RubberDuck", "RubberDuckSqueakSample", reinterpret_cast<FObject**>(&m_SqueakSample.Sound),
         FSample::StaticGetClass()},
    };
    QueuePartJob("RubberDuck", extra);
}

ZBWiiRubberDuck::~ZBWiiRubberDuck() { FtSafeRelease(m_SqueakSample.Sound); }

// InteractionStart and InteractionStop both take their handlers from here, so the two calls name
// the same pair. Both handlers are virtual, so a subclass's override is reached through these
// pointers too.
ZBWiiPartBehaviours::Handlers ZBWiiRubberDuck::DragHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiRubberDuck::CursorChange);
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiRubberDuck::SpecialDown);
    return handlers;
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiRubberDuck::Serialize(FArchive& archive) { ZBWiiPart::Serialize(archive); }
void ZBWiiRubberDuck::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiRubberDuck::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiRubberDuck::Stop() { ZBWiiPart::Stop(); }
void ZBWiiRubberDuck::Show(int show) { ZBWiiPart::Show(show); }

void ZBWiiRubberDuck::Start() { ZBWiiPartBehaviours::DragStart(this, &m_DragTarget); }

void ZBWiiRubberDuck::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden duck still gets the base class's tick, but no pull and no voice update.
    if (!IsVisible()) return;
    ZBWiiPartBehaviours::DragPull(this, Constants(), m_DragTarget);
    ZBWiiPartBehaviours::UpdateVoice(this, m_SqueakSample);
}

void ZBWiiRubberDuck::Destroyed() {
    ZBWiiPartBehaviours::StopVoice(this, m_SqueakSample);
    ZBWiiPartBehaviours::Teardown(this, Constants(), &m_SqueakSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiRubberDuck::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    ZBWiiPart::Contact(sender, contact);
    if (!contact) return;
    // Comparing squares avoids a square root: a velocity of (12, 16, 0) gives 144 + 256 = 400 and
    // squeaks, (12, 15, 0) gives 369 and does not.
    const FVector3& v = contact->RelativeVelocity;
    const float relativeSq = v.x * v.x + v.y * v.y + v.z * v.z;
    // Ropes squeak it too, and the strength plays no part: only the speed decides.
    if (relativeSq >= SQUEAK_RELATIVE_SPEED_SQ) Squeak();
}

bool ZBWiiRubberDuck::Squeak() {
    using namespace zbwiirubberduck;
    FSoundDevice* sound = GetSoundDevice();
    if (!sound) return false;
    // The kept voice is the television's, and it alone decides whether a squeak is still running.
    // A finished voice is forgotten here, so that its number is not used again.
    if (m_SqueakSample.Voice >= 0) {
        if (sound->IsPlaying(m_SqueakSample.Voice)) return false;
        m_SqueakSample.Voice = -1;
    }
    const int32_t player = m_Operation.UserIndex;
    if ((m_PartFlags & PART_OPERATED) && player >= 0 && player < kRemotes) {
        const int voice =
            sound->PlaySound(m_SqueakSample.Sound, uint32_t(m_SqueakSample.PlayFlags), FSoundDevice::CHANNEL_ANY, player);
        if (voice >= 0) sound->SetVolume(voice, m_SqueakSample.Volume);
    }
    const int voice =
        sound->PlaySound(m_SqueakSample.Sound, uint32_t(m_SqueakSample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    // A failed start is stored as -1, which leaves the next trigger free to try again. The result
    // is then false even if the remote has played its copy.
    m_SqueakSample.Voice = voice >= 0 ? voice : -1;
    if (voice < 0) return false;
    sound->SetVolume(voice, m_SqueakSample.Volume * EffectsVolume(this));
    sound->SetSoundPosition(voice, GetPosition());
    return true;
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiRubberDuck::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), DragHandlers(), interactive);
}

void ZBWiiRubberDuck::InteractionStop() {
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), DragHandlers(), &m_DragTarget);
}

void ZBWiiRubberDuck::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    Squeak();
    // Moving the target to the duck's own position drops any target left from before, so the pull
    // does not begin towards an old point.
    m_DragTarget = GetPosition();
}

void ZBWiiRubberDuck::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_DragTarget);
}

void ZBWiiRubberDuck::SpecialDown(FObject*, void* arguments) {
    if (ZBWiiDragTurn::FromOperator(this, arguments)) Squeak();
}

// ---- settings and connections --------------------------------------------------------

void ZBWiiRubberDuck::Customize(const FName& name, const CustomizeValue& value) {
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_ColorIndex, 0);
}

int32_t ZBWiiRubberDuck::GetCustomizeValue(const FName& name) {
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_ColorIndex);
}

int ZBWiiRubberDuck::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The -1 takes the place of the logic output's tag, as the duck has just the "Info" output;
    // BuildOutputs and ImportTail get the same.
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, Constants(), slot, partnerSlot, partner, state, -1,
                                               m_InfoOutTag);
}

int ZBWiiRubberDuck::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiRubberDuck::Export(FArchive* archive) {
    // The base record comes first and the tail second; Import reads in this order, so the two must
    // change together.
    ZBWiiPart::Export(archive);
    return ZBWiiPartBehaviours::ExportTail(this, Constants(), archive, m_ColorIndex);
}

int ZBWiiRubberDuck::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    return ZBWiiPartBehaviours::ImportTail(this, this, Constants(), archive, &m_ColorIndex, 0, -1, m_InfoOutTag);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiRubberDuck::EventJobDone(FObject* sender, void* arguments) {
    ZBWiiPart::EventJobDone(sender, arguments);
    // The duck builds itself once.
    if (GetLogicValue()) return;
    // The order matters: the tag is looked up before BuildOutputs uses it, and the colour goes on
    // once the instance exists. It is the index held at this moment, so a colour set before the
    // job finished is applied here.
    ZBWiiPartBehaviours::BuildModelInstance(this);
    m_InfoOutTag = Model ? Model->FindTag(FName("InfoOut")) : -1;
    ZBWiiPartBehaviours::BuildOutputs(this, this, Constants(), -1, m_InfoOutTag);
    UpdateColorShader(m_ColorIndex, 0);
}
