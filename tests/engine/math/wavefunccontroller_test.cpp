/*
 * Tests the wave controller, which turns a time into a phase (time / period + x offset), shapes it
 * by one of six functions and scales it by an amplitude and a y offset. The fixture owns one
 * controller per test and sets its members through reflected properties, so each value test also
 * exercises the property path. The later tests save and load a controller through a memory archive
 * in both byte orders, and feed it streams that must fail. A result of 42 means that GetValue left
 * its output alone.
 */
#include "engine/math/wavefunccontroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <limits>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/memarchive.h"
#include "engine/core/objectsystem.h"
#include "engine/core/property.h"

namespace wavetest {

using Bytes = std::vector<uint8_t>;

// Holds one controller for each test. Further controllers come from New() and are released by the
// test that made them.
class WaveFuncTest : public ObjectSystemTest {
protected:
    void SetUp() override {
        // The object system must be up before New() can create an object and look up names, so the
        // base class goes first here and last in TearDown.
        ObjectSystemTest::SetUp();
        m_pWave = New();
    }
    void TearDown() override {
        FtSafeRelease(m_pWave);
        ObjectSystemTest::TearDown();
    }
    static FWaveFuncController* New() {
        return new (nullptr, FName::NONE, FName::NONE, 0) FWaveFuncController();
    }
    // Members are set through their properties, as tools and storages set them.
    static void Set(FWaveFuncController* wave, const char* member, float value) {
        FProperty* property = wave->FindProperty(FName(member));
        // ASSERT_NE returns from Set only, not from the calling test. That is enough to keep the
        // null property from being used below.
        ASSERT_NE(property, nullptr) << member;
        property->CopyValue(property->GetValueAddress(wave), &value);
    }
    // Takes a plain integer instead of the enumeration, so that tests can also store values that
    // name no function, such as 0 and 9.
    static void SetFunction(FWaveFuncController* wave, int32_t function) {
        FProperty* property = wave->FindProperty(FName("Function"));
        property->CopyValue(property->GetValueAddress(wave), &function);
    }
    static void Shape(FWaveFuncController* wave, int32_t function, float period, float amplitude, float offsetX,
                      float offsetY) {
        SetFunction(wave, function);
        Set(wave, "Period", period);
        Set(wave, "Amplitude", amplitude);
        Set(wave, "OffsetX", offsetX);
        Set(wave, "OffsetY", offsetY);
    }
    // The value at time, starting from a sentinel that shows when nothing was written.
    static float At(FWaveFuncController* wave, float time) {
        float value = 42.0f;
        wave->GetValue(time, &value);
        return value;
    }

    FWaveFuncController* m_pWave = nullptr;
};

TEST_F(WaveFuncTest, SixFunctionsOverThePhase) {
    struct Case {
        const char* What;
        int32_t Function;
        float Period, Amplitude, OffsetX, OffsetY;
        float Time;
        float Expected;
    };
    // Worked example, "sine shifted and raised": the phase is 0.5 / 2 + 0.25 = 0.5, where the sine
    // stands at its top of 1, so the value is 4 * 1 + 1 = 5. The sine runs from 0 to 1 and back
    // within one period, as (1 - cos(2 pi phase)) / 2 does; that is why a quarter gives 0.5.
    // "sawtooth phase offset" has phase 0.25 + 0.5 = 0.75 and gives 2 * 0.75 + 1 = 2.5.
    const Case cases[] = {
        {"sine at phase 0", 4, 1, 1, 0, 0, 0.0f, 0.0f},
        {"sine at a quarter", 4, 1, 1, 0, 0, 0.25f, 0.5f},
        {"sine at a half", 4, 1, 1, 0, 0, 0.5f, 1.0f},
        {"sine after a period", 4, 1, 1, 0, 0, 1.0f, 0.0f},
        {"sine shifted and raised", 4, 2, 4, 0.25f, 1, 0.5f, 5.0f},
        {"rectangle low half", 2, 2, 3, 0, 1, 0.5f, 1.0f},
        {"rectangle high half", 2, 2, 3, 0, 1, 1.5f, 4.0f},
        {"rectangle boundary is low", 2, 2, 3, 0, 1, 1.0f, 1.0f},
        {"triangle rising", 3, 1, 1, 0, 0, 0.25f, 0.5f},
        {"triangle top", 3, 1, 1, 0, 0, 0.5f, 1.0f},
        {"triangle falling", 3, 1, 1, 0, 0, 0.75f, 0.5f},
        {"sawtooth", 5, 1, 1, 0, 0, 0.25f, 0.25f},
        {"sawtooth negative phase is not wrapped", 5, 1, 1, 0, 0, -0.25f, -0.25f},
        {"sawtooth phase offset", 5, 1, 2, 0.5f, 1, 0.25f, 2.5f},
        {"falling sawtooth", 6, 1, 2, 0, 0, 0.25f, 1.5f},
        {"constant ignores the value offset", 1, 1, 7, 0, 2, 3.3f, 7.0f},
        {"no function writes nothing", 0, 1, 1, 0, 0, 0.25f, 42.0f},
        {"unknown function writes nothing", 9, 1, 1, 0, 0, 0.25f, 42.0f},
    };
    for (const Case& c : cases) {
        // All five members are set for each case, so no case depends on the one before it.
        Shape(m_pWave, c.Function, c.Period, c.Amplitude, c.OffsetX, c.OffsetY);
        EXPECT_NEAR(At(m_pWave, c.Time), c.Expected, 4e-6f) << c.What;
    }
}

TEST_F(WaveFuncTest, NewControllerIsAUnitSine) {
    EXPECT_EQ(m_pWave->GetFunction(), FWaveFuncController::FUNCTION_SINE);
    EXPECT_EQ(m_pWave->GetPeriod(), 1.0f);
    EXPECT_EQ(m_pWave->GetAmplitude(), 1.0f);
    EXPECT_EQ(m_pWave->GetOffsetX(), 0.0f);
    EXPECT_EQ(m_pWave->GetOffsetY(), 0.0f);
    EXPECT_EQ(m_pWave->GetCurveCount(), 0);
    // A wave has no curves; asking for one anyway yields 0.
    EXPECT_EQ(m_pWave->GetCurveValue(0, 0.5f), 0.0f);
}

TEST_F(WaveFuncTest, PeriodWithoutLengthWritesNothing) {
    // -0.0 compares equal to 0, but a NaN compares unequal to everything, so a plain test against
    // 0 would let it through.
    for (float period : {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        for (int32_t function = 1; function <= 6; function++) {
            Shape(m_pWave, function, period, 1, 0, 0);
            EXPECT_EQ(At(m_pWave, 0.5f), 42.0f) << function;
            // Time 0 matters on its own: 0 / 0 is a NaN, whereas 0.5 / 0 is an infinity.
            EXPECT_EQ(At(m_pWave, 0.0f), 42.0f) << function;
        }
    }
    // A tiny period makes the phase overflow: still nothing is written.
    Shape(m_pWave, 5, 1e-38f, 1, 0, 0);
    // 1e30 / 1e-38 is about 1e68, far above the largest float (about 3.4e38), so the phase is
    // infinite.
    EXPECT_EQ(At(m_pWave, 1e30f), 42.0f);
}

TEST_F(WaveFuncTest, MembersAreReflectedInTheirCategory) {
    for (const char* member : {"Function", "Period", "Amplitude", "OffsetX", "OffsetY"}) {
        FProperty* property = m_pWave->FindProperty(FName(member));
        ASSERT_NE(property, nullptr) << member;
        EXPECT_STREQ(static_cast<const char*>(property->GetCategory()), "WaveFunc") << member;
    }
    FProperty* function = m_pWave->FindProperty(FName("Function"));
    // The kind is checked first because the static_cast below does not check it.
    ASSERT_TRUE(function->IsKindOf(FEnumProperty::StaticGetClass()));
    const FTArray<FEnumProperty::Enumerator>& enumerators = static_cast<FEnumProperty*>(function)->GetEnumerators();
    const char* names[] = {"Constant", "Rectangle", "Triangle", "Sine", "Sawtooth", "InvSawtooth"};
    ASSERT_EQ(enumerators.GetCount(), 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_STREQ(static_cast<const char*>(enumerators[i].Name), names[i]);
        // Values start at 1, which leaves 0 free to mean that no function is set.
        EXPECT_EQ(enumerators[i].Value, i + 1);
    }
    // The text is in lower case while the enumerator is "Triangle", so names must match without
    // regard to case.
    EXPECT_TRUE(function->SetValue(function->GetValueAddress(m_pWave), L"triangle"));
    EXPECT_EQ(m_pWave->GetFunction(), FWaveFuncController::FUNCTION_TRIANGLE);
}

TEST_F(WaveFuncTest, MutateWritesTheFloatMember) {
    // Any float member of a registered class will do: another controller's amplitude.
    FWaveFuncController* driver = New();
    // A sawtooth at time 0.5 has phase 0.5 and gives 4 * 0.5 + 1 = 3, the amplitude expected in
    // the other controller.
    Shape(driver, 5, 1, 4, 0, 1);
    FProperty* amplitude = m_pWave->FindProperty(FName("Amplitude"));
    EXPECT_EQ(driver->Mutate(m_pWave, amplitude, 0.5f), 1);
    EXPECT_EQ(m_pWave->GetAmplitude(), 3.0f);
    driver->Release();
}

// The parameter is the flag that is added when the archive is opened: 0 or FLAG_SWAP.
class WaveFuncArchiveTest : public WaveFuncTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(WaveFuncArchiveTest, FiveWordsTravelInTheArchivesByteOrder) {
    const uint32_t order = GetParam();
    // Five different values, none of them a default, so members that are swapped or skipped on
    // loading cannot go unnoticed.
    Shape(m_pWave, 3, 2.0f, 5.0f, 0.25f, -1.0f);
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING | order, 0, FName::NONE);
    m_pWave->Serialize(archive);
    archive.Close();

    // 8 bytes come ahead of the wave's own data, which is five words of 4 bytes.
    ASSERT_EQ(archive.Size(), 8 + 20);
    // The function 3 followed by the period 2.0f, whose bits are 0x40000000. Without FLAG_SWAP the
    // high byte comes first.
    const uint8_t big[] = {0, 0, 0, 3, 0x40, 0, 0, 0};
    const uint8_t little[] = {3, 0, 0, 0, 0, 0, 0, 0x40};
    EXPECT_EQ(memcmp(archive.GetData() + 8, order == FArchive::FLAG_SWAP ? little : big, 8), 0);

    FWaveFuncController* copy = New();
    // Loading must use the same byte order as saving, since the words themselves do not tell which
    // one was used.
    archive.Open(FArchive::FLAG_LOADING | order, 0, FName::NONE);
    copy->Serialize(archive);
    EXPECT_FALSE(archive.IsFailed());
    archive.Close();
    EXPECT_EQ(copy->GetFunction(), 3);
    EXPECT_EQ(copy->GetPeriod(), 2.0f);
    EXPECT_EQ(copy->GetAmplitude(), 5.0f);
    EXPECT_EQ(copy->GetOffsetX(), 0.25f);
    EXPECT_EQ(copy->GetOffsetY(), -1.0f);
    // Phase 0.25 + 0.5 = 0.75 on the triangle's falling side.
    EXPECT_FLOAT_EQ(At(copy, 1.0f), 2.0f * 5.0f * 0.25f - 1.0f);
    copy->Release();
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, WaveFuncArchiveTest,
                         ::testing::Values(0u, static_cast<uint32_t>(FArchive::FLAG_SWAP)),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // GoogleTest builds the test name from this, so it may hold only
                             // letters, digits and underscores.
                             return std::string(info.param ? "Swapped" : "Native");
                         });

TEST_F(WaveFuncTest, BrokenStreamsFailTheArchive) {
    struct Case {
        const char* What;
        Bytes Data;
    };
    // Both streams begin with the 8 leading bytes and function 5. The first then has a period of 0
    // followed by amplitude 1.0 (0x3F800000) and two zero offsets; the second has period 1.0 and
    // stops where the amplitude should follow.
    const Case cases[] = {
        {"period 0", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"stream ends after the period", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0x3F, 0x80, 0, 0}},
    };
    for (const Case& c : cases) {
        FWaveFuncController* wave = New();
        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
        // The raw bytes go in through a saving archive, which is then opened again for loading, so
        // Serialize sees exactly this stream.
        archive.Write(c.Data.data(), static_cast<unsigned int>(c.Data.size()));
        archive.Close();
        archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
        wave->Serialize(archive);
        EXPECT_TRUE(archive.IsFailed()) << c.What;
        float value = At(wave, 0.3f);
        // After a failed load the value may be a number or the untouched 42, but never a NaN.
        EXPECT_FALSE(std::isnan(value)) << c.What;
        wave->Release();
    }
    // A period of 0 read back leaves the member at its value.
    FWaveFuncController* wave = New();
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    archive.Write(cases[0].Data.data(), static_cast<unsigned int>(cases[0].Data.size()));
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
    wave->Serialize(archive);
    // The sentinel shows that the period is now 0. With the default period of 1 the controller
    // would have written a number here.
    EXPECT_EQ(At(wave, 0.3f), 42.0f);
    wave->Release();
}

}  // namespace wavetest
