// Doubles for the highlighter suites: the storage "PartsCommon" with the
// seven marker models built in code, and part classes registered under a
// game class's name (a robot, a sheet, ...) whose objects are test parts.
//
// Each marker model "<Name>HighlighterModel" (Rope, Belt, Cable, Logic,
// Info, Sheet, Fuze) has one part "Marker", a small quad on a Wii shader
// of its own, "<Name>HighlighterShader", whose four colours are
// kMarkerShaderColor.
#pragma once

#include <vector>

#include "engine/math/vector2.h"
#include "engine/math/vector4.h"
#include "engine/system/objectloader.h"

class FClass;
class FModel;
class MemoryFiles;
class PartWorld;
class ZBWiiTestPart;

// The colour of every marker model's shader.
extern const FVector4 kMarkerShaderColor;
// The seven slot names in the order of the table above.
extern const char* const kMarkerNames[7];

// A loader that keeps every job handed to it until the test runs them, so
// a test decides when a background load arrives. Installed in the engine's
// place while it lives (the engine's loader comes back afterwards).
class FHeldJobsLoader : public FObjectLoader {
    FDECLARE_CLASS(FHeldJobsLoader, FObjectLoader)

public:
    FHeldJobsLoader() {}
    int ProcessJob(Job* job) override;
    // Runs every held job to its end, in the order they came; how many ran.
    int RunHeld();
    // Lets the held jobs go without running them.
    void DropHeld();

    std::vector<Job*> held;  // one reference each
};

class HeldJobs {
public:
    HeldJobs();
    ~HeldJobs();
    HeldJobs(const HeldJobs&) = delete;
    HeldJobs& operator=(const HeldJobs&) = delete;
    FHeldJobsLoader* operator->() const { return m_pLoader; }

private:
    FHeldJobsLoader* m_pLoader;
    FObjectLoader* m_pReplaced;
};

// Writes "PartsCommon" onto the harness's disc in place of its empty one
// and loads it again, so highlighters made afterwards find their models.
void WriteMarkerStorage(MemoryFiles* files);

// A class of the given name (a static text) registered while it lives,
// derived from the test part and making test parts; the class lookup is
// cleared on both ends so that it finds the class by its name.
class NamedPartClass {
public:
    explicit NamedPartClass(const char* name);
    ~NamedPartClass();
    NamedPartClass(const NamedPartClass&) = delete;
    NamedPartClass& operator=(const NamedPartClass&) = delete;

    FClass* Get() const { return m_pClass; }
    // A part of the class spawned as PartWorld::Spawn spawns one.
    ZBWiiTestPart* Spawn(PartWorld* world, const char* name, const FVector2& position,
                         FModel* model = reinterpret_cast<FModel*>(1)) const;

private:
    FClass* m_pClass;
};
