#include "engine/app/levelinfo.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/objectproperty.h"

FIMPLEMENT_CLASS(FLevelInfo, FInfo)

FLevelInfo::FLevelInfo() : Environment(nullptr) {}

FLevelInfo::~FLevelInfo() { FtSafeRelease(Environment); }

void FLevelInfo::StaticInitClass() {
    // Names the environment class once it exists.
    new (ms_pClass, FName("Environment"), FName::NONE, 0) FObjectProperty(
        FPROPERTY_OFFSET(FLevelInfo, Environment), FName("LevelInfo"), FObject::StaticGetClass(), 0);
}

void FLevelInfo::SetEnvironment(FObject* environment) {
    if (environment) environment->AddRef();
    FObject* previous = Environment;
    Environment = environment;
    if (previous) previous->Release();
}

void FLevelInfo::Serialize(FArchive& archive) {
    FInfo::Serialize(archive);
    if (archive.IsLoading()) {
        FObject* environment = archive.ReadObject();
        if (archive.IsFailed()) {
            if (environment) environment->Release();
            return;
        }
        FObject* previous = Environment;
        Environment = environment;
        if (previous) previous->Release();
    } else if (archive.IsStoring()) {
        archive.WriteObject(Environment);
    }
}
