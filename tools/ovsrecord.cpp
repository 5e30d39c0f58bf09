#include "tools/ovsrecord.h"

#include "engine/core/archive.h"
#include "engine/core/memarchive.h"
#include "engine/core/name.h"
#include "engine/core/object.h"

bool FOvsRecord::Load(FObject* object, const std::function<void(FArchive&)>& write) {
    // No storage of its own: every reference travels as the object's address
    // and reads back as the very object written.
    FMemArchive archive;
    if (!archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE)) return false;
    object->FObject::Serialize(archive);
    write(archive);
    bool ok = !archive.IsFailed();
    archive.Close();
    if (!ok || !archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE)) return false;
    object->Serialize(archive);
    ok = !archive.IsFailed() && archive.Tell() == archive.Size();
    archive.Close();
    return ok;
}
