// Meshes and models made from JSON descriptions (the schema is in
// content/README.md): generated geometry (box, disc, convex polygon, extruded
// polygon, quad), collision shapes, a physics material, standard shaders and
// tags. Coordinates are the engine's units; angles are degrees in the file and
// radians in the objects. Every refusal names the file and the key path.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/name.h"

class FObject;

class FOvsModel {
public:
    // Finds the object a description refers to by storage and path, with one
    // reference for the caller; null with a reason.
    typedef std::function<FObject*(const std::string& storage, const std::string& path, std::string& reason)> Resolver;

    // Makes the mesh (a shape description) or the model the JSON text
    // describes, named name in the storage storageName under outer. objects
    // receives every object made, the described one first and the objects it
    // holds after it (named after it: "NAME.PARTMesh", ...), each with one
    // reference for the caller. False with error ("FILE: KEY.PATH: reason")
    // and no objects.
    static bool Build(bool model, const std::string& file, const std::string& text, FObject* outer, const FName& name,
                      const FName& storageName, const Resolver& resolve, std::vector<FObject*>& objects,
                      std::string& error);

    // The morph targets a part of the model description text holds, by
    // name in the order of the part's weight palette; false with error when
    // the text is no model description or has no part of that name.
    static bool MorphTargets(const std::string& file, const std::string& text, const std::string& part,
                             std::vector<std::string>& targets, std::string& error);

    // The most morph targets a part may hold: the weights a draw record carries.
    static constexpr size_t kMaxMorphTargets = 24;
};
