/*
 * Draws one flat board chosen from three size meshes and five colour shaders, and keeps a matching
 * box for picking it. The size and colour are plain numbers that can be set by the editor or a
 * level record before the model has arrived. Whatever sets them then calls the update methods,
 * which return early while there is no simple model instance. Once the model is there,
 * EventJobDone builds the instance, finds the meshes and runs the same update, so earlier settings
 * show up then. A size change passes through mesh, highlighter, shader and box; a colour change
 * touches the shader alone.
 */
#include "game/parts/zbwiilogicproducerboard.h"

#include "engine/app/model.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/physics/geometry.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"

FIMPLEMENT_CLASS(ZBWiiLogicProducerBoard, ZBWiiPart)

namespace zbwiilogicproducerboard {
constexpr uint32_t kObjectFlags = 4;
// Indexed by size: the entry number is the value held in m_iType and the slot used in
// m_aiSizeMesh.
const char* const kSizeMeshes[ZBWiiLogicProducerBoard::SIZE_COUNT] = {
    "HideBoard1Mesh_PIVOT", "HideBoard2Mesh_PIVOT", "HideBoard3Mesh_PIVOT"};
// The board shaders: the size number first, then the colour number.
const char* const kShaders[ZBWiiLogicProducerBoard::SHADER_COUNT] = {
    "HideBoard1_1Shader", "HideBoard1_2Shader", "HideBoard1_3Shader", "HideBoard1_4Shader", "HideBoard1_5Shader",
    "HideBoard2_1Shader", "HideBoard2_2Shader", "HideBoard2_3Shader", "HideBoard2_4Shader", "HideBoard2_5Shader",
    "HideBoard3_1Shader", "HideBoard3_2Shader", "HideBoard3_3Shader", "HideBoard3_4Shader", "HideBoard3_5Shader"};
// The highlighter's scale and the picking box's half side of each size.
constexpr float kHighlightScale[ZBWiiLogicProducerBoard::SIZE_COUNT] = {1.05f, 1.55f, 2.05f};
// Half of the board's side, so size 1 with 0.8 gives a box 1.6 wide and high.
constexpr float kHalfSide[ZBWiiLogicProducerBoard::SIZE_COUNT] = {0.5f, 0.8f, 1.095f};

// A size outside the three gives the small board.
int32_t ReduceSize(int32_t value) { return value >= 0 && value < ZBWiiLogicProducerBoard::SIZE_COUNT ? value : 0; }
}  // namespace zbwiilogicproducerboard

// Mesh indices start at -1, meaning not looked up yet, and the shader slots start null because the
// jobs fill them later.
ZBWiiLogicProducerBoard::ZBWiiLogicProducerBoard()
    : m_iColor(DEFAULT_COLOR), m_iType(0), m_apBoardShader{}, m_aiSizeMesh{-1, -1, -1} {
    ZBWiiSignalSteps::Construct(this);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(2.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, -0.4f);
    m_Highlight.Scale = FVector3(1.0f, 1.0f, 1.0f);
    JobEntry entries[2 + SHADER_COUNT] = {
        {"HideBoard", "HideBoardModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "HideBoardDesc", &m_pDescription, nullptr},
    };
    // Shader i goes into slot i, which keeps the slots in the order of kShaders. ApplyShader
    // computes its index from that order, so the name table must not be rearranged on its own.
    for (int i = 0; i < SHADER_COUNT; i++) {
        entries[2 + i] = {"HideBoard", zbwiilogicproducerboard::kShaders[i],
                          reinterpret_cast<FObject**>(&m_apBoardShader[i]), FShader::StaticGetClass()};
    }
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiLogicProducerBoard::~ZBWiiLogicProducerBoard() {
    for (FShader*& shader : m_apBoardShader) FtSafeRelease(shader);
}

void ZBWiiLogicProducerBoard::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Color")) {
        // The colour is stored even when no instance exists; ApplyShader then does nothing and the
        // later build picks it up.
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value, COLOR_COUNT);
        ApplyShader();
    } else if (name == FName("Type")) {
        m_iType = zbwiilogicproducerboard::ReduceSize(value.Value);
        // A new size needs the full update, since the visible mesh, the highlighter and the
        // picking box all depend on it.
        UpdateMaterial();
    }
}

int32_t ZBWiiLogicProducerBoard::GetCustomizeValue(const FName& name) {
    if (name == FName("Color")) return m_iColor;
    if (name == FName("Type")) return m_iType;
    return 0;
}

void ZBWiiLogicProducerBoard::ApplyShader() {
    if (!m_pModelInstance || !m_pModelInstance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    // Five colours per size: size 1 with colour 3 gives 1 * 5 + 3 = 8, which is
    // HideBoard2_4Shader.
    const int32_t entry = m_iType * COLOR_COUNT + m_iColor;
    if (entry < 0 || entry >= SHADER_COUNT) return;
    ZBWiiSignalSteps::SetModelPartShader(this, m_aiSizeMesh[m_iType], m_apBoardShader[entry]);
}

void ZBWiiLogicProducerBoard::UpdateMaterial() {
    using namespace zbwiilogicproducerboard;
    if (!m_pModelInstance || !m_pModelInstance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    // Goes over all three meshes, so the one shown for the previous size is hidden in the same
    // pass.
    for (int size = 0; size < SIZE_COUNT; size++) ZBWiiSignalSteps::ShowModelPart(this, m_aiSizeMesh[size], size == m_iType);
    if (m_iType >= 0 && m_iType < SIZE_COUNT) {
        const float s = kHighlightScale[m_iType];
        // Only width and height grow with the size; the depth scale stays 1.
        m_Highlight.Scale = FVector3(s, s, 1.0f);
    }
    ApplyShader();
    UpdateOverlap();
}

void ZBWiiLogicProducerBoard::UpdateOverlap() {
    using namespace zbwiilogicproducerboard;
    // This check also makes the cast below valid.
    if (!m_pModelInstance || !m_pModelInstance->IsKindOf(FSimpleModelInstance::StaticGetClass())) return;
    auto* instance = static_cast<FSimpleModelInstance*>(m_pModelInstance);
    // A fresh geometry is built on each call and replaces the instance's earlier one, so no box of
    // a former size stays behind.
    auto* geometry = static_cast<FGeometry*>(
        FObject::StaticConstructObject(FGeometry::StaticGetClass(), this, FName::NONE, FName::NONE, kObjectFlags));
    if (!geometry) return;
    auto* box = new FGeometry::BoxShape();
    box->Position = FVector3(0.0f, 0.0f, PICK_DEPTH);
    box->Flags = FGeometry::SHAPE_OVERLAP;
    if (m_iType >= 0 && m_iType < SIZE_COUNT) {
        // With the depth of -0.8 the box reaches from -0.825 to -0.775 along z.
        box->HalfSize = FVector3(kHalfSide[m_iType], kHalfSide[m_iType], PICK_HALF_THICKNESS);
    }
    geometry->AddShape(box);
    // Gives up the local reference, which is possible only after the geometry has been handed the
    // shape; the geometry itself follows the same order below.
    box->Release();
    instance->SetGeometry(geometry);
    geometry->Release();
}

// ---- the record ------------------------------------------------------------------------

int ZBWiiLogicProducerBoard::Export(FArchive* archive) {
    if (!ZBWiiSignalSteps::ExportRecordHead(this, archive)) return 0;
    const uint16_t step = uint16_t(GetRotationStep());
    archive->WriteByteOrder(&step, sizeof step);
    // Size 2 with colour 4 packs to 2 | (4 << 2) = 18; Import gets 2 back from 18 & 3 and 4 from
    // 18 >> 2.
    const uint8_t look = uint8_t((m_iType & 0x3) | ((m_iColor & 0xF) << 2));
    archive->Write(&look, sizeof look);
    return archive->IsFailed() ? 0 : 1;
}

int ZBWiiLogicProducerBoard::Import(FArchive* archive) {
    if (!ZBWiiSignalSteps::ImportRecordHead(this, archive)) return 0;
    uint16_t step = 0;
    uint8_t look = 0;
    // Both values are read into locals first, so a short tail returns before rotation, size or
    // colour change.
    if (archive->ReadByteOrder(&step, sizeof step) != sizeof step || archive->Read(&look, sizeof look) != sizeof look) {
        // An archive that has already failed keeps its first error.
        if (!archive->IsFailed()) archive->Fail(L"the hide board's record is cut short");
        return 0;
    }
    RotateToGrid(step);
    // Size bits 3 give the small board; colours 5 and above are brought
    // into the five.
    m_iType = zbwiilogicproducerboard::ReduceSize(look & 0x3);
    m_iColor = ZBWiiPartBehaviours::ReduceColor((look >> 2) & 0xF, COLOR_COUNT);
    // Does nothing if the model is still loading; EventJobDone then applies the imported look.
    UpdateMaterial();
    ClearPartFlags(PART_HIGHLIGHT_ALWAYS);
    return 1;
}

// ---- build -----------------------------------------------------------------------------

void ZBWiiLogicProducerBoard::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiilogicproducerboard;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The board completes once.
    if (!Model || m_pModelInstance) return;
    ZBWiiPartBehaviours::BuildModelInstance(this, kObjectFlags);
    if (!m_pModelInstance) return;
    // The indices must be known before UpdateMaterial, which shows, hides and shades meshes
    // through them.
    for (int size = 0; size < SIZE_COUNT; size++) m_aiSizeMesh[size] = Model->FindPart(0, FName(kSizeMeshes[size]));
    UpdateMaterial();
}
