// The fixed-function parameters of the console's graphics device: the
// vertex-program registers read as matrices, one light, material colours,
// texture-stage operations and matrices, projectors and fog, and the light
// and colour channels set up before a mesh draw.
#include <cmath>
#include <cstring>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/render/graphicsdevicewii.h"

namespace {
// Registers of the vertex program that the device reads.
enum : uint32_t {
    REG_PROJECTION = 0,
    REG_ORTHOGRAPHIC = 4,
    REG_VIEW = 8,
    REG_LIGHT_VIEW = 12,
    REG_WORLD = 16,
    REG_LIGHT_TYPE = 20,
    REG_LIGHT_INDEX = 21,
    REG_LIGHT_POSITION = 22,
    REG_LIGHT_DIRECTION = 23,
    REG_LIGHT_COLOR = 24,
    REG_AMBIENT = 30,
    REG_DIFFUSE = 31,
    REG_SPECULAR = 32,
    REG_EMISSIVE = 33,
    REG_SPECULAR_POWER = 34,
    REG_STAGE_OPS = 40,       // 40 + s
    REG_TEXTURE_MATRIX = 50,  // 50 + 4 s
    REG_FOG_RANGE = 85,
    REG_FOG_COLOR = 86,
    REG_PROJECTOR_A = 90,
    REG_PROJECTOR_B = 94,
};

FVector4 RegisterVec4(const float* v) { return FVector4(v[0], v[1], v[2], v[3]); }

FVector4 MulColor(const FVector4& a, const FVector4& b) { return FVector4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }

FVector4 AddColor(const FVector4& a, const FVector4& b) { return FVector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }

void LoadRegisterMatrix(FMatrix4& m, const float* v) { memcpy(m.m, v, sizeof m.m); }

// A register value as a whole number, truncated; a value outside the range
// of int (NaN included) reads as -1, which no caller's table holds.
int32_t RegisterToInt(float v) { return (v > -2147483648.0f && v < 2147483648.0f) ? static_cast<int32_t>(v) : -1; }

// An operation number; a negative or non-finite value reads as 0.
uint32_t RegisterToOperation(float v) { return (v >= 0.0f && v < 4294967296.0f) ? static_cast<uint32_t>(v) : 0u; }
}  // namespace

void FGraphicsDeviceWii::LoadCurrentLight() {
    GXLoadLightObjImm(&m_Lights[m_CurrentLight].LightObj, GXLightID(GX_LIGHT0 << m_CurrentLight));
}

int FGraphicsDeviceWii::SetProgramConstantF(FGraphicsProgram::TYPE type, uint32_t first, const float* values,
                                            uint32_t) {
    if (type != FGraphicsProgram::TYPE_VERTEX || !values) return 1;
    LightRecord& light = m_Lights[m_CurrentLight];
    switch (first) {
        case REG_PROJECTION:
        case REG_ORTHOGRAPHIC:
            LoadRegisterMatrix(m_Projection, values);
            GXSetProjection(m_Projection.m, first == REG_PROJECTION ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC);
            return 1;
        case REG_VIEW:
            LoadRegisterMatrix(m_View, values);
            return 1;
        case REG_LIGHT_VIEW:
            LoadRegisterMatrix(m_LightView, values);
            return 1;
        case REG_WORLD:
            LoadRegisterMatrix(m_World, values);
            return 1;
        case REG_LIGHT_TYPE:
            light.Type = RegisterToInt(values[0]);
            return 1;
        case REG_LIGHT_INDEX: {
            // The index addresses one of eight records; others are ignored.
            int32_t index = RegisterToInt(values[0]);
            if (index >= 0 && index < 8) m_CurrentLight = index;
            return 1;
        }
        case REG_LIGHT_POSITION:
            if (light.Type == 1) {
                memcpy(light.Position, values, sizeof light.Position);
                m_DirtyFlags |= DIRTY_LIGHT_POSITION;
            }
            return 1;
        case REG_LIGHT_DIRECTION:
            if (light.Type == 0) {
                for (int i = 0; i < 3; i++) light.Direction[i] = -values[i];
                m_DirtyFlags |= DIRTY_LIGHT_DIRECTION;
            }
            return 1;
        case REG_LIGHT_COLOR:
            light.Color = RegisterVec4(values);
            GXInitLightColor(&light.LightObj, StaticToGXColor(MulColor(light.Color, m_MaterialDiffuse)));
            LoadCurrentLight();
            return 1;
        case REG_AMBIENT:
        case REG_EMISSIVE: {
            (first == REG_AMBIENT ? m_MaterialAmbient : m_MaterialEmissive) = RegisterVec4(values);
            GXColor c = StaticToGXColor(AddColor(m_MaterialAmbient, m_MaterialEmissive));
            GXSetChanAmbColor(GX_COLOR0A0, c);
            GXSetTevColor(GX_TEVREG1, c);
            return 1;
        }
        case REG_DIFFUSE: {
            m_MaterialDiffuse = RegisterVec4(values);
            GXColor c = StaticToGXColor(MulColor(light.Color, m_MaterialDiffuse));
            GXInitLightColor(&light.LightObj, c);
            GXSetChanMatColor(GX_COLOR0A0, c);
            LoadCurrentLight();
            return 1;
        }
        case REG_SPECULAR:
            light.SpecularColor = RegisterVec4(values);
            GXSetChanAmbColor(GX_COLOR1A1, GXColor{0, 0, 0, 0});
            GXSetChanMatColor(GX_COLOR1A1, StaticToGXColor(light.SpecularColor));
            return 1;
        case REG_SPECULAR_POWER: {
            float p = values[0];
            light.SpecularPower = p;
            GXInitLightAttn(&light.LightObj, 0.0f, 0.0f, 1.0f, p / 2.0f, 0.0f, 1.0f - p / 2.0f);
            LoadCurrentLight();
            return 1;
        }
        case REG_FOG_RANGE:
            m_FogNear = values[0];
            m_FogFar = values[1];
            m_FogStart = values[2];
            m_FogEnd = values[3];
            SetFog();
            return 1;
        case REG_FOG_COLOR:
            if (values[0] != m_FogColor.x || values[1] != m_FogColor.y || values[2] != m_FogColor.z ||
                values[3] != m_FogColor.w) {
                m_FogColor = RegisterVec4(values);
                SetFog();
            }
            return 1;
        case REG_PROJECTOR_A:
            LoadRegisterMatrix(m_ProjectorA, values);
            return 1;
        case REG_PROJECTOR_B:
            LoadRegisterMatrix(m_ProjectorB, values);
            return 1;
        default:
            break;
    }
    if (first >= REG_STAGE_OPS && first < REG_STAGE_OPS + TEXTURE_STAGES) {
        uint32_t s = first - REG_STAGE_OPS;
        m_ColorOps[s] = RegisterToOperation(values[0]);
        m_AlphaOps[s] = RegisterToOperation(values[1]);
        m_DirtyFlags |= DIRTY_TEV_STAGES;
    } else if (first >= REG_TEXTURE_MATRIX && first < REG_TEXTURE_MATRIX + 4 * TEXTURE_STAGES &&
               (first - REG_TEXTURE_MATRIX) % 4 == 0) {
        LoadRegisterMatrix(m_TextureMatrices[(first - REG_TEXTURE_MATRIX) / 4], values);
    }
    return 1;
}

void FGraphicsDeviceWii::ApplyLighting(bool hasColors) {
    if (m_DirtyFlags & (DIRTY_LIGHT_DIRECTION | DIRTY_LIGHT_POSITION)) {
        LightRecord& light = m_Lights[m_CurrentLight];
        if (light.Type == 0) {
            // The stored direction is the world's. A mesh's points reach view
            // space through the mirror of z and then the view (PrepareDraw),
            // so the direction goes the same way: mirrored, then turned by the
            // view's normal matrix, the transpose of the inverse view that the
            // light-view register holds. Left unmirrored, the light would sit
            // behind every face turned to the viewer that it shines on; turned
            // by the inverse view itself, it would swing against a turned camera.
            FVector3 direction(light.Direction[0], light.Direction[1], -light.Direction[2]), d;
            FMatrix4 toView;
            FtMatrixTranspose(&toView, &m_LightView);
            FtVec3TransformNormal(&d, &direction, &toView);
            // A light far away opposite to the direction it shines along.
            GXInitLightPos(&light.LightObj, d.x * -100000.0f, d.y * -100000.0f, d.z * -100000.0f);
            GXInitSpecularDir(&light.LightObj, d.x, d.y, d.z);
            LoadCurrentLight();
        }
        m_DirtyFlags &= ~uint32_t(DIRTY_LIGHT_DIRECTION | DIRTY_LIGHT_POSITION);
    }
    const GXColorSrc vertexOrRegister = hasColors ? GX_SRC_VTX : GX_SRC_REG;
    if (m_States[STATE_LIGHTING]) {
        GXSetNumChans(2);
        GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, vertexOrRegister, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
        // Channel 1 carries the specular highlight the specular stage adds.
        GXSetChanCtrl(GX_COLOR1A1, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_NONE, GX_AF_SPEC);
    } else {
        GXColor c = StaticToGXColor(AddColor(m_MaterialAmbient, m_MaterialEmissive));
        GXSetChanAmbColor(GX_COLOR0A0, c);
        GXSetChanMatColor(GX_COLOR0A0, c);
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, vertexOrRegister, vertexOrRegister, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    }
}
