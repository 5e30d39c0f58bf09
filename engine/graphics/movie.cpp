/*
 * Keeps a movie as a resource object with an event handler list but without playback. Construction
 * prepares the handler list and registers the event, and destruction gives up whatever the private
 * fields hold.
 */
#include "engine/graphics/movie.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/memmanager.h"

FIMPLEMENT_CLASS(FMovie, FResource)

int32_t FMovie::EventIDEndOfFile = -1;

FMovie::FMovie()
    : EndOfFileHandlers(FMEM_HEAP_DEFAULT), m_Value0(0), m_Value1(0), m_pData(nullptr), m_pObject(nullptr) {
    EndOfFileHandlers.SetGrow(8);
    // The event number is static and shared by all movies, while each movie passes its own handler
    // list.
    RegisterEventOnce(EventIDEndOfFile, ms_pClass, "EndOfFile", EndOfFileHandlers, ROUTING_BUBBLE);
}

FMovie::~FMovie() {
    if (m_pObject) m_pObject->Release();
    m_pObject = nullptr;
    FtFree(m_pData);
    m_pData = nullptr;
    m_Value0 = 0;
    m_Value1 = 0;
    EndOfFileHandlers.Empty(0);
}

void FMovie::Serialize(FArchive& archive) { FResource::Serialize(archive); }
