// A UI brush that paints the icon of one console face (a database Mii or a
// default Mii) into any rectangle: it owns a texture of the icon's size, has
// the Mii manager render the icon into it once, and draws it as a textured
// quad, opaque white, the whole icon shown. The game's own icons are drawn
// with an ordinary image brush over the texture ZBWiiMiiManager::CreateIcon
// hands out.
#pragma once

#include <cstdint>

#include "engine/ui/brush.h"

class FMesh;
class FTexture;
class ZBWiiMiiManager;

class ZBWiiMiiBrush : public FBrush {
    FDECLARE_CLASS(ZBWiiMiiBrush, FBrush)

public:
    enum : uint32_t {
        FLAG_PENDING = 0x1,  // the icon is not yet rendered into the texture
    };

    // Index -1, source 0, no manager, no texture, size 0: draws nothing.
    ZBWiiMiiBrush();
    // The face at index of source (ZBWiiMiiManager's numbering) at width x
    // height pixels; the manager is counted. Makes the shared quad when it
    // is the first brush, and the texture (R5G5B5A3, the library's icon
    // format); the icon is pending.
    ZBWiiMiiBrush(ZBWiiMiiManager* manager, int32_t index, int32_t source, uint32_t width, uint32_t height);
    // Releases the texture and the manager.
    ~ZBWiiMiiBrush() override;

    void Serialize(FArchive& archive) override;
    // Renders the icon now (nothing for the own icons).
    void InitTexture();
    // The icon over the rectangle; nothing without a texture or for a width
    // or height of 0. A pending icon is rendered first.
    void DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) override;

    uint32_t GetBrushFlags() const { return m_Flags; }
    FTexture* GetTexture() const { return m_pTexture; }

    // Releases the shared quad when the class is unregistered.
    static void StaticExitClass();

    // The unit quad every brush draws, made by the first one.
    static FMesh* ms_pMiiMesh;

private:
    uint32_t m_Flags;
    int32_t m_Index;
    int32_t m_Source;
    ZBWiiMiiManager* m_pManager;
    FTexture* m_pTexture;
    uint32_t m_Width;
    uint32_t m_Height;
};
