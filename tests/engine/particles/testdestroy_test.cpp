// The age and distance tests and the destroy operator: strict thresholds,
// spreads over ticks, the order in which particles reach a destination, full
// and refused destinations, and the stored forms.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/property.h"
#include "engine/particles/agetestoperator.h"
#include "engine/particles/coloroperator.h"
#include "engine/particles/destroyoperator.h"
#include "engine/particles/distancetestoperator.h"
#include "particlefixture.h"

namespace testdestroytest {

// Checks the operators that take particles out of a cluster once their age or distance passes a
// threshold, either handing them to a destination cluster or destroying them. Particles are tagged
// by Fill, the source is ticked, and Marks then shows who stayed, who arrived and in what order.
// Some tests tick the operator directly, which leaves ages and positions alone; others tick the
// whole cluster, where the operator tests a particle before the same tick ages and moves it.
// Expected values therefore lag one tick behind the elapsed time.
class TestDestroyTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        source = effect->Cluster("Source", 50);
        target = effect->Cluster("Target", 50);
    }
    // n particles, BeamIndex 0..n-1, with the given ages.
    void Fill(FParticleCluster* cluster, const std::vector<float>& ages) {
        for (size_t i = 0; i < ages.size(); i++) {
            FParticle* p = cluster->GetParticle(cluster->SpawnParticle(nullptr, nullptr, 0), 0);
            p->Age = ages[i];
            // BeamIndex serves as a tag here: it travels with the particle into another cluster.
            // Numbering restarts at 0 with each call, so tags are unique only within one fill.
            p->BeamIndex = int32_t(i);
        }
    }
    // Returns the tags in slot order, which shows both who is left and how freed slots were
    // filled.
    std::vector<int> Marks(FParticleCluster* cluster, int buffer = 0) {
        std::vector<int> marks;
        for (int i = 0; i < cluster->GetParticleCount(buffer); i++)
            marks.push_back(cluster->GetParticle(i, buffer)->BeamIndex);
        return marks;
    }
    FParticleCluster* source = nullptr;
    FParticleCluster* target = nullptr;
};

TEST_F(TestDestroyTest, StrictThresholdsAndTheHandOverOrder) {
    FAgeTestOperator* test = effect->Operator<FAgeTestOperator>(source, "Test");
    EXPECT_EQ(test->GetAge(), 1.0f);
    EXPECT_EQ(test->GetAgeVariation(), 0.0f);
    EXPECT_EQ(test->FindProperty(FName("DestinationCluster"))->GetCategory(), FName("Destination"));
    EXPECT_EQ(test->FindProperty(FName("AgeVariation"))->GetCategory(), FName("AgeTestOperator"));
    ASSERT_TRUE(test->SetDestinationCluster(target));
    // The comparison is strict: an age of exactly 1.0 stays and 1.0001 goes.
    Fill(source, {1.0f, 1.0001f, 0.5f});
    test->Tick(source, 0.1f, 0);
    EXPECT_EQ(Marks(source), (std::vector<int>{0, 2}));
    EXPECT_EQ(Marks(target), (std::vector<int>{1}));
    EXPECT_EQ(target->GetParticle(0, 0)->Age, 1.0001f);  // kept on arrival
    // A whole cluster passing arrives slot 0 first, then from the last slot down.
    source->EmptyBuffer(0);
    target->EmptyBuffer(0);
    Fill(source, {2, 2, 2, 2, 2});
    test->Tick(source, 0.1f, 0);
    EXPECT_EQ(source->GetParticleCount(0), 0);
    // A removal moves the last particle into the freed slot, which is then tested again. Once 0
    // has gone, slot 0 holds 4, then 3, 2 and 1. Code that relies on arrival order depends on
    // this.
    EXPECT_EQ(Marks(target), (std::vector<int>{0, 4, 3, 2, 1}));
    // A destination with room for two takes the first ones tested; the rest are lost.
    target->SetMaxParticleCount(2);
    Fill(source, {2, 2, 2, 2, 2});
    test->Tick(source, 0.1f, 0);
    // 3, 2 and 1 leave the source although the target has no slot for them; a full destination
    // does not hold particles back.
    EXPECT_EQ(source->GetParticleCount(0), 0);
    EXPECT_EQ(Marks(target), (std::vector<int>{0, 4}));
    // Buffer 1 is tested on its own.
    target->SetMaxParticleCount(50);
    // The age is set on a particle in buffer 1, and the test below must look there and put the
    // arrival in the same buffer of the target.
    source->GetParticle(source->SpawnParticle(nullptr, nullptr, 1), 1)->Age = 3.0f;
    test->Tick(source, 0.1f, 1);
    EXPECT_EQ(target->GetParticleCount(1), 1);
    EXPECT_EQ(target->GetParticleCount(0), 0);
}

TEST_F(TestDestroyTest, ArrivalsPassTheDestinationsOperators) {
    FDistanceTestOperator* test = effect->Operator<FDistanceTestOperator>(source, "Test");
    EXPECT_EQ(test->GetDistance(), 1.0f);
    EXPECT_EQ(test->FindProperty(FName("Distance"))->GetCategory(), FName("DistanceTestOperator"));
    test->SetDestinationCluster(target);
    FColorOperator* red = effect->Operator<FColorOperator>(target, "Red");
    // The colour operator sits on the target only, so a red particle proves that arrivals go
    // through the target's spawn step.
    red->SetColor(FColorVec4(1, 0, 0, 1));
    FParticleEmitter* emitter = effect->Emitter("E", {source});
    FParticle* p = source->GetParticle(source->SpawnParticle(emitter, nullptr, 0), 0);
    // The length of (0, 3, 4) is 5, so a tick of 0.1 s adds 0.5 to the distance.
    p->Velocity = FVector3(0, 3, 4);  // 5 units per second
    p->Age = 7.0f;
    // Each pass tests the distance before the tick moves the particle: 0, 0.5, 1.0, then 1.5 passes.
    for (int i = 0; i < 3; i++) source->Tick(0.1f, 0);
    EXPECT_EQ(target->GetParticleCount(0), 0);
    source->Tick(0.1f, 0);
    ASSERT_EQ(target->GetParticleCount(0), 1);
    const FParticle* arrived = target->GetParticle(0, 0);
    // Three ticks aged the particle from 7.0 to 7.3. The fourth hands it over before ageing it,
    // and the target itself is not ticked.
    EXPECT_NEAR(arrived->Age, 7.3f, 1e-5f);
    EXPECT_NEAR(arrived->Distance, 1.5f, 1e-5f);
    EXPECT_EQ(arrived->Emitter, emitter);
    EXPECT_EQ(arrived->Color.g, 0.0f);  // recoloured on arrival
    // The arrival step recolours the particle but keeps its motion, emitter, age and distance.
    EXPECT_EQ(arrived->Velocity.z, 4.0f);
}

TEST_F(TestDestroyTest, DestroyByAgeDistanceAndSpread) {
    FDestroyOperator* destroy = effect->Operator<FDestroyOperator>(source, "Destroy");
    EXPECT_EQ(destroy->GetCondition(), FDestroyOperator::CONDITION_AGE);
    EXPECT_EQ(destroy->GetValue(), 1.0f);
    for (const char* name : {"Condition", "Value", "Variation"}) {
        EXPECT_EQ(destroy->FindProperty(FName(name))->GetCategory(), FName("Destroy")) << name;
    }
    destroy->SetValue(2.0f);
    Fill(source, {2.0f, 2.5f, 0.0f, 3.0f});
    destroy->Tick(source, 0.1f, 0);
    // 2.5 is removed from slot 1, and 3.0 moves in from the end and is removed as well. 2.0 equals
    // the value and stays.
    EXPECT_EQ(Marks(source), (std::vector<int>{0, 2}));
    // This tick tests 2.0, keeps the particle and ages it to 2.01; the next tick finds it past the
    // value.
    source->Tick(0.01f, 0);  // the tick that takes 2.0 past the value removes it
    source->Tick(0.01f, 0);
    EXPECT_EQ(Marks(source), (std::vector<int>{2}));
    // By distance: resting particles stay whatever their age.
    destroy->SetCondition(FDestroyOperator::CONDITION_DISTANCE);
    destroy->SetValue(0.5f);
    source->EmptyBuffer(0);
    Fill(source, {9.0f, 9.0f});
    source->GetParticle(1, 0)->Velocity = FVector3(1, 0, 0);
    // One unit per second adds 0.1 a tick, so the seventh pass tests about 0.6, clearly past 0.5.
    // Stopping at six would leave the result to rounding, as that pass tests about 0.5.
    for (int i = 0; i < 7; i++) source->Tick(0.1f, 0);
    EXPECT_EQ(Marks(source), (std::vector<int>{0}));
    // Any other condition removes nothing.
    destroy->SetCondition(3);
    // Far past the value of 0.5, so only the unknown condition can be what keeps the particle.
    source->GetParticle(0, 0)->Distance = 100.0f;
    source->Tick(0.1f, 0);
    EXPECT_EQ(source->GetParticleCount(0), 1);
    // With a spread each particle ends at a random tick inside [0.5, 1.5] s.
    destroy->SetCondition(FDestroyOperator::CONDITION_AGE);
    destroy->SetValue(1.0f);
    destroy->SetVariation(0.5f);
    source->EmptyBuffer(0);
    Fill(source, std::vector<float>(40, 0.0f));
    std::set<int> endingTicks;
    // Twenty ticks test ages up to 1.9, beyond the latest possible end at 1.5. The particles must
    // all be gone by tick 17, which tests 1.6.
    for (int tick = 1; tick <= 20; tick++) {
        const int before = source->GetParticleCount(0);
        source->Tick(0.1f, 0);
        // Tick 1 tests age 0, hence the minus one.
        const float age = 0.1f * float(tick - 1);  // the age the pass tested
        if (source->GetParticleCount(0) < before) {
            endingTicks.insert(tick);
            // Thresholds start at 0.5, so a removal at a lower tested age would mean that the
            // spread reaches too far down.
            EXPECT_GT(age, 0.5f - 1e-5f);
        }
        if (age > 1.5f + 1e-5f) {
            EXPECT_EQ(source->GetParticleCount(0), 0) << tick;
        }
    }
    // Without a spread all 40 would end on the same tick. Four different ticks is a low bar that
    // random draws clear with ease.
    EXPECT_GE(endingTicks.size(), 4u);
}

TEST_F(TestDestroyTest, RefusedDestinations) {
    FAgeTestOperator* test = effect->Operator<FAgeTestOperator>(source, "Test");
    // The own cluster, a cluster of another system, a cluster of none.
    EffectBuilder other("Other");
    FParticleCluster* foreign = other.Cluster("Foreign");
    FParticleCluster* loose = Make<FParticleCluster>("Loose");
    for (FParticleCluster* refused : {source, foreign, loose}) {
        m_Log.lines.clear();
        EXPECT_FALSE(test->SetDestinationCluster(refused));
        EXPECT_EQ(test->GetDestinationCluster(), nullptr);
        EXPECT_EQ(TakeProblems(), 1);
    }
    // Set through the reflection: the same refusal.
    FProperty* property = test->FindProperty(FName("DestinationCluster"));
    // Writing the pointer directly goes past the setter, so the reference that the field holds has
    // to be counted by hand.
    source->AddRef();
    *static_cast<FParticleCluster**>(property->GetValueAddress(test)) = source;
    // The raw write has checked nothing yet; this call runs the check and clears the field.
    test->PropertyChanged(property);
    EXPECT_EQ(test->GetDestinationCluster(), nullptr);
    EXPECT_EQ(TakeProblems(), 1);
    // Acting as without destination: passing particles are removed.
    Fill(source, {5.0f});
    // Age 5 is past the default threshold of 1, and with no destination the particle is simply
    // removed.
    test->Tick(source, 0.1f, 0);
    EXPECT_EQ(source->GetParticleCount(0), 0);
    // Loaded: the own cluster is dropped; a reference that is no cluster fails the archive.
    for (bool little : {kLittle, kBig}) {
        ByteArchive archive(little);
        // References are stored as positions in the archive's object list, counted from 1. source
        // becomes 1 and loose 2, and writing the operator adds target as 3.
        archive.Add(source);
        archive.Add(loose);
        test->SetDestinationCluster(target);
        Write(test, archive);
        EXPECT_EQ(archive.bytes.size(), 16u + 4 + 8);
        // Points into the byte vector at the destination reference, right after the 16 common
        // bytes. It stays valid only while nothing adds to the bytes.
        uint8_t* reference = archive.bytes.data() + 16;
        const uint8_t one[] = {1, 0, 0, 0}, oneBig[] = {0, 0, 0, 1};
        std::memcpy(reference, little ? one : oneBig, 4);
        m_Log.lines.clear();
        // The read as a whole succeeds: a destination that breaks the rules is reported and
        // dropped, and the rest of the operator loads.
        EXPECT_TRUE(ReadInto(test, archive));
        EXPECT_EQ(test->GetDestinationCluster(), nullptr);
        EXPECT_EQ(TakeProblems(), 1);
        FObject* plain = Make<FParticleEmitter>("NotACluster");
        // Becomes entry 4 in the object list, the number patched in below. It is a real object of
        // the wrong class, unlike the refused clusters above.
        archive.Add(plain);
        plain->Release();
        const uint8_t four[] = {4, 0, 0, 0}, fourBig[] = {0, 0, 0, 4};
        std::memcpy(reference, little ? four : fourBig, 4);
        // The read before left the destination empty, so it is set again to show that a failed
        // read keeps it.
        test->SetDestinationCluster(target);
        EXPECT_FALSE(ReadInto(test, archive));
        EXPECT_EQ(test->GetDestinationCluster(), target);
        EXPECT_EQ(TakeProblems(), 1);
    }
    loose->Release();
}

TEST_F(TestDestroyTest, StoredFormsRoundTripWithTheDestination) {
    FAgeTestOperator* age = effect->Operator<FAgeTestOperator>(source, "Age");
    FDistanceTestOperator* distance = effect->Operator<FDistanceTestOperator>(source, "Distance");
    FDestroyOperator* destroy = effect->Operator<FDestroyOperator>(source, "Destroy");
    age->SetDestinationCluster(target);
    age->SetAge(2.5f);
    age->SetAgeVariation(0.25f);
    // This operator gets no destination, so the round trip also covers an empty reference.
    distance->SetDistance(7.0f);
    distance->SetDistanceVariation(1.5f);
    destroy->SetCondition(FDestroyOperator::CONDITION_DISTANCE);
    destroy->SetValue(3.0f);
    destroy->SetVariation(0.5f);
    for (bool little : {kLittle, kBig}) {
        ByteArchive a(little), d(little), x(little);
        Write(age, a);
        Write(distance, d);
        Write(destroy, x);
        // The reference takes 4 bytes, the threshold and its variation 8. The destroy operator has
        // no reference and stores condition, value and variation in 12.
        EXPECT_EQ(a.bytes.size(), 16u + 4 + 8);
        EXPECT_EQ(x.bytes.size(), 16u + 12);
        FAgeTestOperator* age2 = effect->Operator<FAgeTestOperator>(source, "Age2");
        FDistanceTestOperator* distance2 = effect->Operator<FDistanceTestOperator>(source, "Distance2");
        FDestroyOperator* destroy2 = effect->Operator<FDestroyOperator>(source, "Destroy2");
        ASSERT_TRUE(ReadInto(age2, a));
        ASSERT_TRUE(ReadInto(distance2, d));
        ASSERT_TRUE(ReadInto(destroy2, x));
        EXPECT_EQ(age2->GetDestinationCluster(), target);
        EXPECT_EQ(age2->GetAge(), 2.5f);
        EXPECT_EQ(age2->GetAgeVariation(), 0.25f);
        EXPECT_EQ(distance2->GetDestinationCluster(), nullptr);
        EXPECT_EQ(distance2->GetDistanceVariation(), 1.5f);
        EXPECT_EQ(destroy2->GetCondition(), FDestroyOperator::CONDITION_DISTANCE);
        EXPECT_EQ(destroy2->GetValue(), 3.0f);
        EXPECT_EQ(destroy2->GetVariation(), 0.5f);
        // A threshold that is not a number is refused; the operator stays as it was.
        const uint8_t nan[] = {0x7F, 0xC0, 0, 0}, nanLittle[] = {0, 0, 0xC0, 0x7F};
        // Offset 20 is the value, behind the 16 common bytes and the 4-byte condition.
        std::memcpy(x.bytes.data() + 20, little ? nanLittle : nan, 4);
        FDestroyOperator* fresh = effect->Operator<FDestroyOperator>(source, "Fresh");
        m_Log.lines.clear();
        EXPECT_FALSE(ReadInto(fresh, x));
        EXPECT_EQ(TakeProblems(), 1);
        EXPECT_EQ(fresh->GetValue(), 1.0f);
        // The stored condition is by distance and comes before the bad value, so the default seen
        // here shows that nothing is applied until the whole form has been read.
        EXPECT_EQ(fresh->GetCondition(), FDestroyOperator::CONDITION_AGE);
    }
}

TEST_F(TestDestroyTest, ADeepCloneKeepsTheDestinationInsideTheCopy) {
    FAgeTestOperator* test = effect->Operator<FAgeTestOperator>(source, "Test");
    test->SetDestinationCluster(target);
    // Cloning the whole system copies both clusters. The copied operator must then point to the
    // copied target, not to the original one.
    FParticleSystem* copy =
        static_cast<FParticleSystem*>(effect->System()->Clone(FName("Copy"), FName::NONE, nullptr, 0, 1));
    ASSERT_NE(copy, nullptr);
    FParticleCluster* copySource = copy->FindCluster(FName("Source"));
    FParticleCluster* copyTarget = copy->FindCluster(FName("Target"));
    ASSERT_NE(copySource, nullptr);
    ASSERT_NE(copyTarget, nullptr);
    // Slot 0 is the test operator, the only one attached to the source.
    FAgeTestOperator* copied = static_cast<FAgeTestOperator*>(copySource->GetOperator(0));
    EXPECT_EQ(copied->GetDestinationCluster(), copyTarget);
    // Age 3 is past the threshold of 1, so a single tick of the copy is enough to move the
    // particle.
    Fill(copySource, {3.0f});
    copy->Play();
    copy->Tick(0.1f, 0);
    EXPECT_EQ(copyTarget->GetParticleCount(0), 1);
    // A reference left on the original would have put the particle here, in a system that was not
    // even ticked.
    EXPECT_EQ(target->GetParticleCount(0), 0);
    EXPECT_EQ(TakeProblems(), 0);
    copy->Release();
}

}  // namespace testdestroytest
