/*
 * Builds in code the small models, clip and particle system the theme suites play with, in place
 * of the real storages' art. A prop and its clip are a pair: both place the bone at (x, 1, 0), so
 * they have to be given the same x for the clip to start from the prop's rest. Parts get their
 * meshes and shaders first, and the local references are released afterwards, which leaves the
 * model holding them.
 */
#include "support/game/themefixtures.h"

#include "engine/app/simplemodel.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

FMatrix4 ThemeTranslation(float x, float y, float z) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, z);
    return m;
}

FSkeletalModel* BuildThemeProp(TestObjectMaker& maker, const std::string& name, float x,
                               const std::vector<std::string>& tags) {
    FSkeleton* skeleton = maker.Make<FSkeleton>((name + "Skeleton").c_str());
    skeleton->AddBone(FName("Root"), FName::NONE);
    skeleton->GetBone(0)->SetTransform(ThemeTranslation(x, 1, 0));
    // The skeleton made this bone itself in AddBone, so the maker learns of it only through Adopt.
    maker.Adopt(skeleton->GetBone(0));
    FSkeletalModel* model = maker.Make<FSkeletalModel>(name.c_str());
    model->SetSkeleton(skeleton);
    FWiiShader* shader = maker.Make<FWiiShader>((name + "Shader").c_str());
    // The quad is laid out where it rests in the world, not around the bone: x = 3 gives 2 to 4
    // across and 0 to 2 up.
    FMesh* mesh = BuildTestQuad(maker, (name + "Quad").c_str(), x - 1.0f, 0.0f, x + 1.0f, 2.0f, 0.0f);
    auto* part = static_cast<FModel::SkeletalModelPart*>(
        model->GetPart(0, model->AddPart(FName((name + "Mesh").c_str()), mesh, shader)));
    // Undoes the bone's rest, so the resting board stays where its vertices are. With x = 3 the
    // bone's (3, 1, 0) and this (-3, -1, 0) cancel; a clip with dx = 2 ends at (5, 1, 0) and
    // carries the board to 4 to 6.
    part->InverseBindMatrices.PushBack(ThemeTranslation(-x, -1, 0));
    for (const std::string& tag : tags) model->AddTag(0, FName(tag.c_str()), ThemeTranslation(0.5f, 2.0f, 0));
    mesh->Release();
    shader->Release();
    skeleton->Release();
    return model;
}

FSkeletalAnimation* BuildThemeClip(TestObjectMaker& maker, const char* name, float duration, float x, float dx) {
    FSkeletalAnimation* clip = maker.Make<FSkeletalAnimation>(name);
    clip->Duration = duration;
    const float times[2] = {0.0f, duration};
    const FMatrix4 keys[2] = {ThemeTranslation(x, 1, 0), ThemeTranslation(x + dx, 1, 0)};
    // The count 2 has to match both arrays, and track 0 is the prop's only bone.
    clip->SetTrack(0, 2, times, keys);
    return clip;
}

FParticleSystem* BuildThemeSystem(StorageBuilder& builder, const std::string& name) {
    FParticleSystem* system = builder.Add<FParticleSystem>(name.c_str());
    system->AddEmitter(builder.Add<FParticleEmitter>((name + ".First").c_str()));
    system->AddEmitter(builder.Add<FParticleEmitter>((name + ".Second").c_str()));
    system->Play();
    return system;
}

FSimpleModel* BuildThemeScenery(TestObjectMaker& maker, const std::string& name, const std::vector<std::string>& parts) {
    FSimpleModel* scenery = maker.Make<FSimpleModel>(name.c_str());
    for (size_t i = 0; i < parts.size(); i++) {
        FWiiShader* shader = maker.Make<FWiiShader>((parts[i] + "Shader").c_str());
        // Each part lies one unit deeper than the last, at z 30, 31, 32 and so on, so no two share
        // a plane and all stay behind props at z 0.
        FMesh* mesh = BuildTestQuad(maker, (parts[i] + "Quad").c_str(), -50, -5, 50, 50, 30.0f + float(i));
        scenery->AddPart(FName(parts[i].c_str()), mesh, shader);
        mesh->Release();
        shader->Release();
    }
    return scenery;
}

FSimpleModel* BuildThemeBoard(TestObjectMaker& maker, const std::string& name, float x) {
    FSimpleModel* model = maker.Make<FSimpleModel>(name.c_str());
    FWiiShader* shader = maker.Make<FWiiShader>((name + "Shader").c_str());
    shader->SetColors(FVector4(1, 1, 1, 1), FVector4(1, 1, 1, 1), FVector4(0, 0, 0, 1), FVector4(0.1f, 0.1f, 0.1f, 1));
    FMesh* mesh = BuildTestQuad(maker, (name + "Quad").c_str(), -1.0f, -1.0f, 1.0f, 1.0f, 0.0f);
    const int index = model->AddPart(FName((name + "Mesh").c_str()), mesh, shader);
    // Unlike the prop, the quad is centred on the origin and only this transform places it: x = 4
    // puts the board at 3 to 5 across and 0 to 2 up.
    static_cast<FModel::SimpleModelPart*>(model->GetPart(0, index))->SetTransform(ThemeTranslation(x, 1, 0));
    mesh->Release();
    shader->Release();
    return model;
}
