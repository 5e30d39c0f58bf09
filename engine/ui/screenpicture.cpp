/*
 * Wraps one image brush, made in the constructor, and passes the colour and the drawing on to it.
 */
#include "engine/ui/screenpicture.h"

#include "engine/graphics/texture.h"
#include "engine/ui/imagebrush.h"

FScreenPicture::FScreenPicture(FTexture* texture) : m_pBrush(nullptr), m_Color(1.0f, 1.0f, 1.0f, 1.0f) {
    // Without a texture the brush is still made, over an area of 0 by 0.
    const int32_t width = texture ? static_cast<int32_t>(texture->GetWidth()) : 0;
    const int32_t height = texture ? static_cast<int32_t>(texture->GetHeight()) : 0;
    m_pBrush = new (nullptr, FName::NONE, FName::NONE, 0) FImageBrush(texture, 0, 0, width, height, m_Color);
}

FScreenPicture::~FScreenPicture() { FtSafeRelease(m_pBrush); }

FTexture* FScreenPicture::GetTexture() const { return m_pBrush ? m_pBrush->Texture : nullptr; }

// The colour is kept twice: m_Color answers GetColor while the brush's own copy tints the picture,
// so both must change together.
void FScreenPicture::SetColor(const FVector4& color) {
    m_Color = color;
    if (m_pBrush) m_pBrush->Color = FColorVec4(color.x, color.y, color.z, color.w);
}

void FScreenPicture::DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) {
    if (m_pBrush) m_pBrush->DrawRect(scene, width, height, transform);
}
