/*
 * Carries out the steps the result pages share and keeps no state of its own: what changes lives
 * in the button records, the users' data and the renderer. Bounce expects one call a frame; it
 * takes each record on through the hover states that the pointer handlers of ZBWiiUIContext set,
 * then writes the matching bone. The other two act once per call and do nothing when the manager,
 * the game or a renderer of the right class is absent.
 */
#include "game/ui/zbwiisummarysteps.h"

#include <cmath>

#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiiuserdata.h"

namespace zbwiisummarysteps {
constexpr float kTwoPi = 6.2831855f;
// Growth of the weight a microsecond of hovering, the share of it that
// leaving takes, the bounce's speed (radians a second).
constexpr float kHoverGrowth = 0.000001f;
constexpr float kHoverShrink = 0.05f;
constexpr float kBounceSpeed = 8.0f;
}  // namespace zbwiisummarysteps

void ZBWiiSummarySteps::Bounce(FTArray<ZBWiiUIContext::MenuButton>& records, FSkeleton* skeleton,
                               FName (*bone)(const FName& recordBone), uint64_t now) {
    using namespace zbwiisummarysteps;
    for (int i = 0; i < records.GetCount(); i++) {
        ZBWiiUIContext::MenuButton& record = records[i];
        // Both spans are signed, so an entry stamped after now gives a small negative value
        // instead of a huge one. The whole span since the last entry is added on each call: calls
        // 0.1, 0.2, 0.3 and 0.4 seconds after it bring the weight from 0 to about 1.0.
        const float entered = float(int64_t(now - record.LastEntryTime));
        const float bounced = float(int64_t(now - record.FirstEntryTime));
        switch (record.State) {
            case 1:
                record.AnimationValue = std::fmin(1.0f, std::fmax(0.0f, record.AnimationValue + entered * kHoverGrowth));
                if (record.AnimationValue >= 1.0f) record.State = 2;
                break;
            case 2: record.State = 3; break;
            case 4:
                record.AnimationValue =
                    std::fmin(1.0f, std::fmax(0.0f, record.AnimationValue - kHoverShrink * entered * kHoverGrowth));
                if (record.AnimationValue <= 0.0f) record.State = 5;
                break;
            case 5:
                record.State = 0;
                record.FirstEntryTime = 0;
                break;
            default: break;
        }
        float a = kBounceSpeed * bounced * kHoverGrowth;
        // Brings the angle into one turn: 1,000,000 microseconds give 8.0 radians, which become
        // about 1.717.
        if (a < -kTwoPi || a > kTwoPi) a = std::fmod(a, kTwoPi);
        if (a < 0.0f) a += kTwoPi;
        // A bone the board lacks leaves its button where the layout puts it.
        const int index = skeleton && bone ? skeleton->FindBone(bone(record.BoneName)) : -1;
        if (index < 0) continue;
        FMatrix4 lift, posed;
        FtMatrixTranslation(&lift, 0.0f, 0.0f, -record.AnimationValue * std::fabs(std::sin(a)));
        // Built from the resting matrix, not from the bone's present one, so the lifts do not pile
        // up from frame to frame.
        FtMatrixMultiply(&posed, &lift, &record.BoneMatrix);
        skeleton->GetBone(index)->Transform = posed;
    }
}

void ZBWiiSummarySteps::SetPlayersIdle() {
    FUserManager* users = FtGetUserManager();
    if (!users) return;
    FLocked locked(users);
    for (int i = 0; i < users->GetUserCount(); i++) {
        FUser* user = users->GetUser(i);
        FObject* data = user ? user->GetUserData() : nullptr;
        if (data && data->IsKindOf(ZBWiiUserData::StaticGetClass())) static_cast<ZBWiiUserData*>(data)->SetUserState(0);
    }
}

void ZBWiiSummarySteps::Brighten(ZBWiiGame* game) {
    FRenderer* renderer = game ? game->GetRenderer() : nullptr;
    if (!renderer || !renderer->IsKindOf(ZBWiiRenderer::StaticGetClass())) return;
    static_cast<ZBWiiRenderer*>(renderer)->ClearFlags(ZBWiiPlayMode::RENDER_DARK);
    static_cast<ZBWiiRenderer*>(renderer)->RaiseFlags(ZBWiiPlayMode::RENDER_BRIGHTENING);
}
