// Skeletal animation clips made from JSON descriptions (the keys are in
// content/README.md): an FSkeletalAnimation over the skeleton of a skeletal
// model stored by an earlier line of the manifest (or a storage it uses),
// one track per bone in the skeleton's order. A bone the description names
// gets its keys, each a rotation in degrees and a translation applied in
// the bone's own frame before its rest placement; every other bone keeps
// its rest transform. Every refusal names the file and the key path.
#pragma once

#include <string>
#include <vector>

#include "engine/core/name.h"
#include "tools/ovsmodel.h"

class FObject;

class FOvsAnimation {
public:
    // Keys a bone may have.
    static constexpr size_t kMaxKeys = 1024;

    // Makes the clip the JSON text of file describes, named name in the
    // storage storageName under outer; objects receives it with one
    // reference for the caller. The model is found through resolve. False
    // with error ("FILE: KEY.PATH: reason") and no objects.
    static bool Build(const std::string& file, const std::string& text, FObject* outer, const FName& name,
                      const FName& storageName, const FOvsModel::Resolver& resolve, std::vector<FObject*>& objects,
                      std::string& error);
};
