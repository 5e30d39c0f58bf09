// A movie resource. This console plays no movies: a movie can be created,
// stored (only the object's own part) and destroyed, and its class knows the
// event "EndOfFile", which nothing raises here.
#pragma once

#include <cstdint>

#include "engine/core/resource.h"

class FArchive;

class FMovie : public FResource {
    FDECLARE_CLASS(FMovie, FResource)

public:
    // The first movie of each run of the object system registers "EndOfFile".
    FMovie();
    // Releases the held object, frees the data and empties the handler list.
    ~FMovie() override;

    // The object's own part only.
    void Serialize(FArchive& archive) override;

    // The number of "EndOfFile"; -1 until the first movie is made.
    static int32_t EventIDEndOfFile;

    HandlerList EndOfFileHandlers;

private:
    // What a player would keep: two values, a data buffer and an object; none
    // of them is set on this console.
    uint32_t m_Value0;
    uint32_t m_Value1;
    void* m_pData;
    FObject* m_pObject;
};
