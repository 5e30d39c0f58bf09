// The steps the signal parts (the logic gates and sinks, the electric,
// light and lightning parts) share, written once: what the constructor
// sets, how the part completes when its resources are there (model
// instance, logic value), connecting and disconnecting a wire with a fresh
// output whenever every output is taken, the teardown that destroys the
// attached wires, the level record around the class's own fields, the
// "Type" of the two-type classes with the shader of the model part "Body",
// and the rising edge a sink looks for. Each class derives ZBWiiPart, then
// ZBWiiLogicBase, and calls these from its overrides; no class stands
// between ZBWiiPart and the signal classes.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiilogicvalue.h"

class FArchive;
class FShader;

class ZBWiiSignalSteps {
public:
    // The number of types of a two-type class.
    static constexpr int32_t TYPE_COUNT = 2;
    // Passed as a tag to ImportRecordTail: codes of that kind are read and
    // skipped, since the class never grows such connectors.
    static constexpr int32_t SKIP = ZBWiiLogicBase::SKIP_TAG;

    // What the constructor does beside queueing its job: neither drawn nor
    // ticked until the modes take the part into a level, the highlighter's
    // offset (0, 0, 1) and scale, and the highlighter shown only while the
    // level is edited.
    static void Construct(ZBWiiPart* part, const FVector3& highlightScale = FVector3(1.0f, 1.0f, 1.0f));
    // The model's simple instance (no outer, object flags 1) made the
    // part's, unless the part has one or no model; then the logic value
    // under "LogicSystem". False when the part was complete already.
    static bool Complete(ZBWiiPart* part, ZBWiiLogicBase* logic);
    // The model tag's index, or -1 (no model, or no such tag).
    static int32_t FindTag(const ZBWiiPart* part, const char* name);
    // The index of the model part of that name in the first part list, or -1.
    static int32_t FindModelPart(const ZBWiiPart* part, const char* name);

    // The wire joins the slot (0 when the connection check refuses it);
    // then a fresh free output at the tag when every output is taken.
    static int Connect(ZBWiiPart* part, ZBWiiLogicBase* logic, int slot, int partnerSlot, ZBWiiPart* partner,
                       uint32_t state, int32_t logicOutTag);
    // Frees a connected slot; its partner slot index stays. 1.
    static int Disconnect(ZBWiiPart* part, int slot);
    // The wires at every slot destroyed, every "Logic" slot let go on both
    // sides. The class's own clean-up and the base's Destroyed follow.
    static void Teardown(ZBWiiPart* part);

    // The base record, then the class's fields (written by the caller),
    // then the logic shape tail.
    static int ExportRecordHead(ZBWiiPart* part, FArchive* archive);
    static int ExportRecordTail(ZBWiiPart* part, FArchive* archive);
    // The base record, the highlighter kept for editing; false when the
    // archive failed (the part keeps its values).
    static bool ImportRecordHead(ZBWiiPart* part, FArchive* archive);
    // The logic shape tail with the class's tags (SKIP for a kind the class
    // never grows).
    static void ImportRecordTail(ZBWiiPart* part, ZBWiiLogicBase* logic, FArchive* archive, int32_t logicOutTag,
                                 int32_t infoOutTag, int32_t logicInTag, int32_t infoInTag);

    // The record of a part whose only fields are its logic outputs: the
    // base record, then the logic shape tail, of which the import grows
    // only logic outputs (other codes are read and skipped). Unlike
    // ImportRecordHead's, the base record's highlighter flag stays as read.
    // A record cut short fails the archive. 1, or 0 when the archive failed.
    static int ExportLogicRecord(ZBWiiPart* part, FArchive* archive);
    static int ImportLogicRecord(ZBWiiPart* part, ZBWiiLogicBase* logic, FArchive* archive, int32_t logicOutTag);
    // The settings of a part whose one key is "Loose": any nonzero value
    // makes it loose; other keys change nothing and read 0.
    static void CustomizeLoose(ZBWiiPart* part, const FName& name, int32_t value);
    static int32_t GetLooseValue(ZBWiiPart* part, const FName& name);

    // The record of a gate whose one field is its type byte: head, type,
    // then the tail with only the output tag. A record cut short fails the
    // archive and the part keeps its type; a stored type other than 0 or 1
    // is kept as read. The import shows the type's shader. 1, or 0 when the
    // archive failed.
    static int ExportTypeRecord(ZBWiiPart* part, FArchive* archive, int32_t type);
    static int ImportTypeRecord(ZBWiiPart* part, ZBWiiLogicBase* logic, FArchive* archive, int32_t logicOutTag,
                                int32_t* type);

    // A customise "Type" brought into 0 to 1 (a non-negative modulo).
    static int32_t ReduceType(int32_t value) { return ZBWiiPartBehaviours::ReduceColor(value, TYPE_COUNT); }
    // The model part "Body" shows the shader of colour slot type; a type
    // other than 0 or 1, or a model without "Body", changes nothing.
    static void ShowTypeShader(ZBWiiPart* part, int32_t type);
    // Gives the instance's model part that shader (counted); a part index
    // of -1 or outside the model changes nothing.
    static void SetModelPartShader(ZBWiiPart* part, int32_t modelPart, FShader* shader);
    // Shows or hides the instance's model part (its drawn bit); -1 or an
    // index outside the model changes nothing.
    static void ShowModelPart(ZBWiiPart* part, int32_t modelPart, bool shown);

    // Every output of the part high or low, with the player mask; with
    // info, every info output after them too.
    static void SetOutputs(ZBWiiLogicBase* logic, bool high, uint32_t mask, bool info = false);
    // The connector's signal: high bit and player mask (low and 0 for none).
    static bool IsHigh(const ZBWiiLogicValue::Logic* connector);
    static uint32_t MaskOf(const ZBWiiLogicValue::Logic* connector);
    // A sink's edge: the input is high now and was not in the flags kept.
    static bool RisingEdge(uint32_t inputFlags, uint32_t previousFlags) {
        return (inputFlags & ZBWiiLogicValue::SIGNAL_HIGH) && !(previousFlags & ZBWiiLogicValue::SIGNAL_HIGH);
    }

    // Model part flag: the renderer draws the instance's part.
    static constexpr uint32_t MODEL_PART_DRAWN = 0x20;
};
