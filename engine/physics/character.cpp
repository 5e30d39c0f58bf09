/*
 * Connects the settings of a character controller to the engine's class, event and archive
 * systems. StaticInitClass describes the members as named properties, the constructor sets
 * defaults and registers two events with their handler lists, and Serialize moves the values
 * through an archive. StaticInitClass and the constructor both hand ms_pClass on, so the class
 * object has to exist before either runs.
 */
#include "engine/physics/character.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"

FIMPLEMENT_CLASS(FCharacter, FResource)

int32_t FCharacter::EventIDShapeHitEvent = -1;
int32_t FCharacter::EventIDControllerHitEvent = -1;

// A new character has ShapeKind 0, which is neither Capsule (1) nor Box (2), while Interaction 2
// and ClimbingMode 2 stand for Pushable and ClimbConstrained.
FCharacter::FCharacter()
    : ShapeHitHandlers(FMEM_HEAP_DEFAULT),
      ControllerHitHandlers(FMEM_HEAP_DEFAULT),
      ShapeKind(0),
      Interaction(2),
      Position(0.0f, 0.0f, 0.0f),
      UpDirection(0.0f, 1.0f, 0.0f),
      SlopeLimit(0.707f),
      SkinWidth(0.1f),
      StepOffset(0.5f),
      BoxExtents(0.5f, 1.0f, 0.5f),
      CapsuleRadius(0.0f),
      CapsuleHeight(0.0f),
      ClimbingMode(2) {
    ShapeHitHandlers.SetGrow(8);
    ControllerHitHandlers.SetGrow(8);
    // The event id is one static for all characters, but the handler list passed with it belongs
    // to this object.
    RegisterEventOnce(EventIDShapeHitEvent, ms_pClass, "ShapeHitEvent", ShapeHitHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(EventIDControllerHitEvent, ms_pClass, "ControllerHitEvent", ControllerHitHandlers,
                      ROUTING_BUBBLE);
}

void FCharacter::StaticInitClass() {
    FName category("Character");
    // Each choice is a whole-word flag whose property flags carry the value it stands for.
    struct Choice {
        const char* Name;
        uint32_t Offset;
        uint32_t Value;
    };
    // Choices of one setting share an offset and differ only in their value: Capsule and Box both
    // point at ShapeKind, with 1 and 2.
    const Choice choices[] = {
        {"Capsule", FPROPERTY_OFFSET(FCharacter, ShapeKind), 1},
        {"Box", FPROPERTY_OFFSET(FCharacter, ShapeKind), 2},
        {"None", FPROPERTY_OFFSET(FCharacter, Interaction), 0},
        {"NonPushable", FPROPERTY_OFFSET(FCharacter, Interaction), 1},
        {"Pushable", FPROPERTY_OFFSET(FCharacter, Interaction), 2},
        {"ClimbEasy", FPROPERTY_OFFSET(FCharacter, ClimbingMode), 1},
        {"ClimbConstrained", FPROPERTY_OFFSET(FCharacter, ClimbingMode), 2},
        {"ClimbLast", FPROPERTY_OFFSET(FCharacter, ClimbingMode), 3},
    };
    for (const Choice& choice : choices) {
        new (ms_pClass, FName(choice.Name), FName::NONE, 0)
            FBoolProperty(choice.Offset, category, choice.Value, 0xFFFFFFFFu);
    }
    struct Member {
        const char* Name;
        uint32_t Offset;
    };
    const Member members[] = {
        {"SlopeLimit", FPROPERTY_OFFSET(FCharacter, SlopeLimit)},
        {"SkinWidth", FPROPERTY_OFFSET(FCharacter, SkinWidth)},
        {"StepOffset", FPROPERTY_OFFSET(FCharacter, StepOffset)},
        {"CapsuleRadius", FPROPERTY_OFFSET(FCharacter, CapsuleRadius)},
        {"CapsuleHeight", FPROPERTY_OFFSET(FCharacter, CapsuleHeight)},
    };
    for (const Member& member : members) {
        new (ms_pClass, FName(member.Name), FName::NONE, 0) FFloatProperty(member.Offset, category, 0);
    }
}

void FCharacter::Serialize(FArchive& archive) {
    FResource::Serialize(archive);
    // An archive that neither loads nor stores gets the base class's part only.
    if (archive.IsLoading()) {
        // No names go with the values, so this chain must keep the order of the storing one below;
        // a member added to one side alone would shift every value after it.
        archive >> ShapeKind >> Interaction >> Position.x >> Position.y >> Position.z >> UpDirection.x >>
            UpDirection.y >> UpDirection.z >> SlopeLimit >> SkinWidth >> StepOffset >> BoxExtents.x >>
            BoxExtents.y >> BoxExtents.z >> CapsuleRadius >> CapsuleHeight >> ClimbingMode;
    } else if (archive.IsStoring()) {
        archive << ShapeKind << Interaction << Position.x << Position.y << Position.z << UpDirection.x
                << UpDirection.y << UpDirection.z << SlopeLimit << SkinWidth << StepOffset << BoxExtents.x
                << BoxExtents.y << BoxExtents.z << CapsuleRadius << CapsuleHeight << ClimbingMode;
    }
}
