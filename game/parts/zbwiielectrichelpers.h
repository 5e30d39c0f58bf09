// The steps every electric part shares, written once: its value in the
// "ElectricitySystem", a source (a point shape carrying the level the part
// supplies, one per "Cable" output, placed at the "Cable" tag in the world
// when a run starts), a receiver (a point shape at the "Cable" tag in the
// part's frame whose record collects what the system delivers), the
// consumer's switching rule, the joining and letting go of its "Cable"
// slots, and what becomes of the plugged cables when the part is hidden or
// destroyed. The sockets, the power strip, the bulb and the later sources
// and consumers call these from their overrides. The lightning parts also
// build their lightning point here, and they, the mirror and the
// magnifying glass their laser receiver.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FLevel;
class FName;
class FParticleEmitter;
class FParticleSystem;
class ZBWiiLightningValue;

class ZBWiiElectricHelpers {
public:
    // What a source supplies while on.
    static constexpr float SOURCE_LEVEL = 100.0f;
    // A consumer switches on above this input level and off below it.
    static constexpr float SWITCH_LEVEL = 10.0f;

    // ---- value and shapes ----
    // A new electricity value with the part as outer (object flags 0), with
    // one reference for the caller; null without a part.
    static ZBWiiElectricityValue* NewValue(ZBWiiPart* part);
    // The value registered on the part under "ElectricitySystem" (counted).
    static void RegisterValue(ZBWiiPart* part, ZBWiiElectricityValue* value);
    // A source: an active point shape carrying a fresh level record set to
    // level, appended to the value's source shapes. The shape comes with one
    // reference for the caller; so does the record when data is given.
    static ZBWiiSystemValue::PointShape* AddSource(ZBWiiElectricityValue* value, float level,
                                                   ZBWiiElectricityValue::Data** data = nullptr);
    // A switched socket's output, made once its model is there: a new value
    // (for the caller, into value) with one source at level 0 (shape and
    // record for the caller) placed at the model's "Cable" tag, whose
    // transform goes into cableTag, registered on the part, and the part's
    // plug slot "Cable" at that tag (its index into cableSlot when given).
    // False, nothing made, when the value cannot be made.
    static bool BuildSocketSource(ZBWiiPart* part, ZBWiiElectricityValue** value, ZBWiiSystemValue::PointShape** shape,
                                  ZBWiiElectricityValue::Data** data, FMatrix4* cableTag, int* cableSlot = nullptr);
    // A receiver: an active point shape at the transform (in the part's
    // frame, never moved) carrying a fresh record at level 0, appended to the
    // value's receiver shapes. The record comes with one reference for the
    // caller; so does the shape when shape is given.
    static ZBWiiElectricityValue::Data* AddReceiver(ZBWiiElectricityValue* value, const FMatrix4& transform,
                                                    ZBWiiSystemValue::PointShape** shape = nullptr);
    // A consumer's input, made once its model is there: a new value (for the
    // caller, into value) with one receiver at the model's "Cable" tag (its
    // record for the caller, into input), registered on the part, and the
    // part's socket slot "Cable" at that tag, whose index is returned.
    // Without a value only the slot is made and input is left as it is.
    static int BuildCableInput(ZBWiiPart* part, ZBWiiElectricityValue** value, ZBWiiElectricityValue::Data** input);
    // The shape's level record, or null (no shape, or a record of another kind).
    static ZBWiiElectricityValue::Data* DataOf(const ZBWiiSystemValue::Shape* shape);

    // ---- tags and placement ----
    // The index of the part's model tag of that name (-1 without a model or
    // such a tag); its transform in the part's frame into transform
    // (identity when missing) when transform is given.
    static int32_t FindTag(ZBWiiPart* part, const char* name, FMatrix4* transform = nullptr);
    // The shape at the tag transform applied first, then the part's world
    // transform (brought up to date when stale).
    static void Place(ZBWiiPart* part, ZBWiiSystemValue::Shape* shape, const FMatrix4& tag);

    // ---- consumer rule ----
    // Reads the level delivered since the last read and sets the record back
    // to 0: on above SWITCH_LEVEL, off below it, unchanged at exactly that
    // level or for a level that is no number. The new state; a missing
    // record changes nothing.
    static bool ReadSwitch(ZBWiiElectricityValue::Data* input, bool on);

    // ---- "Cable" slots ----
    // Joins the slot through the connection check (0 when refused): the
    // partner slot, the partner (counted) with its slot's tag, the state,
    // then CheckLoose; 1.
    static int ConnectSlot(ZBWiiPart* part, int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state);
    // Frees a connected slot: no partner, state free, partner tag -1; the
    // partner slot index stays unless clearPartnerSlot. True when the slot
    // was connected.
    static bool FreeSlot(ZBWiiPart* part, int slot, bool clearPartnerSlot = false);
    // Lets the slot go on both sides when it has a partner: the partner's
    // Disconnect with the partner slot first, then the part's own; the part's
    // own Disconnect also runs without a partner.
    static void LetGo(ZBWiiPart* part, int slot);
    // LetGo for every slot of that name, in slot order.
    static void LetGoNamed(ZBWiiPart* part, const FName& name);
    // LetGo for every slot.
    static void LetGoAll(ZBWiiPart* part);
    // Destroys the partner of every slot of that name that has one (kind 0:
    // any kind, else only slots of that kind).
    static void DestroyPartnersNamed(ZBWiiPart* part, const FName& name, uint32_t kind = 0);

    // What a hidden or destroyed part does with the cables at its "Cable"
    // slots; in every form each "Cable" slot is let go on both sides.
    enum CABLES : uint32_t {
        CABLES_FREE,           // the cables stay in the level, their plug or end free
        CABLES_DESTROY,        // every plugged cable is destroyed first
        CABLES_DESTROY_INPUT,  // only the cables at "Cable" inputs (kind 2) are destroyed first
    };
    static void ReleaseCables(ZBWiiPart* part, uint32_t form);

    // The emitter of that name of system (may be null) cloned into the
    // cluster of the part's level, counted and switched off; the system is
    // added to that level, which *particleLevel then holds counted. Returns
    // the emitter, or null when there is none.
    static FParticleEmitter* AddSparkle(ZBWiiPart* part, FParticleSystem* system, FLevel** particleLevel,
                                        const char* emitter = "ElectricitySparkleEmitter");
    // Takes the system out of the level AddSparkle added it to and lets go
    // of that level (*particleLevel null after).
    static void RemoveSparkle(FParticleSystem* system, FLevel** particleLevel);
    // What a part that cloned an emitter lets go of as it is freed: the
    // emitter destroyed in its system (when both are there), then the
    // emitter, the system and the level released (each null after).
    static void DropSparkle(FParticleSystem** system, FParticleEmitter** emitter, FLevel** particleLevel);

    // ---- lightning and laser ----
    // A lightning value under "LightningSystem" (object flags 1) with one
    // active point placed at the model tag "Lightning" (its transform in the
    // part's frame into *tag): the value's source, else its receiver. The
    // value with one reference for the caller, the point (counted) in
    // *point; null, and nothing made, when the value cannot be made.
    static ZBWiiLightningValue* BuildLightningPoint(ZBWiiPart* part, bool source, FMatrix4* tag,
                                                    ZBWiiSystemValue::PointShape** point);
    // A laser value under "LaserSystem" (object flags 4) with one receiver
    // of the kind given (a mirror, a lens), active and reached, on that body
    // and shape of the part. The value with one reference for the caller,
    // the receiver (counted) in *receiver; null, and nothing made, when the
    // value cannot be made.
    template <class T>
    static ZBWiiLaserValue* BuildLaserReceiver(ZBWiiPart* part, int32_t bone, int32_t shape, T** receiver) {
        ZBWiiLaserValue* value = receiver ? NewLaserValue(part) : nullptr;
        if (!value) return nullptr;
        *receiver = new T();
        (*receiver)->SetBoneID(bone);
        (*receiver)->SetShapeID(shape);
        AddLaserReceiver(part, value, *receiver);
        return value;
    }
    // The index of the shape of that name in the geometry of the part's
    // simple model instance, or -1.
    static int32_t FindInstanceShape(const ZBWiiPart* part, const char* name);

    // ---- hiding and destroying a machine ----
    // Hidden: the cable at every slot named cable is destroyed, the belt at
    // every "Belt" slot is hidden, and both slots are freed.
    static void HideCablesAndBelts(ZBWiiPart* part, const FName& cable);
    // Destroyed: every partner at any slot is destroyed, then the slots of
    // the names given are let go on both sides, in that order.
    static void DestroyPartners(ZBWiiPart* part, std::initializer_list<const char*> letGo);

private:
    // A laser value with the part as outer (object flags 4), or null.
    static ZBWiiLaserValue* NewLaserValue(ZBWiiPart* part);
    // The receiver, active and reached, added to the value, and the value
    // registered on the part under "LaserSystem".
    static void AddLaserReceiver(ZBWiiPart* part, ZBWiiLaserValue* value, ZBWiiSystemValue::Shape* receiver);
};
