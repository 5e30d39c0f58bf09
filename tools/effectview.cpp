// effectview: plays a particle effect of a storage for a number of steps and
// draws it into a PNG picture as the renderers draw clusters, on the Wii
// graphics device over the host graphics layer; no display is needed. It
// prints each cluster's live count. "effectview --help" prints the usage.
// Exit status: 0 done, 1 failed (the reason is on stderr), 2 wrong arguments.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/registration.h"
#include "engine/core/object.h"
#include "engine/core/storage.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"
#include "engine/math/random.h"
#include "engine/math/vector3.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/graphicsdevicewii.h"
#include "engine/render/viewportwii.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "platform/gx/gxhost.h"
#include "platform/os/os.h"
#include "platform/vi/viframe.h"
#include "tools/effectviewcamera.h"
#include "tools/ovseffect.h"
#include "tools/ovsfile.h"
#include "tools/ovsfilesystem.h"

namespace effectview {
// Goes to stdout for --help and to stderr after wrong arguments. The figures are typed out here,
// so a change to kMaxSteps, to the defaults in Run or to the picture's size needs this text
// changed as well.
const char kUsage[] =
    "usage: effectview [--steps N] [--buffer B] [--json FILE] [--emit EMITTER]... STORAGE NAME OUT.png\n"
    "  Plays the particle system NAME of the storage file STORAGE for N steps of 1/60 s\n"
    "  (default 120, at most 36000) in particle buffer B (0 or 1, default 0), draws it\n"
    "  framed by its emitters into the 640 x 456 picture OUT.png and prints each\n"
    "  cluster's live count.\n"
    "  --json FILE  builds the effect from the description FILE instead (its references\n"
    "               are looked up in STORAGE)\n"
    "  --emit EMITTER  clones the emitter EMITTER into buffer B as a part does and\n"
    "               switches the clone on (emitters stored off emit only so)\n"
    "  --help       prints this text\n";

// Taken from the camera's header so that the framing and the picture have the same proportions.
const int kWidth = effectviewcamera::kWidth;
const int kHeight = effectviewcamera::kHeight;
// 36000 steps of 1/60 s are 600 s of the effect's time.
const int kMaxSteps = 36000;

// In force from the program's static initialization until main puts ReportToStderr in its place.
void DropReport(const char*, void*) {}
void ReportToStderr(const char* text, void*) { fputs(text, stderr); }
// What the engine's built-in log device says before main is dropped.
[[maybe_unused]] const int g_ReportSinkSet = (OSSetReportSink(DropReport, nullptr), 0);

// The engine's warnings and errors go to stderr, prefixed "effectview: ";
// everything below the warning level is dropped.
class Log : public FTextDevice {
public:
    Log() { SetThreshold(FORMAT_WARNING); }
    void Serialize(FORMAT level, const wchar_t* text) override {
        // A higher level number means a less important message, so everything above FORMAT_WARNING
        // is left out.
        if (!text || level > FORMAT_WARNING) return;
        // Texts are 8-bit at heart: one byte per character, as the engine converts them.
        std::string line = "effectview: ";
        for (const wchar_t* c = text; *c; c++) line += static_cast<char>(*c);
        fputs(line.c_str(), stderr);
        fflush(stderr);
    }
};

// Reads a whole number from low to high, both included. Only digits pass, so "+5", " 5" and "1.5"
// are refused, while "007" gives 7. On failure out keeps its value.
bool ParseCount(const std::string& text, int low, int high, int& out) {
    // Nine digits give at most 999999999, which fits an int, so the conversion below cannot
    // overflow.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    long value = strtol(text.c_str(), nullptr, 10);
    if (value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// Compares the files themselves and not their names, so links and other spellings of a path are
// recognized. If either file does not exist the answer is false, which is the usual case for a
// picture not yet written.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// Reads the arguments, starts the engine, loads or builds the effect, plays it and draws it. Wrong
// arguments return before the engine starts; later failures leave the do block by break, so that
// all of them pass through the one teardown at the end.
int Run(const std::vector<std::string>& args) {
    int steps = 120, buffer = 0;
    std::string json;
    std::vector<std::string> words, emitters;
    // Switches and words may be mixed in any order. A repeated switch replaces its earlier value,
    // except --emit, which adds one more emitter each time.
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        if (a == "--help") {
            fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--steps" || a == "--buffer" || a == "--json" || a == "--emit") {
            if (i + 1 == args.size()) {
                fprintf(stderr, "effectview: %s needs a value\n%s", a.c_str(), kUsage);
                return 2;
            }
            // Takes the next argument as the value whatever it looks like, so a file name that
            // begins with "-" can follow --json.
            const std::string& value = args[++i];
            if (a == "--steps" && !ParseCount(value, 0, kMaxSteps, steps)) {
                fprintf(stderr, "effectview: the step count \"%s\" is no whole number from 0 to %d\n", value.c_str(),
                        kMaxSteps);
                return 2;
            }
            if (a == "--buffer" && !ParseCount(value, 0, FParticleCluster::BUFFER_COUNT - 1, buffer)) {
                fprintf(stderr, "effectview: the buffer \"%s\" is neither 0 nor 1\n", value.c_str());
                return 2;
            }
            if (a == "--json") json = value;
            if (a == "--emit") {
                if (value.empty() || value.size() > FName::MAX_LENGTH) {
                    fprintf(stderr, "effectview: \"%s\" is no emitter name\n", value.c_str());
                    return 2;
                }
                emitters.push_back(value);
            }
            continue;
        }
        // A "-" on its own is not a switch and counts as a word.
        if (a.size() > 1 && a[0] == '-') {
            fprintf(stderr, "effectview: unknown switch \"%s\"\n%s", a.c_str(), kUsage);
            return 2;
        }
        words.push_back(a);
    }
    if (words.size() != 3) {
        fputs(kUsage, stderr);
        return 2;
    }
    const std::string& storagePath = words[0];
    const std::string& name = words[1];
    const std::string& outPath = words[2];
    // Must come before any work, since writing the picture would otherwise destroy the storage or
    // description it was made from.
    if (SameFile(outPath, storagePath) || (!json.empty() && SameFile(outPath, json))) {
        fprintf(stderr, "effectview: the output %s is a file the viewer reads; nothing is written\n", outPath.c_str());
        return 1;
    }
    if (name.empty() || name.size() > FName::MAX_LENGTH) {
        fprintf(stderr, "effectview: \"%s\" is no object name\n", name.c_str());
        return 2;
    }

    // The engine is given the addresses of log and fileSystem, so both are declared outside the do
    // block and outlive FtExit.
    Log log;
    // Storages are read from host files, as the storage tool reads them.
    FOvsFileSystem fileSystem;
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(L"effectview", nullptr, &log, &fileSystem, nullptr, families, familyCount);
    FStorage::StaticSetFileSource(&fileSystem);
    FGraphicsDeviceWii::StaticGetClass();
    // Stays 1 until the picture is written, so each break below reports a failure without setting
    // anything.
    int result = 1;
    // These three start as null so the teardown can tell which of them were made before a break.
    FParticleSystem* system = nullptr;
    FViewportWii* viewport = nullptr;
    FGraphicsDeviceWii* device = nullptr;
    do {
        std::wstring wide(storagePath.begin(), storagePath.end());
        std::error_code ignored;
        // Tested ahead of the load, so a wrong path gets a plainer reason than a storage that
        // cannot be read.
        if (!std::filesystem::is_regular_file(storagePath, ignored)) {
            fprintf(stderr, "effectview: %s: no storage file\n", storagePath.c_str());
            break;
        }
        FStorage* storage = FStorage::StaticLoadStorage(wide.c_str(), 0, 0);
        if (!storage) {
            fprintf(stderr, "effectview: %s: the storage cannot be loaded\n", storagePath.c_str());
            break;
        }
        // Objects are looked up by the loaded storage's own name, not by the path it was read
        // from.
        const std::string storageName = static_cast<const char*>(storage->GetName());
        FObject* object = nullptr;
        if (json.empty()) {
            object = FStorage::StaticLoadObject(storageName.c_str(), name.c_str(), 0xFFFFFFFFu, 0);
            if (!object) {
                fprintf(stderr, "effectview: %s holds no object \"%s\"\n", storagePath.c_str(), name.c_str());
                break;
            }
        } else {
            std::vector<uint8_t> bytes;
            std::vector<FObject*> made;
            std::string error;
            FOvsEffect::Resolver resolve = [](const std::string& s, const std::string& path,
                                              std::string& why) -> FObject* {
                FObject* found = FStorage::StaticLoadObject(s.c_str(), path.c_str(), 0xFFFFFFFFu, 0);
                if (!found) why = "no storage the viewer loaded holds it";
                return found;
            };
            // Build runs only if the file could be read; whichever of the two fails leaves its
            // reason in error.
            if (!FOvsFile::ReadHostFile(json, bytes, error) ||
                !FOvsEffect::Build(true, json, std::string(bytes.begin(), bytes.end()), nullptr,
                                   FName(name.c_str()), FName("EffectView"), resolve, made, error)) {
                fprintf(stderr, "effectview: %s\n", error.c_str());
                break;
            }
            // The first object made is the system itself. The loop below lets go of the others
            // from last to second and keeps this reference, which the teardown releases.
            object = made[0];
            // The system holds its emitters, clusters and operators.
            for (size_t i = made.size(); i > 1; i--) made[i - 1]->Release();
        }
        if (!object->IsKindOf(FParticleSystem::StaticGetClass())) {
            fprintf(stderr, "effectview: \"%s\" is no particle system\n", name.c_str());
            // Released here because system is still null, so the teardown would not do it.
            object->Release();
            break;
        }
        // The kind was tested just above, which makes this cast valid. From here on the teardown
        // releases the object.
        system = static_cast<FParticleSystem*>(object);

        // Each clone feeds the buffer and is switched on, as a part switches its own.
        bool cloned = true;
        for (const std::string& emitter : emitters) {
            FParticleEmitter* clone = system->CloneEmitter(FName(emitter.c_str()), FName::NONE, buffer);
            if (!clone) {
                fprintf(stderr, "effectview: \"%s\" holds no emitter \"%s\" to clone\n", name.c_str(), emitter.c_str());
                // The break leaves only the loop over the emitters; the flag carries the failure
                // on to the outer block.
                cloned = false;
                break;
            }
            clone->Enable(1);
        }
        if (!cloned) break;

        // The same particles on every run.
        _FtInitMath(0);
        // Seeded after loading and cloning, so random numbers drawn there cannot change the
        // picture.
        FtSeedRand(FT_RAND_DEFAULT_SEED);
        system->DestroyAllParticles(buffer);
        system->Play();
        // The step length is fixed and independent of the clock: 120 steps play 2 s. With 0 steps
        // the system is drawn as Play left it.
        for (int s = 0; s < steps; s++) system->Tick(1.0f / 60.0f, buffer);

        viewport = new (nullptr, FName("EffectViewport"), FName::NONE, 0) FViewportWii();
        device = new (nullptr, FName("EffectDevice"), FName::NONE, 0) FGraphicsDeviceWii();
        // The order matters: the device is set up with the viewport, so its Init is reached only
        // after the viewport's has succeeded.
        if (!viewport || !device || !viewport->Init(L"effectview", 0, 0, 0, 640, 480, nullptr) ||
            device->Init(viewport, kWidth, kHeight, 32, 1) != 1) {
            fprintf(stderr, "effectview: the graphics device cannot be set up\n");
            break;
        }
        GXHostSetCallLog(nullptr, nullptr);
        VIHostSetCallLog(nullptr, nullptr);

        // A camera in front of the emitters.
        FVector3 low, high;
        // The camera is framed on the emitters and not on the particles, as the usage text
        // promises.
        effectviewcamera::EmitterBounds(system, low, high);
        FMatrix4 view, projection;
        effectviewcamera::Frame(low, high, view, projection);

        device->BeginScene();
        device->Clear(7, FVector4(0, 0, 0, 1));
        FScene scene(device, view, projection, float(kWidth), float(kHeight));
        for (int32_t i = 0; i < system->GetClusterCount(); i++) {
            FParticleCluster* cluster = system->GetCluster(i);
            if (!cluster) continue;
            // Printed before the tests below, so hidden, empty and shaderless clusters are listed
            // too although they are not drawn.
            printf("%s %d\n", static_cast<const char*>(cluster->GetName()), cluster->GetParticleCount(buffer));
            if ((cluster->GetClusterFlags() & FParticleCluster::Flag::Hidden) ||
                cluster->GetParticleCount(buffer) == 0 || !cluster->GetShader()) {
                continue;
            }
            const int sort = (cluster->GetClusterFlags() & FParticleCluster::Flag::SortParticles) ? 1 : 0;
            // Builds this cluster's mesh from the particles in the chosen buffer, seen from the
            // camera. It has to run before the face count and the mesh are asked for.
            cluster->UpdateMesh(FMatrix4::IDENTITY, scene.m_InverseViewMatrix, sort, buffer);
            const int32_t faces = cluster->GetFaceCount(buffer);
            if (faces <= 0 || !cluster->GetMesh()) continue;
            FShader::Mesh record = {};
            record.MeshResource = cluster->GetMesh();
            record.SubChannelID = -2;
            record.FirstFace = 0;
            // The count was found to be above zero, so the cast to an unsigned number keeps its
            // value.
            record.FaceCount = uint32_t(faces);
            // The same identity matrix that UpdateMesh was given; the two must agree.
            record.WorldMatrix = FMatrix4::IDENTITY;
            record.TintColor = FVector4(1, 1, 1, 1);
            record.ShaderInstance = nullptr;
            // As the renderers draw them: a shader that writes no depth leaves the
            // particles behind its sprites' clear corners visible.
            const bool noDepthWrite = (cluster->GetShader()->GetShaderFlags() & FShader::Flag::NoDepthWrite) != 0;
            if (noDepthWrite) device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
            cluster->GetShader()->DrawAmbientPass(&scene, &record, 1, sizeof record);
            // Switched on again so that the next cluster does not inherit the setting.
            if (noDepthWrite) device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 1);
        }
        device->EndScene();
        device->Present();
        std::string error;
        if (!VIHostWritePNG(outPath.c_str(), &error)) {
            // The joined text is a temporary that lives until fprintf has returned, so its
            // characters are still valid there.
            fprintf(stderr, "effectview: %s\n", error.empty() ? (outPath + ": cannot be written").c_str()
                                                               : error.c_str());
            break;
        }
        // The only place that turns the result into success, reached once the picture is on disk.
        result = 0;
    } while (false);
    // The teardown runs after success and failure alike. The device goes before the viewport it
    // was set up with, and both go before the engine is shut down.
    if (system) system->Release();
    if (device) {
        device->Exit();
        device->Release();
    }
    if (viewport) viewport->Release();
    FGraphicsDeviceWii::StaticUnregisterClass();
    FStorage::StaticExit();
    // Takes back the pointer to the local fileSystem, which ends with this function.
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    return result;
}
}  // namespace effectview

int main(int argc, char** argv) {
    // From here on the reports are shown; until now DropReport swallowed them.
    OSSetReportSink(effectview::ReportToStderr, nullptr);
    return effectview::Run(std::vector<std::string>(argv + 1, argv + argc));
}
