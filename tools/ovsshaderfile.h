// A shader of its own made from a JSON description (the keys are those of a
// model part's "shader", content/README.md), as the colour shaders of a part
// are stored: a Wii shader unless the description asks for a standard one
// ("kind": "standard"), since the game's renderer draws Wii shaders only.
// A reference to another shader is refused: the statement stores a shader.
// Every refusal names the file and the key path.
#pragma once

#include <string>
#include <vector>

#include "engine/core/name.h"
#include "tools/ovsshader.h"

class FObject;

class FOvsShaderFile {
public:
    // Makes the shader the JSON text describes, named name in the storage
    // storageName under outer; objects receives it with one reference for the
    // caller. Texture references resolve through resolve. False with error
    // ("FILE: KEY.PATH: reason") and no objects.
    static bool Build(const std::string& file, const std::string& text, FObject* outer, const FName& name,
                      const FName& storageName, const FOvsShader::Resolver& resolve, std::vector<FObject*>& objects,
                      std::string& error);
};
