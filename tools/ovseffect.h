// Particle effects and reflected objects made from JSON descriptions (the
// schema is in content/README.md). Every value is set through the engine's
// reflection: the property's own text reader takes it (kinds without a text
// form read their stored bytes), the object is told through PropertyChanged
// as an editor tells it, and a value the object puts back is refused. The
// finished objects are written and read back through their own Serialize, so
// what the tool stores has passed the reader that loads it. Every refusal
// names the file and the key path.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/name.h"

class FObject;

class FOvsEffect {
public:
    // Finds the object a description refers to by storage and path, with one
    // reference for the caller; null with a reason.
    typedef std::function<FObject*(const std::string& storage, const std::string& path, std::string& reason)> Resolver;

    // Bounds on a description: far beyond any effect of the game.
    static constexpr size_t kMaxEmitters = 64;
    static constexpr size_t kMaxClusters = 64;
    static constexpr size_t kMaxOperators = 64;

    // Makes the particle system (effect) or the object of any constructible
    // class (object) the JSON text describes, named name in the storage
    // storageName under outer. objects receives every object made, the
    // described one first, then its emitters, clusters and each cluster's
    // operators, each with one reference for the caller. False with error
    // ("FILE: KEY.PATH: reason") and no objects.
    static bool Build(bool effect, const std::string& file, const std::string& text, FObject* outer,
                      const FName& name, const FName& storageName, const Resolver& resolve,
                      std::vector<FObject*>& objects, std::string& error);

    // Sets the reflected properties the JSON object properties names on the
    // object, as a description's "properties" are set (references by storage
    // and path). False with error ("FILE: KEY.PATH: reason"); key is the
    // object's key path in the file.
    static bool SetProperties(const std::string& file, const nlohmann::json& properties, const std::string& key,
                              FObject* object, const Resolver& resolve, std::string& error);
};
