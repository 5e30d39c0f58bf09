/*
 * Parses the JSON text of one shader, makes sure that it describes a new shader and lets
 * FOvsShader::Read build it. The object list is emptied first and filled last, so a failure leaves
 * it empty.
 */
#include "tools/ovsshaderfile.h"

#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/graphics/shader.h"

namespace ovsshaderfile {
// A description is a person's text: far below this.
const size_t kMaxDescriptionBytes = size_t(1) << 20;
}  // namespace ovsshaderfile

bool FOvsShaderFile::Build(const std::string& file, const std::string& text, FObject* outer, const FName& name,
                           const FName& storageName, const FOvsShader::Resolver& resolve,
                           std::vector<FObject*>& objects, std::string& error) {
    objects.clear();
    // Tested before parsing, so an oversized text is never turned into a JSON tree.
    if (text.size() > ovsshaderfile::kMaxDescriptionBytes) {
        error = file + ": the description is larger than 1 MiB";
        return false;
    }
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        error = file + ": not a JSON text: " + e.what();
        return false;
    }
    if (!j.is_object()) {
        error = file + ": (top): is not an object";
        return false;
    }
    // Read would take either key as a reference and resolve it, so this refuses before any lookup.
    if (j.contains("storage") || j.contains("path")) {
        error = file + ": (top): is a reference; a shader line stores a shader of its own";
        return false;
    }
    // The game's renderer draws Wii shaders only: that is the kind unless asked otherwise.
    if (!j.contains("kind")) j["kind"] = "wii";
    bool made = false;
    FShader* shader = FOvsShader::Read(j, file, std::string(), outer, static_cast<const char*>(name), storageName,
                                       resolve, made, error);
    if (!shader) return false;
    // Read returns a referenced object with a reference for the caller, which has to be released
    // before refusing.
    if (!made) {
        shader->Release();
        error = file + ": (top): is a reference; a shader line stores a shader of its own";
        return false;
    }
    objects.push_back(shader);
    return true;
}
