// A stored record composed by the tool and judged by the engine: the record
// is written field by field into a memory archive and read back into the
// object through the class's own Serialize, so an object the tool stores has
// passed the same reader that loads it from a storage.
#pragma once

#include <functional>

class FArchive;
class FObject;

class FOvsRecord {
public:
    // Writes the object's part (its language and flags), then what write
    // writes, and loads the object from those bytes. False when the reader
    // fails the archive (it logs the reason) or leaves bytes unread.
    static bool Load(FObject* object, const std::function<void(FArchive&)>& write);
};
