// 4x4 float matrix, stored row by row (m[r][c] is float 4r + c). Points are
// column vectors: a matrix maps p to M p, its columns are the images of the
// axes and the translation sits in m[0][3], m[1][3], m[2][3]. In operator
// notation A * B applies A first, then B (the stored product B A).
#pragma once

#include <cstdint>

class FVector3;
class FQuaternion;

class FMatrix4 {
public:
    float m[4][4];

    static const FMatrix4 IDENTITY;

    // No constructors: a default FMatrix4 is uninitialised and the type stays
    // an aggregate, so IDENTITY is a constant from static initialisation on.

    operator float*() { return &m[0][0]; }
    operator const float*() const { return &m[0][0]; }

    // The transform that applies this matrix first, then b.
    FMatrix4 operator*(const FMatrix4& b) const;

    FMatrix4& Identity();
    FMatrix4& Translation(float x, float y, float z);
    FMatrix4& Translation(const FVector3& v);
    FMatrix4& Scaling(float x, float y, float z);
    FMatrix4& RotationX(float angle);
    FMatrix4& RotationZ(float angle);
    FMatrix4& RotationAxisAngle(const FVector3& axis, float angle);
    FMatrix4& RotationQuaternion(const FQuaternion& q);
    // The affine matrix whose columns are the three axes and the origin.
    FMatrix4& Transformation(const FVector3& xAxis, const FVector3& yAxis, const FVector3& zAxis,
                             const FVector3& origin);
    // View matrix from eye towards at. The engine's world has +z pointing away
    // from the viewer while view space looks down -z, so the z components are
    // mirrored first.
    FMatrix4& LookAt(const FVector3& eye, const FVector3& at, const FVector3& up);
    // Perspective projection; fovY is the vertical field of view in radians.
    FMatrix4& PerspectiveFov(float fovY, float aspect, float zNear, float zFar);
    // Orthographic projection of the screen rectangle (0, 0) top-left to
    // (width, height), y growing downwards.
    FMatrix4& Ortho(float width, float height, float zNear, float zFar);
    FMatrix4& Ortho(float top, float bottom, float left, float right, float zNear, float zFar);
    // This = (1 - t) a + t b element by element; with normalise non-zero the
    // blended axes are brought back to unit length (not orthogonalised).
    FMatrix4& BlendParameter(const FMatrix4& a, const FMatrix4& b, float t, int32_t normalise);
    // Inverts in place (FtMatrixInverse).
    FMatrix4& Inverse();
};

// out = the transform that applies a first, then b (the stored product b a).
// out may be a or b.
FMatrix4* FtMatrixMultiply(FMatrix4* out, const FMatrix4* a, const FMatrix4* b);
FMatrix4* FtMatrixTranspose(FMatrix4* out, const FMatrix4* m);
// General inverse by Gauss-Jordan elimination with partial pivoting; out may
// be m. A singular matrix gives the zero matrix.
FMatrix4* FtMatrixInverse(FMatrix4* out, const FMatrix4* m);
FMatrix4* FtMatrixTranslation(FMatrix4* out, float x, float y, float z);
FMatrix4* FtMatrixScaling(FMatrix4* out, float x, float y, float z);
// Right-handed rotations about one axis, angles in radians.
FMatrix4* FtMatrixRotationX(FMatrix4* out, float angle);
FMatrix4* FtMatrixRotationY(FMatrix4* out, float angle);
FMatrix4* FtMatrixRotationZ(FMatrix4* out, float angle);
// Rotation about an axis, which is normalised first.
FMatrix4* FtMatrixRotationAxis(FMatrix4* out, const FVector3* axis, float angle);
FMatrix4* FtMatrixRotationQuaternion(FMatrix4* out, const FQuaternion* q);
// Roll about Z first, then pitch about X, then yaw about Y.
FMatrix4* FtMatrixRotationYawPitchRoll(FMatrix4* out, float yaw, float pitch, float roll);
