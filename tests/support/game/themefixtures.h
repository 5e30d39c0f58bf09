// Pieces of the themes' storages built in code for the theme suites: a prop
// (a skeletal model of one bone and a board the pointer meets), a clip that
// slides that bone, a particle system of two emitters, and a scenery model.
#pragma once

#include <string>
#include <vector>

#include "engine/math/matrix4.h"
#include "engine/math/ray.h"

class FParticleSystem;
class FSimpleModel;
class FSkeletalAnimation;
class FSkeletalModel;
class StorageBuilder;
class TestObjectMaker;

FMatrix4 ThemeTranslation(float x, float y, float z);

// One bone "Root" resting at (x, 1, 0); a 2 x 2 board around it at z 0,
// facing the pointer; the tags on that bone half a unit right of it and two
// above.
FSkeletalModel* BuildThemeProp(TestObjectMaker& maker, const std::string& name, float x,
                               const std::vector<std::string>& tags = {});
// A clip of the duration sliding the bone from its rest at (x, 1, 0) by dx.
FSkeletalAnimation* BuildThemeClip(TestObjectMaker& maker, const char* name, float duration, float x, float dx);
// A playing system with the emitters "First" and "Second", both enabled
// (the builder holds it).
FParticleSystem* BuildThemeSystem(StorageBuilder& builder, const std::string& name);
// A simple model of the parts named, each a wide quad behind the props with
// a Wii shader of its own.
FSimpleModel* BuildThemeScenery(TestObjectMaker& maker, const std::string& name, const std::vector<std::string>& parts);

// A simple model of one 2 x 2 board at (x, 1, 0) facing the pointer, its
// part placed by its transform and drawn with a Wii shader of emissive
// colour (0.1, 0.1, 0.1).
FSimpleModel* BuildThemeBoard(TestObjectMaker& maker, const std::string& name, float x);

// A ray along +z through (x, 1.5): the board of a prop at x.
inline FRay ThemeRayAt(float x) { return FRay(FVector3(x, 1.5f, -10.0f), FVector3(0, 0, 1)); }
