/*
 * Stands in for the engine's devices, renderer, viewport, shader, entity and game, and writes down
 * what is asked of them instead of doing it. Calls go as text into the one TestJournal, into lists
 * kept by the double itself where a test needs the arguments, or into both. Several return values
 * come from members the test sets, and a class named in failingInit has its Init refuse.
 * StartTestClassSystem brings up the name and class systems with these classes added and
 * StopTestClassSystem takes them down, so the doubles live between the two.
 */
#include "support/modules/testdevices.h"

#include <cstdio>

#include "engine/app/registration.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/light.h"
#include "engine/graphics/mesh.h"
#include "engine/input/eventmanager.h"
#include "engine/math/quaternion.h"
#include "engine/math/rect.h"
#include "engine/math/vector3.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/sound/sample.h"

FIMPLEMENT_CLASS(FTestInputDevice, FInputDevice)
FIMPLEMENT_CLASS(FTestSoundDevice, FSoundDevice)
FIMPLEMENT_CLASS(FTestGraphicsDevice, FGraphicsDevice)
FIMPLEMENT_CLASS(FTestRenderer, FRenderer)
FIMPLEMENT_CLASS(FTestShader, FShader)
FIMPLEMENT_CLASS(FTestPhysicsDevice, FPhysicsDevice)
FIMPLEMENT_CLASS(FTestViewport, FViewport)
FIMPLEMENT_CLASS(FTestEntity, FEntity)
FIMPLEMENT_CLASS(FTestLevelGame, FGame)

TestJournal& TestJournal::Get() {
    // One journal serves all the doubles, so the order of its entries is the order of calls across
    // different objects. StartTestClassSystem clears it.
    static TestJournal journal;
    return journal;
}

// Compares only the end of each entry. ".Tick" counts the ticks of devices and entities alike,
// while "Init" misses "Init(1,2,3)" because the arguments follow the name.
int TestJournal::Count(const std::string& ending) const {
    int n = 0;
    for (const std::string& call : calls) {
        if (call.size() >= ending.size() && call.compare(call.size() - ending.size(), ending.size(), ending) == 0) n++;
    }
    return n;
}

// Finds part anywhere in an entry, owner prefix included, and returns the matches in call order.
std::vector<std::string> TestJournal::With(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        if (call.find(part) != std::string::npos) found.push_back(call);
    }
    return found;
}

namespace {
// The outer's name tells apart doubles of one class that belong to different objects; "-" marks an
// object without outer.
std::string Owner(const FObject* object) {
    return object->GetOuter() ? static_cast<const char*>(object->GetOuter()->GetName()) : "-";
}

// Entries read "<outer>:<class>.<call>", for instance "Game:FTestSoundDevice.Tick" for a device
// whose outer is named Game. Tests match this text, so a change of format reaches them all.
void Record(const FObject* object, const char* className, const std::string& call) {
    TestJournal::Get().calls.push_back(Owner(object) + ":" + className + "." + call);
}

// Asked after the call was recorded, so an Init that is made to fail still shows in the journal.
bool Fails(const char* className) { return TestJournal::Get().failingInit.count(className) > 0; }

std::string Numbers(std::initializer_list<long long> values) {
    std::string text = "(";
    // The text starts as "(", so a size above 1 means a value is already there and a comma is due:
    // 1, 2, 3 gives "(1,2,3)".
    for (long long value : values) text += (text.size() > 1 ? "," : "") + std::to_string(value);
    return text + ")";
}

// Must name the same classes as UnregisterTestClasses; a new double needs a line in both and a
// FIMPLEMENT_CLASS above.
void RegisterTestClasses() {
    FTestInputDevice::StaticGetClass();
    FTestSoundDevice::StaticGetClass();
    FTestGraphicsDevice::StaticGetClass();
    FTestRenderer::StaticGetClass();
    FTestShader::StaticGetClass();
    FTestPhysicsDevice::StaticGetClass();
    FTestViewport::StaticGetClass();
    FTestEntity::StaticGetClass();
    FTestLevelGame::StaticGetClass();
}

void UnregisterTestClasses() {
    FTestInputDevice::StaticUnregisterClass();
    FTestSoundDevice::StaticUnregisterClass();
    FTestGraphicsDevice::StaticUnregisterClass();
    FTestRenderer::StaticUnregisterClass();
    FTestShader::StaticUnregisterClass();
    FTestPhysicsDevice::StaticUnregisterClass();
    FTestViewport::StaticUnregisterClass();
    FTestEntity::StaticUnregisterClass();
    FTestLevelGame::StaticUnregisterClass();
}
}  // namespace

// The table is static because callers keep using the returned pointer. It is filled on the first
// call only, the engine's families first and "test" after them, as the doubles derive from engine
// classes. kMaxClassFamilies must leave room for that one extra entry. count may be null.
const FClassFamily* FtGetTestClassFamilies(int* count) {
    static FClassFamily families[kMaxClassFamilies];
    static int familyCount = 0;
    if (!familyCount) {
        int engineCount = 0;
        const FClassFamily* engine = FtGetEngineClassFamilies(&engineCount);
        for (int i = 0; i < engineCount; i++) families[familyCount++] = engine[i];
        families[familyCount++] = {"test", RegisterTestClasses, UnregisterTestClasses};
    }
    if (count) *count = familyCount;
    return families;
}

// The families are set before FObject::StaticInit, so that the test classes are known when the
// object system starts. The journal is cleared last, which lets a test begin without entries from
// the start-up.
void StartTestClassSystem() {
    FName::StaticInit();
    int count = 0;
    const FClassFamily* families = FtGetTestClassFamilies(&count);
    FtSetClassFamilies(families, count);
    FObject::StaticInit();
    TestJournal::Get().Clear();
}

// Undoes the start in reverse: objects go before names, and the family table stays set until both
// are down.
void StopTestClassSystem() {
    FObject::StaticExit();
    FName::StaticExit();
    FtSetClassFamilies(nullptr, 0);
}

// ---- input ------------------------------------------------------------------

FTestInputDevice::~FTestInputDevice() { Record(this, "FTestInputDevice", "~"); }

int FTestInputDevice::Init(FViewport* viewport, int a, int b, int c) {
    m_pViewport = viewport;
    Record(this, "FTestInputDevice", "Init" + Numbers({a, b, c}));
    // failingInit picks the answer: 0 when it holds this class's name, otherwise 1. The viewport
    // is kept in either case.
    return Fails("FTestInputDevice") ? 0 : 1;
}

void FTestInputDevice::Exit() { Record(this, "FTestInputDevice", "Exit"); }
void FTestInputDevice::Tick(float) { Record(this, "FTestInputDevice", "Tick"); }

// ---- sound ------------------------------------------------------------------

FTestSoundDevice::~FTestSoundDevice() { Record(this, "FTestSoundDevice", "~"); }

int FTestSoundDevice::Init(FViewport*, uint32_t channels, uint32_t primaryChannels, uint32_t mixRate,
                           uint32_t bitsPerSample) {
    // The numbers stand in parameter order: 32 channels, 4 primary ones, 48000 and 16 bits give
    // "Init(32,4,48000,16)". The viewport is not used.
    Record(this, "FTestSoundDevice", "Init" + Numbers({channels, primaryChannels, mixRate, bitsPerSample}));
    return Fails("FTestSoundDevice") ? 0 : 1;
}

void FTestSoundDevice::Exit() { Record(this, "FTestSoundDevice", "Exit"); }
void FTestSoundDevice::Tick(float) { Record(this, "FTestSoundDevice", "Tick"); }
void FTestSoundDevice::StopAllSounds() { Record(this, "FTestSoundDevice", "StopAllSounds"); }
void FTestSoundDevice::PauseAllSounds() { Record(this, "FTestSoundDevice", "PauseAllSounds"); }
void FTestSoundDevice::ResumeAllSounds() { Record(this, "FTestSoundDevice", "ResumeAllSounds"); }
void FTestSoundDevice::EnterSystemMenu() { Record(this, "FTestSoundDevice", "EnterSystemMenu"); }
void FTestSoundDevice::LeaveSystemMenu() { Record(this, "FTestSoundDevice", "LeaveSystemMenu"); }

// ---- graphics ---------------------------------------------------------------

FTestGraphicsDevice::FTestGraphicsDevice()
    : m_States{}, m_Viewport{0, 0, 0, 0, 0.0f, 1.0f}, m_Scissor{0, 0, 0, 0}, m_DepthFunc(FUNC_LESSEQUAL),
      m_CullMode(CULL_BACK) {}

FTestGraphicsDevice::~FTestGraphicsDevice() { Record(this, "FTestGraphicsDevice", "~"); }

int FTestGraphicsDevice::Init(FViewport* viewport, uint32_t width, uint32_t height, uint32_t depth, int fullscreen) {
    m_pViewport = viewport;
    Record(this, "FTestGraphicsDevice", "Init" + Numbers({width, height, depth, fullscreen}));
    return Fails("FTestGraphicsDevice") ? 0 : 1;
}

void FTestGraphicsDevice::Exit() { Record(this, "FTestGraphicsDevice", "Exit"); }
void FTestGraphicsDevice::Reset() { Record(this, "FTestGraphicsDevice", "Reset"); }
void FTestGraphicsDevice::ResetCaches() { Record(this, "FTestGraphicsDevice", "ResetCaches"); }
void FTestGraphicsDevice::EnterSystemMenu() { Record(this, "FTestGraphicsDevice", "EnterSystemMenu"); }
void FTestGraphicsDevice::LeaveSystemMenu() { Record(this, "FTestGraphicsDevice", "LeaveSystemMenu"); }

// Goes through Exit and Init with the viewport already held, so the journal shows both calls in
// that order, the second with the new numbers. Init's result is dropped: a failure set in
// failingInit doesn't reach the caller.
void FTestGraphicsDevice::SetResolution(uint32_t width, uint32_t height, uint32_t depth, int fullscreen) {
    Exit();
    Init(m_pViewport, width, height, depth, fullscreen);
}

int FTestGraphicsDevice::SetGamma(float) { return 1; }
int FTestGraphicsDevice::BeginScene() {
    Record(this, "FTestGraphicsDevice", "BeginScene");
    return 1;
}
int FTestGraphicsDevice::EndScene() {
    Record(this, "FTestGraphicsDevice", "EndScene");
    return 1;
}
void FTestGraphicsDevice::Present() { Record(this, "FTestGraphicsDevice", "Present"); }
void FTestGraphicsDevice::AcquireThreadOwnership() { Record(this, "FTestGraphicsDevice", "AcquireThreadOwnership"); }
void FTestGraphicsDevice::ReleaseThreadOwnership() { Record(this, "FTestGraphicsDevice", "ReleaseThreadOwnership"); }
namespace {
// Joins the values with single spaces, and %g drops trailing zeros: 1, 0.5 and 0 give "1 0.5 0".
std::string Floats(std::initializer_list<float> values) {
    std::string text;
    for (float value : values) {
        char number[32];
        snprintf(number, sizeof number, "%s%g", text.empty() ? "" : " ", double(value));
        text += number;
    }
    return text;
}
}  // namespace

// The journal gets the flags only; the frame list also gets the colour, as in "Clear 3: 0 0 0 1".
void FTestGraphicsDevice::Clear(uint32_t flags, const FVector4& color) {
    Record(this, "FTestGraphicsDevice", "Clear" + Numbers({flags}));
    m_Frame.push_back("Clear " + std::to_string(flags) + ": " + Floats({color.x, color.y, color.z, color.w}));
}

// The unnamed second argument is neither stored nor noted. A null target is noted as "null" and
// replaces the one held before.
int FTestGraphicsDevice::SetRenderTarget(FTexture* target, uint32_t) {
    m_Frame.push_back(std::string("Target ") +
                      (target ? static_cast<const char*>(target->GetName()) : "null"));
    m_pRenderTarget = target;
    return 1;
}

int FTestGraphicsDevice::SetDepthTarget(FTexture* target) {
    m_Frame.push_back(std::string("Depth ") + (target ? static_cast<const char*>(target->GetName()) : "null"));
    m_pDepthTarget = target;
    return 1;
}

// Leaves no entry in any list; a test sees the change through GetViewport, which returns the last
// value set or, before that, the constructor's empty rectangle with depth 0 to 1.
int FTestGraphicsDevice::SetViewport(const Viewport& viewport) {
    m_Viewport = viewport;
    return 1;
}

int FTestGraphicsDevice::GetViewport(Viewport* viewport) {
    if (!viewport) return 0;
    *viewport = m_Viewport;
    return 1;
}

namespace {
// An object's name for the device's call list; "null" without object.
std::string NameOf(const FObject* object) {
    return object ? std::string(static_cast<const char*>(object->GetName())) : std::string("null");
}
}  // namespace

// The journal entry is the bare name, good for counting and order. The arguments are in m_Calls:
// mesh Box, first 0, count 12, sub-channel 0 and flags 0 give "DrawMesh Box 0 12 0 0".
int FTestGraphicsDevice::DrawMesh(FMesh* mesh, uint32_t first, uint32_t count, int subChannel, int flags) {
    Record(this, "FTestGraphicsDevice", "DrawMesh");
    m_Calls.push_back("DrawMesh " + NameOf(mesh) + " " + std::to_string(first) + " " +
                      std::to_string(count) + " " + std::to_string(subChannel) + " " + std::to_string(flags));
    return 1;
}

int FTestGraphicsDevice::DrawLines(const FVector3* points, uint32_t lineCount, const FColor*) {
    std::string call = "Lines " + std::to_string(lineCount) + ":";
    for (uint32_t i = 0; points && i < 2 * lineCount; i++)
        call += " " + Floats({points[i].x, points[i].y, points[i].z});
    m_Frame.push_back(call);
    return 1;
}

int FTestGraphicsDevice::DrawText(const wchar_t* text, int, const FRect& rect, uint32_t, FColor color) {
    std::string narrow;
    // Cuts each wide character down to one char, so only plain ASCII text comes out as it was
    // given. Null text is noted as no characters at all.
    for (const wchar_t* c = text; c && *c; c++) narrow += char(*c);
    m_Frame.push_back("Text " + narrow + " " + Floats({rect.l, rect.t}) + " " +
                      std::to_string(color.r) + " " + std::to_string(color.g) + " " + std::to_string(color.b) +
                      " " + std::to_string(color.a));
    return 1;
}

void FTestGraphicsDevice::Enable(STATE state, int on) {
    // The bound keeps the write inside m_States. A state beyond it is still noted in m_Calls, and
    // IsEnabled answers 0 for it.
    if (state < STATE_COUNT) m_States[state] = on;
    m_Calls.push_back("Enable " + std::to_string(state) + " " + std::to_string(on));
}

int FTestGraphicsDevice::SetProgram(FGraphicsProgram* program, int) {
    m_Calls.push_back("SetProgram " + NameOf(program));
    return 1;
}

int FTestGraphicsDevice::SetProgramConstantF(FGraphicsProgram::TYPE type, uint32_t first, const float* values,
                                             uint32_t count) {
    std::string call = "ConstantF " + std::to_string(type) + " " + std::to_string(first) + " " +
                       std::to_string(count) + ":";
    // A constant is four floats: count 2 reads values[0] to values[7], so the caller must supply 4
    // * count of them.
    for (uint32_t i = 0; i < 4 * count; i++) {
        char number[32];
        snprintf(number, sizeof number, " %g", double(values[i]));
        call += number;
    }
    m_Calls.push_back(call);
    return 1;
}

int FTestGraphicsDevice::SetTexture(uint32_t stage, FTexture* texture, int prepareOnly) {
    m_Calls.push_back("SetTexture " + std::to_string(stage) + " " + NameOf(texture) +
                      " " + std::to_string(prepareOnly));
    return 1;
}

int FTestGraphicsDevice::SetTextureAddress(uint32_t stage, ADDRESS u, ADDRESS v, ADDRESS w) {
    m_Calls.push_back("Address " + std::to_string(stage) + " " + std::to_string(u) + " " + std::to_string(v) + " " +
                      std::to_string(w));
    return 1;
}

void FTestGraphicsDevice::SetBlendFunc(BLEND source, BLEND destination) {
    m_Calls.push_back("Blend " + std::to_string(source) + " " + std::to_string(destination));
}

int FTestGraphicsDevice::IsEnabled(STATE state) { return state < STATE_COUNT ? m_States[state] : 0; }

void FTestGraphicsDevice::SetCullMode(CULLMODE mode) {
    // A mode outside the range from CULL_NONE to CULL_BACK leaves the current one in place. The
    // test relies on the order of the enum's values.
    if (mode >= CULL_NONE && mode <= CULL_BACK) m_CullMode = mode;
}

void FTestGraphicsDevice::GetScissorRect(PixelRect* rect) {
    if (rect) *rect = m_Scissor;
}

// ---- renderer and physics ---------------------------------------------------

FTestRenderer::~FTestRenderer() { Record(this, "FTestRenderer", "~"); }
void FTestRenderer::Init(FGame* game) {
    m_pGame = game;
    Record(this, "FTestRenderer", "Init");
}
void FTestRenderer::Exit() { Record(this, "FTestRenderer", "Exit"); }
void FTestRenderer::Reset() { Record(this, "FTestRenderer", "Reset"); }
void FTestRenderer::Finish() { Record(this, "FTestRenderer", "Finish"); }
// Answers null unless the test has set m_GiveScene and there is a camera. Otherwise it sets up the
// one m_Scene again and returns its address, so a second call changes the scene an earlier caller
// still points to. The renderer owns it; callers must not free it.
FScene* FTestRenderer::CreateScene(FGraphicsDevice* device, FCamera* camera) {
    Record(this, "FTestRenderer", "CreateScene");
    if (!m_GiveScene || !camera) return nullptr;
    m_Scene.Init(device, camera);
    return &m_Scene;
}
void FTestRenderer::FinishScene(FScene*) { Record(this, "FTestRenderer", "FinishScene"); }
// The entity's name is read without a check, so entity must not be null; the same goes for
// DrawLight.
void FTestRenderer::DrawEntity(FScene*, FEntity* entity) {
    Record(this, "FTestRenderer", std::string("DrawEntity ") + static_cast<const char*>(entity->GetName()));
}
void FTestRenderer::DrawLight(FScene*, FEntity* entity) {
    Record(this, "FTestRenderer", std::string("DrawLight ") + static_cast<const char*>(entity->GetName()));
}
// Notes whether a scene was passed, not which: "DrawParticles scene 0" or "DrawParticles null 0".
void FTestRenderer::DrawParticles(FScene* scene, FParticleSystem*, int32_t bufferIndex) {
    Record(this, "FTestRenderer",
           std::string("DrawParticles ") + (scene ? "scene " : "null ") + std::to_string(bufferIndex));
}

FTestPhysicsDevice::~FTestPhysicsDevice() { Record(this, "FTestPhysicsDevice", "~"); }
// Keeps the operator with the particle's velocity and age, and nothing else of the particle. A
// null particle adds no record, and the answer is 0 either way.
int FTestPhysicsDevice::AddParticle(FPhysicsOperator* op, FParticle* particle) {
    if (particle) m_Particles.push_back({op, particle->Velocity, particle->Age});
    return 0;
}
// This overload takes a centre and a radius instead of an entity, and has its own list, m_Blasts.
// The overload for one entity writes to m_Forces.
int FTestPhysicsDevice::AddForce(const FVector3& centre, float strength, float radius, uint32_t mask) {
    m_Blasts.push_back({centre, strength, radius, mask});
    return 0;
}
// Recorded in m_Pushes, unlike the other forces on an entity: a test that looks for this call in
// m_Forces won't find it.
int FTestPhysicsDevice::AddForceAtPosition(FEntity* entity, int body, const FVector3& force, const FVector3& position,
                                           uint32_t mode) {
    m_Pushes.push_back({entity, body, force, position, mode});
    return 0;
}
int FTestPhysicsDevice::AddForce(FEntity* entity, int body, const FVector3& force, uint32_t mode) {
    // The records in m_Forces are told apart by the method name in front. The calls without a
    // position store (0, 0, 0), so only the name distinguishes them from a force applied at the
    // origin.
    m_Forces.push_back({"AddForce", entity, body, force, FVector3(0, 0, 0), mode});
    return 0;
}
int FTestPhysicsDevice::AddForceAtLocalPosition(FEntity* entity, int body, const FVector3& force,
                                                const FVector3& position, uint32_t mode) {
    m_Forces.push_back({"AddForceAtLocalPosition", entity, body, force, position, mode});
    return 0;
}
int FTestPhysicsDevice::AddLocalForce(FEntity* entity, int body, const FVector3& force, uint32_t mode) {
    m_Forces.push_back({"AddLocalForce", entity, body, force, FVector3(0, 0, 0), mode});
    return 0;
}
int FTestPhysicsDevice::AddLocalForceAtPosition(FEntity* entity, int body, const FVector3& force,
                                                const FVector3& position, uint32_t mode) {
    m_Forces.push_back({"AddLocalForceAtPosition", entity, body, force, position, mode});
    return 0;
}
int FTestPhysicsDevice::AddLocalForceAtLocalPosition(FEntity* entity, int body, const FVector3& force,
                                                     const FVector3& position, uint32_t mode) {
    m_Forces.push_back({"AddLocalForceAtLocalPosition", entity, body, force, position, mode});
    return 0;
}
int FTestPhysicsDevice::AddTorque(FEntity* entity, int body, const FVector3& torque, uint32_t mode) {
    // Torques have no position, so that field is filled with zeros.
    m_Torques.push_back({"AddTorque", entity, body, torque, FVector3(0, 0, 0), mode});
    return 0;
}
int FTestPhysicsDevice::AddLocalTorque(FEntity* entity, int body, const FVector3& torque, uint32_t mode) {
    m_Torques.push_back({"AddLocalTorque", entity, body, torque, FVector3(0, 0, 0), mode});
    return 0;
}
float FTestPhysicsDevice::GetLinearDamping(FEntity* entity, int body) {
    // Searches from the newest record back, so the last value set wins: after 0.1 and then 0.5 for
    // the same entity and body the answer is 0.5. Entity and body must both match; without a match
    // the test's m_DefaultDamping is returned.
    for (auto it = m_Dampings.rbegin(); it != m_Dampings.rend(); ++it) {
        if (!it->Angular && it->Entity == entity && it->Body == body) return it->Damping;
    }
    return m_DefaultDamping;
}
float FTestPhysicsDevice::GetAngularDamping(FEntity* entity, int body) {
    for (auto it = m_Dampings.rbegin(); it != m_Dampings.rend(); ++it) {
        // Both kinds of damping share m_Dampings, and the Angular flag keeps a linear value from
        // answering here.
        if (it->Angular && it->Entity == entity && it->Body == body) return it->Damping;
    }
    return m_DefaultDamping;
}
int FTestPhysicsDevice::Init() {
    Record(this, "FTestPhysicsDevice", "Init");
    return Fails("FTestPhysicsDevice") ? 0 : 1;
}
int FTestPhysicsDevice::Exit() {
    Record(this, "FTestPhysicsDevice", "Exit");
    return 1;
}
int FTestPhysicsDevice::Reset() {
    Record(this, "FTestPhysicsDevice", "Reset");
    return 1;
}
int FTestPhysicsDevice::Start() {
    Record(this, "FTestPhysicsDevice", "Start");
    return 1;
}
int FTestPhysicsDevice::Stop() {
    Record(this, "FTestPhysicsDevice", "Stop");
    return 1;
}
// Only notes the call: no time passes, nothing moves, and the step length isn't recorded.
int FTestPhysicsDevice::Simulate(float) {
    Record(this, "FTestPhysicsDevice", "Simulate");
    return 0;
}
int FTestPhysicsDevice::FetchResults() {
    Record(this, "FTestPhysicsDevice", "FetchResults");
    return 1;
}

namespace {
std::string Number(float value) {
    char text[32];
    // %g prints six significant digits, which hides the rounding of a float: 0.1f comes out as
    // "0.1", not as its longer double value.
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}
}  // namespace

int FTestPhysicsDevice::ResetDefaultAABB() {
    Record(this, "FTestPhysicsDevice", "ResetDefaultAABB");
    return 1;
}
int FTestPhysicsDevice::SetAABB(FVector3 min, FVector3 max) {
    // The six numbers are min x, y, z and then max x, y, z, separated by commas, where Floats
    // would use spaces.
    Record(this, "FTestPhysicsDevice",
           "SetAABB(" + Number(min.x) + "," + Number(min.y) + "," + Number(min.z) + "," + Number(max.x) + "," +
               Number(max.y) + "," + Number(max.z) + ")");
    return 1;
}
int FTestPhysicsDevice::CheckSimulation(int wait) {
    Record(this, "FTestPhysicsDevice", "CheckSimulation" + Numbers({wait}));
    // The test chooses the answer, which lets it play a simulation in either state without running
    // one.
    return m_CheckSimulationAnswer;
}
// The device keeps no list of entities. Adding and removing show in the journal only, and
// RemoveEntity's answer doesn't depend on an earlier AddEntity.
int FTestPhysicsDevice::AddEntity(FEntity* entity) {
    Record(this, "FTestPhysicsDevice", "AddEntity(" + NameOf(entity) + ")");
    return 1;
}
int FTestPhysicsDevice::RemoveEntity(FEntity* entity) {
    Record(this, "FTestPhysicsDevice", "RemoveEntity(" + NameOf(entity) + ")");
    return m_RemoveEntityAnswer;
}
int FTestPhysicsDevice::SetPosition(FEntity* entity, int body, const FVector3& p) {
    Record(this, "FTestPhysicsDevice",
           "SetPosition(" + NameOf(entity) + "," + std::to_string(body) + "," + Number(p.x) + "," + Number(p.y) + "," +
               Number(p.z) + ")");
    // The position isn't stored or applied to the entity; the journal text is the only trace of
    // it.
    return m_SetPositionAnswer;
}
int FTestPhysicsDevice::SetLinearDamping(FEntity* entity, int body, float damping) {
    Record(this, "FTestPhysicsDevice",
           "SetLinearDamping(" + NameOf(entity) + "," + std::to_string(body) + "," + Number(damping) + ")");
    // Besides the journal entry this adds the record that GetLinearDamping reads back. Older
    // records stay in the list, so a test can also check the sequence of values.
    m_Dampings.push_back({entity, body, false, damping});
    return 0;
}
int FTestPhysicsDevice::SetAngularDamping(FEntity* entity, int body, float damping) {
    Record(this, "FTestPhysicsDevice",
           "SetAngularDamping(" + NameOf(entity) + "," + std::to_string(body) + "," + Number(damping) + ")");
    m_Dampings.push_back({entity, body, true, damping});
    return 0;
}
FSkeleton* FTestPhysicsDevice::GetEntitySkeleton(FEntity* entity) {
    // Uses find rather than the index operator, which would insert an empty entry for an entity
    // the test never set up.
    auto found = m_Skeletons.find(entity);
    return found == m_Skeletons.end() ? nullptr : found->second;
}
int FTestPhysicsDevice::SetCollisionMask(FEntity* entity, int body, int shape, uint32_t mask) {
    m_Masks.push_back({entity, body, shape, mask});
    // m_SwitchAnswer is shared with the velocity setters and the Enable methods below, so setting
    // it changes the answer of all of them.
    return m_SwitchAnswer;
}
int FTestPhysicsDevice::SetLinearVelocity(FEntity* entity, int body, const FVector3& velocity) {
    m_Velocities.push_back({"SetLinearVelocity", entity, body, velocity});
    return m_SwitchAnswer;
}
int FTestPhysicsDevice::SetAngularVelocity(FEntity* entity, int body, const FVector3& velocity) {
    m_Velocities.push_back({"SetAngularVelocity", entity, body, velocity});
    return m_SwitchAnswer;
}
int FTestPhysicsDevice::EnableGravity(FEntity* entity, int body, int enable) {
    // A switch on a single entity fills the places of the second entity and second body with null
    // and -1, so that it fits the same record as EnableCollision.
    m_Switches.push_back({"EnableGravity", entity, nullptr, body, -1, enable});
    return m_SwitchAnswer;
}
int FTestPhysicsDevice::EnableCollision(FEntity* entityA, FEntity* entityB, int bodyA, int bodyB, int enable) {
    m_Switches.push_back({"EnableCollision", entityA, entityB, bodyA, bodyB, enable});
    return m_SwitchAnswer;
}
int FTestPhysicsDevice::EnableDynamic(FEntity* entity, int body, int enable) {
    m_Switches.push_back({"EnableDynamic", entity, nullptr, body, -1, enable});
    return m_SwitchAnswer;
}
int FTestPhysicsDevice::SetRotation(FEntity* entity, int body, const FQuaternion& q) {
    Record(this, "FTestPhysicsDevice",
           "SetRotation(" + NameOf(entity) + "," + std::to_string(body) + "," + Number(q.x) + "," + Number(q.y) + "," +
               Number(q.z) + "," + Number(q.w) + ")");
    return m_SetRotationAnswer;
}

// ---- entity and game for levels ---------------------------------------------

namespace {
// Writes the entry under a fixed "entity:" prefix instead of the outer's name, then runs the
// test's hook. The hook therefore finds its own call already in the journal. The callers make this
// their last statement, so their other work is done when the hook runs.
void Life(FTestEntity* entity, const char* call) {
    TestJournal::Get().calls.push_back("entity:" + NameOf(entity) + "." + call);
    if (entity->m_OnCall) entity->m_OnCall(entity, call);
}
}  // namespace

void FTestEntity::Tick(float, FInputDevice*, uint32_t) {
    // Counted before the hook runs, which sees 1 during the first tick.
    m_Ticks++;
    Life(this, "Tick");
}
void FTestEntity::Spawned() {
    // The base class goes first, so the hook meets an entity that has already been through
    // FEntity::Spawned; Start and Stop do the same.
    FEntity::Spawned();
    Life(this, "Spawned");
}
void FTestEntity::Destroyed() { Life(this, "Destroyed"); }
void FTestEntity::Start() {
    FEntity::Start();
    Life(this, "Start");
}
void FTestEntity::Stop() {
    FEntity::Stop();
    Life(this, "Stop");
}
void FTestEntity::Pause() { Life(this, "Pause"); }
void FTestEntity::Resume() { Life(this, "Resume"); }
// Contacts are only counted; they reach neither the journal nor the hook.
void FTestEntity::Contact(FObject*, const FPhysicsDevice::Contact*) { m_Contacts++; }
// The ray and the length are ignored: m_Hits alone decides, and a hit reports the preset distance
// and part 0. On a miss the outputs stay untouched, and either pointer may be null.
int FTestEntity::Intersect(const FRay&, float, float* distance, int* part) {
    if (!m_Hits) return 0;
    if (distance) *distance = m_HitDistance;
    if (part) *part = 0;
    return 1;
}
int FTestEntity::Intersect(const FFrustum&, int* part) {
    if (!m_Hits) return 0;
    if (part) *part = 0;
    return 1;
}

void FTestLevelGame::SetPhysicsDevice(FPhysicsDevice* device) {
    // The new reference is taken before the old one is dropped. In the other order, setting the
    // device already held could destroy it when the game has the last reference. SetTestLight,
    // SetRenderer and SetMainViewport keep the same order. Null just lets go of the old device.
    if (device) device->AddRef();
    FtSafeRelease(m_pPhysicsDevice);
    m_pPhysicsDevice = device;
}

void FTestEntity::SetTestLight(FLight* light) {
    if (light) light->AddRef();
    FtSafeRelease(Light);
    Light = light;
}

void FTestLevelGame::SetEventManager(FEventManager* manager) {
    FtReplaceCounted(m_pEventManager, manager);
}

void FTestLevelGame::SetRenderer(FRenderer* renderer) {
    if (renderer) renderer->AddRef();
    FtSafeRelease(m_pRenderer);
    m_pRenderer = renderer;
}

void FTestLevelGame::SetMainViewport(FViewport* viewport) {
    if (viewport) viewport->AddRef();
    FtSafeRelease(m_pMainViewport);
    m_pMainViewport = viewport;
}

// ---- viewport ---------------------------------------------------------------

FTestViewport::~FTestViewport() {
    // A viewport is entered under its own name, not its outer's as Record would do:
    // "Main:FTestViewport.~" for one named Main.
    TestJournal::Get().calls.push_back(std::string(static_cast<const char*>(GetName())) + ":FTestViewport.~");
}

// Keeps only the size and opens no window; the answer is 1 whatever the arguments.
int FTestViewport::Init(const wchar_t*, uint32_t, int, int, uint32_t width, uint32_t height, void*) {
    m_Width = width;
    m_Height = height;
    return 1;
}

void FTestViewport::Exit() {}

std::vector<std::string>& FTestShader::Passes() {
    // Grows from pass to pass and is shared by all test shaders, so a test that wants one frame's
    // passes must empty it first.
    static std::vector<std::string> passes;
    return passes;
}

std::vector<FShader::Mesh>& FTestShader::Records() {
    // Holds the mesh records of the latest pass alone, since NotePass empties it at the start.
    static std::vector<Mesh> records;
    return records;
}

namespace {
void NotePass(const FShader* shader, const char* pass, const FShader::Mesh* meshes, int32_t count, uint32_t stride,
              const FShader::Light* light) {
    // Happens even when count is 0, so an empty pass leaves no records behind from the one before.
    FTestShader::Records().clear();
    for (int32_t i = 0; i < count; i++) {
        // Steps by the caller's stride, because the records may be larger than FShader::Mesh and
        // plain indexing would then land inside one. push_back keeps just the FShader::Mesh part
        // of each.
        const FShader::Mesh* mesh = FShader::StaticGetMesh(meshes, i, stride);
        FTestShader::Records().push_back(*mesh);
        std::string entry = std::string(pass) + " " + NameOf(shader) + " " + NameOf(mesh->MeshResource);
        // Only light passes have a fourth word: "Light Gloss Box Lamp" against "Ambient Gloss
        // Box".
        if (light) entry += " " + NameOf(light->LightObject);
        FTestShader::Passes().push_back(entry);
    }
}
}  // namespace

void FTestShader::DrawZPass(const FScene*, const Mesh* meshes, int32_t count, uint32_t stride) {
    NotePass(this, "Z", meshes, count, stride, nullptr);
}

void FTestShader::DrawAmbientPass(const FScene*, const Mesh* meshes, int32_t count, uint32_t stride) {
    NotePass(this, "Ambient", meshes, count, stride, nullptr);
}

void FTestShader::DrawLightPass(const FScene*, const Light* light, const Mesh* meshes, int32_t count,
                                uint32_t stride) {
    NotePass(this, "Light", meshes, count, stride, light);
}

// ---- sound: playback and the listener ---------------------------------------

int FTestSoundDevice::PlaySound(FSample* sample, uint32_t flags, int channel, int remote) {
    // Recorded before the checks, so refused sounds appear in the journal too.
    Record(this, "FTestSoundDevice",
           "PlaySound(" + NameOf(sample) + "," + std::to_string(flags) + "," + std::to_string(channel) + "," +
               std::to_string(remote) + ")");
    if (!sample) return -1;
    if (channel == CHANNEL_ANY) {
        channel = -1;
        // Takes the lowest idle channel: with 0 and 1 playing the result is 2. When all are busy
        // channel stays -1 and the range check below refuses the sound.
        for (int i = 0; i < kChannelCount && channel < 0; i++) {
            if (!m_Channels[size_t(i)].playing) channel = i;
        }
    }
    if (channel < 0 || channel >= kChannelCount) return -1;
    // A channel asked for by number is taken over even while it plays. Volume 1 and position (0,
    // 0, 0) replace whatever the last sound there had.
    m_Channels[size_t(channel)] = Channel{sample, flags, remote, 1.0f, true, FVector3(0.0f, 0.0f, 0.0f)};
    return channel;
}

int FTestSoundDevice::StopSound(int channel) {
    Record(this, "FTestSoundDevice", "StopSound" + Numbers({channel}));
    if (channel < 0 || channel >= kChannelCount) return 0;
    // The sample stays in the channel, so a test can still see what played there. Stopping an idle
    // channel also answers 1; only a number out of range gives 0.
    m_Channels[size_t(channel)].playing = false;
    return 1;
}

int FTestSoundDevice::StopSound(FSample* sample) {
    Record(this, "FTestSoundDevice", "StopSound(" + NameOf(sample) + ")");
    for (Channel& c : m_Channels) {
        if (c.sample == sample) c.playing = false;
    }
    return 1;
}

int FTestSoundDevice::SetVolume(int channel, float volume) {
    Record(this, "FTestSoundDevice", "SetVolume(" + std::to_string(channel) + "," + Floats({volume}) + ")");
    if (channel < 0 || channel >= kChannelCount) return 0;
    // Works on a stopped channel as well, unlike the overload by sample, but the next PlaySound
    // there sets the volume back to 1.
    m_Channels[size_t(channel)].volume = volume;
    return 1;
}

int FTestSoundDevice::SetVolume(FSample* sample, float volume) {
    Record(this, "FTestSoundDevice", "SetVolume(" + NameOf(sample) + "," + Floats({volume}) + ")");
    for (Channel& c : m_Channels) {
        // The playing test matters because stopped channels still name their last sample.
        if (c.sample == sample && c.playing) c.volume = volume;
    }
    return 1;
}

bool FTestSoundDevice::IsPlaying(int channel) {
    // Questions are journaled like commands, so a test that compares the whole journal must expect
    // them.
    Record(this, "FTestSoundDevice", "IsPlaying" + Numbers({channel}));
    return channel >= 0 && channel < kChannelCount && m_Channels[size_t(channel)].playing;
}

bool FTestSoundDevice::IsPlaying(FSample* sample) {
    Record(this, "FTestSoundDevice", "IsPlaying(" + NameOf(sample) + ")");
    for (const Channel& c : m_Channels) {
        if (c.sample == sample && c.playing) return true;
    }
    return false;
}

int FTestSoundDevice::SetSoundPosition(int channel, const FVector3& position) {
    Record(this, "FTestSoundDevice",
           "SetSoundPosition(" + std::to_string(channel) + "," + Floats({position.x, position.y, position.z}) + ")");
    if (channel < 0 || channel >= kChannelCount) return 0;
    m_Channels[size_t(channel)].position = position;
    return 1;
}

int FTestSoundDevice::SetListenerPosition(const FVector3& position) {
    Record(this, "FTestSoundDevice", "SetListenerPosition(" + Floats({position.x, position.y, position.z}) + ")");
    m_ListenerPosition = position;
    return 1;
}

int FTestSoundDevice::SetListenerOrientation(const FVector3& front, const FVector3& up) {
    Record(this, "FTestSoundDevice",
           "SetListenerOrientation(" + Floats({front.x, front.y, front.z}) + "," + Floats({up.x, up.y, up.z}) + ")");
    // The vectors are kept as given, without normalising, and GetListenerOrientation returns the
    // same values.
    m_ListenerFront = front;
    m_ListenerUp = up;
    return 1;
}

int FTestSoundDevice::GetListenerOrientation(FVector3& front, FVector3& up) {
    front = m_ListenerFront;
    up = m_ListenerUp;
    return 1;
}

// Lets a test end a sound as if it had played out. Unlike StopSound it leaves no journal entry, so
// the journal keeps showing only what the tested code did. A number out of range is ignored.
void FTestSoundDevice::FinishSound(int channel) {
    if (channel >= 0 && channel < kChannelCount) m_Channels[size_t(channel)].playing = false;
}
