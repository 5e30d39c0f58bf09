/*
 * Carries what the themes share: a signpost that shows the level time and swings round between
 * editing and playing, a bird placed on it, the level's environment values and the record of found
 * gimmicks. A loader job fills the models, EventJobDone builds instances that can be posed on
 * their own, and Spawned gives each a carrier entity. Tick advances the clocks and starts swings
 * and flights; PreDraw turns those times into poses and is also where a swing or flight ends, so
 * the two must both run. A theme such as ZBWiiSpace chains to these methods and adds its props.
 */
#include "game/themes/zbwiitheme.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiplaymode.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"

// The base is never made by its class: its class record holds the plain
// object constructor, so only the theme classes make themes.
FIMPLEMENT_CLASS_CONSTRUCTOR(ZBWiiTheme, ZBWiiEntity, FObject)

namespace zbwiitheme {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
// The signpost's turning bone.
constexpr int kSignBone = 1;
// In the order UpdateShader fills them: tens of minutes, minutes, tens of seconds, seconds.
const char* const kDigitParts[ZBWiiTheme::DIGIT_COUNT] = {"SignNumber1Mesh", "SignNumber2Mesh", "SignNumber3Mesh",
                                                          "SignNumber4Mesh"};
// Shown only where IsHelmetTheme holds; EventJobDone hides them in the other themes.
const char* const kHelmetParts[3] = {"BirdHelmBlackMesh", "BirdHelmWhiteMesh", "BirdHelmGlassMesh"};
// The classes that record a gimmick, by their theme number (the bit set).
const char* const kGimmickClasses[ZBWiiTheme::GIMMICK_THEME_COUNT] = {
    "ZBWiiCaribbean", "ZBWiiCrystal", "ZBWiiDesert", "ZBWiiLava", "ZBWiiGreenLand", "ZBWiiIce", "ZBWiiSpace"};
// The editor is included because Tick watches there for the cursor on the sign and for the change
// between editing and playing.
constexpr uint32_t kTickAlways = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;

}  // namespace zbwiitheme

// Makes an instance with a skeleton of its own. Posing writes into the bones, so instances that
// shared one skeleton would overwrite each other's pose. Returns null without a model; if the
// clone fails, the instance keeps the skeleton Init gave it.
FSkeletalModelInstance* ZBWiiTheme::StaticMakeInstance(FObject* outer, FSkeletalModel* model) {
    if (!model) return nullptr;
    FSkeletalModelInstance* instance =
        new (outer, FName::NONE, FName::NONE, FObject::FLAG_ANONYMOUS) FSkeletalModelInstance();
    if (!instance) return nullptr;
    instance->Init(model);
    if (FSkeleton* shared = instance->GetSkeleton()) {
        if (FObject* copy = shared->Clone(FName::NONE, FName::NONE, outer, 1, 1)) {
            instance->SetSkeleton(static_cast<FSkeleton*>(copy));
            // The instance keeps the copy from here on, so the reference that came with the clone
            // is dropped.
            copy->Release();
        }
        // The skeleton is asked for again because it may be the clone by now; the palettes must
        // have room for its bones.
        FtSizeSkinPalettes(instance, uint32_t(instance->GetSkeleton()->GetBoneCount()));
    }
    return instance;
}

// A package starts empty and stopped. Loading fills the model, building the instance and spawning
// the entity, so code that uses one has to allow for the later members still being null.
ZBWiiTheme::ModelPackage::ModelPackage()
    : Model(nullptr), Instance(nullptr), Animation(nullptr), Entity(nullptr), PSysWindows(1), Playing(0) {
    PSysWindows.SetGrow(8);
}

ZBWiiTheme::ZBWiiTheme() : ZBWiiTheme(nullptr) {}

ZBWiiTheme::ZBWiiTheme(FObjectLoader::Job* job)
    : m_pSignModel(nullptr), m_pSignInstance(nullptr), m_pSignEntity(nullptr), m_mSignBoneRest(FMatrix4::IDENTITY),
      m_iBirdTag(-1), m_apDigitShader{nullptr, nullptr, nullptr, nullptr}, m_pBirdModel(nullptr),
      m_pBirdInstance(nullptr), m_pBirdEntity(nullptr), m_pBirdAnimation(nullptr), m_iBirdState(BIRD_RESTING),
      m_fBirdTime(0.0f), m_afSwingAngle{0.0f, 0.0f, 0.0f}, m_fSwingTime(0.0f), m_fClock(0.0f), m_bSwinging(0),
      m_bSignEditSide(1) {
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    // Without a job nothing is queued; the models stay null, and building and drawing pass over
    // the sign and the bird.
    if (!job) return;
    // The loader writes into these members through the cast pointers, so the theme has to stay
    // alive and in place until the job is done.
    job->LoadResource("Bird", "BirdModel", reinterpret_cast<FObject**>(&m_pBirdModel));
    job->LoadResource("Bird", "BirdAnimation", reinterpret_cast<FObject**>(&m_pBirdAnimation));
}

ZBWiiTheme::~ZBWiiTheme() {
    FtSafeRelease(m_pBirdAnimation);
    FtSafeRelease(m_pBirdEntity);
    FtSafeRelease(m_pBirdInstance);
    FtSafeRelease(m_pBirdModel);
    FtSafeRelease(m_pSignEntity);
    FtSafeRelease(m_pSignInstance);
    for (FWiiShaderInstance*& digit : m_apDigitShader) FtSafeRelease(digit);
    FtSafeRelease(m_pSignModel);
}

void ZBWiiTheme::Serialize(FArchive& archive) { ZBWiiEntity::Serialize(archive); }

// This and the Start and Stop below name a class further up than ZBWiiEntity, so a version in
// ZBWiiEntity would not run.
void ZBWiiTheme::PostLoad() { FObject::PostLoad(); }

void ZBWiiTheme::Start() { FEntity::Start(); }

void ZBWiiTheme::Stop() { FEntity::Stop(); }

// Nothing to take back at this level; ZBWiiSpace removes its particle systems in its override and
// then calls this.
void ZBWiiTheme::CleanUp() {}

// ---- building and spawning -------------------------------------------------------------

// The loader completes jobs on the main thread in this game, so building
// here needs no lock against the frame loop.
void ZBWiiTheme::EventJobDone(FObject*, void*) {
    using namespace zbwiitheme;
    // The instance check makes a second call harmless here: the sign is built once, and its rest
    // transform is not read again after a swing has turned the bone.
    if (m_pSignModel && !m_pSignInstance) {
        m_pSignInstance = StaticMakeInstance(this, m_pSignModel);
        if (m_pSignInstance) {
            FSkeleton* skeleton = m_pSignInstance->GetSkeleton();
            if (skeleton && kSignBone < skeleton->GetBoneCount()) {
                // Saved before any swing; PoseSign multiplies its turn with this matrix instead of
                // with the bone's current state.
                m_mSignBoneRest = skeleton->GetBone(kSignBone)->GetTransform();
            }
            m_iBirdTag = m_pSignModel->FindTag(FName("Bird"));
        }
    }
    for (int digit = 0; digit < DIGIT_COUNT; digit++) {
        if (!m_apDigitShader[digit]) {
            // Each digit gets a shader instance of its own, because each one shifts the number
            // strip by a different amount.
            m_apDigitShader[digit] = static_cast<FWiiShaderInstance*>(FObject::StaticConstructObject(
                FWiiShaderInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, FObject::FLAG_ANONYMOUS));
        }
        FWiiShaderInstance* shader = m_apDigitShader[digit];
        const int index = m_pSignModel ? m_pSignModel->FindPart(0, FName(kDigitParts[digit])) : -1;
        FModelInstance::Part* part = m_pSignInstance && index >= 0 ? m_pSignInstance->GetPart(0, index) : nullptr;
        if (!shader || !part) continue;
        FShader* source = part->GetShader();
        // The part's original shader is read and used for Init before the instance replaces it on
        // the next line.
        if (source && source->IsKindOf(FWiiShader::StaticGetClass())) shader->Init(static_cast<FWiiShader*>(source));
        part->SetShaderInstance(shader);
    }
    if (m_pBirdModel && !m_pBirdInstance) {
        m_pBirdInstance = StaticMakeInstance(this, m_pBirdModel);
        if (m_pBirdInstance) {
            const bool helmet = IsHelmetTheme();
            for (const char* name : kHelmetParts) {
                const int index = m_pBirdModel->FindPart(0, FName(name));
                FModelInstance::Part* part = index >= 0 ? m_pBirdInstance->GetPart(0, index) : nullptr;
                if (!part) continue;
                if (helmet) {
                    part->RaisePartFlags(FModel::PART_VISIBLE);
                } else {
                    part->ClearPartFlags(FModel::PART_VISIBLE);
                }
            }
            // The clip must drive the instance's own skeleton, since that is the one
            // FtPoseSkeletalParts draws from in PreDraw.
            if (m_pBirdAnimation) m_pBirdAnimation->SetSkeleton(m_pBirdInstance->GetSkeleton());
        }
    }
    RaiseEntityFlags(kTickAlways);
}

// Unlike StaticMakeInstance alone, this leaves the parts with a valid pose before the first frame
// that animates them.
FSkeletalModelInstance* ZBWiiTheme::MakeOwnInstance(FObject* outer, FSkeletalModel* model) {
    FSkeletalModelInstance* instance = StaticMakeInstance(outer, model);
    // Posed at rest: a prop that waits for the pointer is drawn in place.
    if (instance) FtPoseSkeletalParts(model, instance);
    return instance;
}

// Wraps a model and its instance in a plain entity placed at the origin without rotation; later
// movement goes through SetModelOffset. Returns null if the model, the instance or the level is
// missing, so callers can pass unloaded members. The theme stores the result and releases it in
// its destructor.
ZBWiiEntity* ZBWiiTheme::SpawnCarrier(FSkeletalModel* model, FSkeletalModelInstance* instance) {
    FLevel* level = GetLevel();
    if (!model || !instance || !level) return nullptr;
    ZBWiiEntity* carrier = static_cast<ZBWiiEntity*>(
        FObject::StaticConstructObject(ZBWiiEntity::StaticGetClass(), level, FName::NONE, FName::NONE, 0));
    if (!carrier) return nullptr;
    // Storage, model and instance are set before SpawnEntity, so the entity enters the level
    // complete.
    carrier->SetStorage(level->GetStorage());
    carrier->SetModel(model);
    carrier->SetModelInstance(instance);
    level->SpawnEntity(carrier, nullptr, FVector3(0.0f, 0.0f, 0.0f), FQuaternion(0.0f, 0.0f, 0.0f, 1.0f), -1);
    return carrier;
}

void ZBWiiTheme::Spawned() {
    FEntity::Spawned();
    // Spawned again, the theme keeps the carriers it already has.
    if (!m_pSignEntity) m_pSignEntity = SpawnCarrier(m_pSignModel, m_pSignInstance);
    if (!m_pBirdEntity) m_pBirdEntity = SpawnCarrier(m_pBirdModel, m_pBirdInstance);
}

void ZBWiiTheme::Destroyed() {
    // Takes the carriers out of play, but the members keep their references until the destructor.
    if (m_pBirdEntity) m_pBirdEntity->Destroy(0);
    if (m_pSignEntity) m_pSignEntity->Destroy(0);
    FEntity::Destroyed();
}

// ---- ticking ---------------------------------------------------------------------------

bool ZBWiiTheme::IsExactly(const char* className) const {
    FClass* wanted = FClass::StaticFindClass(className);
    return wanted && GetClass() == wanted;
}

bool ZBWiiTheme::IsHelmetTheme() const {
    // A negative value means not yet decided. The class of an object does not change, so the two
    // lookups by name are done once and the answer is kept.
    if (m_iHelmet < 0) m_iHelmet = IsExactly("ZBWiiSpace") || IsExactly("ZBWiiCrystal") ? 1 : 0;
    return m_iHelmet != 0;
}

// Also restarts a bird that is already in the air: the time goes back to 0 and the clip is rewound
// along with it.
void ZBWiiTheme::StartFlight() {
    m_iBirdState = BIRD_FLYING;
    m_fBirdTime = 0.0f;
    if (m_pBirdAnimation) m_pBirdAnimation->Reset();
}

void ZBWiiTheme::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiitheme;
    FEntity::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    // A theme without a level counts as being edited.
    const bool stopped = !level || level->IsEditor();
    const bool helmet = IsHelmetTheme();
    // While editing, pointing at the sign sends the bird off. The state test keeps a cursor that
    // rests on the sign from restarting the flight on each tick; in helmet themes the bird stays
    // put.
    if (stopped && m_iBirdState == BIRD_RESTING && !helmet && m_pSignEntity) {
        FGame* owner = level ? level->GetGame() : nullptr;
        ZBWiiGame* game = owner && owner->IsKindOf(ZBWiiGame::StaticGetClass()) ? static_cast<ZBWiiGame*>(owner) : nullptr;
        FUserManager* users = FtGetUserManager();
        if (game && users) {
            // The user list is locked for the whole loop, so the count and the users fetched by
            // index belong together.
            FLocked locked(users);
            for (int i = 0; i < users->GetUserCount(); i++) {
                FUser* user = users->GetUser(i);
                FObject* data = user ? user->GetUserData() : nullptr;
                if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
                ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor();
                if (!cursor) continue;
                const FRay ray = game->GetCursorRay(cursor->GetPosition());
                if (m_pSignEntity->Intersect(ray, 0.0f, nullptr, nullptr)) {
                    StartFlight();
                    // One cursor on the sign is enough; the rest need no test.
                    break;
                }
            }
        }
    }
    // A change of mode during a swing waits: the side is compared again only once PreDraw has
    // ended the running swing, so the sign does not jump.
    if (!m_bSwinging) {
        bool turned = false;
        if (m_bSignEditSide && !stopped) {
            // Start, middle and end of the half turn. Start and end lie exactly opposite, so the
            // quarter turn in between settles which way the sign goes round; the way back runs
            // through the same angles in reverse.
            m_afSwingAngle[0] = 0.0f, m_afSwingAngle[1] = kHalfPi, m_afSwingAngle[2] = kPi;
            m_bSignEditSide = 0;
            turned = true;
        } else if (!m_bSignEditSide && stopped) {
            m_afSwingAngle[0] = kPi, m_afSwingAngle[1] = kHalfPi, m_afSwingAngle[2] = 0.0f;
            m_bSignEditSide = 1;
            turned = true;
        }
        if (turned) {
            m_fSwingTime = 0.0f;
            m_bSwinging = 1;
            // Makes PoseSign compute the bone again even if the sign had come to rest.
            m_bSignSettled = false;
            if (m_pBirdAnimation && !helmet) StartFlight();
        }
    }
    if (m_bSwinging) m_fSwingTime += dt;
    if (m_iBirdState == BIRD_FLYING) m_fBirdTime += dt;
    // The common clock runs in every mode and is not reset here; ZBWiiSpace derives its station,
    // first planet and sign bob from it.
    m_fClock += dt;
}

// ---- drawing ---------------------------------------------------------------------------

void ZBWiiTheme::PoseSign() {
    using namespace zbwiitheme;
    // At rest the bone still holds the last transform, so only the parts need posing.
    if (m_bSignSettled && !m_bSwinging) {
        FtPoseSkeletalParts(m_pSignModel, m_pSignInstance);
        return;
    }
    // Each half of the swing covers one pair of angles. At x = 0.25, s is 0.5, halfway from the
    // first angle to the middle one; at x = 0.75 it is halfway from the middle to the last. The
    // clamp holds the end angle when a frame overshoots.
    const float x = m_fSwingTime / SWING_TIME;
    float a, b, s;
    if (x <= 0.5f) {
        a = m_afSwingAngle[0], b = m_afSwingAngle[1];
        s = std::clamp(2.0f * x, 0.0f, 1.0f);
    } else {
        a = m_afSwingAngle[1], b = m_afSwingAngle[2];
        s = std::clamp(2.0f * (x - 0.5f), 0.0f, 1.0f);
    }
    FMatrix4 from, to, blend;
    FtMatrixRotationY(&from, a);
    FtMatrixRotationY(&to, b);
    blend.BlendParameter(from, to, s, 1);
    // Rebuilt from its three axes (the columns), each of unit length, without translation.
    FMatrix4 r = FMatrix4::IDENTITY;
    for (int col = 0; col < 3; col++) {
        const float len = std::sqrt(blend.m[0][col] * blend.m[0][col] + blend.m[1][col] * blend.m[1][col] +
                                    blend.m[2][col] * blend.m[2][col]);
        // Unit length keeps the blend from scaling the sign; a column of length zero is copied as
        // it is to avoid a division by zero.
        for (int row = 0; row < 3; row++) r.m[row][col] = len > 0.0f ? blend.m[row][col] / len : blend.m[row][col];
    }
    if (FSkeleton* skeleton = m_pSignInstance->GetSkeleton(); skeleton && kSignBone < skeleton->GetBoneCount()) {
        FMatrix4 posed;
        // The turn comes before the rest transform, so the sign rotates about its bone's own
        // origin and stays where it stands.
        FtMatrixMultiply(&posed, &r, &m_mSignBoneRest);
        skeleton->GetBone(kSignBone)->SetTransform(posed);
    }
    // The swing ends only after the pose for its full time was written above, so the settled sign
    // keeps exactly the end angle.
    if (m_fSwingTime >= SWING_TIME) m_bSwinging = 0;
    m_bSignSettled = !m_bSwinging;
    FtPoseSkeletalParts(m_pSignModel, m_pSignInstance);
}

void ZBWiiTheme::PreDraw(const unsigned long long& frame) {
    FEntity::PreDraw(frame);
    FLevel* level = GetLevel();
    if (m_pSignModel && m_pSignInstance) {
        // Must come before the bird is placed below: the tag it sits on moves with the sign's
        // pose.
        PoseSign();
        // Digits change only outside the editor, so while editing they keep the last value
        // written.
        if (level && !level->IsEditor()) {
            FGame* owner = level->GetGame();
            ZBWiiMode* mode = owner && owner->IsKindOf(ZBWiiGame::StaticGetClass())
                                  ? static_cast<ZBWiiGame*>(owner)->GetCurrentMode()
                                  : nullptr;
            float t = 0.0f;
            // In a game mode other than play the time stays 0 and the sign shows all zeros.
            if (mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass())) t = static_cast<ZBWiiPlayMode*>(mode)->GetLevelTime();
            int seconds = 0;
            // The limit is tested before the conversion because turning a float too large for an
            // int into one is undefined. A time that is not finite or not positive gives 0, and
            // 59.9 shows as 59.
            if (std::isfinite(t)) seconds = t >= float(MAX_SECONDS) ? MAX_SECONDS : (t <= 0.0f ? 0 : int(std::floor(t)));
            UpdateShader(seconds);
        }
    }
    if (m_pBirdModel && m_pBirdInstance) {
        if (m_pBirdEntity) {
            FMatrix4 placement = FMatrix4::IDENTITY;
            if (m_iBirdTag >= 0 && m_pSignInstance) {
                const FMatrix4 tag = m_pSignInstance->GetTagTransform(m_iBirdTag);
                const FMatrix4 sign = m_pSignEntity ? m_pSignEntity->GetModelOffset() : FMatrix4::IDENTITY;
                // The tag's place on the sign first, then the sign entity's own offset, so the
                // bird moves along when a theme shifts the sign.
                FtMatrixMultiply(&placement, &tag, &sign);
            }
            m_pBirdEntity->SetModelOffset(placement);
        }
        if (m_iBirdState == BIRD_FLYING && m_pBirdAnimation) {
            const float end = m_pBirdAnimation->GetDuration();
            // The time is cut back to the clip's length so that the last update lands on its final
            // pose. The bird then rests in it, as Tick adds time only while it flies.
            if (m_fBirdTime >= end) {
                m_fBirdTime = end;
                m_iBirdState = BIRD_RESTING;
            }
            m_pBirdAnimation->Update(m_fBirdTime);
        }
        FtPoseSkeletalParts(m_pBirdModel, m_pBirdInstance);
    }
}

// Splits the time into minutes and seconds: 754 gives 1, 2, 3, 4, shown as 12:34. Negative input
// counts as 0.
void ZBWiiTheme::UpdateShader(int seconds) {
    if (seconds < 0) seconds = 0;
    const int digits[DIGIT_COUNT] = {seconds / 600, (seconds / 60) % 10, (seconds % 60) / 10, seconds % 10};
    for (int i = 0; i < DIGIT_COUNT; i++) {
        if (!m_apDigitShader[i]) continue;
        // The strip holds 1 to 9, then 0.
        const int d = digits[i] % 10;
        // For example, digit 1 takes glyph 0 and digit 0 takes glyph 9.
        const int glyph = d == 0 ? 9 : d - 1;
        m_apDigitShader[i]->SetTranslation(0, FVector2(0.0f, float(glyph) * GLYPH_HEIGHT));
    }
}

// ---- picking and gimmicks --------------------------------------------------------------

int ZBWiiTheme::PickThemePart(const FRay& ray, uint32_t) {
    return m_pSignEntity && m_pSignEntity->Intersect(ray, 0.0f, nullptr, nullptr) ? 1 : 0;
}

// Records this theme's gimmick in the active profile and has the award checked. Without the game
// or a profile nothing happens.
void ZBWiiTheme::GimmickFound() {
    using namespace zbwiitheme;
    FLevel* level = GetLevel();
    FGame* owner = level ? level->GetGame() : nullptr;
    if (!owner || !owner->IsKindOf(ZBWiiGame::StaticGetClass())) return;
    ZBWiiGame* game = static_cast<ZBWiiGame*>(owner);
    ZBWiiProfile* profile = game->GetActiveProfile();
    if (!profile) return;
    int theme = -1;
    for (int i = 0; i < GIMMICK_THEME_COUNT; i++) {
        // The position in the list becomes the bit number, so reordering the names would give
        // progress already stored another meaning.
        if (IsExactly(kGimmickClasses[i])) theme = i;
    }
    if (theme >= 0) {
        // Reading and writing back happen under one lock, so a change made in between by another
        // holder of the mutex cannot be lost.
        FLocked locked(profile->GetMutex());
        const int32_t value = profile->GetVariousProgressValue(GIMMICK_PROGRESS);
        // The bit is added to those already there: for ZBWiiSpace, at index 6, a stored 3 becomes
        // 3 | 64 = 67. Finding the same gimmick twice changes nothing.
        profile->SetVariousProgressValue(GIMMICK_PROGRESS, value | int32_t(1u << theme));
    }
    // Checked on each find, even when the bit was set before, and after the profile lock has been
    // given up at the end of the block above.
    if (ZBWiiAwards* awards = game->GetAwards()) awards->CheckCondition(GIMMICK_AWARD);
}

// ---- environment -----------------------------------------------------------------------

VURorAvuveDezi* ZBWiiTheme::FindLevelInfo() const {
    FLevel* level = GetLevel();
    if (!level) return nullptr;
    // The first match in level order wins; entities already marked as destroyed are passed over.
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || (entity->GetEntityFlags() & FLAG_DESTROYED)) continue;
        if (entity->IsKindOf(VURorAvuveDezi::StaticGetClass())) return static_cast<VURorAvuveDezi*>(entity);
    }
    return nullptr;
}

// The short way to finish a theme. The call names ZBWiiTheme, so it does not go through the
// virtual slot, and an override of EventJobDone may call BuildRoom without ending up in itself
// again.
void ZBWiiTheme::BuildRoom(const Environment& values, FObject* sender, void* arguments) {
    RaiseEntityFlags(FLAG_CONSTRUCTED | FLAG_TICKABLE);
    ApplyEnvironment(values);
    ZBWiiTheme::EventJobDone(sender, arguments);
}

// Writes the values into the level's info entity. Without one nothing is set, not even the theme
// number; a missing environment or light only skips its own part.
void ZBWiiTheme::ApplyEnvironment(const Environment& values) {
    VURorAvuveDezi* info = FindLevelInfo();
    if (!info) return;
    info->SetTheme(values.Theme);
    if (FEnvironment* environment = info->GetEnvironment()) {
        environment->SetFogStart(values.FogStart);
        environment->SetFogEnd(values.FogEnd);
        environment->SetFogColor(FVector4(values.FogColor[0], values.FogColor[1], values.FogColor[2], values.FogColor[3]));
        environment->SetAmbientLight(FVector4(values.Ambient[0], values.Ambient[1], values.Ambient[2], values.Ambient[3]));
    }
    if (FDirectionalLight* light = info->GetDirectionalLight()) {
        light->SetColor(FVector4(values.Light[0], values.Light[1], values.Light[2], values.Light[3]));
    }
}
