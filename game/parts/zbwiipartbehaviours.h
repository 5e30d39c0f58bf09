// The behaviours most loose part classes share, written once and driven by
// one table of class constants: the pointer drag (a player pulls the part
// towards the pointer while the simulation runs), the contact sound rule,
// the standard output connect and disconnect with the info output built
// when the part's resources arrive, the standard customise keys, the
// standard teardown, the colour-and-players value at the head of the level
// record's tail, the one-step logic pulse, the random model orientation of
// a newly placed part and the colour reduction every colour value goes
// through.
//
// A class keeps its own fields (drag target, colour index, sound record,
// info-out tag) and calls these from its overrides; what differs between
// classes is its row of the table (ZBWiiPartBehaviours::Find).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/object.h"
#include "engine/math/vector3.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwindvalue.h"

class FArchive;
class FLevel;
class FName;
class FParticleEmitter;
class FParticleSystem;
class ZBWiiLogicBase;

class ZBWiiPartBehaviours {
public:
    // Outputs a class offers.
    enum OUTPUTS : uint32_t {
        OUTPUT_LOGIC = 0x1,  // a "Logic" output at the model tag "LogicOut"
        OUTPUT_INFO = 0x2,   // an "Info" output at the model tag "InfoOut"
        OUTPUT_INFO_IN = 0x4,  // an "Info" input at the model tag "InfoIn"
    };
    // The standard customise keys a class answers.
    enum KEYS : uint32_t {
        KEY_LOOSE = 0x1,
        KEY_COLOR = 0x2,
        KEY_INTERACTIVE_ID = 0x4,
    };
    // Events the pointer drag subscribes while a player operates the part.
    enum EVENTS : uint32_t {
        EVENT_CURSOR_CHANGE = 0x1,
        EVENT_SPECIAL_DOWN = 0x2,
        EVENT_SPECIAL_UP = 0x4,
        EVENT_TILT = 0x8,
    };
    // Variants of the contact sound rule.
    enum SOUND : uint32_t {
        SOUND_NO_ROPE_TEST = 0x1,        // contacts with ropes sound too
        SOUND_TELEVISION_FIRST = 0x2,    // the television's voice starts first; the remote's is kept
        SOUND_REMOTE_SCALED = 0x4,       // the remote's volume is scaled by the effects volume too
        SOUND_TELEVISION_ONLY = 0x8,     // never on the operating player's remote
        SOUND_NO_ENTITY_CONTACT = 0x10,  // the entity's own Contact is not called first
    };
    // The form of the tail's first fields.
    enum TAIL : uint32_t {
        TAIL_NONE,
        TAIL_COLOR_U8,             // one byte: colour in bits 4 to 7, players in bits 0 to 3
        TAIL_PLAYERS_U8,           // one byte: the players alone (no colour)
        TAIL_ROTATION_COLOR_U16,   // the rotation step, then the colour-and-players value, u16 each
        TAIL_ROTATION_COLOR_U8,    // the rotation step (u16), then the colour-and-players byte
        // The rotation step, then one u16: players in bits 0 to 3, the type
        // in bits 4 and 5 (0 to 2; 3 reads as 0), the colour in bits 6 to 9.
        TAIL_ROTATION_TYPE_COLOR_U16,
        // The rotation step, then one u16: players in bits 0 to 3, the colour
        // in bits 4 to 7, the type (0 or 1) in bit 8.
        TAIL_ROTATION_COLOR_TYPE_U16,
    };
    // Which connector group the teardown lets go first.
    enum TEARDOWN : uint32_t {
        TEARDOWN_LOGIC_FIRST,
        TEARDOWN_INFO_FIRST,
        TEARDOWN_ROPE_LOGIC_INFO,  // "Rope" slots first, then "Logic", then "Info"
    };
    // Variants of the pointer drag's pull.
    enum DRAG : uint32_t {
        DRAG_FLAT = 0x1,  // the direction's vertical part scaled by 0.1 after normalising
    };
    // Orientations a newly placed part's model is drawn at.
    enum ORIENTATION : uint32_t {
        ORIENT_YAW_PITCH,  // yaw and pitch each in -pi to pi
        ORIENT_YAW_ROLL,   // yaw in -pi/4 to pi/4, roll in -pi to pi
    };
    // Colour variants of a part: the five colour shaders.
    static constexpr int32_t COLOR_COUNT = 5;
    // Squared speeds and squared distances below these do nothing.
    static constexpr float MIN_RELATIVE_SPEED_SQ = 0.01f;
    static constexpr float MIN_PULL_SQ = 0.01f;

    // One class's constants.
    struct ClassConstants {
        const char* ClassName;
        // Pointer drag (Drag false: the class has none of its own).
        bool Drag;
        uint32_t Events;      // EVENTS subscribed while operated
        float DampingStep;    // added to both dampings while operated
        uint32_t CursorType;  // the operating player's cursor
        float DistanceCap;    // the squared distance is capped here
        float ForceFactor;    // force per unit of capped squared distance
        // Contact sound rule (Sound false: the class makes no contact sound).
        bool Sound;
        float Threshold;      // strengths below are silent
        float Cap;            // strengths above are capped; the volume divisor
        uint32_t SoundOptions;  // SOUND
        const char* SoundName;  // the sample played
        uint32_t Outputs;     // OUTPUTS
        uint32_t Keys;        // KEYS
        uint32_t Tail;        // TAIL
        int32_t DefaultColor;
        uint32_t Teardown;    // TEARDOWN
        uint32_t DragOptions = 0;  // DRAG
    };
    // The row of a class by its run-time name, or null.
    static const ClassConstants* Find(const char* className);
    static int GetClassCount();
    // Rows 0 to GetClassCount() - 1.
    static const ClassConstants& GetClass(int index);

    // The class's handlers of the drag's events (null for one it lacks).
    struct Handlers {
        FObject::HANDLER CursorChange = nullptr;
        FObject::HANDLER SpecialDown = nullptr;
        FObject::HANDLER SpecialUp = nullptr;
        FObject::HANDLER Tilt = nullptr;
    };

    // ---- pointer drag ----
    // The base's InteractionStart, the events subscribed, both dampings of
    // every body raised by the step, the operating player's cursor set.
    static void DragInteractionStart(ZBWiiPart* part, const ClassConstants& constants, const Handlers& handlers,
                                     const ZBWiiPart::Interactive& interactive);
    // The events let go, the target cleared, both dampings lowered by the
    // step, then the base's InteractionStop.
    static void DragInteractionStop(ZBWiiPart* part, const ClassConstants& constants, const Handlers& handlers,
                                    FVector3* dragTarget);
    // An "IMMPointerPosition" of the player whose current part this is moves
    // the target to the world point under the pointer (z 0); anything else,
    // or a position that is not finite, changes nothing.
    static void DragCursorChange(ZBWiiPart* part, void* arguments, FVector3* dragTarget);
    // The pull of one step while the part is shown and operated; the force
    // given (zero when none).
    static FVector3 DragPull(ZBWiiPart* part, const ClassConstants& constants, const FVector3& dragTarget);
    // The base's Start, then the target cleared.
    static void DragStart(ZBWiiPart* part, FVector3* dragTarget);

    // ---- contact sound rule ----
    // The volume factor of a contact (0 to 1; 0 when silent): the squared
    // relative speed times the negated cosine between the body's velocity at
    // the contact point and the normal, thresholded and capped.
    static float ContactStrengthFactor(ZBWiiPart* part, const ClassConstants& constants,
                                       const FPhysicsDevice::Contact& contact);
    // The entity's Contact (unless the class skips it), then the sound: on
    // the operating player's remote and on the television, the record
    // keeping the voice started last (the television's, unless the class
    // starts it first). The factor played, 0 when silent.
    static float ContactSound(ZBWiiPart* part, const ClassConstants& constants, ZBWiiPart::Sample& sample,
                              FObject* sender, const FPhysicsDevice::Contact* contact);
    // The voice is forgotten once the device reports it finished.
    static void UpdateVoice(ZBWiiPart* part, ZBWiiPart::Sample& sample);
    // A voice still playing is stopped and forgotten.
    static void StopVoice(ZBWiiPart* part, ZBWiiPart::Sample& sample);

    // ---- build ----
    // A simple instance of the part's model with the object flags given,
    // owned by the part, made once: nothing when the part has no model or
    // already has an instance.
    static void BuildModelInstance(ZBWiiPart* part, uint32_t objectFlags = 0);

    // ---- outputs ----
    // The logic value under "LogicSystem" and the first outputs: the
    // "Logic" output at logicOutTag, then the "Info" output at infoOutTag.
    // The "Info" input at infoInTag comes between them.
    static void BuildOutputs(ZBWiiPart* part, ZBWiiLogicBase* logic, const ClassConstants& constants,
                             int32_t logicOutTag, int32_t infoOutTag, int32_t infoInTag = -1);
    // Joins the slot (the usual check: 0 when refused), then adds a fresh
    // free output to each group of the class that has none left.
    static int ConnectOutputs(ZBWiiPart* part, ZBWiiLogicBase* logic, const ClassConstants& constants, int slot,
                              int partnerSlot, ZBWiiPart* partner, uint32_t state, int32_t logicOutTag,
                              int32_t infoOutTag, int32_t infoInTag = -1);
    // Frees a connected slot (its partner slot index stays); 1.
    static int DisconnectOutput(ZBWiiPart* part, int slot);

    // ---- customise keys ----
    // Handles the class's keys; true when the key was one of them. "Color"
    // reduces the value into 0 to 4 and dresses colorModelPart (none when
    // negative).
    static bool Customize(ZBWiiPart* part, const ClassConstants& constants, const FName& key, int32_t value,
                          int32_t* colorIndex, int32_t colorModelPart);
    // The value of one of the class's keys; 0 for any other.
    static int32_t GetCustomizeValue(ZBWiiPart* part, const ClassConstants& constants, const FName& key,
                                     int32_t colorIndex);

    // ---- teardown ----
    // The wires at every slot destroyed, the "Logic" and "Info" slots let go
    // on both sides in the class's order, and the sound record's voice
    // stopped (sample may be null). The base's Destroyed is the caller's.
    static void Teardown(ZBWiiPart* part, const ClassConstants& constants, ZBWiiPart::Sample* sample);

    // ---- level record tail ----
    // The class's tail: its first fields by the class's form, then the
    // logic shape info. 1.
    // typeIndex: the class's type, for the forms that hold one.
    static int ExportTail(ZBWiiPart* part, const ClassConstants& constants, FArchive* archive, int32_t colorIndex,
                          int32_t typeIndex = 0);
    // Reads the same; a tail cut short fails the archive and changes
    // nothing. The colour goes through the reduction, the players keep bits
    // 0 to 3; colorModelPart is dressed (none when negative). 1.
    // The forms with a type give it through typeIndex (reduced into the
    // form's range); applying it is the class's.
    static int ImportTail(ZBWiiPart* part, ZBWiiLogicBase* logic, const ClassConstants& constants, FArchive* archive,
                          int32_t* colorIndex, int32_t colorModelPart, int32_t logicOutTag, int32_t infoOutTag,
                          int32_t infoInTag = -1, int32_t* typeIndex = nullptr);
    // (colour << 4) | (players & 0xF).
    static uint32_t ColorPlayersValue(int32_t colorIndex, uint32_t players);
    // A record's colour and players read back from that value (the bits
    // above the colour's nibble are left alone): the part takes the players,
    // and the colour is answered brought into range.
    static int32_t ApplyColorPlayers(ZBWiiPart* part, uint32_t value);
    // The tail of a part with extra outputs that keeps flags of its own
    // above its colour: the rotation step, a word of ColorPlayersValue with
    // flags (bits 8 to 15) or'ed in, then the logic shape info. 1.
    static int ExportRotationWord(ZBWiiPart* part, FArchive* archive, int32_t colorIndex, uint16_t flags);
    // Reads the same, the extra outputs through logic (kinds without a tag
    // skipped). False for a tail cut short, with the part unchanged; else the
    // part is turned to the step and takes the players, and the reduced
    // colour and the whole word (for the flags) are the caller's.
    static bool ImportRotationWord(ZBWiiPart* part, ZBWiiLogicBase* logic, FArchive* archive, int32_t logicOutTag,
                                   int32_t infoOutTag, int32_t* colorIndex, uint16_t* word);

    // ---- ropes tied to the part's "Rope" slots ----
    // The base's Loose; a part made loose makes each rope tied on loose, and
    // is made fixed again (the loop stopping) by a rope that stays fixed.
    static void RopeLoose(ZBWiiPart* part, int loose);
    // The base's Show; hiding hides each rope tied on and frees its slot on
    // the part's side.
    static void RopeShow(ZBWiiPart* part, int show);

    // ---- wind receivers ----
    // A wind value under "WindSystem" with one active receiver point per
    // tag name, each with its own receiver record; the tags found on the
    // part's model (-1 when missing). points and tags hold count entries.
    static ZBWiiWindValue* BuildWindReceivers(ZBWiiPart* part, const char* const* tagNames, int count,
                                              ZBWiiSystemValue::PointShape** points, int32_t* tags);
    // Each point moved to its tag (the part's origin for tag -1) in the
    // part's world transform, and the wind it received cleared.
    static void UpdateWindReceivers(ZBWiiPart* part, ZBWiiSystemValue::PointShape* const* points,
                                    const int32_t* tags, int count);
    // A wind value under "WindSystem" whose one source is the cone, active,
    // with a source record of the strength; shape and record go to *cone and
    // *data (counted). Null, and nothing made, when the value cannot be made.
    static ZBWiiWindValue* BuildWindCone(ZBWiiPart* part, const ZBWii2DCone& shape, float strength,
                                         ZBWiiSystemValue::ConeShape** cone, ZBWiiWindValue::WindSourceData** data);

    // ---- explosions ----
    // An explosion value under "ExplosionSystem" with one active source
    // circle of the radius carrying a source record of the strength, then,
    // when receiver is given, one active receiver point with a fresh
    // receiver record (its impact 0). Shapes and records go to the pointers
    // given (counted, one reference each); the part holds the value.
    static void BuildExplosion(ZBWiiPart* part, float radius, float strength, ZBWiiSystemValue::CircleShape** source,
                               ZBWiiExplosionValue::ExplosionSourceData** sourceData,
                               ZBWiiSystemValue::PointShape** receiver = nullptr,
                               ZBWiiExplosionValue::ExplosionReceiverData** receiverData = nullptr);

    // ---- particle effects ----
    // The system's emitter of that name cloned into the cluster (the system
    // locked meanwhile), with one reference for the caller; null without a
    // system or such an emitter.
    static FParticleEmitter* CloneEmitter(FParticleSystem* system, const char* name, int32_t cluster);
    // The part's level takes every system given (nulls skipped) and is then
    // held in *particleLevel (counted) when any was given; nothing without
    // a level.
    static void AddEffects(ZBWiiPart* part, std::initializer_list<FParticleSystem*> systems, FLevel** particleLevel);
    // A system and the emitter the part cloned of it (may be null).
    struct Effect {
        FParticleSystem* System;
        FParticleEmitter* Emitter;
    };
    // When the part goes: for each effect with a system, its emitter
    // switched off, its particles in the cluster of *particleLevel (else of
    // the part's level) destroyed and the system taken out of
    // *particleLevel; then *particleLevel let go.
    static void RemoveEffects(ZBWiiPart* part, std::initializer_list<Effect> effects, FLevel** particleLevel);
    // When the run stops: the system's particles (none without a system) in
    // the cluster of particleLevel (else of the part's level) destroyed,
    // then the emitter off.
    static void StopEffect(ZBWiiPart* part, FParticleSystem* system, FParticleEmitter* emitter,
                           const FLevel* particleLevel = nullptr);

    // ---- snapshot ----
    // One state word after the base's snapshot: written as it is; read back
    // only when the archive holds it whole and it lies in first..last, else
    // the part keeps its state. Made for int32_t and uint32_t.
    template <class T>
    static void SerializeState(FArchive& archive, T& state, T first, T last);

    // ---- helpers ----
    // Every logic output low with no players, unless the part is a
    // producer's template (its outputs are the producer's business).
    static void ClearLogicPulse(ZBWiiPart* part, ZBWiiLogicBase* logic);
    // Every logic output high for this step with the players' mask.
    static void RaiseLogicPulse(ZBWiiLogicBase* logic, uint32_t mask);
    // The model drawn at a random orientation: two draws r1, r2 of FtFRand,
    // yaw pi (2 r2 - 1), pitch pi (2 r1 - 1), roll 0. The body is unaffected.
    // ORIENT_YAW_ROLL: yaw (pi/4) (2 r2 - 1), pitch 0, roll pi (2 r1 - 1).
    static void RandomModelOrientation(ZBWiiPart* part, uint32_t orientation = ORIENT_YAW_PITCH);
    // Switches the emitter on or off; none changes nothing.
    static void SetEmitter(FParticleEmitter* emitter, bool on);
    // Any integer into 0 to count - 1 (a non-negative modulo); 0 for a count
    // below 1.
    static int32_t ReduceColor(int32_t value, int32_t count = COLOR_COUNT);
};
