// The game renderer's still picture over the screen: an image brush over the
// whole capture texture, tinted by its colour.
#pragma once

#include "engine/render/zbwiirendererquery.h"

class FImageBrush;

class FScreenPicture : public ZBWiiRendererQuery::Picture {
public:
    // A brush over the whole texture (counted through the brush), white.
    explicit FScreenPicture(FTexture* texture);
    ~FScreenPicture() override;

    FTexture* GetTexture() const override;
    const FVector4& GetColor() const override { return m_Color; }
    void SetColor(const FVector4& color) override;
    void DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) override;

    FImageBrush* GetBrush() const { return m_pBrush; }

private:
    FImageBrush* m_pBrush;
    FVector4 m_Color;
};
