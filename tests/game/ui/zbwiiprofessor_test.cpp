// The professor in the screens' kit, his clips doubles made in code (one
// body clip of one second and one face clip per slot, on the arm model
// whose skinned part is renamed "Head") and the engine's generator reseeded:
// the slots of every state, the awards screen's rule, a success under a mode
// controller, the tick's transitions as a table, the withdrawal of queued
// runs, the callers' rule, the poses of ten seconds, empty slots, the face
// weights and the device switches around his drawing. The built "Professor"
// is checked by its own suite at the end, and so is the game's installing
// of him.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/math/random.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiwindow.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/ui/zbwiiuicontextawards.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"
#include "support/modules/testmodels.h"

namespace zbwiiprofessortest {

constexpr uint32_t kProfessor = 69;
constexpr uint32_t kAwards = 62;
constexpr float kTick = 1.0f / 60.0f;
constexpr float kClipLength = 1.0f;

using P = ZBWiiProfessor;

// The professor made by the game's factory, his slots filled with doubles
// as the loader fills them, and the three loader calls made.
class ProfessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        professor = dynamic_cast<ZBWiiProfessor*>(kit.Make(kProfessor));
        ASSERT_NE(professor, nullptr);
        FtSeedRand(12345);
    }
    // Loads the doubles; slots listed in empty stay empty.
    void Load(const std::vector<int>& empty = {}, bool head = true) {
        TestObjectMaker maker;
        FSkeletalModel* model = BuildArm(maker);
        if (head) model->GetPart(0, 0)->Name = FName("Head");
        *professor->GetModelSlot() = model;
        for (int slot = 0; slot < P::kSlotCount; slot++) {
            if (slot == 5 || std::find(empty.begin(), empty.end(), slot) != empty.end()) continue;
            FSkeletalAnimation* body = BuildArmWave(maker);
            body->Duration = kClipLength;
            *professor->GetBodySlot(slot) = body;
            FMorphAnimation* face = maker.Make<FMorphAnimation>(nullptr);
            FMorph* morph = maker.Make<FMorph>(nullptr);
            morph->Weight = float(slot) / 100.0f;
            face->AddMorph(morph);
            morph->Release();
            face->Duration = kClipLength;
            *professor->GetFaceSlot(slot) = face;
        }
        professor->EventJobDoneProfModel(nullptr, nullptr);
        professor->EventJobDoneBaseAnim(nullptr, nullptr);
        professor->EventJobDoneAll(nullptr, nullptr);
    }
    // The slot of the current body clip, -1 for none.
    int CurrentSlot() const {
        for (int slot = 0; slot < P::kSlotCount; slot++) {
            if (professor->GetBodyAnimation() && professor->GetBodyAnimation(slot) == professor->GetBodyAnimation()) {
                return slot;
            }
        }
        return -1;
    }
    // Ticks and draws as the window does, for seconds at the rate.
    void Run(float seconds, float rate = 60.0f) {
        const int steps = int(seconds * rate + 0.5f);
        for (int i = 0; i < steps; i++) {
            professor->Tick(1.0f / rate);
            professor->PreDraw();
        }
    }
    std::vector<int32_t> Queue() const {
        std::vector<int32_t> queue;
        for (int i = 0; i < professor->GetRequestCount(); i++) queue.push_back(professor->GetRequest(i));
        return queue;
    }
    void SetQueue(const std::vector<int32_t>& queue) {
        while (professor->GetRequestCount() > 0) professor->CheckQuequeSequence(Queue().data(), professor->GetRequestCount());
        for (int32_t state : queue) professor->AppendRequest(state);
    }
    // The current clip plays out as its update would end it: dead, and its event.
    void PlayOut() {
        if (FSkeletalAnimation* body = professor->GetBodyAnimation()) body->ClipState = FAnimation::CLIPSTATE_DEAD;
        professor->EventDead(nullptr, nullptr);
    }

    ScreenKit kit{{"UI/professor.ovs"}};
    ZBWiiProfessor* professor = nullptr;
};

TEST_F(ProfessorTest, EveryStateDrawsOnlyItsOwnSlotsAndEachOfThemInTime) {
    Load();
    for (int32_t state = 1; state <= 12; state++) {
        SCOPED_TRACE("state " + std::to_string(state));
        const P::SlotRange range = P::StaticSlotsOf(state);
        std::set<int> drawn;
        for (int i = 0; i < 200; i++) {
            professor->SetProfessorState(state);
            const int slot = CurrentSlot();
            ASSERT_GE(slot, range.First);
            ASSERT_LT(slot, range.First + range.Count);
            ASSERT_NE(slot, 5);
            drawn.insert(slot);
            EXPECT_EQ(professor->GetFaceAnimation(), professor->GetFaceAnimation(slot));
        }
        EXPECT_EQ(int(drawn.size()), range.Count);
        EXPECT_EQ(professor->GetProfessorState(), state);
    }
    // Hidden and unknown states change the state, not the clip.
    professor->SetProfessorState(12);
    const FSkeletalAnimation* clip = professor->GetBodyAnimation();
    for (int32_t state : {0, 13, -1}) {
        professor->SetProfessorState(state);
        EXPECT_EQ(professor->GetProfessorState(), state);
        EXPECT_EQ(professor->GetBodyAnimation(), clip);
    }
}

// A state restarts its clip with the flag word it had: the base keeps its loop.
TEST_F(ProfessorTest, AStartedClipRestartsWithItsFlagWordKept) {
    Load();
    FSkeletalAnimation* base = professor->GetBodyAnimation(0);
    ASSERT_TRUE(base->ClipFlags & FAnimation::CLIP_CYCLE);
    EXPECT_TRUE(professor->GetFaceAnimation(0)->ClipFlags & FAnimation::CLIP_CYCLE);
    professor->SetProfessorState(1);
    EXPECT_TRUE(base->ClipFlags & FAnimation::CLIP_CYCLE);
    EXPECT_EQ(base->ClipState, FAnimation::CLIPSTATE_FADEIN);
    professor->SetProfessorState(7);
    EXPECT_FALSE(professor->GetBodyAnimation()->ClipFlags & FAnimation::CLIP_CYCLE);
}

TEST_F(ProfessorTest, WhileTheAwardsStandTheFirstRequestPassesAndLaterOnesWatch) {
    Load();
    ZBWiiUIContext* awards = kit.Make(kAwards);
    ASSERT_NE(dynamic_cast<ZBWiiUIContextAwards*>(awards), nullptr);
    awards->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
    professor->PlayIntro();
    ASSERT_TRUE(professor->HasPass());
    professor->SetProfessorState(5);
    EXPECT_EQ(professor->GetProfessorState(), 5);
    EXPECT_FALSE(professor->HasPass());
    for (int32_t state : {2, 3, 4, 6, 7, 12}) {
        professor->SetProfessorState(state);
        EXPECT_EQ(professor->GetProfessorState(), 11) << state;
    }
    for (int32_t state : {0, 1}) {
        professor->SetProfessorState(state);
        EXPECT_EQ(professor->GetProfessorState(), state);
    }
    // The outro takes the pass away; an awards screen not shown changes nothing.
    professor->PlayIntro();
    professor->PlayOutro();
    professor->SetProfessorState(3);
    EXPECT_EQ(professor->GetProfessorState(), 11);
    awards->UIContextFlags &= ~uint32_t(FUIContext::FLAG_VISIBLE);
    professor->SetProfessorState(3);
    EXPECT_EQ(professor->GetProfessorState(), 3);
}

TEST_F(ProfessorTest, ASuccessUnderAModeControllerPlaysTheBaseLoop) {
    Load();
    ZBWiiMode* mode = kit.game->GetCurrentMode();
    ASSERT_NE(mode, nullptr);
    professor->SetProfessorState(3);
    EXPECT_EQ(professor->GetProfessorState(), 3);
    FObject* controller = FObject::StaticConstructObject(ZBWiiModeController::StaticGetClass(), nullptr, FName::NONE,
                                                         FName::NONE, 0);
    ASSERT_NE(controller, nullptr);
    mode->SetModeController(static_cast<ZBWiiModeController*>(controller));
    controller->Release();
    professor->SetProfessorState(3);
    EXPECT_EQ(professor->GetProfessorState(), 1);
    EXPECT_EQ(CurrentSlot(), 0);
    professor->SetProfessorState(4);
    EXPECT_EQ(professor->GetProfessorState(), 4);
    mode->SetModeController(nullptr);
}

// One tick from a state, a queue and whether the clip has played out.
struct TickCase {
    const char* name;
    int32_t state;
    std::vector<int32_t> queue;
    bool playedOut;
    int32_t after;
    std::vector<int32_t> queueAfter;
};

TEST_F(ProfessorTest, OneTickMovesHimOnAsTheTableSays) {
    Load();
    const TickCase cases[] = {
        {"idle ends", 2, {}, true, 1, {}},
        {"success ends, the base takes the next", 3, {6}, true, 6, {}},
        {"failure ends", 4, {}, true, 1, {}},
        {"walk-in ends", 5, {}, true, 1, {}},
        {"back at his place", 8, {}, true, 1, {}},
        {"into the field takes the next", 7, {11, 8}, true, 11, {8}},
        {"appearing takes the next", 9, {12}, true, 12, {}},
        {"into the field with nothing queued", 7, {}, true, 1, {}},
        {"walk-out ends hidden", 6, {}, true, 0, {}},
        {"leaving the field ends hidden", 10, {5}, true, 0, {5}},
        {"a clip still playing", 7, {11}, false, 7, {11}},
        {"the base takes a request at once", 1, {6}, false, 6, {}},
        {"the base drops a queued base", 1, {1, 6}, false, 1, {6}},
        {"watching, 10 cuts in", 11, {10}, false, 10, {}},
        {"explaining, 10 cuts in", 12, {10, 5}, false, 10, {5}},
        {"watching, the next waits for the clip", 11, {8}, false, 11, {8}},
        {"hidden stays hidden", 0, {5}, true, 0, {5}},
        {"an unknown state stays", 13, {}, true, 13, {}},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        professor->SetProfessorState(c.state);
        SetQueue(c.queue);
        if (c.playedOut) PlayOut();
        professor->Tick(kTick);
        EXPECT_EQ(professor->GetProfessorState(), c.after);
        EXPECT_EQ(Queue(), c.queueAfter);
        EXPECT_FALSE(professor->IsDead());
    }
}

// Queue [7, 11] in the base: 7 at once, 11 when it ends, watch variants
// each 0.4 s after the one before ended, 10 at once, and hidden after it.
TEST_F(ProfessorTest, AVisitToTheFieldRunsItsCourseOnRealClips) {
    Load();
    professor->SetProfessorState(1);
    professor->AppendRequest(7);
    professor->AppendRequest(11);
    Run(kTick);
    EXPECT_EQ(professor->GetProfessorState(), 7);
    Run(kClipLength + 0.1f);
    ASSERT_EQ(professor->GetProfessorState(), 11);
    // The first watch clip ends; the next variant starts 0.4 s later.
    FSkeletalAnimation* first = professor->GetBodyAnimation();
    Run(kClipLength + 0.1f);
    EXPECT_EQ(first->ClipState, FAnimation::CLIPSTATE_DEAD);
    EXPECT_EQ(professor->GetBodyAnimation(), first);
    Run(0.5f);
    EXPECT_EQ(professor->GetProfessorState(), 11);
    EXPECT_NE(professor->GetBodyAnimation()->ClipState, FAnimation::CLIPSTATE_DEAD);
    EXPECT_EQ(professor->GetWaitTimer(), 0.0f);
    professor->AppendRequest(10);
    Run(kTick);
    EXPECT_EQ(professor->GetProfessorState(), 10);
    Run(kClipLength + 0.1f);
    EXPECT_EQ(professor->GetProfessorState(), 0);
    EXPECT_EQ(kit.game->GetProfessorActive(), 0);
}

TEST_F(ProfessorTest, TheBaseTurnsIdleAfterTwentySecondsAndAQueuedBaseDoesNotResetTheWait) {
    Load();
    professor->SetProfessorState(1);
    Run(10.0f);
    professor->AppendRequest(1);
    Run(kTick);
    EXPECT_EQ(professor->GetRequestCount(), 0);
    EXPECT_GT(professor->GetWaitTimer(), 10.0f);
    Run(9.9f);
    EXPECT_EQ(professor->GetProfessorState(), 1);
    Run(0.2f);
    EXPECT_EQ(professor->GetProfessorState(), 2);
    EXPECT_LT(professor->GetWaitTimer(), 0.2f);
}

// In the tick the wait runs out a request taken from the queue is played,
// not overwritten by an idle variant.
TEST_F(ProfessorTest, ARequestTakenAsTheWaitRunsOutIsNotLost) {
    Load();
    professor->SetProfessorState(1);
    for (int i = 0; i < 1300 && professor->GetWaitTimer() < P::kIdleWait; i++) Run(kTick);
    ASSERT_EQ(professor->GetProfessorState(), 1);
    professor->AppendRequest(6);
    Run(kTick);
    EXPECT_EQ(professor->GetProfessorState(), 6);
}

TEST_F(ProfessorTest, NothingTicksBeforeHisClipsAreIn) {
    professor->SetProfessorState(1);
    professor->AppendRequest(6);
    Run(1.0f);
    EXPECT_EQ(professor->GetProfessorState(), 1);
    EXPECT_EQ(professor->GetRequestCount(), 1);
    EXPECT_EQ(professor->GetAnimClock(), 0.0f);
}

struct SequenceCase {
    std::vector<int32_t> queue;
    std::vector<int32_t> sequence;
    std::vector<int32_t> after;
};

TEST_F(ProfessorTest, WithdrawingASequenceRemovesOnlyUnbrokenRuns) {
    const SequenceCase cases[] = {
        {{7, 7, 11, 8}, {7, 11, 8}, {7, 7, 11, 8}},
        {{7, 11, 8, 7, 11, 8}, {7, 11, 8}, {}},
        {{1, 7, 11, 8, 6}, {7, 11, 8}, {1, 6}},
        {{7, 11, 6, 8}, {7, 11, 8}, {7, 11, 6, 8}},
        {{7, 11}, {7, 11, 8}, {7, 11}},
        {{7, 12, 8}, {}, {7, 12, 8}},
        {{5, 5, 5}, {5}, {}},
        {{}, {7, 11, 8}, {}},
    };
    for (const SequenceCase& c : cases) {
        SetQueue(c.queue);
        professor->CheckQuequeSequence(c.sequence.data(), int32_t(c.sequence.size()));
        EXPECT_EQ(Queue(), c.after) << ::testing::PrintToString(c.queue);
    }
    FTArray<int32_t> sequence;
    for (int32_t state : {7, 12, 8}) sequence.PushBack(state);
    SetQueue({6, 7, 12, 8});
    professor->CheckQuequeSequence(sequence);
    EXPECT_EQ(Queue(), (std::vector<int32_t>{6}));
    professor->CheckQuequeSequence(nullptr, 3);
    EXPECT_EQ(Queue(), (std::vector<int32_t>{6}));
}

// The callers' rule: 3, 4, 5 and 9 start at once while he is hidden, all
// else is queued; the game without a professor reads state 0.
TEST_F(ProfessorTest, CallersStartOnlyTheFourOpeningStatesWhileHeIsHidden) {
    Load();
    for (int32_t state = 1; state <= 12; state++) {
        SCOPED_TRACE(state);
        const bool opens = state == 3 || state == 4 || state == 5 || state == 9;
        professor->SetProfessorState(0);
        SetQueue({});
        P::StaticRequestState(kit.game, state);
        EXPECT_EQ(professor->GetProfessorState(), opens ? state : 0);
        EXPECT_EQ(Queue(), opens ? std::vector<int32_t>{} : std::vector<int32_t>{state});
        // Shown, he queues every request.
        professor->SetProfessorState(1);
        SetQueue({});
        P::StaticRequestState(kit.game, state);
        EXPECT_EQ(professor->GetProfessorState(), 1);
        EXPECT_EQ(Queue(), std::vector<int32_t>{state});
        EXPECT_EQ(P::StaticGetState(kit.game), 1);
        EXPECT_EQ(kit.game->GetProfessorActive(), 1);
    }
    professor->SetProfessorState(0);
    EXPECT_EQ(kit.game->GetProfessorActive(), 0);
    P::StaticRequestState(static_cast<ZBWiiProfessorQueue*>(nullptr), 5);
    EXPECT_EQ(P::StaticGetState(nullptr), 0);
    kit.game->SetUIContext(kProfessor, nullptr);
    P::StaticRequestState(kit.game, 5);
    EXPECT_EQ(P::StaticGetState(kit.game), 0);
}

// The pose is rebuilt when the 25-a-second accumulator fills (and once at
// first): every third tick at 60 Hz, every second at 30, every fifth at 120,
// every tick at 20.
TEST_F(ProfessorTest, PosesOfTenSecondsFollowTheAccumulatorNotTheFrameRate) {
    Load();
    professor->SetProfessorState(1);
    const struct {
        float rate;
        uint32_t poses;
    } cases[] = {{60.0f, 200}, {30.0f, 150}, {120.0f, 240}, {20.0f, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        professor->PreDraw();
        const uint32_t before = professor->GetPoseCount();
        Run(10.0f, c.rate);
        const uint32_t poses = professor->GetPoseCount() - before;
        EXPECT_NEAR(double(poses), double(c.poses), 1.0);
        EXPECT_LE(poses, 251u);
    }
}

// A slot with no clip (slot 5, or one that failed to load) is played out at
// once: its end moves him on at the next tick, so nobody waits for ever.
TEST_F(ProfessorTest, AStateWithAnEmptySlotEndsAtTheNextTick) {
    Load({17, 18, 19, 23, 27, 28, 29, 30});
    professor->SetProfessorState(1);
    FSkeletalAnimation* base = professor->GetBodyAnimation();
    professor->SetProfessorState(5);
    EXPECT_TRUE(professor->IsDead());
    // The clip on show stays.
    EXPECT_EQ(professor->GetBodyAnimation(), base);
    Run(kTick);
    EXPECT_EQ(professor->GetProfessorState(), 1);
    // Into the field (empty) and on to watching (empty): each ends at a tick.
    professor->AppendRequest(7);
    professor->AppendRequest(11);
    Run(kTick);
    EXPECT_EQ(professor->GetProfessorState(), 7);
    Run(kTick);
    EXPECT_EQ(professor->GetProfessorState(), 11);
    professor->AppendRequest(8);
    Run(0.4f + 2 * kTick);
    EXPECT_EQ(professor->GetProfessorState(), 8);
    Run(kClipLength + 0.1f);
    EXPECT_EQ(professor->GetProfessorState(), 1);
}

// A state asked for before his clips are in plays its clip once they are.
TEST_F(ProfessorTest, AWalkInAskedBeforeTheLoadPlaysOnceTheClipsAreIn) {
    professor->SetProfessorState(5);
    Load();
    EXPECT_FALSE(professor->IsDead());
    const int slot = CurrentSlot();
    EXPECT_GE(slot, 17);
    EXPECT_LE(slot, 19);
    Run(kTick);
    EXPECT_EQ(professor->GetProfessorState(), 5);
}

// A clip that played out before a new state started does not end that state.
TEST_F(ProfessorTest, TheEndOfAnOldClipDoesNotEndTheNextState) {
    Load();
    professor->SetProfessorState(3);
    PlayOut();
    professor->SetProfessorState(5);
    Run(kTick);
    EXPECT_EQ(professor->GetProfessorState(), 5);
}

TEST_F(ProfessorTest, TheHeadTakesTheFaceClipsWeights) {
    Load();
    ASSERT_EQ(professor->GetHeadPart(), 0);
    auto* head = static_cast<FSkeletalModelInstance::SkeletalPart*>(professor->GetInstance()->GetPart(0, 0));
    ASSERT_EQ(head->GetMorphPaletteCount(), uint32_t(P::kMorphWeights));
    for (int32_t state : {3, 12, 1}) {
        professor->SetProfessorState(state);
        Run(4 * kTick);
        EXPECT_FLOAT_EQ(head->GetMorphPalettePtr()[0], float(CurrentSlot()) / 100.0f) << state;
        EXPECT_EQ(head->GetMorphPalettePtr()[1], 0.0f);
    }
    // The other part has no face.
    auto* hand = static_cast<FSkeletalModelInstance::SkeletalPart*>(professor->GetInstance()->GetPart(0, 1));
    EXPECT_EQ(hand->GetMorphPaletteCount(), 0u);
}

TEST_F(ProfessorTest, AModelWithoutAHeadHasNoFaceAndAMissingModelNoInstance) {
    Load({}, false);
    EXPECT_EQ(professor->GetHeadPart(), -1);
    ASSERT_NE(professor->GetInstance(), nullptr);
    professor->SetProfessorState(3);
    Run(0.5f);
    EXPECT_EQ(professor->GetProfessorState(), 3);

    // A model that is no skeletal model: no instance, ready all the same.
    TestObjectMaker maker;
    *professor->GetModelSlot() = BuildCrate(maker);
    professor->EventJobDoneProfModel(nullptr, nullptr);
    EXPECT_EQ(professor->GetInstance(), nullptr);
    EXPECT_EQ(professor->GetModel(), nullptr);
    EXPECT_TRUE(professor->IsModelReady());
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_ERROR, L"no skeletal model \"ProfessorModel\""), 1);
    Run(0.5f);
    professor->Render(nullptr);
}

TEST_F(ProfessorTest, HisDrawingLeavesBlendingAndDepthTestAsItFoundThem) {
    Load();
    FGraphicsDevice* device = kit.game->GetMainViewport()->GetGraphicsDevice();
    ASSERT_NE(device, nullptr);
    for (int32_t state : {1, 0}) {
        professor->SetProfessorState(state);
        professor->PreDraw();
        for (int blend : {0, 1}) {
            for (int depth : {0, 1}) {
                device->Enable(FGraphicsDevice::STATE_ALPHABLEND, blend);
                device->Enable(FGraphicsDevice::STATE_DEPTHTEST, depth);
                professor->Render(nullptr);
                EXPECT_EQ(device->IsEnabled(FGraphicsDevice::STATE_ALPHABLEND), blend);
                EXPECT_EQ(device->IsEnabled(FGraphicsDevice::STATE_DEPTHTEST), depth);
            }
        }
    }
}

TEST_F(ProfessorTest, IntroAndOutroSetTheScreenStateAndRestartTheClock) {
    Load();
    professor->SetProfessorState(1);
    Run(1.0f);
    EXPECT_GT(professor->GetAnimClock(), 0.9f);
    professor->PlayIntro();
    EXPECT_EQ(professor->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
    EXPECT_EQ(professor->GetAnimClock(), 0.0f);
    professor->PreDraw();
    EXPECT_EQ(professor->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_SHOWN));
    professor->PlayOutro();
    EXPECT_EQ(professor->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
    EXPECT_FALSE(professor->HasPass());
    // His own state, not the screen's, decides what he does.
    EXPECT_EQ(professor->GetProfessorState(), 1);
}

// ---- the built "Professor" ----------------------------------------------------------------

class ProfessorContentTest : public ::testing::Test {
protected:
    // The game's own professor, installed by its start-up steps.
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        ASSERT_TRUE(kit.StepUntil([&]() { return kit.game->GetStartUpQueueLength() == 0; }, 300));
        professor = kit.game->GetProfessor();
        ASSERT_NE(professor, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return professor->IsAllReady(); }, 300));
    }
    ScreenKit kit{{"UI/professor.ovs", "UI/ui.ovs"}};
    ZBWiiProfessor* professor = nullptr;
};

TEST_F(ProfessorContentTest, EverySlotButTheEmptyOneHasItsTwoClipsAndOnlyTheBaseLoops) {
    for (int slot = 0; slot < P::kSlotCount; slot++) {
        SCOPED_TRACE(slot);
        FSkeletalAnimation* body = professor->GetBodyAnimation(slot);
        FMorphAnimation* face = professor->GetFaceAnimation(slot);
        if (slot == 5) {
            EXPECT_EQ(body, nullptr);
            EXPECT_EQ(face, nullptr);
            continue;
        }
        ASSERT_NE(body, nullptr);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(body->GetSkeleton(), professor->GetInstance()->GetSkeleton());
        EXPECT_GE(face->GetMorphCount(), 1);
        const bool loops = slot == 0;
        EXPECT_EQ((body->ClipFlags & FAnimation::CLIP_CYCLE) != 0, loops);
        EXPECT_EQ((face->ClipFlags & FAnimation::CLIP_CYCLE) != 0, loops);
        if (!loops) {
            EXPECT_GT(body->Duration, 0.0f);
            EXPECT_LE(body->Duration, 3.0f);
        }
    }
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_ERROR, L"professor"), 0);
}

TEST_F(ProfessorContentTest, TheHeadCarriesMorphTargets) {
    const int head = professor->GetHeadPart();
    ASSERT_GE(head, 0);
    FMesh* mesh = professor->GetModel()->GetPart(0, head)->GetMesh();
    ASSERT_NE(mesh, nullptr);
    int targets = 0;
    for (int i = 0; i < mesh->GetChannelCount(); i++) {
        const FMesh::Channel* channel = mesh->GetChannel(i);
        if (channel->SubChannelID >= 0 && channel->GetAttributes()->GetUsage() == FMesh::UsagePosition) targets++;
    }
    EXPECT_GE(targets, 1);
}

// Shown in the window in his base loop, he stands at the bottom right: the
// picture differs there from the one without him, and nowhere in its left half.
TEST_F(ProfessorContentTest, InTheWindowHeStandsAtTheBottomRight) {
    ASSERT_TRUE(professor->IsInWindow());
    professor->SetProfessorState(1);
    kit.Step(30);
    const ScreenKit::Picture shown = kit.Draw();
    EXPECT_EQ(kit.Draw().Rgb, shown.Rgb);
    professor->SetProfessorState(0);
    const ScreenKit::Picture hidden = kit.Draw();
    ASSERT_EQ(hidden.Width, shown.Width);
    int right = 0, left = 0, coat = 0;
    for (uint32_t y = 0; y < shown.Height; y++) {
        for (uint32_t x = 0; x < shown.Width; x++) {
            if (shown.At(x, y) == hidden.At(x, y)) continue;
            const bool bottomRight = x >= shown.Width * 2 / 3 && y >= shown.Height / 2;
            right += bottomRight ? 1 : 0;
            left += x < shown.Width / 2 ? 1 : 0;
            // His coat, lit: a bright, nearly grey white.
            const uint32_t rgb = shown.At(x, y);
            const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
            if (bottomRight && r > 200 && g > 200 && b > 180 && std::abs(r - b) < 48) coat++;
        }
    }
    EXPECT_GT(right, 2000);
    EXPECT_GT(coat, 500);
    EXPECT_EQ(left, 0);
}

// ---- the game's professor ---------------------------------------------------------------

TEST(ProfessorInstallTest, TheSecondScreenGroupMakesHimTheGamesProfessorInTheWindowOnce) {
    GameHarness harness;
    for (const char* name :
         {"ZBWiiUIContextCurtain", "ZBWiiUIContextProfileSelection", "ZBWiiUIContextSelectIconMii",
          "ZBWiiUIContextAwardPopUp", "ZBWiiUIContextMain", "ZBWiiUIContextAwards", "ZBWiiUIContextOptions",
          "ZBWiiUIContextSPChapterSelect", "ZBWiiUIContextSPLevelSelect", "ZBWiiUIContextMPLogin",
          "ZBWiiUIContextMPGameType", "ZBWiiUIContextMPLevelSelect", "ZBWiiUIContextSlotSelection",
          "ZBWiiUIContextInbox", "ZBWiiUIContextBuddyList"}) {
        RegisterScreenDouble<RecordingScreen>(name);
    }
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    EXPECT_EQ(game->GetProfessor(), nullptr);
    game->InitUIContexts(0x80);
    ZBWiiProfessor* professor = game->GetProfessor();
    ASSERT_NE(professor, nullptr);
    EXPECT_EQ(static_cast<ZBWiiUIContext*>(professor), game->GetUIContext(kProfessor));
    EXPECT_TRUE(professor->IsInWindow());
    EXPECT_TRUE(professor->UIContextFlags & FUIContext::FLAG_OVERLAY);
    EXPECT_TRUE(professor->IsModelReady());
    EXPECT_TRUE(professor->IsAllReady());
    EXPECT_EQ(professor->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
    EXPECT_TRUE(professor->HasPass());
    ZBWiiWindow* window = game->GetWindow();
    auto listed = [&]() {
        int count = 0;
        for (auto it = window->GetContexts().Begin(); it.IsValid(); ++it) count += *it == professor ? 1 : 0;
        return count;
    };
    EXPECT_EQ(listed(), 1);
    // A second building of the group installs nobody again.
    game->InitUIContexts(0x80);
    EXPECT_EQ(game->GetProfessor(), professor);
    EXPECT_EQ(listed(), 1);
    // Taken out of the screen table, he still lets go of the game at its
    // end (else the two would hold each other).
    game->SetUIContext(kProfessor, nullptr);
    EXPECT_EQ(professor->GlobalEventHandler, static_cast<FObject*>(game));
    game->Exit();
    EXPECT_EQ(professor->GlobalEventHandler, nullptr);
}

}  // namespace zbwiiprofessortest

namespace zbwiiprofessortest {

// One job: the model and its call, the base clips and theirs, then group by
// group the body clips and then the face clips, and the last call; none
// while one is still loading.
TEST(ProfessorLoadTest, OneJobInTheTablesOrderWithThreeCallsAndNoneWhileOneIsLoading) {
    GameHarness harness;
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    FRecordingObjectLoader* loader = harness.InstallRecordingLoader();
    loader->hold = true;
    FUIContext* made = game->CreateUIContext(kProfessor);
    ZBWiiProfessor* professor = dynamic_cast<ZBWiiProfessor*>(made);
    ASSERT_NE(professor, nullptr);
    professor->SetFlags(professor->GetFlags() | FObject::FLAG_JOB_PENDING);
    professor->LoadAnims();
    EXPECT_TRUE(loader->jobs.empty());
    professor->SetFlags(professor->GetFlags() & ~uint32_t(FObject::FLAG_JOB_PENDING));
    professor->LoadAnims();
    ASSERT_EQ(loader->jobs.size(), 1u);
    std::vector<std::string> expected = {"resource Professor/ProfessorModel", "call",
                                         "resource Professor/ProfessorBaseAnimation",
                                         "resource Professor/ProfessorBaseMorphAnimation", "call"};
    const std::vector<std::pair<int, int>> groups = {{1, 4}, {6, 6}, {12, 5}, {17, 3}, {20, 3}, {23, 1},
                                                     {24, 1}, {25, 1}, {26, 1}, {27, 4}, {31, 4}};
    for (const auto& [first, count] : groups) {
        for (const char* kind : {"Animation", "MorphAnimation"}) {
            for (int slot = first; slot < first + count; slot++) {
                expected.push_back(std::string("resource Professor/Professor") + P::StaticSlotName(slot) + kind);
            }
        }
    }
    expected.push_back("call");
    EXPECT_EQ(loader->jobs[0].parts, expected);
    ASSERT_EQ(loader->jobs[0].calls.size(), 3u);
    EXPECT_EQ(loader->jobs[0].calls[0], static_cast<FObject::HANDLER>(&ZBWiiProfessor::EventJobDoneProfModel));
    EXPECT_EQ(loader->jobs[0].calls[2], static_cast<FObject::HANDLER>(&ZBWiiProfessor::EventJobDoneAll));
    EXPECT_EQ(P::StaticSlotName(5), nullptr);
    made->Release();
    game->Exit();
}

}  // namespace zbwiiprofessortest
