// A text that a player reads: a storage object found by storage name, key and
// language. The text itself is the object's string base, so a text can be used
// wherever a wide string is expected.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "engine/system/str.h"

class FArchive;

class FText : public FObject, public FString {
    FDECLARE_CLASS(FText, FObject)

public:
    // An empty text.
    FText();
    ~FText() override;

    // Registers the string property "Text" (category "Text") over the string base.
    static void StaticInitClass();

    // The object part, then the text in the string's archive form.
    void Serialize(FArchive& archive) override;

    // The text at key in the storage of that name ("Locale" is served by
    // "Intro"; a storage not registered yet is looked for through the search
    // patterns, which may load storage files), in the language
    // (-1: the current one, else a neutral entry). Never null: when nothing
    // usable is found the caller gets a new unnamed text reading "<MISSING>".
    // The result carries one reference for the caller.
    static FText* StaticLoadSafe(const char* storage, const char* key, int32_t language);
};
