/*
 * Drives a lamp from an electric input and repeats its state as light, logic signal and glass
 * shaders. The constructor queues the model, description and shaders, and the finished job builds
 * the electricity, light and logic values that the other methods use. In a run, each tick of a
 * shown bulb turns the input level into lit or dark, and a change goes through one switch that
 * sets the light circle, the outputs and the model together. Pointers stay null and mesh indices
 * -1 until the build, so the code checks for values not yet there. Colour affects only the
 * shaders, never the simulation.
 */
#include "game/parts/zbwiilightbulb.h"

#include <cstdio>

#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilightvalue.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiLightBulb, ZBWiiPart)

namespace zbwiilightbulb {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Object flags of the light and logic values.
constexpr uint32_t kValueFlags = 4;
constexpr int32_t kDefaultColor = 4;
constexpr float kRotationStep = 15.0f;
// The shader names of the three kinds, "%d" the colour plus one.
constexpr const char* kShaderNames[3] = {"LightBulbGlasOn%dShader", "LightBulbGlas%dShader", "LightBulbBB%dShader"};
}  // namespace zbwiilightbulb

ZBWiiLightBulb::ZBWiiLightBulb()
    : m_iLampState(0),
      m_pElectricityValue(nullptr),
      m_pInputData(nullptr),
      m_pLightValue(nullptr),
      m_pLightCircle(nullptr),
      m_matLightTag(FMatrix4::IDENTITY),
      m_iColor(zbwiilightbulb::kDefaultColor),
      m_iLogicOutTag(-1),
      m_iGlowMesh(-1),
      m_iBulbMesh(-1),
      m_iInsideMesh(-1) {
    using namespace zbwiilightbulb;
    ClearEntityFlags(kDrawnAndTicked);
    // The names live until the job has taken them: QueueJob copies them into names.
    char names[3][COLOR_COUNT][40];
    // Two fixed entries plus three kinds for each of five colours make 17, so the loops below fill
    // the array exactly. A new entry or shader kind must change this size too.
    JobEntry entries[2 + 3 * COLOR_COUNT] = {
        {"LightBulb", "LightBulbModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "LightBulbDesc", &m_pDescription, nullptr},
    };
    int count = 2;
    for (int kind = 0; kind < 3; kind++) {
        for (int c = 0; c < COLOR_COUNT; c++) {
            // Colours count from 0 but shader names from 1: kind 0 with colour 4 gives
            // "LightBulbGlasOn5Shader", 22 characters, well within the 40 of the buffer.
            std::snprintf(names[kind][c], sizeof names[kind][c], kShaderNames[kind], c + 1);
            FShader** slot = kind == 0 ? &m_aBulbShaders[c].On : kind == 1 ? &m_aBulbShaders[c].Off
                                                                           : &m_aBulbShaders[c].Glow;
            // The slot is the address of a member of this bulb, so the loaded shader lands
            // directly in the table that UpdateModelInstance reads. Until then the slot is null.
            entries[count++] = {"LightBulb", names[kind][c], reinterpret_cast<FObject**>(slot),
                                FShader::StaticGetClass()};
        }
    }
    QueueJob(entries, count);
    RaiseEntityFlags(FLAG_STATIC);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(kRotationStep);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    m_Highlight.Scale = FVector3(0.5f, 0.5f, 1.0f);
}

ZBWiiLightBulb::~ZBWiiLightBulb() {
    for (BulbShaders& shaders : m_aBulbShaders) {
        FtSafeRelease(shaders.On);
        FtSafeRelease(shaders.Off);
        FtSafeRelease(shaders.Glow);
    }
    FtSafeRelease(m_pLightValue);
    FtSafeRelease(m_pLightCircle);
    FtSafeRelease(m_pInputData);
    FtSafeRelease(m_pElectricityValue);
}

// ---- simulation ----------------------------------------------------------------------

void ZBWiiLightBulb::SetLamp(bool lit) {
    // The state is stored first because UpdateModelInstance reads it to choose the shaders.
    m_iLampState = lit ? 1 : 0;
    // There is no circle before the build has finished, and Stop can come here without one.
    if (m_pLightCircle) {
        if (lit) {
            m_pLightCircle->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        } else {
            m_pLightCircle->ClearShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        }
    }
    ZBWiiSignalSteps::SetOutputs(this, lit, 0);
    // The glow's shader depends on the colour alone, so a switch of the lamp passes 0 and changes
    // only whether the glow is drawn.
    UpdateModelInstance(0);
}

void ZBWiiLightBulb::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden bulb neither reacts nor clears its input.
    if (!IsVisible() || !m_pInputData) return;
    // The present state goes in because a level exactly on the threshold keeps it: with steps of
    // 12, 10 and 8 the lamp turns on, stays on and turns off.
    const bool lit = ZBWiiElectricHelpers::ReadSwitch(m_pInputData, m_iLampState != 0);
    // Circle, outputs and shaders are touched only on a change, not in every step.
    if (lit != (m_iLampState != 0)) SetLamp(lit);
}

void ZBWiiLightBulb::Start() {
    ZBWiiPart::Start();
    // The level is a sum, so anything left in it before the run would count towards the first
    // tick.
    if (m_pInputData) m_pInputData->Level = 0.0f;
    // The light stays where the run found it, even under a loose bulb that moves.
    ZBWiiElectricHelpers::Place(this, m_pLightCircle, m_matLightTag);
}

void ZBWiiLightBulb::Stop() {
    ZBWiiPart::Stop();
    if (m_pInputData) m_pInputData->Level = 0.0f;
    // Called without comparing states, so the outputs are written low even if the lamp was already
    // dark.
    SetLamp(false);
}

void ZBWiiLightBulb::UpdateModelInstance(int glow) {
    using S = ZBWiiSignalSteps;
    // The colour is kept within 0 to 4; any other picks no entry.
    if (m_iColor < 0 || m_iColor >= COLOR_COUNT) return;
    const BulbShaders& entry = m_aBulbShaders[m_iColor];
    if (glow && entry.Glow) S::SetModelPartShader(this, m_iGlowMesh, entry.Glow);
    const bool lit = m_iLampState != 0;
    // This comes before the test for a missing glass shader, so the glow follows the state even
    // while the glass has nothing to show.
    S::ShowModelPart(this, m_iGlowMesh, lit);
    FShader* glass = lit ? entry.On : entry.Off;
    if (!glass) return;
    S::SetModelPartShader(this, m_iBulbMesh, glass);
    S::SetModelPartShader(this, m_iInsideMesh, glass);
}

// ---- connections and settings --------------------------------------------------------

void ZBWiiLightBulb::Destroyed() {
    using H = ZBWiiElectricHelpers;
    // The cable and the logic wires go with the bulb.
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        // Partners are reached through the slots, so they are destroyed before the slots are let
        // go below.
        if (ZBWiiPart* partner = GetConnectSlotPart(i)) partner->Destroy(0);
    }
    H::LetGoNamed(this, FName("Logic"));
    H::LetGoNamed(this, FName("Cable"));
    ZBWiiPart::Destroyed();
}

void ZBWiiLightBulb::Show(int show) {
    ZBWiiPart::Show(show);
    // Only cables are dropped here; logic wires stay on a hidden bulb. Showing it again restores
    // no cable.
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_DESTROY);
}

void ZBWiiLightBulb::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value, COLOR_COUNT);
        // A new colour needs a new glow shader too, hence 1 here where SetLamp passes 0.
        UpdateModelInstance(1);
    }
}

int32_t ZBWiiLightBulb::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    // An unknown name reads as 0, the same as "Loose" off or colour 0.
    return 0;
}

int ZBWiiLightBulb::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The bulb is passed twice, once as the part and once as the logic base. The tag tells where a
    // newly grown output sits.
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiLightBulb::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiLightBulb::Export(FArchive* archive) {
    if (!archive) return 0;
    // Import reads in this same order: base record, rotation, packed byte, connectors. A change on
    // one side must be made on both.
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep())
             << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_iColor, GetPartInteractiveFlags()));
    return ExportLogicShapeInfo(this, archive);
}

int ZBWiiLightBulb::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // Failure is read from the archive itself after each stage, not from the return values of the
    // calls.
    if (archive->IsFailed()) return 0;
    uint16_t rotation = 0;
    uint8_t colorPlayers = 0;
    *archive >> rotation >> colorPlayers;
    if (archive->IsFailed()) return 0;
    // The bulb never grows inputs or info connectors: such codes are read and skipped.
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, SKIP_TAG, SKIP_TAG, SKIP_TAG);
    // Rotation, colour and players are applied only past this last check, so a record cut short
    // leaves all three as they were.
    if (archive->IsFailed()) return 0;
    RotateToGrid(rotation);
    // Any colour nibble comes into 0 to 4, as a customised colour does.
    m_iColor = ZBWiiPartBehaviours::ReduceColor(int32_t(colorPlayers >> 4), COLOR_COUNT);
    // Players are the low four bits and colour the high four: 0x35 gives colour 3 and player mask
    // 5.
    SetPartInteractiveFlags(colorPlayers & 0xFu);
    UpdateModelInstance(1);
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiLightBulb::EventJobDone(FObject* sender, void* arguments) {
    using H = ZBWiiElectricHelpers;
    using namespace zbwiilightbulb;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The bulb completes once.
    if (m_pElectricityValue) return;
    ZBWiiPartBehaviours::BuildModelInstance(this);
    // The indices come from the model, so they can be looked up only now that it is loaded.
    // UpdateModelInstance depends on all three.
    m_iGlowMesh = ZBWiiSignalSteps::FindModelPart(this, "LightBulbBB");
    m_iBulbMesh = ZBWiiSignalSteps::FindModelPart(this, "LightBulb");
    m_iInsideMesh = ZBWiiSignalSteps::FindModelPart(this, "LightBulbInside");
    // The pointer does not pick the bulb through its glow.
    if (FModel::ModelPart* glow = Model ? Model->GetPart(0, m_iGlowMesh) : nullptr) {
        glow->ClearPartFlags(MODEL_PART_PICKABLE);
    }

    // This pointer also marks the bulb as complete: the test above lets no second build through
    // once it is set.
    m_pElectricityValue = H::NewValue(this);
    if (!m_pElectricityValue) return;
    FMatrix4 cableTag;
    const int32_t cable = H::FindTag(this, "Cable", &cableTag);
    // The returned record is the one whose level Tick reads and Start and Stop clear.
    m_pInputData = H::AddReceiver(m_pElectricityValue, cableTag);
    H::RegisterValue(this, m_pElectricityValue);
    // The slot's name must match the one Destroyed lets go.
    AddConnectSlot(SLOT_SOCKET, cable, FName("Cable"), -1);

    m_pLightValue = static_cast<ZBWiiLightValue*>(FObject::StaticConstructObject(
        ZBWiiLightValue::StaticGetClass(), this, FName::NONE, FName::NONE, kValueFlags));
    if (m_pLightValue) {
        AddSystemValue(FName("LightSystem"), m_pLightValue);
        // The reference from new is kept as the bulb's own until the destructor releases it.
        m_pLightCircle = new ZBWiiSystemValue::CircleShape();
        H::FindTag(this, "Light", &m_matLightTag);
        H::Place(this, m_pLightCircle, m_matLightTag);
        // The circle starts active but not reached, which is its dark state; SetLamp later raises
        // and clears only the reached flag.
        m_pLightCircle->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        m_pLightCircle->SetRadius(LIGHT_RADIUS);
        ZBWiiLightValue::SourceData* light = new ZBWiiLightValue::SourceData();
        light->Intensity = LIGHT_INTENSITY;
        m_pLightCircle->SetShapeData(light);
        // The circle now holds the data, so the reference from new is given up here.
        light->Release();
        m_pLightValue->AddSourceShape(m_pLightCircle);
    }

    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kValueFlags)) {
        AddLogicOutShape(this, m_iLogicOutTag);
    }
    // Shows whatever colour has been set by now. The lamp state is still 0 for a new bulb, so the
    // glow is hidden.
    UpdateModelInstance(1);
}
