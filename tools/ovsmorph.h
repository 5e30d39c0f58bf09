// Morph animations made from JSON descriptions (the keys are in
// content/README.md): an FMorphAnimation of a skeletal model part's morph
// targets, one morph per target in the targets' order (the order of the
// part's weight palette), each morph's weight driven by a key-framed
// controller. The part's targets are read from the model's description,
// which the animation names. Every refusal names the file and the key path.
#pragma once

#include <string>
#include <vector>

#include "engine/core/name.h"

class FObject;

class FOvsMorph {
public:
    // Keys a target's weight may have.
    static constexpr size_t kMaxKeys = 1024;

    // Makes the morph animation the JSON text of file describes, named name
    // in the storage storageName under outer; objects receives it first, then
    // its morphs and their controllers, each with one reference for the
    // caller. A model file the description names is found beside file
    // unless its path is absolute. False with error ("FILE: KEY.PATH:
    // reason") and no objects.
    static bool Build(const std::string& file, const std::string& text, FObject* outer, const FName& name,
                      const FName& storageName, std::vector<FObject*>& objects, std::string& error);
};
