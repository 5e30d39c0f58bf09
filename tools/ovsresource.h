// Small resources made from JSON descriptions (the keys are in
// content/README.md): a rumble (FRumbleInputEffect), a physics material
// (FMaterial) and an outline (FShape: its points and its eight values). Each
// is made through its class and passes through its own stored form before it
// is kept, so what the tool stores is what the engine loads. Every refusal
// names the file and the key path.
#pragma once

#include <string>
#include <vector>

#include "engine/core/name.h"

class FObject;

class FOvsResource {
public:
    enum KIND { KIND_RUMBLE, KIND_MATERIAL, KIND_OUTLINE };

    // Bounds on an outline's points: a line has two, far more than any part needs.
    static constexpr size_t kMinOutlinePoints = 2;
    static constexpr size_t kMaxOutlinePoints = 4096;

    // Makes the resource of the kind the JSON text describes, named name in
    // the storage storageName under outer; objects receives it with one
    // reference for the caller. False with error ("FILE: KEY.PATH: reason")
    // and no objects.
    static bool Build(KIND kind, const std::string& file, const std::string& text, FObject* outer, const FName& name,
                      const FName& storageName, std::vector<FObject*>& objects, std::string& error);
};
