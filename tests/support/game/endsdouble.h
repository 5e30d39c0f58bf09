// Pieces the steam and the tube doubles share: their test models (a quad
// for each bracket and the mount, and a tag at each pipe end), a double
// spawned on the level with such a model, and the plain system value a
// double may hold ahead of its own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/math/vector2.h"

class FClass;
class FLevel;
class FModel;
class FModelInstance;
class ZBWiiPart;

// A pipe end of a test model: its tag, at (x, y) in the part's own frame,
// turned by angle (radians) about z so that its +x points out of the pipe.
struct EndTag {
    const char* name;
    float x, y, angle;
};

// A model of the name whose parts are 0.2-wide quads of the names (in that
// order, all with one shader of shaderName), with a tag for each end.
FModel* BuildEndsModel(const char* shaderName, const char* modelName, std::initializer_list<const char*> parts,
                       const std::vector<EndTag>& ends);

// A part of the class spawned on the level at the position, turned by angle
// about z, with the model and a simple instance of it, visible; null when
// the level made none.
ZBWiiPart* SpawnWithModel(FLevel* level, FClass* partClass, const char* name, const FVector2& position, float angle,
                          FModel* model);

// Hands the part a plain system value under the system's name.
void AddPlainSystemValue(ZBWiiPart* part, const char* systemName);

// Whether the instance's model part (of the first level of detail) has the
// bit.
bool ModelPartHas(const FModelInstance* instance, int part, uint32_t bit);
