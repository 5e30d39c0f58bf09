// Rotation quaternion (x, y, z, w) with w the scalar part; the identity is
// (0, 0, 0, 1). The rotation by angle a about a unit axis is
// (axis sin(a/2), cos(a/2)), with the handedness of the matrices.
#pragma once

class FMatrix4;
class FVector3;

class FQuaternion {
public:
    float x, y, z, w;

    // Leaves the components uninitialised.
    FQuaternion() = default;
    FQuaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // FtQuaternionRotationYawPitchRoll into this quaternion.
    FQuaternion& RotationYawPitchRoll(float yaw, float pitch, float roll);
    // FtQuaternionRotationMatrix into this quaternion.
    FQuaternion& RotationMatrix(const FMatrix4& m);
};

// The rotation that applies a first, then b (the Hamilton product b a).
FQuaternion* FtQuaternionMultiply(FQuaternion* out, const FQuaternion* a, const FQuaternion* b);
// Unit quaternion of q; (0, 0, 0, 0) when the squared norm is below 0.00001.
FQuaternion* FtQuaternionNormalize(FQuaternion* out, const FQuaternion* q);
// Conjugate divided by the squared norm; the plain conjugate for a zero norm.
FQuaternion* FtQuaternionInverse(FQuaternion* out, const FQuaternion* q);
// Rotation by angle about an axis, which is normalised first.
FQuaternion* FtQuaternionRotationAxis(FQuaternion* out, const FVector3* axis, float angle);
// The rotation of FtMatrixRotationYawPitchRoll: roll about Z, then pitch
// about X, then yaw about Y.
FQuaternion* FtQuaternionRotationYawPitchRoll(FQuaternion* out, float yaw, float pitch, float roll);
// The rotation in the upper-left 3x3 block of m.
FQuaternion* FtQuaternionRotationMatrix(FQuaternion* out, const FMatrix4* m);
// Spherical interpolation along the shorter arc; the result is not
// normalised.
FQuaternion* FtQuaternionSlerp(FQuaternion* out, const FQuaternion* a, const FQuaternion* b, float t);
