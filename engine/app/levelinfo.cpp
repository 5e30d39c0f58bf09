/*
 * Keeps one counted reference to a level's environment, registers it as a property, and loads or
 * stores it after the base info's own data. Loading replaces the held object only once the archive
 * has read without failure and the object has proved to be an environment.
 */
#include "engine/app/levelinfo.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"
#include "engine/graphics/environment.h"

FIMPLEMENT_CLASS(FLevelInfo, FInfo)

FLevelInfo::FLevelInfo() : Environment(nullptr) {}

FLevelInfo::~FLevelInfo() { FtSafeRelease(Environment); }

void FLevelInfo::StaticInitClass() {
    new (ms_pClass, FName("Environment"), FName::NONE, 0) FObjectProperty(
        FPROPERTY_OFFSET(FLevelInfo, Environment), FName("LevelInfo"), FEnvironment::StaticGetClass(), 0);
}

void FLevelInfo::SetEnvironment(FEnvironment* environment) {
    // Taking the new reference first keeps the object alive when the same environment is set again
    // and this info holds its last count.
    if (environment) environment->AddRef();
    FObject* previous = Environment;
    Environment = environment;
    if (previous) previous->Release();
}

void FLevelInfo::Serialize(FArchive& archive) {
    FInfo::Serialize(archive);
    if (archive.IsLoading()) {
        FObject* environment = archive.ReadObject();
        if (environment && !environment->IsKindOf(FEnvironment::StaticGetClass()) && !archive.IsFailed()) {
            archive.Fail(L"the environment of a level info is not an environment");
        }
        if (archive.IsFailed()) {
            if (environment) environment->Release();
            return;
        }
        // ReadObject hands over a reference already counted for the caller, so it is stored
        // without another AddRef.
        FObject* previous = Environment;
        Environment = static_cast<FEnvironment*>(environment);
        if (previous) previous->Release();
    } else if (archive.IsStoring()) {
        archive.WriteObject(Environment);
    }
}
