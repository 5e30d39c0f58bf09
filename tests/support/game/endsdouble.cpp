/*
 * Builds small models with tagged pipe ends and puts parts with such models on a level. A test
 * makes the model first, then spawns a part with it, may add a plain system value, and can read
 * the flags of single model parts through the instance.
 */
#include "support/game/endsdouble.h"

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisystemvalue.h"
#include "support/modules/testmodels.h"

FModel* BuildEndsModel(const char* shaderName, const char* modelName, std::initializer_list<const char*> parts,
                       const std::vector<EndTag>& ends) {
    TestObjectMaker maker;
    FShader* shader = maker.Make<FShader>(shaderName);
    FSimpleModel* model = maker.Make<FSimpleModel>(modelName);
    for (const char* name : parts) {
        // Runs from -0.1 to 0.1 both ways, at the model's origin for all the names.
        FMesh* quad = BuildTestQuad(maker, name, -0.1f, -0.1f, 0.1f, 0.1f, 0.0f);
        model->AddPart(FName(name), quad, shader);
        quad->Release();
    }
    shader->Release();
    for (const EndTag& end : ends) {
        FMatrix4 turn, move;
        FtMatrixRotationZ(&turn, end.angle);
        FtMatrixTranslation(&move, end.x, end.y, 0.0f);
        // The turn comes first, so the tag turns in place and stays at (x, y). Swapped, the offset
        // would turn as well: an end at (1, 0) with a quarter turn would land at (0, 1).
        model->AddTag(FName(end.name), turn * move);
    }
    // Not released here, unlike the quads and the shader, so the count passes to the caller.
    return model;
}

ZBWiiPart* SpawnWithModel(FLevel* level, FClass* partClass, const char* name, const FVector2& position, float angle,
                          FModel* model) {
    FQuaternion turn;
    const FVector3 z(0.0f, 0.0f, 1.0f);
    FtQuaternionRotationAxis(&turn, &z, angle);
    FEntity* entity =
        level->SpawnEntity(partClass, FName(name), nullptr, FVector3(position.x, position.y, 0.0f), turn, -1);
    if (!entity) return nullptr;
    // Unchecked, so partClass must derive from ZBWiiPart.
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    part->SetModel(model);
    FModelInstance* instance = static_cast<FModelInstance*>(
        FObject::StaticConstructObject(FSimpleModelInstance::StaticGetClass(), part, FName::NONE, FName::NONE, 0));
    // Without an instance the part is still returned, holding the model alone.
    if (instance) {
        instance->Init(model);
        part->SetModelInstance(instance);
        instance->Release();
    }
    part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    part->UpdateTransform();
    return part;
}

void AddPlainSystemValue(ZBWiiPart* part, const char* systemName) {
    ZBWiiSystemValue* plain = new (part, FName::NONE, FName::NONE, 0) ZBWiiSystemValue();
    // A value that should come ahead of the double's own must be added before it.
    part->AddSystemValue(FName(systemName), plain);
    plain->Release();
}

bool ModelPartHas(const FModelInstance* instance, int part, uint32_t bit) {
    const FModelInstance::Part* found = instance ? instance->GetPart(0, part) : nullptr;
    // False for a null instance or a missing part as well as for a clear bit. With several bits
    // given, one match is enough: 0x6 against flags 0x2 is true.
    return found && (found->GetPartFlags() & bit) != 0;
}
