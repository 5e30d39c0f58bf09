// Fixture of the particle suites: the engine runs with every family
// registered and a captured log; effects are built with the EffectBuilder;
// a probe operator records the hooks it receives and can spawn or destroy
// from inside Spawned.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/registration.h"
#include "engine/core/class.h"
#include "engine/math/random.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particleoperator.h"
#include "engine/particles/particlesystem.h"
#include "engine/system/core.h"
#include "support/logcapture.h"
#include "support/modules/bytearchive.h"
#include "support/modules/effectbuilder.h"

// An operator that writes "Spawned <name> <index>" and "Tick <name> <buffer>"
// into a shared journal. On Spawned it may destroy the new particle or spawn
// one more particle (once per call, while the cluster has room).
class FProbeOperator : public FParticleOperator {
    FDECLARE_CLASS(FProbeOperator, FParticleOperator)

public:
    FProbeOperator() {}
    void Spawned(FParticleCluster* cluster, int index, int buffer) override {
        FParticle* particle = cluster->GetParticle(index, buffer);
        Journal().push_back("Spawned " + std::string(GetName()) + " " + std::to_string(index) +
                            (particle ? "" : " gone"));
        if (!particle) return;
        particle->BeamIndex += 1;  // counts the probes that saw the particle
        if (m_DestroyNew) cluster->DestroyParticle(index, buffer);
        if (m_SpawnExtra > 0) {
            m_SpawnExtra--;
            cluster->SpawnParticle(nullptr, nullptr, buffer);
        }
    }
    void Tick(FParticleCluster*, float, int buffer) override {
        Journal().push_back("Tick " + std::string(GetName()) + " " + std::to_string(buffer));
    }
    static std::vector<std::string>& Journal() {
        static std::vector<std::string> journal;
        return journal;
    }

    bool m_DestroyNew = false;
    int m_SpawnExtra = 0;
};

class ParticleTest : public ::testing::Test {
protected:
    static constexpr bool kLittle = true;
    static constexpr bool kBig = false;

    void SetUp() override {
        int familyCount = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
        FtInit(L"", nullptr, &m_Log, nullptr, nullptr, families, familyCount);
        FProbeOperator::Journal().clear();
        FtSeedRand(FT_RAND_DEFAULT_SEED);
        effect = new EffectBuilder("Effect", m_EffectStorage);
        m_Log.lines.clear();
    }
    void TearDown() override {
        delete effect;
        effect = nullptr;
        FProbeOperator::StaticUnregisterClass();
        FtExit();
    }

    // Error and warning lines logged since the last call, which forgets them.
    int TakeProblems() {
        int problems = m_Log.CountUpTo(FTextDevice::FORMAT_WARNING, L"");
        m_Log.lines.clear();
        return problems;
    }

    template <typename T>
    static T* Make(const char* name = nullptr, FObject* outer = nullptr) {
        return static_cast<T*>(FObject::StaticConstructObject(T::StaticGetClass(), outer, FName(name), FName::NONE, 0));
    }

    // Writes object into a byte archive whose object table is filled as it goes.
    static void Write(FObject* object, ByteArchive& archive) {
        archive.OpenForSaving();
        object->Serialize(archive);
        archive.Close();
    }
    // Reads the archive's bytes into target; true when nothing failed and every byte was taken.
    static bool ReadInto(FObject* target, ByteArchive& archive) {
        archive.OpenForLoading();
        target->Serialize(archive);
        bool good = !archive.IsFailed() && archive.position == archive.bytes.size();
        archive.Close();
        return good;
    }

    LogCapture m_Log;
    // The effect each test builds in, made once the engine runs, in this storage.
    EffectBuilder* effect = nullptr;
    const char* m_EffectStorage = nullptr;
};
