// Devices, a renderer, a physics device and a viewport for tests. The
// devices, renderer and physics device are made by their class names
// ("FTestInputDevice", "FTestSoundDevice", "FTestGraphicsDevice",
// "FTestRenderer", "FTestPhysicsDevice") as a configuration names them; the
// test viewport is listed in a viewport manager by the test. Every call they
// get goes to one journal, in call order, as "<owner>:<class>.<call>" where
// the owner is the name of the object's outer ("-" without outer).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/viewport.h"
#include "engine/core/registration.h"
#include "engine/input/inputdevice.h"
#include "engine/physics/physicsdevice.h"
#include "engine/render/graphicsdevice.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/shader.h"
#include "engine/render/renderer.h"
#include "engine/sound/sounddevice.h"

struct TestJournal {
    std::vector<std::string> calls;
    // Classes whose Init answers 0.
    std::set<std::string> failingInit;

    void Clear() {
        calls.clear();
        failingInit.clear();
    }
    // Entries that end with the text.
    int Count(const std::string& ending) const;
    // The entries that contain the text, in order.
    std::vector<std::string> With(const std::string& part) const;

    static TestJournal& Get();
};

// The engine's module families followed by the family of these test classes.
const FClassFamily* FtGetTestClassFamilies(int* count);

// The name table and the object system with those families, without the rest
// of the engine (no services, no update thread reading the clock), and an
// empty journal; StopTestClassSystem ends them.
void StartTestClassSystem();
void StopTestClassSystem();

class FTestInputDevice : public FInputDevice {
    FDECLARE_CLASS(FTestInputDevice, FInputDevice)

public:
    FTestInputDevice() {}
    ~FTestInputDevice() override;
    int Init(FViewport* viewport, int a, int b, int c) override;
    void Exit() override;
    void Tick(float dt) override;
    FViewport* m_pViewport = nullptr;
};

// Journals set-up, ticks and the level calls, and plays sounds on a table of
// channels: PlaySound (journaled with the sample's name, flags, channel and
// remote) takes the channel given, or with -2 the first free one, and a sound
// plays until StopSound or FinishSound; StopSound, SetVolume and IsPlaying
// (by channel or sample) are journaled too, and SetSoundPosition, whose
// position the channel keeps. The samples are compared, not held. The listener's position and orientation are kept and answered.
class FTestSoundDevice : public FSoundDevice {
    FDECLARE_CLASS(FTestSoundDevice, FSoundDevice)

public:
    struct Channel {
        FSample* sample = nullptr;
        uint32_t flags = 0;
        int remote = -1;
        float volume = 1.0f;
        bool playing = false;
        FVector3 position{0.0f, 0.0f, 0.0f};
    };

    FTestSoundDevice() {}
    ~FTestSoundDevice() override;
    int Init(FViewport* viewport, uint32_t channels, uint32_t primaryChannels, uint32_t mixRate,
             uint32_t bitsPerSample) override;
    void Exit() override;
    void Tick(float dt) override;
    void StopAllSounds() override;
    void PauseAllSounds() override;
    void ResumeAllSounds() override;
    void EnterSystemMenu() override;
    void LeaveSystemMenu() override;
    int PlaySound(FSample* sample, uint32_t flags, int channel, int remote) override;
    int StopSound(int channel) override;
    int StopSound(FSample* sample) override;
    int SetVolume(int channel, float volume) override;
    int SetVolume(FSample* sample, float volume) override;
    bool IsPlaying(int channel) override;
    bool IsPlaying(FSample* sample) override;
    int SetSoundPosition(int channel, const FVector3& position) override;
    int SetListenerPosition(const FVector3& position) override;
    FVector3 GetListenerPosition() override { return m_ListenerPosition; }
    int SetListenerOrientation(const FVector3& front, const FVector3& up) override;
    int GetListenerOrientation(FVector3& front, FVector3& up) override;

    // The sound on the channel ends as if it had played out (not journaled).
    void FinishSound(int channel);

    // Channels up to 64 exist.
    static constexpr int kChannelCount = 64;
    std::vector<Channel> m_Channels = std::vector<Channel>(kChannelCount);
    FVector3 m_ListenerPosition{0.0f, 0.0f, 0.0f};
    FVector3 m_ListenerFront{0.0f, 0.0f, 1.0f};
    FVector3 m_ListenerUp{0.0f, 1.0f, 0.0f};
};

// Keeps the states, viewport and scissor rectangle it is given; every other
// operation is journaled and answers 1 (or null, 0, nothing). The material
// operations (programs, constants, textures, addressing, states, blending,
// mesh draws) are also kept with their arguments in the device's own list,
// and GetCaps answers the record the test sets.
class FTestGraphicsDevice : public FGraphicsDevice {
    FDECLARE_CLASS(FTestGraphicsDevice, FGraphicsDevice)

public:
    FTestGraphicsDevice();
    ~FTestGraphicsDevice() override;
    int Init(FViewport* viewport, uint32_t width, uint32_t height, uint32_t depth, int fullscreen) override;
    void Exit() override;
    void Reset() override;
    void ResetCaches() override;
    void EnterSystemMenu() override;
    void LeaveSystemMenu() override;
    void SetResolution(uint32_t width, uint32_t height, uint32_t depth, int fullscreen) override;
    int SetGamma(float) override;
    const Caps* GetCaps() override { return m_pCaps; }
    void ForceShaderModel(uint32_t, uint32_t) override {}
    int CheckTextureFormat(FTexture::FORMAT, uint32_t, FTexture::TYPE) override { return 1; }
    int GetDisplayModeCount() override { return 1; }
    DisplayMode GetDisplayMode(int) override { return DisplayMode{{640, 456, 32, 60}}; }
    int GetCurrentDisplayMode() override { return 0; }
    int BeginScene() override;
    int EndScene() override;
    void Present() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void Clear(uint32_t flags, const FVector4& color) override;
    int SetProgram(FGraphicsProgram* program, int flags) override;
    int SetProgramConstantB(FGraphicsProgram::TYPE, uint32_t, const int*, uint32_t) override { return 1; }
    int SetProgramConstantF(FGraphicsProgram::TYPE type, uint32_t first, const float* values, uint32_t count) override;
    int SetProgramConstantI(FGraphicsProgram::TYPE, uint32_t, const int*, uint32_t) override { return 1; }
    int SetRenderTarget(FTexture* target, uint32_t) override;
    FTexture* GetRenderTarget() override { return m_pRenderTarget; }
    int SetDepthTarget(FTexture* target) override;
    FTexture* GetDepthTarget() override { return m_pDepthTarget; }
    int SetTexture(uint32_t stage, FTexture* texture, int prepareOnly) override;
    int SetTextureAddress(uint32_t stage, ADDRESS u, ADDRESS v, ADDRESS w) override;
    using FGraphicsDevice::SetTextureFilter;
    int SetTextureFilter(uint32_t, FILTER, uint32_t) override { return 0; }
    int SetViewport(const Viewport& viewport) override;
    int GetViewport(Viewport* viewport) override;
    int DrawMesh(FMesh*, uint32_t, uint32_t, int, int) override;
    int DrawMeshSilhouette(FMesh*, int, int, int, int) override { return 1; }
    int DrawShadowVolume(FMesh*, const FVector3&, int) override { return 1; }
    int DrawLines(const FVector3* points, uint32_t lineCount, const FColor* colors) override;
    int DrawPolyline(FVector3*, uint32_t, FColor, int) override { return 1; }
    int DrawText(const wchar_t* text, int length, const FRect& rect, uint32_t format, FColor color) override;
    void Enable(STATE state, int on) override;
    void EnableClipPlanes(uint32_t) override {}
    int SetClipPlane(uint32_t, const FPlane&) override { return 1; }
    void SetScissorRect(const PixelRect& rect) override { m_Scissor = rect; }
    void SetDepthFunc(FUNC func) override { m_DepthFunc = func; }
    void SetDepthBias(float, float) override {}
    void SetStencilFunc(FUNC, uint32_t, uint32_t) override {}
    void SetStencilMask(uint32_t) override {}
    void SetStencilOp(STENCILOP, STENCILOP, STENCILOP) override {}
    void SetBlendFunc(BLEND source, BLEND destination) override;
    void SetFillMode(FILLMODE) override {}
    void SetCullMode(CULLMODE mode) override;
    void SetWriteMask(uint32_t) override {}
    int IsEnabled(STATE state) override;
    void GetScissorRect(PixelRect* rect) override;
    void* GetFrameBufferPtr() override { return nullptr; }

    FViewport* m_pViewport = nullptr;
    int m_States[STATE_COUNT];
    Viewport m_Viewport;
    PixelRect m_Scissor;
    FUNC m_DepthFunc;
    CULLMODE m_CullMode;
    FTexture* m_pRenderTarget = nullptr;
    FTexture* m_pDepthTarget = nullptr;
    // What GetCaps answers (null: no record).
    const Caps* m_pCaps = nullptr;
    // The material operations with their arguments, in call order:
    // "SetProgram <name|null>", "ConstantF <type> <first> <count>: <floats>",
    // "SetTexture <stage> <name|null> <prepareOnly>", "Address <stage> <u> <v> <w>",
    // "Enable <state> <on>", "Blend <source> <destination>",
    // "DrawMesh <mesh|null> <first> <count> <sub-channel> <flags>".
    std::vector<std::string> m_Calls;
    // Frame operations, in call order: "Clear <flags>: <r g b a>",
    // "Target <name|null>", "Depth <name|null>", "Lines <count>: <x y z> ...",
    // "Text <text> <x> <y> <r g b a>".
    std::vector<std::string> m_Frame;
};

// A material that draws nothing and journals each pass it gets as
// "<pass> <shader> <mesh> [<light>]" (pass: Z, Ambient, Light); the records
// of the last pass are kept whole in Records().
class FTestShader : public FShader {
    FDECLARE_CLASS(FTestShader, FShader)

public:
    FTestShader() {}
    void DrawZPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) override;
    void DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) override;
    void DrawLightPass(const FScene* scene, const Light* light, const Mesh* meshes, int32_t count,
                       uint32_t stride) override;
    // The passes of every test shader, in call order.
    static std::vector<std::string>& Passes();
    // The records of the last pass of any test shader (copied).
    static std::vector<Mesh>& Records();
};

// Journals the level walk: "CreateScene", "DrawLight <entity>", "DrawEntity
// <entity>", "FinishScene", "DrawParticles <scene|null> <buffer>". CreateScene
// answers null unless the test sets m_GiveScene; then the renderer's own
// scene, made from the camera (null without a camera).
class FTestRenderer : public FRenderer {
    FDECLARE_CLASS(FTestRenderer, FRenderer)

public:
    FTestRenderer() {}
    ~FTestRenderer() override;
    void Init(FGame* game) override;
    void Exit() override;
    void Reset() override;
    FScene* CreateScene(FGraphicsDevice* device, FCamera* camera) override;
    FScene* CreateScene(FScene*, const FFrustum&) override { return nullptr; }
    void FinishScene(FScene*) override;
    int IsRenderable() override { return 1; }
    void Finish() override;
    void DrawEntity(FScene* scene, FEntity* entity) override;
    void DrawLight(FScene* scene, FEntity* entity) override;
    void DrawParticles(FScene* scene, FParticleSystem* system, int32_t bufferIndex) override;
    FGame* m_pGame = nullptr;
    int m_GiveScene = 0;
    FScene m_Scene;
};

// A recording physics device: every call is journaled with its arguments
// (entities by name, numbers as integers where whole), in call order; the
// answers of CheckSimulation, RemoveEntity, SetPosition and SetRotation are
// set by the test.
class FTestPhysicsDevice : public FPhysicsDevice {
    FDECLARE_CLASS(FTestPhysicsDevice, FPhysicsDevice)

public:
    FTestPhysicsDevice() {}
    ~FTestPhysicsDevice() override;
    int Init() override;
    int Exit() override;
    int Reset() override;
    int Start() override;
    int Stop() override;
    int Simulate(float dt) override;
    int CheckSimulation(int wait) override;
    int FetchResults() override;
    int AddEntity(FEntity* entity) override;
    int RemoveEntity(FEntity* entity) override;
    int SetPosition(FEntity* entity, int body, const FVector3& position) override;
    int SetRotation(FEntity* entity, int body, const FQuaternion& rotation) override;
    // The rest of the interface is not journaled: it answers 0 or zeros.
    int ResetCaches() override { return 0; }
    // Kept and answered back, not journaled.
    int SetGravity(const FVector3& gravity) override {
        m_Gravity = gravity;
        return 1;
    }
    FVector3 GetGravity() override { return m_Gravity; }
    void PreDraw() override {}
    int UpdateGeometry(FEntity*) override { return 0; }
    // Kept in m_Masks; answers m_SwitchAnswer.
    int SetCollisionMask(FEntity* entity, int body, int shape, uint32_t mask) override;
    // The skeleton the test set for the entity in m_Skeletons, else null.
    FSkeleton* GetEntitySkeleton(FEntity* entity) override;
    int IsPhysics(FEntity*) override { return 0; }
    // Kept in m_Blasts, m_Pushes, m_Forces and m_Torques (below); answer 0
    // as the device's base.
    int AddForce(const FVector3& centre, float strength, float radius, uint32_t mask) override;
    int AddForce(FEntity* entity, int body, const FVector3& force, uint32_t mode) override;
    int AddForceAtPosition(FEntity* entity, int body, const FVector3& force, const FVector3& position,
                           uint32_t mode) override;
    int AddForceAtLocalPosition(FEntity* entity, int body, const FVector3& force, const FVector3& position,
                                uint32_t mode) override;
    int AddLocalForce(FEntity* entity, int body, const FVector3& force, uint32_t mode) override;
    int AddLocalForceAtPosition(FEntity* entity, int body, const FVector3& force, const FVector3& position,
                                uint32_t mode) override;
    int AddLocalForceAtLocalPosition(FEntity* entity, int body, const FVector3& force, const FVector3& position,
                                     uint32_t mode) override;
    int AddTorque(FEntity* entity, int body, const FVector3& torque, uint32_t mode) override;
    int AddLocalTorque(FEntity* entity, int body, const FVector3& torque, uint32_t mode) override;
    // The answers the test sets (not journaled).
    FVector3 GetPointVelocity(const FEntity*, int, const FVector3&) override { return m_PointVelocity; }
    // Kept in m_Velocities; answer m_SwitchAnswer.
    int SetLinearVelocity(FEntity* entity, int body, const FVector3& velocity) override;
    FVector3 GetLinearVelocity(FEntity*, int) override { return m_LinearVelocity; }
    int SetAngularVelocity(FEntity* entity, int body, const FVector3& velocity) override;
    FVector3 GetAngularVelocity(FEntity*, int) override { return m_AngularVelocity; }
    int SetSurfaceVelocity(FEntity*, int, int, const FVector3&) override { return 0; }
    FVector3 GetSurfaceVelocity(FEntity*, int, int) override { return FVector3(0, 0, 0); }
    // Journaled: "SetLinearDamping(<entity>,<body>,<damping>)", and kept in
    // m_Dampings; the getters answer the last value set for the entity and
    // body, m_DefaultDamping for a pair never set.
    int SetLinearDamping(FEntity* entity, int body, float damping) override;
    float GetLinearDamping(FEntity* entity, int body) override;
    int SetAngularDamping(FEntity* entity, int body, float damping) override;
    float GetAngularDamping(FEntity* entity, int body) override;
    int SetMaxAngularVelocity(FEntity*, int, float) override { return 0; }
    FVector3 GetPosition(FEntity*, int) override { return FVector3(0, 0, 0); }
    FVector3 GetAngle(FEntity*, int) override { return FVector3(0, 0, 0); }
    FQuaternion GetRotation(FEntity*, int) override { return FQuaternion(0, 0, 0, 0); }
    int SetMass(FEntity*, int, float) override { return 0; }
    float GetMass(FEntity*, int) override { return m_Mass; }
    int SetBaryCenterAtLocalPosition(FEntity*, int, const FVector3&) override { return 0; }
    FVector3 GetBaryCenterAtLocalPosition(FEntity*, int) override { return FVector3(0, 0, 0); }
    int SetBaryCenterAtPosition(FEntity*, int, const FVector3&) override { return 0; }
    FVector3 GetBaryCenterAtPosition(FEntity*, int) override { return FVector3(0, 0, 0); }
    // Kept in m_Switches; answer m_SwitchAnswer.
    int EnableGravity(FEntity* entity, int body, int enable) override;
    int EnableFixedRotation(FEntity*, int, int) override { return 0; }
    int EnableCollision(FEntity* entityA, FEntity* entityB, int bodyA, int bodyB, int enable) override;
    int EnableSleep(FEntity*, int, int) override { return 0; }
    int EnableDynamic(FEntity* entity, int body, int enable) override;
    int AddJoint(FJoint*) override { return 0; }
    int RemoveJoint(FJoint*) override { return 0; }
    int IsJointBroken(FJoint*) override { return 0; }
    int AddCharacter(FCharacter*) override { return 0; }
    int RemoveCharacter(FCharacter*) override { return 0; }
    int MoveCharacter(FCharacter*, const FVector3&) override { return 0; }
    int SetCharacterCollision(FCharacter*, int) override { return 0; }
    int IsHardwarePresent() override { return 0; }
    int IsHardwareRunning() override { return 0; }
    int Raycast(const FRay&, Hit*) override { return 0; }
    int Raycast(const FRay&, FTArray<Hit>& hits) override { return hits.GetCount(); }
    void DrawDebugVisualization(FScene*) const override {}
    // Journaled: "ResetDefaultAABB", "SetAABB(<min x,y,z>,<max x,y,z>)".
    int ResetDefaultAABB() override;
    int SetAABB(FVector3 min, FVector3 max) override;

    // Each AddParticle call's operator and the particle's velocity and age
    // during the call, in call order; answers 0 as the engine's base does.
    struct ParticleCall {
        const FPhysicsOperator* Operator;
        FVector3 Velocity;
        float Age;
    };
    int AddParticle(FPhysicsOperator* op, FParticle* particle) override;
    std::vector<ParticleCall> m_Particles;

    // Each radial AddForce and each AddForceAtPosition, in call order.
    struct BlastCall {
        FVector3 Centre;
        float Strength;
        float Radius;
        uint32_t Mask;
    };
    struct PushCall {
        FEntity* Entity;
        int Body;
        FVector3 Force;
        FVector3 Position;
        uint32_t Mode;
    };
    std::vector<BlastCall> m_Blasts;
    std::vector<PushCall> m_Pushes;
    // Every other force and every torque on an entity, in call order, each
    // with its call's name ("AddForce", "AddForceAtLocalPosition",
    // "AddLocalForce", "AddLocalForceAtPosition", "AddLocalForceAtLocalPosition";
    // "AddTorque", "AddLocalTorque"); the position is zero where the call has none.
    struct ForceCall {
        std::string Call;
        FEntity* Entity;
        int Body;
        FVector3 Force;
        FVector3 Position;
        uint32_t Mode;
    };
    std::vector<ForceCall> m_Forces;
    std::vector<ForceCall> m_Torques;
    // Every damping set, in call order.
    struct DampingCall {
        FEntity* Entity;
        int Body;
        bool Angular;
        float Damping;
    };
    std::vector<DampingCall> m_Dampings;
    float m_DefaultDamping = 0.0f;
    FVector3 m_PointVelocity{0, 0, 0};
    FVector3 m_LinearVelocity{0, 0, 0};
    FVector3 m_AngularVelocity{0, 0, 0};
    float m_Mass = 0.0f;
    // Every gravity, dynamic and collision switch, in call order ("EnableGravity",
    // "EnableDynamic": Other null, OtherBody -1; "EnableCollision").
    struct SwitchCall {
        std::string Call;
        FEntity* Entity;
        FEntity* Other;
        int Body;
        int OtherBody;
        int Enable;
    };
    std::vector<SwitchCall> m_Switches;
    // Every collision mask set, in call order.
    struct MaskCall {
        FEntity* Entity;
        int Body;
        int Shape;
        uint32_t Mask;
    };
    std::vector<MaskCall> m_Masks;
    // Every velocity set ("SetLinearVelocity", "SetAngularVelocity"), in call order.
    struct VelocityCall {
        std::string Call;
        FEntity* Entity;
        int Body;
        FVector3 Velocity;
    };
    std::vector<VelocityCall> m_Velocities;
    // What the switches, the mask and the velocity setters answer.
    int m_SwitchAnswer = 0;
    // The skeleton GetEntitySkeleton answers per entity (not counted).
    std::map<const FEntity*, FSkeleton*> m_Skeletons;

    int m_CheckSimulationAnswer = 1;
    int m_RemoveEntityAnswer = 1;
    int m_SetPositionAnswer = 1;
    int m_SetRotationAnswer = 1;
    FVector3 m_Gravity{0, 0, 0};
};

// An entity for level tests: its sort order is set by the test, its life
// calls (Spawned, Start, Stop, Pause, Resume, Destroyed, Tick) are journaled
// as "entity:<name>.<call>", and its ray and frustum tests answer what the
// test scripted (a hit at m_HitDistance when m_Hits is set). m_OnCall runs
// after each journaled call with the call's name.
class FTestEntity : public FEntity {
    FDECLARE_CLASS(FTestEntity, FEntity)

public:
    FTestEntity() {}
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    int Intersect(const FRay& ray, float inflation, float* distance, int* part) override;
    int Intersect(const FFrustum& frustum, int* part) override;

    void SetSortOrder(int32_t order) { m_SortOrder = order; }
    // Gives the entity a light (counted; null takes it away).
    void SetTestLight(FLight* light);

    int m_Hits = 0;
    float m_HitDistance = 0.0f;
    int m_Ticks = 0;
    int m_Contacts = 0;
    void (*m_OnCall)(FTestEntity* self, const std::string& call) = nullptr;
};

// A game whose physics device and main viewport the test installs (counted)
// without running Init.
class FTestLevelGame : public FGame {
    FDECLARE_CLASS(FTestLevelGame, FGame)

public:
    FTestLevelGame() {}
    void SetPhysicsDevice(FPhysicsDevice* device);
    void SetMainViewport(FViewport* viewport);
    // Installs the renderer (counted) without Init.
    void SetRenderer(FRenderer* renderer);
    // Installs the event manager (counted) without Init.
    void SetEventManager(FEventManager* manager);
};

// A window whose visibility and minimised state the test sets.
class FTestViewport : public FViewport {
    FDECLARE_CLASS(FTestViewport, FViewport)

public:
    FTestViewport() {}
    ~FTestViewport() override;
    int Init(const wchar_t*, uint32_t, int, int, uint32_t width, uint32_t height, void*) override;
    void Exit() override;
    int SetPosition(int, int, uint32_t, uint32_t, int) override { return 0; }
    void Update() override {}
    void Maximize() override { m_Maximized = 1; }
    void Minimize() override { m_Minimized = 1; }
    void* GetHandle() override { return nullptr; }
    uint32_t GetWidth() const override { return m_Width; }
    uint32_t GetHeight() const override { return m_Height; }
    int IsActive() const override { return 1; }
    int IsFullscreen() const override { return 0; }
    int IsRealtime() const override { return 0; }
    int IsVisible() const override { return m_Visible; }
    int IsMaximized() const override { return m_Maximized; }
    int IsMinimized() const override { return m_Minimized; }
    int SetCaption(const wchar_t*) override { return 1; }

    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    int m_Visible = 1;
    int m_Minimized = 0;
    int m_Maximized = 0;
};
