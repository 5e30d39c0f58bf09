/*
 * Builds a storage of marker models in memory and loads it, registers classes that make test parts
 * under a chosen name, and swaps in an object loader that queues jobs until told to run them.
 * NamedPartClass and HeldJobs work by scope: the constructor registers or installs, and the
 * destructor undoes it. A storage written by WriteMarkerStorage has no such scope and is left
 * loaded.
 */
#include "support/game/highlighterdouble.h"

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "game/parts/zbwiiclasslookup.h"
#include "support/game/partdouble.h"
#include "support/memoryfiles.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

const FVector4 kMarkerShaderColor(0.5f, 0.25f, 0.75f, 1.0f);
const char* const kMarkerNames[7] = {"Rope", "Belt", "Cable", "Logic", "Info", "Sheet", "Fuze"};

void WriteMarkerStorage(MemoryFiles* files) {
    // Declared outside the block so that the bytes outlive the builder and the maker, which are
    // both destroyed before the storage is loaded.
    std::vector<uint8_t> bytes;
    {
        StorageBuilder builder("PartsCommon");
        TestObjectMaker maker(&builder);
        FMesh* quad = BuildTestQuad(maker, "MarkerQuad", -0.1f, -0.1f, 0.1f, 0.1f, 0.0f);
        // The quad enters the list once although all seven models share it, so its creation
        // reference is dropped once below.
        std::vector<FObject*> made{quad};
        for (const char* name : kMarkerNames) {
            const std::string shaderName = std::string(name) + "HighlighterShader";
            const std::string modelName = std::string(name) + "HighlighterModel";
            FWiiShader* shader = maker.Make<FWiiShader>(shaderName.c_str());
            shader->SetColors(kMarkerShaderColor, kMarkerShaderColor, kMarkerShaderColor, kMarkerShaderColor);
            FSimpleModel* model = maker.Make<FSimpleModel>(modelName.c_str());
            model->AddPart(FName("Marker"), quad, shader);
            made.push_back(shader);
            made.push_back(model);
        }
        for (FObject* object : made) object->Release();
        bytes = builder.Build();
    }
    files->Add(L"Parts/partscommon.ovs", bytes);
    FStorage::StaticLoadStorage(L"Parts/partscommon.ovs", 1, 0);
}

NamedPartClass::NamedPartClass(const char* name) {
    ZBWiiTestPart::StaticGetClass();
    // The class is built with placement new in memory from the engine's heap, so the destructor
    // has to call ~FClass itself and give the block back with FtFree; a plain delete would not
    // match.
    void* memory = FtMalloc(sizeof(FClass), L"new", FMEM_HEAP_DEFAULT, alignof(FClass));
    // Size and constructor are those of ZBWiiTestPart and just the name differs, which is what
    // makes the static_cast in Spawn valid.
    m_pClass = ::new (memory) FClass(name, int32_t(sizeof(ZBWiiTestPart)), &ZBWiiTestPart::StaticConstructor,
                                     &ZBWiiTestPart::StaticInitClass);
    m_pClass->SetSuperClass(ZBWiiTestPart::StaticGetClass());
    m_pClass->SetClass(FClass::StaticGetClass());
    m_pClass->Register();
    ZBWiiClassLookup::Clear();
}

NamedPartClass::~NamedPartClass() {
    // Cleared before the class is destroyed, so that the lookup cannot go on holding a pointer to
    // freed memory.
    ZBWiiClassLookup::Clear();
    m_pClass->~FClass();
    FtFree(m_pClass);
}

ZBWiiTestPart* NamedPartClass::Spawn(PartWorld* world, const char* name, const FVector2& position,
                                     FModel* model) const {
    FEntity* entity = world->level->SpawnEntity(m_pClass, FName(name), nullptr,
                                                FVector3(position.x, position.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    ZBWiiTestPart* part = static_cast<ZBWiiTestPart*>(entity);
    if (!part) return nullptr;
    // The address 1 is a marker for "no model argument given" and is replaced before use; an
    // explicit nullptr passes through and leaves the part without a model.
    if (model == reinterpret_cast<FModel*>(1)) model = world->Crate();
    part->SetModel(model);
    part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    part->UpdateTransform();
    return part;
}

FIMPLEMENT_CLASS(FHeldJobsLoader, FObjectLoader)

int FHeldJobsLoader::ProcessJob(Job* job) {
    if (!job) return 0;
    // This reference keeps the job alive while it waits; RunHeld or DropHeld gives it back.
    job->AddRef();
    held.push_back(job);
    return 1;
}

int FHeldJobsLoader::RunHeld() {
    std::vector<Job*> jobs;
    // Swapping first leaves held empty, so a job that arrives while these run waits for the next
    // call, is not counted in this one and cannot disturb the loop.
    jobs.swap(held);
    // A job whose next part already equals its part count skips the inner loop, but is still
    // released and counted.
    for (Job* job : jobs) {
        while (job->GetNextPart() < job->GetPartCount()) FinishJob(job);
        job->Release();
    }
    return int(jobs.size());
}

void FHeldJobsLoader::DropHeld() {
    for (Job* job : held) job->Release();
    held.clear();
}

HeldJobs::HeldJobs() {
    FHeldJobsLoader::StaticGetClass();
    m_pLoader = new (nullptr, FName::NONE, FName::NONE, 0) FHeldJobsLoader();
    m_pReplaced = FtSetObjectLoader(m_pLoader);
}

HeldJobs::~HeldJobs() {
    // The former loader goes back first, so that new jobs no longer reach this one while it is
    // emptied. Its class is unregistered last, after the loader object has been released.
    FtSetObjectLoader(m_pReplaced);
    m_pLoader->DropHeld();
    m_pLoader->Exit();
    m_pLoader->Release();
    FHeldJobsLoader::StaticUnregisterClass();
}
