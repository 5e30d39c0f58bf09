// An entity's instance of a simple model: per part also a transform, and the
// entity's own collision geometry and material (the model's at first), which
// the model overlap test prefers to the model's.
#pragma once

#include "engine/app/modelinstance.h"

class FGeometry;
class FMaterial;

class FSimpleModelInstance : public FModelInstance {
    FDECLARE_CLASS(FSimpleModelInstance, FModelInstance)

public:
    class SimplePart : public Part {
    public:
        SimplePart() : Transform(FMatrix4::IDENTITY) {}
        const FMatrix4& GetTransform() const { return Transform; }
        void SetTransform(const FMatrix4& transform) { Transform = transform; }

        FMatrix4 Transform;
    };

    FSimpleModelInstance();
    ~FSimpleModelInstance() override;

    // Resets, then mirrors the simple model's levels, parts, geometry and
    // material. Anything but a simple model is refused with a logged error
    // and leaves the instance empty.
    void Init(FModel* model) override;
    // The base's reset, then geometry and material are released.
    void Reset() override;

    FGeometry* GetGeometry() const { return m_pGeometry; }
    FMaterial* GetMaterial() const { return m_pMaterial; }
    // Replace the counted references (the new one is taken first).
    void SetGeometry(FGeometry* geometry);
    void SetMaterial(FMaterial* material);

private:
    FGeometry* m_pGeometry;
    FMaterial* m_pMaterial;
};
