// Part descriptions (ZBWiiPartDescription) made from JSON descriptions (the
// keys are in content/README.md): the eleven customise entry lists, the
// icons, the cost, the part's name per language and an optional reference to
// its demonstration data. The name becomes one text (FText) per language,
// stored beside the description as its name followed by "Name"; the
// description passes through its own stored form before it is kept, so what
// the tool stores is what the game loads. Every refusal names the file and
// the key path.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/name.h"
#include "tools/ovsshader.h"

class FObject;

class FOvsDescription {
public:
    // The most entries in one customise list, and the most icons.
    static constexpr size_t kMaxEntries = 64;
    static constexpr size_t kMaxIcons = 64;
    // The most characters of a part's name in one language.
    static constexpr size_t kMaxNameCharacters = 1023;

    // Makes the description the JSON text describes, named name in the
    // storage storageName under outer; objects receives it first, then its
    // name texts (one per language, named name + "Name", under outer), each
    // with one reference for the caller. References resolve through resolve.
    // False with error ("FILE: KEY.PATH: reason") and no objects.
    static bool Build(const std::string& file, const std::string& text, FObject* outer, const FName& name,
                      const FName& storageName, const FOvsShader::Resolver& resolve, std::vector<FObject*>& objects,
                      std::string& error);

    // One line about a description for listings: its non-empty entry lists
    // with their counts, its icons, its cost and its demonstration data;
    // empty for any other object.
    static std::string Summary(FObject* object);
    // The description's name as loaded (in the language in force), quoted,
    // or empty when it has none.
    static std::string NameText(FObject* object);
};
