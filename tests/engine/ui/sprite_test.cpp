// Sprites: playing an animation of a set, the poses and events of each tick,
// and drawing the pose shown.
#include "engine/ui/sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawfixture.h"
#include "engine/core/class.h"
#include "engine/core/event.h"

namespace spritetest {

// Keeps what the sprite's events tell it; may act from inside a handler.
class FSpriteListener : public FObject {
    FDECLARE_CLASS(FSpriteListener, FObject)

public:
    FSpriteListener() {}
    // The sender is the sprite and the arguments point at its PoseChangedArgs. The texts built
    // here are compared word for word by the tests, so their wording is part of the expectations.
    void OnPoseChanged(FObject* sender, void* arguments) {
        const FSprite::PoseChangedArgs* args = static_cast<const FSprite::PoseChangedArgs*>(arguments);
        FSprite* sprite = static_cast<FSprite*>(sender);
        // The sprite still shows the old pose while its handlers run.
        events.push_back("PoseChanged " + std::to_string(args->Previous) + " " + std::to_string(args->Pose) +
                         " seen " + std::to_string(sprite->PoseIndex));
        // This Play runs inside the sprite's own Tick, before that Tick has stored its pose.
        if (restart) sprite->Play(FName(restart), FSprite::LOOP);
        // Comes last, because the sprite may be gone once this reference is dropped.
        if (release) sprite->Release();
    }
    // The argument is a pointer to the FName of the animation that ended, so a finished "Run" is
    // kept as "Stopped Run".
    void OnStopped(FObject* sender, void* arguments) {
        events.push_back(std::string("Stopped ") + static_cast<const char*>(*static_cast<const FName*>(arguments)));
        if (release) static_cast<FSprite*>(sender)->Release();
    }
    std::vector<std::string> events;
    // Animation to start from inside OnPoseChanged; null starts none.
    const char* restart = nullptr;
    // While true, either handler gives up one reference to the sprite that sent the event.
    bool release = false;
};
FIMPLEMENT_CLASS(FSpriteListener, FObject)

class SpriteTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        m_pTexture = Texture("Page", 64, 64);
        // Poses A (0) and B (1); "Run" shows A for 0.5 s then B for 0.5 s;
        // "Still" lasts 0; "Empty" has no frames.
        StreamBytes s(false);
        // Header of the record: the object, a reserved word, a count of one texture, and reference
        // 1, which ReadSet below resolves to the page.
        s.Object().U32(0).I32(1).U32(1);
        // A cell is its name, a texture index and ten floats: the texel rectangle, the offset and
        // the bounds.
        s.I32(1).Name("Box").I32(0).Floats({0, 0, 8, 8, 0, 0, 0, 0, 8, 8});
        s.I32(2);
        s.Name("A").I32(1).I32(0).Floats({0, 0, 0, 1, 1}).U32(0);
        // B has two cells and A has one, so the number of meshes drawn tells which pose was shown.
        s.Name("B").I32(2).I32(0).Floats({0, 0, 0, 1, 1}).U32(0).I32(0).Floats({8, 0, 0, 1, 1}).U32(0);
        s.I32(3);
        // Each frame is a pose index and its seconds, so "Run" lasts 0.5 + 0.5 = 1 s.
        s.Name("Run").I32(2).I32(0).F32(0.5f).I32(1).F32(0.5f);
        // The single frame shows pose 1, which tells "Still" apart from a sprite that fell back to
        // pose 0.
        s.Name("Still").I32(1).I32(1).F32(0.0f);
        s.Name("Empty").I32(0);
        m_pSet = ReadSet(s.bytes, false, {m_pTexture});
        ASSERT_NE(m_pSet, nullptr);
        m_pListener = new (nullptr, FName::NONE, FName::NONE, 0) FSpriteListener();
    }
    void TearDown() override {
        // The listener goes before its class is unregistered, and both go before the fixture's own
        // teardown.
        m_pListener->Release();
        FSpriteListener::StaticUnregisterClass();
        DrawTest::TearDown();
    }
    // Gives a sprite whose two events both report to the shared listener. The caller owns the one
    // reference and must release it. The event ids are read after the constructor has run, since
    // no event is registered before a sprite is made this way.
    FSprite* NewSprite(FSpriteSet* set) {
        FSprite* sprite = new (nullptr, FName::NONE, FName::NONE, 0) FSprite(set);
        sprite->AddEventHandler(FSprite::EventIDPoseChanged, m_pListener,
                                static_cast<FObject::HANDLER>(&FSpriteListener::OnPoseChanged));
        sprite->AddEventHandler(FSprite::EventIDStopped, m_pListener,
                                static_cast<FObject::HANDLER>(&FSpriteListener::OnStopped));
        return sprite;
    }

    FTexture* m_pTexture = nullptr;
    // Kept alive by the fixture with one reference, so a count of 1 means that no sprite holds the
    // set any more.
    FSpriteSet* m_pSet = nullptr;
    FSpriteListener* m_pListener = nullptr;
};

TEST_F(SpriteTest, TheFirstSpriteRegistersTwoDirectEvents) {
    FSprite* bare = Make<FSprite>();
    EXPECT_EQ(bare->SpriteSet, nullptr);
    EXPECT_EQ(bare->PoseIndex, -1);
    EXPECT_EQ(bare->Mode, FSprite::ONCE);
    EXPECT_FLOAT_EQ(bare->Speed, 1.0f);
    // A sprite made without a set leaves its class without events; the next one, made with a set,
    // brings them.
    EXPECT_EQ(FSprite::StaticGetClass()->FindEvent(FName("PoseChanged")), nullptr);
    FSprite* sprite = NewSprite(m_pSet);
    FEvent* changed = FSprite::StaticGetClass()->FindEvent(FName("PoseChanged"));
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->GetIndex(), FSprite::EventIDPoseChanged);
    EXPECT_EQ(changed->GetRouting(), FObject::ROUTING_DIRECT);
    ASSERT_NE(FSprite::StaticGetClass()->FindEvent(FName("Stopped")), nullptr);
    // One reference is the fixture's and one the sprite's.
    EXPECT_EQ(m_pSet->GetRefCount(), 2);
    sprite->Release();
    bare->Release();
    EXPECT_EQ(m_pSet->GetRefCount(), 1);
}

TEST_F(SpriteTest, TicksShowTheirPosesAndRaiseTheirEvents) {
    const struct {
        const char* name;
        FSprite::ANIMATION mode;
        std::vector<int32_t> poses;  // after each 0.3 s tick
        // The whole list in order. Play itself raises nothing when it shows pose 0, so the first
        // entry is the change to pose 1.
        std::vector<std::string> events;
    } cases[] = {
        {"loop", FSprite::LOOP, {0, 1, 1, 0}, {"PoseChanged 0 1 seen 0", "PoseChanged 1 0 seen 1"}},
        {"once", FSprite::ONCE, {0, 1, 1, -1}, {"PoseChanged 0 1 seen 0", "Stopped Run"}},
    };
    // The ticks reach 0.3, 0.6, 0.9 and 1.2 s. The first lies in A and the next two in B. At 1.2
    // the loop wraps to 0.2 and shows A again, while the single play passes the end of 1.0, hides
    // its pose and raises "Stopped" without a "PoseChanged" to -1.
    for (const auto& c : cases) {
        FSprite* sprite = NewSprite(m_pSet);
        // Both cases share one listener, so what the first one left must go.
        m_pListener->events.clear();
        ASSERT_EQ(sprite->Play(FName("Run"), c.mode), 1) << c.name;
        EXPECT_EQ(sprite->PoseIndex, 0) << c.name;
        EXPECT_EQ(sprite->Playing, 1) << c.name;
        std::vector<int32_t> poses;
        for (int i = 0; i < 4; i++) {
            sprite->Tick(0.3f);
            poses.push_back(sprite->PoseIndex);
        }
        EXPECT_EQ(poses, c.poses) << c.name;
        EXPECT_EQ(m_pListener->events, c.events) << c.name;
        if (c.mode == FSprite::LOOP) {
            EXPECT_NEAR(sprite->Time, 0.2f, 1e-5f);  // 1.2 wrapped
        } else {
            EXPECT_EQ(sprite->Playing, 0);
            EXPECT_NEAR(sprite->Time, 1.2f, 1e-5f);  // left beyond the end
        }
        sprite->Release();
    }
}

TEST_F(SpriteTest, PlayEdgeCases) {
    FSprite* sprite = NewSprite(m_pSet);
    ASSERT_EQ(sprite->Play(FName("Run"), FSprite::LOOP), 1);
    // At 0.6 s pose 1 is shown, so a failed Play that went back to the start would be noticed.
    sprite->Tick(0.6f);
    // An unknown name changes nothing.
    EXPECT_EQ(sprite->Play(FName("Walk"), FSprite::ONCE), 0);
    EXPECT_EQ(sprite->Playing, 1);
    EXPECT_EQ(sprite->Mode, FSprite::LOOP);
    EXPECT_EQ(sprite->PoseIndex, 1);
    // A time exactly at the end does not stop a single play.
    m_pListener->events.clear();
    // Starts over from pose 0 although pose 1 was shown; this step back raises no event, as the
    // list below proves.
    ASSERT_EQ(sprite->Play(FName("Run"), FSprite::ONCE), 1);
    // Time 1.0 equals the duration. A single play stops only when its time is greater, and the
    // last frame still holds at its end.
    sprite->Tick(1.0f);
    EXPECT_EQ(sprite->Playing, 1);
    EXPECT_EQ(sprite->PoseIndex, 1);
    sprite->Tick(0.01f);
    EXPECT_EQ(sprite->Playing, 0);
    EXPECT_EQ(m_pListener->events, (std::vector<std::string>{"PoseChanged 0 1 seen 0", "Stopped Run"}));
    // A loop that lasts 0 stays at time 0; one without frames shows nothing.
    ASSERT_EQ(sprite->Play(FName("Still"), FSprite::LOOP), 1);
    // A remainder by a duration of 0 has no usable value, so the time must be held at 0 instead of
    // wrapped.
    sprite->Tick(0.25f);
    EXPECT_EQ(sprite->Time, 0.0f);
    EXPECT_EQ(sprite->PoseIndex, 1);
    ASSERT_EQ(sprite->Play(FName("Empty"), FSprite::LOOP), 1);
    EXPECT_EQ(sprite->PoseIndex, -1);
    sprite->Tick(0.25f);
    EXPECT_EQ(sprite->PoseIndex, -1);
    sprite->Draw(m_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), 0);
    EXPECT_TRUE(TakeCalls().empty());
    sprite->Release();

    // Without a set nothing plays, ticks or draws.
    FSprite* lonely = NewSprite(nullptr);
    EXPECT_EQ(lonely->Play(FName("Run"), FSprite::LOOP), 0);
    // Set by hand to look like a running sprite, so that Tick and Draw meet the null set and not
    // merely an idle state.
    lonely->Playing = 1;
    lonely->PoseIndex = 0;
    lonely->Tick(0.3f);
    lonely->Draw(m_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), 0);
    EXPECT_TRUE(TakeCalls().empty());
    lonely->Release();
}

TEST_F(SpriteTest, DrawShowsThePoseCells) {
    FSprite* sprite = NewSprite(m_pSet);
    sprite->Draw(m_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), 0);
    EXPECT_TRUE(TakeCalls().empty());  // not playing yet
    sprite->Play(FName("Run"), FSprite::ONCE);
    sprite->Draw(m_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), 0);
    EXPECT_EQ(Starting(TakeCalls(), "DrawMesh").size(), 1u);
    // 0.75 s lies in the second frame. The earlier draw was taken out of the list by TakeCalls, so
    // the count below is that of pose B alone.
    sprite->Tick(0.75f);
    sprite->Draw(m_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), 0);
    EXPECT_EQ(Starting(TakeCalls(), "DrawMesh").size(), 2u);  // pose B has two cells
    // 1.5 s is beyond the end, so the sprite stops and has no pose left to draw.
    sprite->Tick(0.75f);
    sprite->Draw(m_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1), 0);
    EXPECT_TRUE(TakeCalls().empty());  // stopped
    sprite->Release();
}

TEST_F(SpriteTest, HandlersMayRestartOrReleaseTheSprite) {
    // A restart from inside "PoseChanged" keeps the new animation's pose.
    FSprite* sprite = NewSprite(m_pSet);
    sprite->Play(FName("Run"), FSprite::LOOP);
    m_pListener->restart = "Empty";
    // Reaching 0.6 s raises "PoseChanged", whose handler plays "Empty". The outer Tick must then
    // not store pose 1 over the -1 that the new animation set.
    sprite->Tick(0.6f);
    EXPECT_EQ(sprite->AnimationIndex, 2);
    EXPECT_EQ(sprite->PoseIndex, -1);
    m_pListener->restart = nullptr;
    sprite->Release();

    // A handler dropping the last reference: the tick ends without touching it.
    for (FSprite::ANIMATION mode : {FSprite::LOOP, FSprite::ONCE}) {
        // The sprite has a single reference, so the Release in a handler destroys it while its
        // Tick is still running.
        FSprite* dropped = NewSprite(m_pSet);
        dropped->Play(FName("Run"), mode);
        m_pListener->release = true;
        // 0.6 s makes the loop raise "PoseChanged"; 2.0 s takes the single play past its end, to
        // "Stopped".
        dropped->Tick(mode == FSprite::LOOP ? 0.6f : 2.0f);
        m_pListener->release = false;
    }
    // The loop releases nothing itself: a count of 1 shows that the handlers destroyed both
    // sprites and that these gave back the set.
    EXPECT_EQ(m_pSet->GetRefCount(), 1);
}

}  // namespace spritetest
