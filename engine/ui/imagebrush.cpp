/*
 * Draws a rectangle of texels by stretching a shared unit quad over the target and mapping its
 * texture coordinates through a matrix. The rectangle is held as edges and as sides: the
 * constructor that takes edges and the loading code derive the sides, while an edit through the
 * reflected properties derives Right and Bottom from the sides. DrawRect reads the edges alone, so
 * code that writes Width or Height directly changes nothing on screen until the edges follow. The
 * quad belongs to the class, is made by a constructor when there is none yet, and is released in
 * StaticExitClass.
 */
#include "engine/ui/imagebrush.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/intproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/core/structproperty.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FImageBrush, FBrush)

FMesh* FImageBrush::ms_pMesh = nullptr;
FGraphicsProgram* FImageBrush::ms_pVertexProgram = nullptr;
FGraphicsProgram* FImageBrush::ms_pFragmentProgram = nullptr;

namespace imagebrush {
// A side from two stored edges; wraps like the console's 32-bit arithmetic
// instead of overflowing.
int32_t Side(int32_t from, int32_t to) {
    // Unsigned subtraction is defined to wrap, where signed overflow would be undefined behaviour:
    // from -1 to 2147483647 gives 0x7FFFFFFF - 0xFFFFFFFF = 0x80000000, which is -2147483648 as a
    // side.
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}
// Undoes Side even after a wrap: -1 plus the side -2147483648 gives 0x7FFFFFFF again, the edge it
// came from.
int32_t Edge(int32_t from, int32_t side) {
    return static_cast<int32_t>(static_cast<uint32_t>(from) + static_cast<uint32_t>(side));
}
}  // namespace imagebrush

FImageBrush::FImageBrush()
    : Reserved(0),
      Texture(nullptr),
      Left(0),
      Top(0),
      Right(1),
      Bottom(1),
      Color(1.0f, 1.0f, 1.0f, 1.0f),
      SrcBlendFactor(5),
      DstBlendFactor(6),
      Width(1),
      Height(1) {
    StaticMakeMesh();
}

// Right and Bottom lie one past the last texel, so left 16 and right 48 give a Width of 32. The
// order of the edges is not checked: a right edge below the left one gives a negative side and a
// mirrored picture.
FImageBrush::FImageBrush(FTexture* texture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         const FVector4& color)
    : Reserved(0),
      Texture(texture),
      Left(left),
      Top(top),
      Right(right),
      Bottom(bottom),
      Color(color.x, color.y, color.z, color.w),
      SrcBlendFactor(5),
      DstBlendFactor(6),
      Width(imagebrush::Side(left, right)),
      Height(imagebrush::Side(top, bottom)) {
    // The brush takes a reference of its own, matched by the release in the destructor; the
    // caller's reference is left alone.
    if (Texture) Texture->AddRef();
    StaticMakeMesh();
}

FImageBrush::~FImageBrush() { FtSafeRelease(Texture); }

void FImageBrush::StaticMakeMesh() {
    if (!ms_pMesh) ms_pMesh = StaticCreateUnitQuad();
}

void FImageBrush::StaticInitClass() {
    FName texture("Texture");
    new (ms_pClass, texture, FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FImageBrush, Texture), texture, FTexture::StaticGetClass(), 0);
    // The reflected sides are Width and Height, and Right and Bottom are not reflected at all. An
    // edit therefore leaves the edges stale until PropertyChanged runs.
    new (ms_pClass, FName("x"), FName::NONE, 0) FIntProperty(FPROPERTY_OFFSET(FImageBrush, Left), texture, 0);
    new (ms_pClass, FName("y"), FName::NONE, 0) FIntProperty(FPROPERTY_OFFSET(FImageBrush, Top), texture, 0);
    new (ms_pClass, FName("w"), FName::NONE, 0) FIntProperty(FPROPERTY_OFFSET(FImageBrush, Width), texture, 0);
    new (ms_pClass, FName("h"), FName::NONE, 0) FIntProperty(FPROPERTY_OFFSET(FImageBrush, Height), texture, 0);
    // The colour's struct is looked up by name, so it has to be registered before this class is
    // set up.
    FStruct* color = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FColorVec4"), FName::NONE, 1, -1));
    new (ms_pClass, FName("Color"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FImageBrush, Color), FName("Brush"), color, 0);
    const char* factors[] = {"Zero",     "One",         "SrcColor", "InvSrcColor", "SrcAlpha",
                             "InvSrcAlpha", "DstAlpha", "InvDstAlpha", "DstColor", "InvDstColor"};
    FTArray<FEnumProperty::Enumerator> enumerators(FMEM_HEAP_DEFAULT);
    for (int i = 0; i < 10; i++) {
        FEnumProperty::Enumerator enumerator;
        enumerator.Name = FName(factors[i]);
        // The codes start at 1, not 0: "SrcAlpha" at index 4 becomes 5 and "InvSrcAlpha" at index
        // 5 becomes 6, the defaults both constructors set. Reordering the names would change the
        // meaning of stored factors.
        enumerator.Value = i + 1;
        enumerators.PushBack(enumerator);
    }
    FName blending("Blending");
    new (ms_pClass, FName("SrcBlendFactor"), FName::NONE, 0)
        FEnumProperty(FPROPERTY_OFFSET(FImageBrush, SrcBlendFactor), blending, enumerators, 0);
    new (ms_pClass, FName("DstBlendFactor"), FName::NONE, 0)
        FEnumProperty(FPROPERTY_OFFSET(FImageBrush, DstBlendFactor), blending, enumerators, 0);
}

void FImageBrush::StaticExitClass() {
    FtSafeRelease(ms_pMesh);
    FtSafeRelease(ms_pVertexProgram);
    FtSafeRelease(ms_pFragmentProgram);
}

void FImageBrush::SetTexture(FTexture* texture) {
    // Taking the new reference first matters when the same texture is set again: releasing first
    // could free it if the brush held the last reference.
    if (texture) texture->AddRef();
    FTexture* previous = Texture;
    Texture = texture;
    if (previous) previous->Release();
}

void FImageBrush::PropertyChanged(FProperty* property) {
    FBrush::PropertyChanged(property);
    if (!property) return;
    const FName name = property->GetName();
    // These are the reflected names, not the member names, and must match those given in
    // StaticInitClass. With Left 16 and Width 32, setting "x" to 20 moves Right from 48 to 52: the
    // side is kept and the far edge follows.
    if (name == FName("x") || name == FName("y") || name == FName("w") || name == FName("h")) {
        Right = imagebrush::Edge(Left, Width);
        Bottom = imagebrush::Edge(Top, Height);
    }
}

void FImageBrush::Serialize(FArchive& archive) {
    FBrush::Serialize(archive);
    if (archive.IsLoading()) {
        // This class's part is read into locals and assigned only once all of it has arrived, so a
        // record that ends early leaves these members as they were.
        uint32_t reserved = 0;
        archive >> reserved;
        if (archive.IsFailed()) return;
        FObject* object = archive.ReadObject();
        // A null reference passes this test and is valid: it loads a brush without a texture,
        // which DrawRect skips.
        if (object && !object->IsKindOf(FTexture::StaticGetClass())) {
            object->Release();
            wchar_t reason[160];
            FtStrPrintFW(reason, 160, L"FImageBrush %hs: the texture reference is not a texture",
                         static_cast<const char*>(GetName()));
            archive.Fail(reason);
            return;
        }
        int32_t edges[4] = {0, 0, 0, 0};
        float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        int32_t factors[2] = {0, 0};
        for (int32_t& edge : edges) archive >> edge;
        for (float& channel : color) archive >> channel;
        for (int32_t& factor : factors) archive >> factor;
        if (archive.IsFailed()) {
            // The texture has been read but not yet handed to the brush, so its reference must be
            // given back here.
            if (object) object->Release();
            return;
        }
        Reserved = reserved;
        FTexture* previous = Texture;
        Texture = static_cast<FTexture*>(object);
        if (previous) previous->Release();
        Left = edges[0];
        Top = edges[1];
        Right = edges[2];
        Bottom = edges[3];
        Color = FColorVec4(color[0], color[1], color[2], color[3]);
        SrcBlendFactor = factors[0];
        DstBlendFactor = factors[1];
        // The sides are not in the record; they are derived again so that a later edit of "x" or
        // "y" starts from the loaded rectangle.
        Width = imagebrush::Side(Left, Right);
        Height = imagebrush::Side(Top, Bottom);
    } else if (archive.IsStoring()) {
        archive << Reserved;
        archive.WriteObject(Texture);
        // The order must stay that of the reading loops above: four edges, four colour channels,
        // two factors.
        archive << Left << Top << Right << Bottom;
        archive << Color.r << Color.g << Color.b << Color.a;
        archive << SrcBlendFactor << DstBlendFactor;
    }
}

void FImageBrush::DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) {
    if (!Texture || width == 0.0f || height == 0.0f) return;
    FGraphicsDevice* device = scene ? scene->GetGraphicsDevice() : nullptr;
    // A texture without texels has no rectangle to choose.
    if (!device || !ms_pMesh || Texture->GetWidth() == 0 || Texture->GetHeight() == 0) return;
    const float w = static_cast<float>(Texture->GetWidth());
    const float h = static_cast<float>(Texture->GetHeight());
    // The edges as floats, so a damaged rectangle cannot overflow.
    const float left = static_cast<float>(Left), top = static_cast<float>(Top);
    FMatrix4 scaling, translation, textureMatrix;
    // Scaling comes first so that the offset itself is not scaled. For a 256 x 128 texture and the
    // rectangle (64, 32)-(128, 96) the scale is (0.25, 0.5) and the offset (0.25, 0.25), so u runs
    // from 0.25 to 0.5 and v from 0.25 to 0.75.
    FtMatrixScaling(&scaling, (static_cast<float>(Right) - left) / w, (static_cast<float>(Bottom) - top) / h, 1.0f);
    FtMatrixTranslation(&translation, left / w, top / h, 0.0f);
    FtMatrixMultiply(&textureMatrix, &scaling, &translation);

    const float modulate[4] = {2.0f, 2.0f, 0.0f, 0.0f};
    const float off[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 40, modulate, 1);
    // Constants persist on the device between draws, so the other three stages are switched off
    // explicitly instead of inheriting what an earlier draw left.
    for (uint32_t stage = 41; stage <= 43; stage++) {
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, stage, off, 1);
    }
    StaticSetMatrices(device, scene, width, height, transform);
    const float color[4] = {Color.r, Color.g, Color.b, Color.a};
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 31, color, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 30, color, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 33, off, 1);
    device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 50, textureMatrix, 4);
    device->SetTexture(0, Texture, 0);
    device->DrawMesh(ms_pMesh, 0, 0xFFFFFFFFu, -1, 0);
    // Unbinding the texture keeps it from leaking into a later draw that sets no texture of its
    // own.
    device->SetTexture(0, nullptr, 0);
}
