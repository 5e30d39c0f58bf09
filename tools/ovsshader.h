// Shaders made from JSON descriptions (the keys are in content/README.md):
// a standard shader (the default kind), a Wii shader ("kind": "wii": up to
// four texture stages with their operations and transforms, four colours,
// specular power, unlit, additive, priority and the material flags), or a
// reference {"storage", "path"} to a shader object of the storage being
// built or of one it uses. Model parts read their "shader" through it, and so
// can any statement that stores a shader of its own. Every refusal names the
// file and the key path.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>

#include "engine/core/name.h"

class FObject;
class FShader;

class FOvsShader {
public:
    // Finds the object a description refers to by storage and path, with one
    // reference for the caller; null with a reason.
    typedef std::function<FObject*(const std::string& storage, const std::string& path, std::string& reason)> Resolver;

    // The shader the description j (found at key of file; an empty key is the
    // whole file) describes, with one reference for the caller. A described
    // shader is made named name in the storage storageName under outer, and
    // made is set; a reference is the object it names, made is cleared. Null
    // with error ("FILE: KEY.PATH: reason"); nothing made is kept then.
    static FShader* Read(const nlohmann::json& j, const std::string& file, const std::string& key, FObject* outer,
                         const std::string& name, const FName& storageName, const Resolver& resolve, bool& made,
                         std::string& error);
};
