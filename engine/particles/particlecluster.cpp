/*
 * Keeps particles in two separate buffers, spawns, moves and destroys them, and writes them into
 * one render mesh. In each buffer the live records fill the slots from 0 up to the count without
 * gaps; spawning appends and destroying moves the last record into the hole. The attached
 * operators are called for each new particle and at the start of each tick, and may change the
 * cluster while they run, so loops read lists and slots anew. SetMaxParticleCount allocates the
 * buffers and has InitMesh lay the mesh out for that many particles; UpdateMesh then fills in the
 * live ones. A change of size, type or lighting therefore needs a new layout before the next
 * UpdateMesh.
 */
#include "engine/particles/particlecluster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/intproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/math/mathfn.h"
#include "engine/math/random.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particleoperator.h"
#include "engine/particles/particlesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FParticleCluster, FObject)

namespace particlecluster {

const int kListGrow = 8;
// A stored object reference takes at least this many bytes, for checking counts.
const uint32_t kMinReferenceSize = 4;

// One row of the tables StaticInitClass passes to AddEnum: the name shown for a value and the
// value itself.
struct EnumValue {
    const char* Name;
    int32_t Value;
};

// N is deduced from the array, so a table can grow without a separate count to keep in step.
template <int N>
void AddEnum(FClass* owner, const char* name, uint32_t offset, const FName& category, const EnumValue (&values)[N]) {
    FTArray<FEnumProperty::Enumerator> enumerators(FMEM_HEAP_DEFAULT);
    enumerators.SetGrow(8);
    for (const EnumValue& value : values) {
        FEnumProperty::Enumerator enumerator;
        enumerator.Name = FName(value.Name);
        enumerator.Value = value.Value;
        enumerators.PushBack(enumerator);
    }
    new (owner, FName(name), FName::NONE, 0) FEnumProperty(offset, category, enumerators, 0);
}

// Releases every entry of a counted list and empties it.
template <typename T>
void ReleaseAll(FTArray<T*>& list) {
    // Lists may hold null entries, since AddEmitter, AddOperator and Load keep them as places in
    // the list.
    for (int i = 0; i < list.GetCount(); i++) {
        if (list[i]) list[i]->Release();
    }
    list.Empty(0);
}

// FParticle's constructor writes nothing and a reused slot still holds the previous particle, so
// the start values have to be assigned here at each spawn without a template.
void SetDefaults(FParticle* particle, int32_t slot, FParticleEmitter* emitter) {
    particle->Index = slot;
    particle->Position = FVector3(0.0f, 0.0f, 0.0f);
    // The identity quaternion, no turn: x, y, z zero and w one.
    particle->Rotation = FQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    particle->Scale = FVector3(1.0f, 1.0f, 1.0f);
    particle->Color = FColorVec4(1.0f, 1.0f, 1.0f, 1.0f);
    particle->BeamIndex = 0;
    particle->SubTexture = 0;
    particle->Age = 0.0f;
    particle->Velocity = FVector3(0.0f, 0.0f, 0.0f);
    particle->Distance = 0.0f;
    particle->Emitter = emitter;
}

// Top left, top right, bottom left, bottom right of a unit quad around the origin. kCornerUV and
// the triangles InitMesh writes rely on this order, so the three must change together.
const FVector3 kCorners[4] = {{-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}};
// The second coordinate runs downwards: the corners at y = 0.5 have 0, those at y = -0.5 have 1.
const FVector2 kCornerUV[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};

void NoMemory(const FParticleCluster* cluster) {
    FtLogf(FTextDevice::FORMAT_ERROR, L"FParticleCluster %hs: no memory for the render mesh\n",
           static_cast<const char*>(cluster->GetName()));
}

// A new attribute of one element per vertex (zeroed), added as a channel
// over the mesh's face indices; null without memory.
FMesh::Attribute* AddAttribute(FMesh* mesh, uint32_t usage, uint32_t kind, uint32_t count) {
    FMesh::Attribute* attribute = new FMesh::Attribute(usage, kind, 0);
    if (!attribute->SetAttributeCount(count)) {
        attribute->Release();
        return nullptr;
    }
    std::memset(attribute->GetAttributePtr(), 0, size_t(count) * attribute->GetElementSize());
    const int channel = mesh->AddChannel(attribute, mesh->GetFaceIndices(), -1, 0);
    // Drops the reference held since new. What is returned is borrowed from the mesh's channel and
    // is valid as long as the mesh keeps it.
    attribute->Release();
    return channel < 0 ? nullptr : attribute;
}

// The elements of the mesh's channel of that usage when it holds at least count.
template <typename T>
T* Channel(const FMesh* mesh, uint32_t usage, uint32_t count) {
    const int channel = mesh->FindChannel(usage, 0, -1);
    if (channel < 0) return nullptr;
    const FMesh::Attribute* attribute = mesh->GetChannel(channel)->GetAttributes();
    // The element size is compared because the pointer is cast blindly below: a channel of three
    // floats asked for as FVector2 gives null, not misread data.
    if (!attribute || attribute->GetCount() < count || attribute->GetElementSize() != sizeof(T)) return nullptr;
    return static_cast<T*>(attribute->GetAttributePtr());
}

// The unit vector along v; the zero vector when v has no direction (or is
// not finite), so degenerate particles collapse instead of turning into NaN.
FVector3 SafeNormal(const FVector3& v) {
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated test so that a NaN length is caught too. The finite test catches
    // overflow: for (1e20, 0, 0) the square exceeds the float range, the length is infinite and
    // the result is the zero vector.
    if (!(length > 0.0f) || !std::isfinite(length)) return FVector3(0.0f, 0.0f, 0.0f);
    return FVector3(v.x / length, v.y / length, v.z / length);
}

// Squared distance to the eye; a non-finite one sorts as the nearest, so
// the sort's order stays strict.
float EyeDistance(const FParticle& p, const FVector3& eye) {
    const FVector3 d = p.Position - eye;
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // A NaN compares false with everything, which would break the strict order std::sort requires.
    // Real squares are never negative, so -1 puts such particles past all others in the
    // far-to-near order.
    return std::isnan(squared) ? -1.0f : squared;
}

// Same rule as EyeDistance: a NaN age becomes -1 to keep the sort's order strict, and sorts before
// ages of 0 and more.
float AgeKey(const FParticle& p) { return std::isnan(p.Age) ? -1.0f : p.Age; }


// FtSin's and FtCos's polynomials on [0, pi/2], term for term.
inline float SinPoly(float y) {
    // Evaluated from the innermost term outwards in y squared. The grouping decides the rounding,
    // so rearranging it would change the last bits of the result.
    const float y2 = y * y;
    return y * (1.0f +
                y2 * (-0.16666667f + y2 * (0.008333332f + y2 * (-0.000198409f +
                                                                y2 * (0.0000027526f + y2 * -0.0000000239f)))));
}

inline float CosPoly(float y) {
    const float y2 = y * y;
    return 1.0f + y2 * (-0.5f + y2 * (0.04166664f + y2 * (-0.0013888397f +
                                                         y2 * (0.0000247609f + y2 * -0.0000002605f))));
}

// An angle of [0, 2 pi] (or NaN) brought into [0, pi/2] as FtSin and FtCos
// fold it; they need no reduction in that range.
inline float Fold(float x) {
    // Every candidate is computed, so choosing one is a plain select.
    const float second = FT_PI - x, third = x - FT_PI, fourth = FT_TWO_PI - x;
    // One fold per quarter turn: 3 becomes pi - 3 = 0.1416, 4 becomes 4 - pi = 0.8584 and 5
    // becomes 2 pi - 5 = 1.2832. A NaN fails each comparison and ends in the last choice, which is
    // NaN as well.
    return x <= FT_HALF_PI ? x : x <= FT_PI ? second : x < FT_THREE_HALVES_PI ? third : fourth;
}

// FtSin and FtCos of an angle of [0, 2 pi] (or NaN), to the bit, without
// branches, so a loop over many angles runs side by side.
inline float FoldedSin(float x) {
    const float r = SinPoly(Fold(x));
    // The fold loses the sign, which is negative past pi: for 4 the polynomial gives sin(0.8584) =
    // 0.7568 and the result is -0.7568.
    return x <= FT_PI ? r : -r;
}

inline float FoldedCos(float x) {
    const float r = CosPoly(Fold(x));
    // Negative in the second and third quarter: 3 folds to 0.1416, whose cosine 0.98999 is
    // returned as -0.98999.
    return (!(x <= FT_HALF_PI) && x < FT_THREE_HALVES_PI) ? -r : r;
}

// The texture coordinates of a cell of a grid's side lengths, corner by
// corner, written into out (cells past the grid are not clamped).
inline const FVector2* GridCell(uint32_t cell, uint32_t gridH, uint32_t gridV, FVector2* out) {
    // Cells are numbered along the rows. Cell 5 of a grid 4 wide and 2 high is row 1, column 1, so
    // it spans 0.25 to 0.5 across and 0.5 to 1 down. gridH and gridV must not be 0; FillSprites
    // raises them to at least 1.
    const uint32_t row = cell / gridH;
    const uint32_t column = cell - row * gridH;
    const float left = float(column) / float(gridH), right = float(column + 1) / float(gridH);
    const float top = float(row) / float(gridV), bottom = float(row + 1) / float(gridV);
    out[0] = FVector2(left, top);
    out[1] = FVector2(right, top);
    out[2] = FVector2(left, bottom);
    out[3] = FVector2(right, bottom);
    return out;
}

// FtACos of a float, float(acos(double(x))), to the bit, mostly without the
// library call. Asin on [0, 0.5] as x + x R(x^2) with the rational R of the
// freely distributable fdlibm (error below 2^-58), and acos from it:
// pi/2 - asin(x) for |x| <= 0.5, 2 asin(sqrt((1 - |x|) / 2)) beyond, taken
// from pi for a negative x. The double result is within a few units of its
// last place of the library's, so when a band of 2^-44 of it either side
// rounds to one float, that float is the library's answer too. Otherwise
// (about one input in four million, and NaN) *sure is set to false and the
// answer must come from FtACos. Without branches, so that a loop over many
// inputs runs them side by side. Checked against the library for every
// float of [-1, 1].
inline float ArcCosine(float x, bool* sure) {
    const double pS0 = 1.66666666666666657415e-01, pS1 = -3.25565818622400915405e-01,
                 pS2 = 2.01212532134862925881e-01, pS3 = -4.00555345006794114027e-02,
                 pS4 = 7.91534994289814532176e-04, pS5 = 3.47933107596021167570e-05;
    const double qS1 = -2.40339491173441421878e+00, qS2 = 2.02094576023350569471e+00,
                 qS3 = -6.88283971605453293030e-01, qS4 = 7.70381505559019352791e-02;
    // Each constant is split in two: the low part holds what the double nearest to pi/2 or pi
    // rounds away, and is added back in the results below.
    const double halfPi = 1.57079632679489655800e+00, halfPiLow = 6.12323399573676603587e-17;
    const double pi = 3.14159265358979311600e+00, piLow = 1.22464679914735317720e-16;
    const double d = double(x);
    const double a = std::fabs(d);
    const bool small = a <= 0.5;
    // Near 1 the arc cosine is taken from the half-angle form to keep precision. For 0.8, z is 0.1
    // and its root 0.3162; the arc sine of that is 0.32175, and twice it gives 0.6435 = acos(0.8).
    // For -0.8 the same 0.6435 is taken from pi, giving 2.4981.
    const double z = small ? d * d : (1.0 - a) * 0.5;
    const double p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
    const double q = 1.0 + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
    const double r = p / q;
    // Outside [0, 1] (NaN) the root is not taken; the answer is unsure then.
    const double s = std::sqrt(z >= 0.0 ? z : 0.0);
    const double w = s + s * r;  // asin(sqrt(z))
    const double far = d > 0.0 ? 2.0 * w : (pi - 2.0 * w) + piLow;
    const double result = small ? halfPi - (d - (halfPiLow - d * r)) : far;
    const double band = result * 0x1p-44;
    // Both edges of the band must round to the same float. The range test is needed as well: for
    // 1.5, z is negative, the root is taken as 0 and both edges agree on 0, so without it a wrong
    // answer would count as sure.
    const float below = float(result - band), above = float(result + band);
    *sure = below == above && a <= 1.0;
    return below;
}

// The largest grid whose cells UpdateMesh works out before the particles.
const uint32_t kTableCells = 256;

// How many particles' turns are made together.
const int kBlock = 64;

// The upper 3 x 3 of turn x FtMatrixRotationQuaternion(rotation) for a block
// of particles, row by row (Placed[3 * r + c][particle]), equal to the bit to
// what those two functions give: the same operations in the same order,
// arranged so the compiler can run the particles side by side (the arc
// cosine inline, the library's only for the rare inputs it leaves to it).
// The angle 2 acos(w) of a clamped w lies
// in [0, 2 pi], where the sine and cosine need no reduction.
struct TurnBlock {
    // The quaternions' vector parts (then the turns' axes) and angles, and
    // the sines and cosine the turns are made from.
    float X[kBlock], Y[kBlock], Z[kBlock], Theta[kBlock];
    // Half holds sin(theta / 2), not the half angle itself; Cos and Sin belong to the full angle.
    float Half[kBlock], Cos[kBlock], Sin[kBlock];
    // False where ArcCosine could not settle the float and Fill has to ask FtACos.
    bool Sure[kBlock];
    // Row times 3 plus column, so Placed[5] is row 1, column 2. Fill must write it before Place
    // reads it.
    float Placed[9][kBlock];
    // The particles' positions and scales, and their corners' positions
    // (Corner[k][coordinate][particle]), for Place.
    float PX[kBlock], PY[kBlock], PZ[kBlock], SX[kBlock], SY[kBlock], SZ[kBlock];
    float Corner[4][3][kBlock];

    // Each corner k of the filled particles placed as
    // p.Position + Placed x (kCorners[k] * p.Scale), the same operations in
    // the same order as corner by corner, the particles side by side.
    void Place(const FParticle* particles, int count) {
        // The fields are first spread into one array per coordinate, so the corner loops read
        // neighbouring floats for neighbouring particles.
        for (int j = 0; j < count; j++) {
            const FParticle& p = particles[j];
            PX[j] = p.Position.x;
            PY[j] = p.Position.y;
            PZ[j] = p.Position.z;
            SX[j] = p.Scale.x;
            SY[j] = p.Scale.y;
            SZ[j] = p.Scale.z;
        }
        for (int k = 0; k < 4; k++) {
            const FVector3& c = kCorners[k];
            for (int j = 0; j < count; j++) {
                // Scaled before it is turned. Corner 1, (0.5, 0.5, 0), with scale (4, 2, 1)
                // becomes (2, 1, 0); with no turn and the particle at (10, 0, 0) it lands on (12,
                // 1, 0).
                const float cx = c.x * SX[j], cy = c.y * SY[j], cz = c.z * SZ[j];
                Corner[k][0][j] = PX[j] + (Placed[0][j] * cx + Placed[1][j] * cy + Placed[2][j] * cz);
                Corner[k][1][j] = PY[j] + (Placed[3][j] * cx + Placed[4][j] * cy + Placed[5][j] * cz);
                Corner[k][2][j] = PZ[j] + (Placed[6][j] * cx + Placed[7][j] * cy + Placed[8][j] * cz);
            }
        }
    }

    // Works in stages over the arrays: arc cosine, library answers for the unsure ones, sines and
    // cosine, axis, and finally the matrix product. X, Y and Z start as the quaternion's vector
    // part and are overwritten with the axis. count must not exceed kBlock, the size of the
    // arrays.
    void Fill(const FParticle* particles, int count, const FMatrix4& turn) {
        for (int j = 0; j < count; j++) {
            const FQuaternion& q = particles[j].Rotation;
            X[j] = q.x;
            Y[j] = q.y;
            Z[j] = q.z;
            // Theta holds w until the next loop turns it into the angle. Rounding can push w
            // slightly past 1, where the arc cosine has no value, so it is clamped.
            Theta[j] = FtClamp(q.w, -1.0f, 1.0f);
        }
        for (int j = 0; j < count; j++) Theta[j] = 2.0f * ArcCosine(Theta[j], &Sure[j]);
        for (int j = 0; j < count; j++) {
            // Reads w from the particle again because the loop before has already replaced
            // Theta[j] with an angle.
            if (!Sure[j]) Theta[j] = 2.0f * FtACos(FtClamp(particles[j].Rotation.w, -1.0f, 1.0f));
        }
        // A local copy, so the compiler need not assume that writing Placed changes the matrix.
        // The last row is not needed, as the product keeps three rows.
        float a[3][4];
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 4; col++) a[row][col] = turn.m[row][col];
        }
        // In stages, each a short loop, so that many particles' long chains
        // of divisions and roots are under way at once.
        for (int j = 0; j < count; j++) {
            const float theta = Theta[j];
            Half[j] = FoldedSin(theta * 0.5f);
            Cos[j] = FoldedCos(theta);
            Sin[j] = std::isnan(theta) ? theta : FoldedSin(theta);  // as FtMatrixRotationQuaternion
        }
        for (int j = 0; j < count; j++) {
            const float half = Half[j];
            // The axis: (x, y, z) / sin(theta / 2) normalised, or x for no turn.
            const float rx = X[j] / half, ry = Y[j] / half, rz = Z[j] / half;
            // For the identity quaternion the half sine is 0 and 0 / 0 makes this NaN. NaN is not
            // above 0, so the root is taken of 1, the small-angle test below chooses the axis (1,
            // 0, 0), and with cosine 1 and sine 0 the matrix comes out as the identity.
            const float squared = rx * rx + ry * ry + rz * rz;
            const float r = 1.0f / std::sqrt(squared > 0.0f ? squared : 1.0f);
            const float nx = rx * r, ny = ry * r, nz = rz * r;
            const float absHalf = FtFAbs(half);
            const float dx = squared > 0.0f ? nx : 0.0f, dy = squared > 0.0f ? ny : 0.0f, dz = squared > 0.0f ? nz : 0.0f;
            X[j] = absHalf > 0.001f ? dx : 1.0f;
            Y[j] = absHalf > 0.001f ? dy : 0.0f;
            Z[j] = absHalf > 0.001f ? dz : 0.0f;
        }
        for (int j = 0; j < count; j++) {
            const float x = X[j], y = Y[j], z = Z[j];
            const float c = Cos[j];
            const float s = Sin[j];
            const float t = 1.0f - c;
            // Rotation about a unit axis, for column vectors. A quarter turn about z has c = 0 and
            // s = 1 and gives the rows (0, -1, 0), (1, 0, 0), (0, 0, 1), which carry the x axis
            // onto y.
            const float m[3][3] = {{x * x + c * (y * y + z * z), t * x * y - s * z, t * x * z + s * y},
                                   {t * x * y + s * z, y * y + c * (x * x + z * z), t * y * z - s * x},
                                   {t * x * z - s * y, t * y * z + s * x, z * z + c * (x * x + y * y)}};
            for (int row = 0; row < 3; row++) {
                for (int col = 0; col < 3; col++) {
                    // The translation in the fourth column is multiplied by 0 and has no part in
                    // the turn; the term stays so the sum goes through the same steps as the full
                    // 4 x 4 product.
                    Placed[3 * row + col][j] =
                        a[row][0] * m[0][col] + a[row][1] * m[1][col] + a[row][2] * m[2][col] + a[row][3] * 0.0f;
                }
            }
        }
    }
};

}  // namespace particlecluster

// The capacities start at 0 and the pointers at null because SetMaxParticleCount reads them to
// decide what to free and allocate. It also builds the mesh for Type, so the fields have to be set
// first. With a count it rejects, the cluster stays empty and without a mesh.
FParticleCluster::FParticleCluster(int32_t maxParticleCount)
    : Flags(0),
      MaxParticleCount(0),
      Type(TYPE_SPRITES),
      Alignment(ALIGNMENT_VIEWER),
      SubTexturesHorizontal(1),
      SubTexturesVertical(1),
      Shader(nullptr),
      RefMesh(nullptr),
      Emitters(FMEM_HEAP_DEFAULT),
      Operators(FMEM_HEAP_DEFAULT),
      ParticleCount{0, 0},
      Capacity{0, 0},
      Particles{nullptr, nullptr},
      Mesh(nullptr),
      SpawnedTotal{0, 0},
      FaceCount{0, 0},
      m_Warned(0) {
    Emitters.SetGrow(particlecluster::kListGrow);
    Operators.SetGrow(particlecluster::kListGrow);
    SetMaxParticleCount(maxParticleCount);
}

// Gives back the references the cluster holds. The particles' Emitter pointers are not counted, so
// the buffers are freed without visiting the records.
FParticleCluster::~FParticleCluster() {
    particlecluster::ReleaseAll(Operators);
    particlecluster::ReleaseAll(Emitters);
    FtSafeRelease(Shader);
    FtSafeRelease(RefMesh);
    FtSafeRelease(Mesh);
    FreeBuffers();
}

// PropertyChanged recognises MaxParticleCount, Type and LitParticles by the names registered here.
// Renaming one of them means renaming it there too, or edits would no longer rebuild the buffers
// or the mesh.
void FParticleCluster::StaticInitClass() {
    const FName flags("Flags");
    const struct {
        const char* Name;
        uint32_t Bit;
    } bits[] = {{"SortParticles", Flag::SortParticles}, {"LitParticles", Flag::LitParticles}, {"Hidden", Flag::Hidden}};
    for (const auto& bit : bits) {
        new (ms_pClass, FName(bit.Name), FName::NONE, 0)
            FBoolProperty(FPROPERTY_OFFSET(FParticleCluster, Flags), flags, 0, bit.Bit);
    }
    const FName particles("Particles");
    new (ms_pClass, FName("MaxParticleCount"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FParticleCluster, MaxParticleCount), particles, 0u);
    const particlecluster::EnumValue types[] = {{"Points", TYPE_POINTS},
                                                {"Sprites", TYPE_SPRITES},
                                                {"Beam", TYPE_BEAM},
                                                {"Meshes", TYPE_MESHES},
                                                {"2SidedSprites", TYPE_2SIDEDSPRITES}};
    particlecluster::AddEnum(ms_pClass, "Type", FPROPERTY_OFFSET(FParticleCluster, Type), particles, types);
    const particlecluster::EnumValue alignments[] = {
        {"None", ALIGNMENT_NONE}, {"Viewer", ALIGNMENT_VIEWER}, {"Velocity", ALIGNMENT_VELOCITY}};
    particlecluster::AddEnum(ms_pClass, "Alignment", FPROPERTY_OFFSET(FParticleCluster, Alignment), particles,
                             alignments);
    const FName visuals("Visuals");
    new (ms_pClass, FName("SubTexturesHorizontal"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FParticleCluster, SubTexturesHorizontal), visuals, 0u);
    new (ms_pClass, FName("SubTexturesVertical"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FParticleCluster, SubTexturesVertical), visuals, 0u);
    new (ms_pClass, FName("Shader"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FParticleCluster, Shader), visuals, FShader::StaticGetClass(), 0);
    new (ms_pClass, FName("RefMesh"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FParticleCluster, RefMesh), visuals, FMesh::StaticGetClass(), 0);
}

// Guards the arrays indexed by buffer. Callers return at once when it is false, so a wrong number
// costs one warning and changes no particle.
bool FParticleCluster::CheckBuffer(int buffer) {
    if (buffer >= 0 && buffer < BUFFER_COUNT) return true;
    WarnOnce(WARNED_BUFFER, L"a particle buffer other than 0 or 1 was named; the call does nothing");
    return false;
}

void FParticleCluster::WarnOnce(uint32_t what, const wchar_t* text) {
    // Each kind of mistake has its own bit and is logged once per cluster, so an error repeated
    // every tick does not flood the log.
    if (m_Warned & what) return;
    m_Warned |= what;
    FtLogf(FTextDevice::FORMAT_WARNING, L"FParticleCluster %hs: %ls\n", static_cast<const char*>(GetName()), text);
}

// Leaves MaxParticleCount alone. Spawning still stops, because SpawnParticle compares the slot
// with Capacity as well.
void FParticleCluster::FreeBuffers() {
    for (int b = 0; b < BUFFER_COUNT; b++) {
        if (Particles[b]) FtFree(Particles[b]);
        Particles[b] = nullptr;
        ParticleCount[b] = 0;
        Capacity[b] = 0;
    }
}

// Operators run before the movement, so a velocity they change already counts in this tick. The
// operator list's length is read again on each pass, as an operator may add to it or take from it.
void FParticleCluster::Tick(float dt, int buffer) {
    if (!CheckBuffer(buffer)) return;
    for (int i = 0; i < Operators.GetCount(); i++) {
        FParticleOperator* op = Operators[i];
        if (op && op->IsEnabled()) op->Tick(this, dt, buffer);
    }
    // Fetched after the operators have run: they may spawn, destroy or resize, which changes the
    // count and can move the buffer.
    FParticle* particles = Particles[buffer];
    const int32_t live = ParticleCount[buffer];
    for (int32_t i = 0; i < live; i++) {
        FParticle& particle = particles[i];
        particle.Age += dt;
        const FVector3 step = particle.Velocity * dt;
        particle.Position += step;
        // The length of the path, which does not shrink when a particle turns back. Velocity (3,
        // 4, 0) over 0.5 seconds is a step of (1.5, 2, 0) and adds 2.5.
        particle.Distance += sqrtf(step.x * step.x + step.y * step.y + step.z * step.z);
    }
}

// Appends a particle and returns its slot, or -1 when there is no room or the buffer number is
// wrong. With a template the whole record is copied, age and emitter included, and the emitter
// argument is not used; without one SetDefaults fills the slot.
int FParticleCluster::SpawnParticle(FParticleEmitter* emitter, const FParticle* templateParticle, int buffer) {
    if (!CheckBuffer(buffer)) return -1;
    const int32_t slot = ParticleCount[buffer];
    // Both limits are needed. MaxParticleCount can be edited before the buffers follow, and it is
    // set to 0 when an allocation fails although the other buffer may have memory.
    if (slot >= MaxParticleCount || slot >= Capacity[buffer]) return -1;
    Lock();
    FParticle* particle = Particles[buffer] + slot;
    if (templateParticle) {
        *particle = *templateParticle;
        // The copied Index names the template's slot and has to be replaced.
        particle->Index = slot;
    } else {
        particlecluster::SetDefaults(particle, slot, emitter);
    }
    // Counted before the operators are called, so that they see the new particle as a live one.
    ParticleCount[buffer] = slot + 1;
    // Added as unsigned because signed overflow is undefined: after 2147483647 it continues at
    // -2147483648, which FillBeam reads as unsigned 2147483648.
    SpawnedTotal[buffer] = static_cast<int32_t>(static_cast<uint32_t>(SpawnedTotal[buffer]) + 1u);
    for (int i = 0; i < Operators.GetCount(); i++) {
        FParticleOperator* op = Operators[i];
        if (op && op->IsEnabled()) op->Spawned(this, slot, buffer);
    }
    Unlock();
    // An operator may have destroyed or moved the particle meanwhile, so callers look the slot up
    // again with GetParticle and test for null.
    return slot;
}

// Gives a particle just spawned a head start of t seconds, as if it had been born earlier in the
// tick. Age is set, not added to.
void FParticleCluster::Advance(FParticle* particle, float t) {
    particle->Age = t;
    const FVector3 step = particle->Velocity * t;
    particle->Position += step;
    particle->Distance += sqrtf(step.x * step.x + step.y * step.y + step.z * step.z);
}

// Spawns up to count particles from one emitter, or from one picked at random for each particle
// when emitterIndex is negative. It can make fewer, because a null or disabled pick uses up its
// turn.
void FParticleCluster::SpawnParticles(int emitterIndex, int count, int subTickSampling, float dt, int buffer) {
    if (Emitters.GetCount() == 0) return;
    if (!CheckBuffer(buffer)) return;
    if (emitterIndex >= Emitters.GetCount()) {
        WarnOnce(WARNED_EMITTER_INDEX, L"an emitter index past the attached emitters was named; nothing spawns");
        return;
    }
    Lock();
    // Cut to the free room: 10 asked for with 95 of 100 live gives 5. A result of 0 or below runs
    // no pass.
    const int n = count < MaxParticleCount - ParticleCount[buffer] ? count : MaxParticleCount - ParticleCount[buffer];
    for (int i = 0; i < n; i++) {
        // An operator may have changed the list inside Spawned: read it anew.
        const int emitters = Emitters.GetCount();
        if (emitters == 0 || emitterIndex >= emitters) break;
        // The random number is made unsigned before the remainder, so the index cannot be
        // negative.
        FParticleEmitter* emitter =
            Emitters[emitterIndex >= 0 ? emitterIndex : static_cast<int>(static_cast<uint32_t>(FtRand()) % emitters)];
        if (!emitter || !emitter->IsEnabled()) continue;
        // An operator could detach the emitter during the spawn; the extra reference keeps it
        // alive until the call is over.
        emitter->AddRef();
        const int slot = SpawnParticle(emitter, nullptr, buffer);
        emitter->Release();
        if (slot < 0) break;
        if (subTickSampling) {
            // Spreads the births evenly over the tick. With n = 4 and dt = 0.2 the ages are 0,
            // 0.05, 0.1 and 0.15.
            if (FParticle* particle = GetParticle(slot, buffer)) Advance(particle, float(i) * dt / float(n));
        }
    }
    Unlock();
}

// count applies to each enabled emitter that feeds this buffer: 3 emitters and a count of 10 ask
// for 30 particles. When the buffer is full the earlier emitters have had their share and the
// later ones get nothing.
void FParticleCluster::SpawnParticles(int count, int subTickSampling, float dt, int buffer) {
    if (!CheckBuffer(buffer)) return;
    Lock();
    for (int e = 0; e < Emitters.GetCount(); e++) {
        FParticleEmitter* emitter = Emitters[e];
        if (!emitter || !emitter->IsEnabled() || !emitter->Feeds(buffer)) continue;
        // Held across the whole inner loop, since the emitter is used again after operators have
        // run.
        emitter->AddRef();
        for (int i = 0; i < count; i++) {
            const int slot = SpawnParticle(emitter, nullptr, buffer);
            if (slot < 0) break;
            if (subTickSampling) {
                if (FParticle* particle = GetParticle(slot, buffer)) Advance(particle, float(i) * dt / float(count));
            }
        }
        emitter->Release();
    }
    Unlock();
}

// Resets the live count alone. The memory stays for reuse, and SpawnedTotal keeps counting.
void FParticleCluster::EmptyBuffer(int buffer) {
    if (CheckBuffer(buffer)) ParticleCount[buffer] = 0;
}

// Fills the gap with the last live record, which costs the same for any index but changes the
// order. With 5 live, destroying slot 1 moves the record of slot 4 there, sets its Index to 1 and
// leaves slots 0 to 3 live. A caller's slot number for the last particle is no longer valid
// afterwards.
void FParticleCluster::DestroyParticle(int index, int buffer) {
    if (!CheckBuffer(buffer)) return;
    Lock();
    const int32_t last = ParticleCount[buffer] - 1;
    if (index < 0 || index > last) {
        Unlock();
        WarnOnce(WARNED_DESTROY, L"a particle outside the live range was destroyed; nothing changes");
        return;
    }
    ParticleCount[buffer] = last;
    if (index != last) {
        FParticle* particles = Particles[buffer];
        std::swap(particles[index], particles[last]);
        particles[index].Index = index;
    }
    Unlock();
}

// Takes a counted reference and skips null and emitters already in the list, whereas AddEmitter
// accepts both.
void FParticleCluster::AttachEmitter(FParticleEmitter* emitter) {
    if (!emitter) return;
    for (int i = 0; i < Emitters.GetCount(); i++) {
        if (Emitters[i] == emitter) return;
    }
    emitter->AddRef();
    Emitters.PushBack(emitter);
}

int FParticleCluster::DetachEmitter(FParticleEmitter* emitter) {
    if (!emitter) return 0;
    for (int i = 0; i < Emitters.GetCount(); i++) {
        if (Emitters[i] != emitter) continue;
        // Taken out of the list before the release, so the list does not hold a pointer to an
        // emitter that the release may end. Particles it made keep their Emitter pointer;
        // ForgetEmitter clears those.
        Emitters.Remove(i);
        emitter->Release();
        return 1;
    }
    return 0;
}

// The particles hold plain pointers, so both buffers are searched and the matches set to null.
// This has to happen before the emitter's memory goes away.
void FParticleCluster::ForgetEmitter(const FParticleEmitter* emitter) {
    if (!emitter) return;
    Lock();
    for (int b = 0; b < BUFFER_COUNT; b++) {
        for (int32_t i = 0; i < ParticleCount[b]; i++) {
            if (Particles[b][i].Emitter == emitter) Particles[b][i].Emitter = nullptr;
        }
    }
    Unlock();
}

// Appends without looking for duplicates, and keeps a null as an empty place; the loops over
// Emitters test for it.
void FParticleCluster::AddEmitter(FParticleEmitter* emitter) {
    if (emitter) emitter->AddRef();
    Emitters.PushBack(emitter);
}

// Returns a borrowed pointer, without adding a reference, and null for an index outside the list.
FParticleEmitter* FParticleCluster::GetEmitter(int32_t i) const {
    return (i >= 0 && i < Emitters.GetCount()) ? Emitters[i] : nullptr;
}

void FParticleCluster::AddOperator(FParticleOperator* op) {
    if (op) {
        op->AddRef();
        // Makes the cluster the operator's outer object. The list's own reference is the one added
        // just before.
        op->SetOuter(this);
    }
    Operators.PushBack(op);
}

FParticleOperator* FParticleCluster::GetOperator(int32_t i) const {
    return (i >= 0 && i < Operators.GetCount()) ? Operators[i] : nullptr;
}

// Gives the index of the first operator with that name, or -1; null entries are passed over.
int FParticleCluster::FindOperator(const FName& name) const {
    for (int i = 0; i < Operators.GetCount(); i++) {
        if (Operators[i] && Operators[i]->GetName() == name) return i;
    }
    return -1;
}

// Resizes both buffers and builds a new mesh. A buffer whose size changes loses its particles,
// because nothing is copied over; one that already has the right size keeps them.
void FParticleCluster::SetMaxParticleCount(int32_t count) {
    if (count < 0 || count > MAX_CAPACITY) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FParticleCluster %hs: MaxParticleCount %d is outside 0..%d; kept %d\n",
               static_cast<const char*>(GetName()), count, MAX_CAPACITY, Capacity[0]);
        // PropertyChanged passes the field itself after it has been edited, so the rejected number
        // is already in MaxParticleCount and is put back to the size really allocated.
        MaxParticleCount = Capacity[0];
        return;
    }
    MaxParticleCount = count;
    for (int b = 0; b < BUFFER_COUNT; b++) {
        // The pointer is tested too, so a positive capacity counts as done only when there is
        // memory behind it. A count of 0 needs none.
        if (Capacity[b] == count && (count == 0 || Particles[b])) continue;
        ParticleCount[b] = 0;
        if (Particles[b]) FtFree(Particles[b]);
        Particles[b] = nullptr;
        Capacity[b] = 0;
        if (count == 0) continue;
        void* block = FtMalloc(static_cast<unsigned long>(count) * sizeof(FParticle), L"FParticleCluster",
                               FMEM_HEAP_DEFAULT, alignof(FParticle));
        if (!block) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FParticleCluster %hs: no memory for %d particles\n",
                   static_cast<const char*>(GetName()), count);
            // With a limit of 0 SpawnParticle refuses for both buffers and InitMesh builds no
            // faces, even if the other allocation succeeds.
            MaxParticleCount = 0;
            continue;
        }
        Particles[b] = static_cast<FParticle*>(block);
        // Starts the records' lifetimes in the raw memory. The constructor leaves the contents
        // undefined, and they are not read until a spawn has filled the slot.
        for (int32_t i = 0; i < count; i++) new (static_cast<void*>(Particles[b] + i)) FParticle();
        Capacity[b] = count;
    }
    // A new mesh object replaces the old one, so whoever still holds a reference to the old mesh
    // keeps it with its old layout.
    FtSafeRelease(Mesh);
    Mesh = new (nullptr, FName::NONE, FName::NONE, 0) FMesh();
    InitMesh();
}

// Null when the cluster has no outer object or one of another kind, so callers have to test the
// result.
FParticleSystem* FParticleCluster::GetParticleSystem() const {
    FObject* outer = GetOuter();
    return (outer && outer->IsKindOf(FParticleSystem::StaticGetClass())) ? static_cast<FParticleSystem*>(outer)
                                                                         : nullptr;
}

// Lays the mesh out for MaxParticleCount particles, whatever the live count: vertices, triangles,
// texture coordinates and white colours. UpdateMesh later fills in live particles without resizing
// anything. On lack of memory the mesh is emptied again, and the vertex check in UpdateMesh then
// keeps it from being written.
void FParticleCluster::InitMesh() const {
    if (!Mesh) return;
    Mesh->Exit();
    Mesh->SetMeshFlags(FMesh::FLAG_CHANGING);
    const uint32_t m = MaxParticleCount > 0 ? static_cast<uint32_t>(MaxParticleCount) : 0u;
    if (m == 0) return;
    uint32_t vertices = 0, faces = 0;
    switch (Type) {
        case TYPE_POINTS:
            // One position per particle and no faces: nothing draws points,
            // but UpdateMesh writes their positions.
            if (!Mesh->SetVertexCount(m)) particlecluster::NoMemory(this);
            return;
        // Four corners and two triangles for each particle: 100 sprites take 400 vertices and 200
        // faces. Two-sided ones take twice that, and a beam of 100 takes 200 vertices and 198
        // faces, as the last particle has no successor to join.
        case TYPE_SPRITES: vertices = 4 * m, faces = 2 * m; break;
        case TYPE_2SIDEDSPRITES: vertices = 8 * m, faces = 4 * m; break;
        case TYPE_BEAM: vertices = 2 * m, faces = 2 * (m - 1); break;
        default: return;  // Meshes (and unknown types) are not drawn
    }
    if (!Mesh->SetVertexCount(vertices) || !Mesh->SetFaceCount(faces) || !Mesh->GetFaceIndices()) {
        particlecluster::NoMemory(this);
        Mesh->Exit();
        return;
    }
    FMesh::Indices* indices = Mesh->GetFaceIndices();
    FMesh::Attribute* texCoords =
        particlecluster::AddAttribute(Mesh, FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, vertices);
    FMesh::Attribute* colors = particlecluster::AddAttribute(Mesh, FMesh::UsageColor, FMesh::KIND_FLOAT4, vertices);
    if (!texCoords || !colors) {
        particlecluster::NoMemory(this);
        Mesh->Exit();
        return;
    }
    FVector2* uv = static_cast<FVector2*>(texCoords->GetAttributePtr());
    FVector4* color = static_cast<FVector4*>(colors->GetAttributePtr());
    for (uint32_t v = 0; v < vertices; v++) color[v] = FVector4(1.0f, 1.0f, 1.0f, 1.0f);
    uint32_t* index = indices->GetIndexPtr();
    if (Type == TYPE_BEAM) {
        for (uint32_t i = 0; i < m; i++) {
            uv[2 * i] = FVector2(0.0f, float(i));
            uv[2 * i + 1] = FVector2(1.0f, float(i));
        }
        for (uint32_t j = 0; j + 1 < m; j++) {
            // Joins the vertex pair of particle j to that of particle j + 1: for j = 1 the
            // triangles are (2, 3, 4) and (3, 5, 4). This covers one unbroken strand; FillBeam
            // writes the list again for the strands it finds.
            const uint32_t triangles[6] = {2 * j, 2 * j + 1, 2 * j + 2, 2 * j + 1, 2 * j + 3, 2 * j + 2};
            for (int k = 0; k < 6; k++) index[6 * j + k] = triangles[k];
        }
    } else {
        const uint32_t per = Type == TYPE_SPRITES ? 4 : 8;
        for (uint32_t i = 0; i < m; i++) {
            const uint32_t f = per * i;
            for (uint32_t k = 0; k < per; k++) uv[f + k] = particlecluster::kCornerUV[k % 4];
            // The two triangles share the edge between corners 1 and 2. For the second one-sided
            // sprite f is 4, giving (4, 5, 6) and (5, 7, 6).
            const uint32_t sprite[6] = {f, f + 1, f + 2, f + 1, f + 3, f + 2};
            uint32_t* out = index + (per == 4 ? 6 : 12) * i;
            for (int k = 0; k < 6; k++) out[k] = sprite[k];
            if (per == 8) {
                // The back uses its own four vertices, wound the other way round so that it faces
                // backwards. They cannot be shared with the front, because lit sprites need the
                // opposite normal there.
                const uint32_t back[6] = {f + 4, f + 6, f + 5, f + 5, f + 6, f + 7};
                for (int k = 0; k < 6; k++) out[6 + k] = back[k];
            }
        }
    }
    // The channels start zeroed and are filled by FillSprites, which draws no lit sprites when one
    // is absent. That is why a change of LitParticles has to come through here.
    if (Flags & Flag::LitParticles) {
        const uint32_t usages[3] = {FMesh::UsageNormal, FMesh::UsageTangent, FMesh::UsageBinormal};
        for (uint32_t usage : usages) {
            if (!particlecluster::AddAttribute(Mesh, usage, FMesh::KIND_FLOAT3, vertices)) {
                particlecluster::NoMemory(this);
                Mesh->Exit();
                return;
            }
        }
    }
}

// Puts the farther particle first: with squared distances of 25 for a and 9 for b the result is
// -1. Squares order the same way as distances and save the root.
int FParticleCluster::StaticCompareParticles(const FParticle* a, const FParticle* b, FVector3* eye) {
    return particlecluster::EyeDistance(*b, *eye) < particlecluster::EyeDistance(*a, *eye) ? -1 : 1;
}

// Groups the particles by strand and puts the younger first within a strand, the same order
// UpdateMesh uses for beams.
int FParticleCluster::StaticCompareParticlesByAge(const FParticle* a, const FParticle* b, void*) {
    if (a->BeamIndex != b->BeamIndex) return a->BeamIndex < b->BeamIndex ? -1 : 1;
    return particlecluster::AgeKey(*a) < particlecluster::AgeKey(*b) ? -1 : 1;
}

// Sorts the live particles where the type or the caller asks for it, then fills the mesh for this
// buffer. The sort moves the records in the buffer itself, so a slot number taken earlier may name
// another particle afterwards.
void FParticleCluster::UpdateMesh(const FMatrix4& world, const FMatrix4& camera, int sort, int buffer) {
    if (!CheckBuffer(buffer)) return;
    // Set to 0 first, so each early return, here or in the fill methods, leaves no faces to draw
    // from an earlier update.
    FaceCount[buffer] = 0;
    if (!Mesh) return;
    const int32_t n = ParticleCount[buffer];
    FParticle* particles = Particles[buffer];
    FVector3 eye;
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    const FMatrix4 cameraWorld = camera * world;
    FtVec3TransformCoord(&eye, &origin, &cameraWorld);
    eye.z = -eye.z;
    if (n <= 0) return;
    // The layout must hold every live particle: a mesh replaced from outside,
    // or one InitMesh could not build, is left alone.
    const uint32_t per = Type == TYPE_SPRITES ? 4 : Type == TYPE_2SIDEDSPRITES ? 8 : Type == TYPE_BEAM ? 2 : 1;
    if (Type == TYPE_MESHES || Mesh->GetVertexCount() < per * uint32_t(n)) return;
    if (Type == TYPE_BEAM) {
        // Done whatever sort says, because FillBeam joins neighbours in the array and needs each
        // strand in one run, ordered by age.
        std::sort(particles, particles + n, [](const FParticle& a, const FParticle& b) {
            return a.BeamIndex != b.BeamIndex ? a.BeamIndex < b.BeamIndex
                                              : particlecluster::AgeKey(a) < particlecluster::AgeKey(b);
        });
    } else if (sort) {
        // Far to near, so that nearer transparent sprites are drawn over the ones behind them.
        std::sort(particles, particles + n, [&eye](const FParticle& a, const FParticle& b) {
            return particlecluster::EyeDistance(a, eye) > particlecluster::EyeDistance(b, eye);
        });
    }
    Mesh->Lock();
    if (Type == TYPE_POINTS) {
        for (int32_t i = 0; i < n; i++) *Mesh->GetVertexPtr(i) = particles[i].Position;
    } else if (Type == TYPE_BEAM) {
        FillBeam(buffer, eye);
    } else {
        FillSprites(world, camera, buffer, eye);
    }
    Mesh->Unlock();
    Mesh->RaiseMeshFlags(FMesh::FLAG_BOX_STALE);
}

// Writes four vertices for each sprite, or eight when two-sided, in the corner order of kCorners.
// Particles aligned to their velocity are placed one by one; the others go through TurnBlock in
// blocks. FaceCount is set at the very end, so leaving early draws nothing.
void FParticleCluster::FillSprites(const FMatrix4& world, const FMatrix4& camera, int buffer, const FVector3& eye) {
    const int32_t n = ParticleCount[buffer];
    const FParticle* particles = Particles[buffer];
    const bool twoSided = Type == TYPE_2SIDEDSPRITES;
    const uint32_t per = twoSided ? 8 : 4;
    const uint32_t vertices = per * uint32_t(n);
    FVector2* uv = particlecluster::Channel<FVector2>(Mesh, FMesh::UsageTexCoord, vertices);
    FVector4* color = particlecluster::Channel<FVector4>(Mesh, FMesh::UsageColor, vertices);
    const bool lit = (Flags & Flag::LitParticles) != 0;
    FVector3* normal = lit ? particlecluster::Channel<FVector3>(Mesh, FMesh::UsageNormal, vertices) : nullptr;
    FVector3* tangent = lit ? particlecluster::Channel<FVector3>(Mesh, FMesh::UsageTangent, vertices) : nullptr;
    FVector3* binormal = lit ? particlecluster::Channel<FVector3>(Mesh, FMesh::UsageBinormal, vertices) : nullptr;
    // A mesh set from outside may lack a channel or have it too short; everything written below
    // has been checked here.
    if (!uv || !color || (lit && (!normal || !tangent || !binormal))) return;
    FVector3* positions = Mesh->GetVertexPtr(0);
    // A grid side below 1 (stored data) counts as 1 for the coordinates.
    const uint32_t gridH = SubTexturesHorizontal > 1 ? uint32_t(SubTexturesHorizontal) : 1u;
    const uint32_t gridV = SubTexturesVertical > 1 ? uint32_t(SubTexturesVertical) : 1u;
    // With a single cell the coordinates InitMesh wrote remain in place and the loop writes none.
    const bool grid = uint32_t(SubTexturesHorizontal) > 1 || uint32_t(SubTexturesVertical) > 1;
    // The corners of a small grid's cells are worked out once for all particles.
    FVector2 table[particlecluster::kTableCells][4], own[4];
    const uint32_t cellCount = gridH * gridV;
    // The table pays off when there are at least as many particles as cells: a 4 x 4 grid uses it
    // from 16 particles on. The sides are tested on their own because the 32-bit product can wrap:
    // 16777217 x 256 comes out as 256.
    const uint32_t tableCells = grid && gridH <= particlecluster::kTableCells && gridV <= particlecluster::kTableCells &&
                                        cellCount <= particlecluster::kTableCells && cellCount <= uint32_t(n)
                                    ? cellCount
                                    : 0;
    for (uint32_t cell = 0; cell < tableCells; cell++) particlecluster::GridCell(cell, gridH, gridV, table[cell]);
    FMatrix4 viewWorld;
    FtMatrixMultiply(&viewWorld, &camera, &world);
    // Sprites facing the viewer take the camera's turn along with the world's; otherwise the
    // world's alone applies.
    const FMatrix4& turn = Alignment == ALIGNMENT_VIEWER ? viewWorld : world;
    particlecluster::TurnBlock block;
    for (int32_t i = 0; i < n; i++) {
        const FParticle& p = particles[i];
        const uint32_t f = per * uint32_t(i);
        FVector3* position = positions + f;
        FVector3 frame[3] = {};  // normal, first and second tangent axis (lit clusters)
        if (Alignment == ALIGNMENT_VELOCITY) {
            // A particle at rest has no direction: d is zero, side becomes zero and the four
            // corners fall on its position, so nothing is visible.
            FVector3 d = particlecluster::SafeNormal(p.Velocity);
            // t leads to the point on the line of motion closest to the eye, which makes s
            // perpendicular to d. For a particle at (0, 0, 5) moving along x and an eye at (3, 0,
            // 0), t is 3, s is (0, 0, 1), side is (0, 1, 0) and the normal (0, 0, -1) points back
            // at the eye.
            const float t = (eye - p.Position) | d;
            const FVector3 s = particlecluster::SafeNormal((p.Position + d * t) - eye);
            FVector3 side = s ^ d;
            frame[0] = side ^ d;
            frame[1] = d;
            frame[2] = side;
            // Halved because the corners lie on either side of the centre: Scale.x = 4 reaches 2
            // each way. The frame was saved beforehand, as it needs the unscaled vectors.
            d *= 0.5f * p.Scale.x;
            side *= 0.5f * p.Scale.y;
            position[0] = p.Position - d + side;
            position[1] = p.Position + d + side;
            position[2] = p.Position - d - side;
            position[3] = p.Position + d - side;
        } else {
            // The turns of the next block of particles are made together.
            const int j = i % particlecluster::kBlock;
            // The first particle of a block prepares the whole block. For 150 particles this
            // happens at 0, 64 and 128, with 64, 64 and 22 of them.
            if (j == 0) {
                const int count = std::min<int32_t>(n - i, particlecluster::kBlock);
                block.Fill(particles + i, count, turn);
                block.Place(particles + i, count);
            }
            const float(*m)[particlecluster::kBlock] = block.Placed;
            for (int k = 0; k < 4; k++) {
                position[k] = FVector3(block.Corner[k][0][j], block.Corner[k][1][j], block.Corner[k][2][j]);
            }
            if (lit) {
                // The unturned quad's own frame: it faces -z, with its width along x and its
                // height along y. This agrees with the frame of the velocity case, where the
                // normal is side ^ d.
                const FVector3 axes[3] = {{0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
                for (int k = 0; k < 3; k++) {
                    const FVector3& a = axes[k];
                    frame[k] = FVector3(m[0][j] * a.x + m[1][j] * a.y + m[2][j] * a.z,
                                        m[3][j] * a.x + m[4][j] * a.y + m[5][j] * a.z,
                                        m[6][j] * a.x + m[7][j] * a.y + m[8][j] * a.z);
                }
            }
        }
        if (twoSided) {
            // The back lies exactly on the front; only its winding and its lighting frame differ.
            for (int k = 0; k < 4; k++) position[4 + k] = position[k];
        }
        if (lit) {
            for (uint32_t k = 0; k < per; k++) {
                const float sign = k < 4 ? 1.0f : -1.0f;
                normal[f + k] = frame[0] * sign;
                tangent[f + k] = frame[1] * sign;
                binormal[f + k] = frame[2] * sign;
            }
        }
        if (grid) {
            const uint32_t cell = uint32_t(p.SubTexture);
            // Cells outside the table, or every cell when there is no table, are worked out into
            // own, which the next particle may overwrite.
            const FVector2* cells = cell < tableCells ? table[cell] : particlecluster::GridCell(cell, gridH, gridV, own);
            for (uint32_t k = 0; k < per; k++) uv[f + k] = cells[k % 4];
        }
        const FVector4 c(p.Color.r, p.Color.g, p.Color.b, p.Color.a);
        for (uint32_t k = 0; k < per; k++) color[f + k] = c;
    }
    FaceCount[buffer] = (twoSided ? 4 : 2) * n;
}

// Turns the sorted particles into ribbons, one for each strand, with two vertices per particle set
// apart across the line of sight. It relies on the order UpdateMesh has just made and rewrites the
// index list, since the strands can differ at each update.
void FParticleCluster::FillBeam(int buffer, const FVector3& eye) {
    const int32_t n = ParticleCount[buffer];
    const FParticle* particles = Particles[buffer];
    const uint32_t vertices = 2 * uint32_t(n);
    FVector2* uv = particlecluster::Channel<FVector2>(Mesh, FMesh::UsageTexCoord, vertices);
    FVector4* color = particlecluster::Channel<FVector4>(Mesh, FMesh::UsageColor, vertices);
    FMesh::Indices* indices = Mesh->GetFaceIndices();
    if (!uv || !color || !indices || indices->GetIndexCount() < 6 * uint32_t(n > 0 ? n - 1 : 0)) return;
    uint32_t* index = indices->GetIndexPtr();
    const uint32_t total = uint32_t(SpawnedTotal[buffer]);
    int32_t faces = 0;
    for (int32_t i = 0; i < n; i++) {
        const FParticle& p = particles[i];
        const FParticle* prev = i > 0 ? &particles[i - 1] : nullptr;
        const FParticle* next = i + 1 < n ? &particles[i + 1] : nullptr;
        FVector3 dir(0.0f, 0.0f, 0.0f);
        if (prev && next) {
            dir = next->Position - prev->Position;
        } else if (next) {
            dir = next->Position - p.Position;
        } else if (prev) {
            dir = p.Position - prev->Position;
        }
        // A lone particle, or neighbours at the same place, give the zero vector; the ribbon then
        // has no width at that point.
        dir = particlecluster::SafeNormal(dir);
        // Perpendicular both to the line from the eye and to the ribbon, so its flat side turns to
        // the viewer. Scale.y is the full width, half of it on each side.
        const FVector3 side = (particlecluster::SafeNormal(p.Position - eye) ^ dir) * (0.5f * p.Scale.y);
        *Mesh->GetVertexPtr(2 * i) = p.Position - side;
        *Mesh->GetVertexPtr(2 * i + 1) = p.Position + side;
        // Counting back from the total spawned keeps the texture fixed to the particles of a
        // growing strand. With 10 spawned the youngest has 10; after one more spawn it is second
        // in line and gets 11 - 1 = 10 again.
        const float v = float(total - uint32_t(i));
        uv[2 * i] = FVector2(0.0f, v);
        uv[2 * i + 1] = FVector2(1.0f, v);
        const FVector4 c(p.Color.r, p.Color.g, p.Color.b, p.Color.a);
        color[2 * i] = c;
        color[2 * i + 1] = c;
        // Only particles of the same strand are joined. Strands of 3 and 2 particles give 2 + 1
        // joints and 6 faces; the triangles are written without gaps, so the first FaceCount faces
        // are the ones to draw.
        if (next && next->BeamIndex == p.BeamIndex) {
            const uint32_t j = uint32_t(i);
            const uint32_t triangles[6] = {2 * j, 2 * j + 1, 2 * j + 2, 2 * j + 1, 2 * j + 3, 2 * j + 2};
            for (int k = 0; k < 6; k++) index[3 * faces + k] = triangles[k];
            faces += 2;
        }
    }
    FaceCount[buffer] = faces;
}

// Answers 0 for a wrong buffer number, without the warning CheckBuffer would log.
int32_t FParticleCluster::GetSpawnedTotal(int buffer) const {
    return (buffer >= 0 && buffer < BUFFER_COUNT) ? SpawnedTotal[buffer] : 0;
}

int32_t FParticleCluster::GetFaceCount(int buffer) const {
    return (buffer >= 0 && buffer < BUFFER_COUNT) ? FaceCount[buffer] : 0;
}

void FParticleCluster::SetShader(FShader* shader) { FtReplaceCounted(Shader, shader); }

void FParticleCluster::SetRefMesh(FMesh* mesh) { FtReplaceCounted(RefMesh, mesh); }

// A mesh given here is not laid out by InitMesh at this point. UpdateMesh checks its size and
// channels before filling it, and the next SetMaxParticleCount that accepts its count replaces it.
void FParticleCluster::SetMesh(FMesh* mesh) { FtReplaceCounted(Mesh, mesh); }

// Runs after the field has its new value and brings the derived state into line: the buffers and
// mesh for a new size, the mesh alone for a new type or lighting. The other properties are read
// afresh at their next use.
void FParticleCluster::PropertyChanged(FProperty* property) {
    FObject::PropertyChanged(property);
    if (!property) return;
    const FName name = property->GetName();
    if (name == FName("MaxParticleCount")) {
        SetMaxParticleCount(MaxParticleCount);
    } else if (name == FName("Type") || name == FName("LitParticles")) {
        InitMesh();
    }
}

void FParticleCluster::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        Load(archive);
    } else if (archive.IsStoring()) {
        // Load reads these values back in exactly this order. Live particles are not stored, so a
        // loaded cluster starts empty.
        archive << Flags << MaxParticleCount << Type << Alignment << SubTexturesHorizontal << SubTexturesVertical;
        archive << static_cast<const FObject*>(Shader) << static_cast<const FObject*>(RefMesh);
        archive << static_cast<int32_t>(Emitters.GetCount());
        for (int i = 0; i < Emitters.GetCount(); i++) archive << static_cast<const FObject*>(Emitters[i]);
        archive << static_cast<int32_t>(Operators.GetCount());
        for (int i = 0; i < Operators.GetCount(); i++) archive << static_cast<const FObject*>(Operators[i]);
    }
}

void FParticleCluster::Load(FArchive& archive) {
    // Everything is read and checked before the cluster changes, so a
    // damaged stream leaves the cluster as it was.
    uint32_t flags = 0;
    int32_t values[5] = {};  // MaxParticleCount, Type, Alignment, SubTexturesHorizontal, SubTexturesVertical
    archive >> flags;
    for (int32_t& value : values) archive >> value;
    // Tested here because SetMaxParticleCount would merely log a bad count, at a point where the
    // old contents are already gone.
    if (!archive.IsFailed() && (values[0] < 0 || values[0] > MAX_CAPACITY)) {
        archive.Fail(L"FParticleCluster: MaxParticleCount outside 0..65536");
    }
    FObject* shader = nullptr;
    FObject* refMesh = nullptr;
    FTArray<FParticleEmitter*> emitters(FMEM_HEAP_DEFAULT);
    FTArray<FParticleOperator*> operators(FMEM_HEAP_DEFAULT);
    emitters.SetGrow(particlecluster::kListGrow);
    operators.SetGrow(particlecluster::kListGrow);
    // Shared exit for each failed step: reports the reason unless the archive has failed already,
    // and releases the references read so far. The locals start null and the lists empty, so it
    // can be called at any point.
    auto fail = [&](const wchar_t* reason) {
        if (!archive.IsFailed()) archive.Fail(reason);
        if (shader) shader->Release();
        if (refMesh) refMesh->Release();
        particlecluster::ReleaseAll(emitters);
        particlecluster::ReleaseAll(operators);
    };
    if (archive.IsFailed()) return fail(nullptr);
    shader = archive.ReadObject();
    if (shader && !shader->IsKindOf(FShader::StaticGetClass())) {
        return fail(L"FParticleCluster: the shader reference is not a shader");
    }
    if (!archive.IsFailed()) refMesh = archive.ReadObject();
    if (refMesh && !refMesh->IsKindOf(FMesh::StaticGetClass())) {
        return fail(L"FParticleCluster: the reference mesh is not a mesh");
    }
    int32_t count = 0;
    archive >> count;
    // The count is checked before the loop trusts it: 1000 references need at least 4000 more
    // bytes.
    if (archive.IsFailed() ||
        !archive.CheckCount(count, particlecluster::kMinReferenceSize, L"FParticleCluster emitters")) {
        return fail(nullptr);
    }
    for (int32_t i = 0; i < count; i++) {
        FObject* object = archive.ReadObject();
        if (object && !object->IsKindOf(FParticleEmitter::StaticGetClass())) {
            // Not in the list yet, so fail would miss it and it has to be released here.
            object->Release();
            return fail(L"FParticleCluster: an emitter reference is not an emitter");
        }
        // Added before the archive is tested, so that fail releases this one too. A null reference
        // is kept as an empty place.
        emitters.PushBack(static_cast<FParticleEmitter*>(object));
        if (archive.IsFailed()) return fail(nullptr);
    }
    archive >> count;
    if (archive.IsFailed() ||
        !archive.CheckCount(count, particlecluster::kMinReferenceSize, L"FParticleCluster operators")) {
        return fail(nullptr);
    }
    for (int32_t i = 0; i < count; i++) {
        FObject* object = archive.ReadObject();
        if (object && !object->IsKindOf(FParticleOperator::StaticGetClass())) {
            object->Release();
            return fail(L"FParticleCluster: an operator reference is not an operator");
        }
        operators.PushBack(static_cast<FParticleOperator*>(object));
        if (archive.IsFailed()) return fail(nullptr);
    }

    // From here on nothing more is read, so the old contents can go.
    particlecluster::ReleaseAll(Operators);
    particlecluster::ReleaseAll(Emitters);
    FtSafeRelease(Shader);
    FtSafeRelease(Mesh);
    // With both capacities at 0, SetMaxParticleCount allocates anew even for an unchanged size, so
    // no old particle survives the load.
    FreeBuffers();
    MaxParticleCount = 0;
    Flags = flags;
    SetMaxParticleCount(values[0]);
    Type = values[1];
    Alignment = values[2];
    SubTexturesHorizontal = values[3];
    SubTexturesVertical = values[4];
    Shader = static_cast<FShader*>(shader);
    FMesh* previousRefMesh = RefMesh;
    RefMesh = static_cast<FMesh*>(refMesh);
    if (previousRefMesh) previousRefMesh->Release();
    // The references read from the archive pass to the members, hence no AddRef here. Emptying the
    // local lists afterwards, without releasing, completes the hand-over.
    for (int i = 0; i < emitters.GetCount(); i++) Emitters.PushBack(emitters[i]);
    for (int i = 0; i < operators.GetCount(); i++) Operators.PushBack(operators[i]);
    emitters.Empty(0);
    operators.Empty(0);
    // SetMaxParticleCount built its mesh before Type was replaced, so the layout is made again for
    // the loaded type.
    InitMesh();
    // The beam's texture coordinates count from this total, so they start over with the empty
    // buffers.
    SpawnedTotal[0] = SpawnedTotal[1] = 0;
}
