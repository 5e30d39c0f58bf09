/*
 * Paints one face icon as a textured unit quad. The constructor only makes the texture and marks
 * it pending; the first DrawRect calls InitTexture, which has the manager render into a temporary
 * buffer and copies that into the texture. Later draws do not render again, so a face changed
 * afterwards keeps its old icon. The quad is shared by all brushes, while each brush holds its own
 * texture and a reference on the manager.
 */
#include "game/services/zbwiimiibrush.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/math/matrix4.h"
#include "engine/math/rect.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/memmanager.h"
#include "game/services/zbwiimiimanager.h"

FIMPLEMENT_CLASS(ZBWiiMiiBrush, FBrush)

FMesh* ZBWiiMiiBrush::ms_pMiiMesh = nullptr;

ZBWiiMiiBrush::ZBWiiMiiBrush()
    : m_Flags(0), m_Index(-1), m_Source(0), m_pManager(nullptr), m_pTexture(nullptr), m_Width(0), m_Height(0) {}

ZBWiiMiiBrush::ZBWiiMiiBrush(ZBWiiMiiManager* manager, int32_t index, int32_t source, uint32_t width,
                             uint32_t height)
    : m_Flags(0),
      m_Index(index),
      m_Source(source),
      m_pManager(manager),
      m_pTexture(nullptr),
      m_Width(width),
      m_Height(height) {
    if (m_pManager) m_pManager->AddRef();
    if (!ms_pMiiMesh) {
        ms_pMiiMesh = FtCreateQuadMesh(FRect(0.0f, 0.0f, 1.0f, 1.0f), FRect(0.0f, 0.0f, 1.0f, 1.0f),
                                       FMatrix4::IDENTITY, nullptr, FName::NONE, FName::NONE, 0);
    }
    m_pTexture = new (this, FName::NONE, FName::NONE, 0) FTexture();
    if (m_pTexture) m_pTexture->Init(FTexture::TYPE_2D, FTexture::FORMAT_R5G5B5A3, width, height, 0x80000000u, 1, 0);
    m_Flags |= FLAG_PENDING;
}

ZBWiiMiiBrush::~ZBWiiMiiBrush() {
    FtSafeRelease(m_pTexture);
    FtSafeRelease(m_pManager);
}

void ZBWiiMiiBrush::Serialize(FArchive& archive) { FBrush::Serialize(archive); }

void ZBWiiMiiBrush::StaticExitClass() { FtSafeRelease(ms_pMiiMesh); }

void ZBWiiMiiBrush::InitTexture() {
    // For this source CreateIcon hands out a texture instead of filling a buffer, so the steps
    // below do not apply.
    if (m_Source == ZBWiiMiiManager::SOURCE_ICONS) return;
    // Cleared before anything can fail, so a failed attempt is not repeated on every frame.
    m_Flags &= ~uint32_t(FLAG_PENDING);
    uint8_t* pixels = m_pTexture ? m_pTexture->GetPixels(0, 0) : nullptr;
    if (!pixels || m_Width == 0 || m_Height == 0) return;
    // What the texture's level holds: exactly its own bytes are copied, from
    // a buffer cleared first, so a failed render leaves a clear icon.
    const uint64_t bytes = FTexture::StaticGetPitch(m_pTexture->GetFormat(), m_pTexture->GetWidth()) *
                           uint64_t(m_pTexture->GetHeight());
    // Two bytes a pixel, rounded up to a multiple of 32: 50 x 50 gives 5000, and 5031 with its low
    // five bits cleared is 5024. The cast keeps the product from wrapping at 32 bits.
    const uint64_t size = (uint64_t(m_Width) * m_Height * 2 + 31) & ~uint64_t(31);
    // A texture level with padded rows may hold more than the buffer; the copy would then read
    // past the buffer's end.
    if (bytes > size) return;
    void* buffer = FtMalloc(static_cast<unsigned long>(size), L"ZBWiiMiiBrush::DrawRect:IconData", FMEM_HEAP_DEFAULT,
                            32);
    if (!buffer) return;
    std::memset(buffer, 0, static_cast<size_t>(size));
    if (m_pManager) m_pManager->CreateIcon(&buffer, int32_t(m_Width), int32_t(m_Height), m_Index, m_Source);
    std::memcpy(pixels, buffer, static_cast<size_t>(bytes));
    FtFree(buffer);
}

void ZBWiiMiiBrush::DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) {
    if (!m_pTexture || width == 0.0f || height == 0.0f) return;
    FGraphicsDevice* device = scene ? scene->GetGraphicsDevice() : nullptr;
    if (!device || !ms_pMiiMesh) return;
    if ((m_Flags & FLAG_PENDING) && m_Source != ZBWiiMiiManager::SOURCE_ICONS) InitTexture();
    const float modulate[4] = {2.0f, 2.0f, 0.0f, 0.0f};
    const float off[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 40, modulate, 1);
    for (uint32_t reg = 41; reg <= 43; reg++) device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, reg, off, 1);
    StaticSetMatrices(device, scene, width, height, transform);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 31, white, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 30, white, 1);
    // Scaling by 1 and moving by 0 multiply to the identity, so the quad's 0 to 1 texture
    // coordinates cover the icon exactly. The matrix takes registers 50 to 53.
    FMatrix4 scaling, translation, textureMatrix;
    FtMatrixScaling(&scaling, 1.0f, 1.0f, 1.0f);
    FtMatrixTranslation(&translation, 0.0f, 0.0f, 0.0f);
    FtMatrixMultiply(&textureMatrix, &scaling, &translation);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 50, textureMatrix, 4);
    device->SetTexture(0, m_pTexture, 0);
    device->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
    device->DrawMesh(ms_pMiiMesh, 0, 0xFFFFFFFFu, -1, 0);
    device->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
    // Unbound so that stage 0 does not go on naming a texture this brush may release.
    device->SetTexture(0, nullptr, 0);
}
