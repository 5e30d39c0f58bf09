/*
 * Checks how keyframe controllers find, interpolate, edit, reflect and serialise their keys for
 * float, vector, rotation and matrix values. Keys get in by two routes: pushed straight into the
 * list, which leaves the flags alone, or through InsertKey, which appends and marks the list
 * unsorted until SortKeys runs. Values come back through GetValue into variables preloaded with a
 * sentinel, or through Mutate into a reflected member of a small test object. The archive tests
 * send the same keys through an in-memory archive: eight leading bytes, a flags word, two
 * settings, a count, then the keys word by word.
 */
#include "engine/math/controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/memarchive.h"
#include "engine/core/mutable.h"
#include "engine/core/objectsystem.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/math/floatcontroller.h"
#include "engine/math/keycontroller.h"
#include "engine/math/matrix4.h"
#include "engine/math/matrix4controller.h"
#include "engine/math/quaternion.h"
#include "engine/math/quaternioncontroller.h"
#include "engine/math/vector3.h"
#include "engine/math/vector3controller.h"
#include "engine/math/vector4.h"
#include "engine/math/vector4controller.h"
#include "engine/math/wavefunccontroller.h"

namespace controllertest {

// A mutable whose float member is the last thing in it.
class FDriven : public FMutable {
    FDECLARE_CLASS(FDriven, FMutable)

public:
    FDriven() : m_Value(0.0f) {}
    static void StaticInitClass() {
        // Registers m_Value under the name "Value" with its offset. FindProperty and the
        // controllers reach the member only through this entry, so the name has to match the one
        // the tests look up.
        new (ms_pClass, FName("Value"), FName::NONE, 0)
            FFloatProperty(FPROPERTY_OFFSET(FDriven, m_Value), FName::NONE, 0u);
    }
    float m_Value;
};
FIMPLEMENT_CLASS(FDriven, FMutable)

using Bytes = std::vector<uint8_t>;

// Fills the archive with raw bytes and leaves it open for loading, so the caller can serialise
// from it at once. The Close between the two Opens ends the saving pass before the same buffer is
// read back.
void LoadBytes(FMemArchive& archive, const Bytes& bytes) {
    archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    // An empty vector may return a null data pointer, so nothing is written in that case.
    if (!bytes.empty()) archive.Write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
}

// Appends the most significant byte first, whatever the host's byte order: 0x3F800000 becomes 3F
// 80 00 00. The shift must be signed, because the loop ends when it drops from 0 to -8.
void PutBig(Bytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

FFloatController::FloatKey FloatKey(float time, float value, uint32_t curve, float in = 0.0f, float out = 0.0f) {
    // Zeroes the fields that have no parameter here, InTime and OutTime among them, so that keys
    // can be compared and saved with known contents.
    FFloatController::FloatKey key = {};
    key.Parameter = time;
    key.Value = value;
    key.InValue = in;
    key.OutValue = out;
    key.Curve = curve;
    return key;
}

// The offset ends up in m[0][3], the element that the matrix tests read back.
FMatrix4 Translation(float x) {
    FMatrix4 m;
    m.Translation(x, 0.0f, 0.0f);
    return m;
}

class ControllerTest : public ObjectSystemTest {
protected:
    void UnregisterTestClasses() override {
        FDriven::StaticUnregisterClass();
    }
    // Creates an object without outer or name. The caller owns it and gives it up with Release.
    template <typename T>
    static T* New() {
        return new (nullptr, FName::NONE, FName::NONE, 0) T();
    }
    // The float at time, starting from a sentinel that shows when nothing was written.
    static float FloatAt(FFloatController* controller, float time) {
        float value = 42.0f;
        controller->GetValue(time, &value);
        return value;
    }
    // Pushes the keys in the order given and bypasses InsertKey, so FLAG_UNSORTED stays clear.
    // Pass them in ascending time, since nothing here sorts them.
    static FFloatController* Floats(std::vector<FFloatController::FloatKey> keys) {
        FFloatController* controller = New<FFloatController>();
        for (const auto& key : keys) controller->GetKeys().PushBack(key);
        return controller;
    }
};

// Code 2 is linear, 3 and 4 are Bezier, and 5 is Hermite. The curve shapes only the span between
// two keys; before the first key and from the last one on, the end key's value is written, even
// for an unknown code.
TEST_F(ControllerTest, FloatKeysFollowTheEarlierKeysCurve) {
    struct Case {
        const char* What;
        std::vector<FFloatController::FloatKey> Keys;
        float Time;
        float Expected;
    };
    // Hermite tangent at 0.5: the weight of the outgoing tangent is 0.125 - 2 * 0.25 + 0.5 =
    // 0.125, times OutValue 1. Bezier quarter has control values 0, 0, 1, 1: 3 * 0.75 * 0.0625 +
    // 0.015625 = 0.15625. In the case with different codes, an OutValue of 8 would add at least 1
    // if the tangent were used, so exactly 5 shows that the span fell back to linear.
    const std::vector<Case> cases = {
        {"linear inside", {FloatKey(0, 0, 2), FloatKey(2, 10, 2)}, 1.0f, 5.0f},
        {"before the first key", {FloatKey(0, 0, 2), FloatKey(2, 10, 2)}, -1.0f, 0.0f},
        {"at the last key", {FloatKey(0, 0, 2), FloatKey(2, 10, 2)}, 2.0f, 10.0f},
        {"after the last key", {FloatKey(0, 0, 2), FloatKey(2, 10, 2)}, 5.0f, 10.0f},
        {"different codes are linear", {FloatKey(0, 0, 5, 0, 8), FloatKey(2, 10, 2)}, 1.0f, 5.0f},
        {"hermite with flat tangents", {FloatKey(0, 0, 5), FloatKey(1, 1, 5)}, 0.5f, 0.5f},
        {"hermite tangent", {FloatKey(0, 0, 5, 0, 1), FloatKey(1, 0, 5)}, 0.5f, 0.125f},
        {"bezier midpoint", {FloatKey(0, 0, 3, 0, 0), FloatKey(1, 1, 3, 1, 0)}, 0.5f, 0.5f},
        {"bezier quarter", {FloatKey(0, 0, 4, 0, 0), FloatKey(1, 1, 4, 1, 0)}, 0.25f, 0.15625f},
        {"bezier passes its first key", {FloatKey(0, 3, 3, 0, 9), FloatKey(1, 1, 3, 9, 0)}, 0.0f, 3.0f},
        {"unknown curve writes nothing", {FloatKey(0, 0, 7), FloatKey(1, 1, 7)}, 0.5f, 42.0f},
        {"unknown curve outside writes the key", {FloatKey(0, 0, 7), FloatKey(1, 1, 7)}, 3.0f, 1.0f},
        {"no keys writes nothing", {}, 1.0f, 42.0f},
    };
    for (const Case& c : cases) {
        FFloatController* controller = Floats(c.Keys);
        EXPECT_FLOAT_EQ(FloatAt(controller, c.Time), c.Expected) << c.What;
        controller->Release();
    }
}

// The return value says whether the member can take the controller's value, not whether anything
// was written: a controller without keys returns 1 and leaves the 3 in place.
TEST_F(ControllerTest, MutateWritesIntoTheMemberAndReturnsOne) {
    FDriven* driven = New<FDriven>();
    FProperty* value = driven->FindProperty(FName("Value"));
    FFloatController* empty = New<FFloatController>();
    driven->m_Value = 3.0f;
    EXPECT_EQ(empty->Mutate(driven, value, 1.0f), 1);
    EXPECT_EQ(driven->m_Value, 3.0f);

    FFloatController* controller = Floats({FloatKey(0, 0, 2), FloatKey(2, 10, 2)});
    ASSERT_TRUE(driven->SetMutator(value, controller));
    // Goes through the object this time: the attached controller is evaluated at 0.5, a quarter of
    // the way from 0 to 10, which gives 2.5.
    driven->Mutate(0.5f);
    EXPECT_FLOAT_EQ(driven->m_Value, 2.5f);

    // A wider value than what is left of the object is not written.
    FMatrix4Controller* matrices = New<FMatrix4Controller>();
    // The key matters: a controller with no keys writes nothing anyway, and the unchanged member
    // would then prove nothing about the size check. A matrix takes 64 bytes, while only the
    // float's own space is left.
    matrices->InsertKey(0.0f);
    driven->m_Value = 3.0f;
    EXPECT_EQ(matrices->Mutate(driven, value, 0.0f), 0);
    EXPECT_EQ(driven->m_Value, 3.0f);

    matrices->Release();
    controller->Release();
    empty->Release();
    driven->Release();
}

TEST_F(ControllerTest, InsertedKeysStayUnsortedUntilSorted) {
    FFloatController* controller = New<FFloatController>();
    EXPECT_EQ(controller->GetKeyFlags(), 0u);
    EXPECT_EQ(controller->GetSetting(0), 2);
    EXPECT_EQ(controller->GetSetting(1), 1);

    // InsertKey returns the index of the new key. Time 1 inserted after time 2 gets index 1, so
    // keys are appended rather than placed by time.
    EXPECT_EQ(controller->InsertKey(2.0f), 0);
    controller->SetKeyCurveValue(0, 0, 10.0f);
    EXPECT_EQ(controller->InsertKey(1.0f), 1);  // takes the value there: 10
    // Replaces the sampled 10 so that the two keys differ; otherwise the reads at 1.5 below would
    // give 10 both before and after sorting.
    controller->SetKeyCurveValue(1, 0, 0.0f);
    EXPECT_EQ(controller->GetKeyFlags(), static_cast<uint32_t>(FKeyController::FLAG_UNSORTED));
    // This refers to a slot in the list, not to a particular key, so it is only good until
    // SortKeys or DeleteKey rearranges the list.
    const FFloatController::FloatKey& inserted = controller->GetKeys()[1];
    EXPECT_EQ(inserted.InTime, 1.0f);
    EXPECT_EQ(inserted.OutTime, 1.0f);
    EXPECT_EQ(inserted.Curve, 2u);

    // The first key (time 2) is already later than 1.5: its value is written.
    EXPECT_EQ(FloatAt(controller, 1.5f), 10.0f);
    controller->SortKeys();
    EXPECT_EQ(controller->GetKeyFlags(), 0u);
    EXPECT_EQ(controller->GetKey(0)->Parameter, 1.0f);
    // With the keys now in the order (1, 0) and (2, 10), time 1.5 falls halfway between them.
    EXPECT_FLOAT_EQ(FloatAt(controller, 1.5f), 5.0f);
    // FindKey wants the exact time of a key. A time between two keys gives null, not the nearest
    // one.
    EXPECT_EQ(controller->FindKey(2.0f), controller->GetKey(1));
    EXPECT_EQ(controller->FindKey(1.5f), nullptr);

    controller->DeleteKey(0);
    ASSERT_EQ(controller->GetKeyCount(), 1);
    EXPECT_EQ(controller->GetKey(0)->Parameter, 2.0f);
    controller->Release();
}

// Equal times give -1 instead of 0, so code that uses this comparison cannot recognise duplicate
// times by a zero result.
TEST_F(ControllerTest, KeysCompareByTimeAndNeverEqual) {
    FKeyController::Key a = {0, 1.0f}, b = {0, 1.0f}, c = {0, 2.0f};
    EXPECT_EQ(FKeyController::StaticCompareKeys(&a, &b, nullptr), -1);
    EXPECT_EQ(FKeyController::StaticCompareKeys(&c, &a, nullptr), 1);
    EXPECT_EQ(FKeyController::StaticCompareKeys(&a, &c, nullptr), -1);

    FVector3Controller* empty = New<FVector3Controller>();
    empty->InsertKey(0.0f);
    empty->DeleteKey(0);
    empty->SortKeys();  // no keys to sort, the flag is cleared all the same
    EXPECT_EQ(empty->GetKeyFlags(), 0u);
    empty->Release();
}

TEST_F(ControllerTest, FloatSetValueReplacesOrAppends) {
    FFloatController* controller = Floats({FloatKey(0, 0, 2), FloatKey(2, 10, 2)});
    float value = 4.0f;
    // A key already sits at time 2, so its value is overwritten in place and the order, and with
    // it the flag, is untouched.
    controller->SetValue(2.0f, &value);
    EXPECT_EQ(controller->GetKeyCount(), 2);
    EXPECT_EQ(controller->GetKeys()[1].Value, 4.0f);
    EXPECT_EQ(controller->GetKeyFlags(), 0u);

    controller->SetValue(3.0f, &value);
    ASSERT_EQ(controller->GetKeyCount(), 3);
    EXPECT_EQ(controller->GetKeys()[2].Parameter, 3.0f);
    // The flag is set although time 3 belongs at the end anyway. It records that a key was
    // appended, not that the order is really wrong.
    EXPECT_EQ(controller->GetKeyFlags(), static_cast<uint32_t>(FKeyController::FLAG_UNSORTED));
    controller->Release();
}

TEST_F(ControllerTest, VectorAndRotationKeysInterpolate) {
    FVector3Controller* v3 = New<FVector3Controller>();
    v3->GetKeys().PushBack({{0, 0.0f}, FVector3(0, 0, 0)});
    v3->GetKeys().PushBack({{0, 4.0f}, FVector3(4, 8, -4)});
    FVector3 position(9, 9, 9);
    // Time 1 is a quarter of the span from 0 to 4, so each component is a quarter of the second
    // key's value.
    v3->GetValue(1.0f, &position);
    EXPECT_FLOAT_EQ(position.x, 1.0f);
    EXPECT_FLOAT_EQ(position.y, 2.0f);
    EXPECT_FLOAT_EQ(position.z, -1.0f);
    // Curve 1 is y: three quarters of 8 is 6. Index 3 is past the three curves of this controller
    // and gives 0 instead of reading beyond the vector.
    EXPECT_FLOAT_EQ(v3->GetCurveValue(1, 3.0f), 6.0f);
    EXPECT_EQ(v3->GetCurveValue(3, 3.0f), 0.0f);
    v3->SetKeyCurveValue(1, 2, 8.0f);
    EXPECT_EQ(v3->GetKeys()[1].Value.z, 8.0f);

    FVector4Controller* v4 = New<FVector4Controller>();
    v4->GetKeys().PushBack({{0, 0.0f}, FVector4(0, 0, 0, 0)});
    v4->GetKeys().PushBack({{0, 2.0f}, FVector4(2, 4, 6, 8)});
    FVector4 color(9, 9, 9, 9);
    v4->GetValue(0.5f, &color);
    EXPECT_FLOAT_EQ(color.x, 0.5f);
    EXPECT_FLOAT_EQ(color.w, 2.0f);
    // The new key lands at index 2, after the key for time 2, and takes the value interpolated at
    // time 1: halfway from 0 to 6 in z.
    EXPECT_EQ(v4->InsertKey(1.0f), 2);
    EXPECT_FLOAT_EQ(v4->GetKeys()[2].Value.z, 3.0f);

    FQuaternionController* q = New<FQuaternionController>();
    FQuaternion a(0, 0, 0, 1), b(0, 0.70710677f, 0, 0.70710677f), expected;
    q->GetKeys().PushBack({{0, 0.0f}, a});
    q->GetKeys().PushBack({{0, 1.0f}, b});
    FQuaternion rotation(9, 9, 9, 9);
    q->GetValue(0.25f, &rotation);
    FtQuaternionSlerp(&expected, &a, &b, 0.25f);
    // Comparing bytes demands exactly the result of the slerp function, with no tolerance. That
    // works because the keys lie at 0 and 1, so time 0.25 is the fraction itself without rounding.
    EXPECT_EQ(memcmp(&rotation, &expected, sizeof(rotation)), 0);

    // A zero rotation becomes the identity when the controller is told of a change.
    q->GetKeys().PushBack({{0, 2.0f}, FQuaternion(0, 0, 0, 0)});
    // Null names no particular property, yet the third key is repaired. The second key must keep
    // its exact w, so valid rotations are not altered by the pass.
    q->PropertyChanged(nullptr);
    EXPECT_EQ(q->GetKeys()[2].Value.w, 1.0f);
    EXPECT_EQ(q->GetKeys()[1].Value.w, 0.70710677f);

    v3->Release();
    v4->Release();
    q->Release();
}

// The cached index is the earlier key of the pair last used, or the end key when the time lies
// outside the range; -1 means no pair. It decides where the next search begins, not which value is
// found.
TEST_F(ControllerTest, MatrixSearchStartsAtTheCachedPairAndWraps) {
    FMatrix4Controller* controller = New<FMatrix4Controller>();
    EXPECT_EQ(controller->GetCachedKey(), -1);
    for (int i = 0; i < 3; i++) controller->GetKeys().PushBack({{0, static_cast<float>(i)}, Translation(10.0f * i)});

    FMatrix4 m = Translation(0.0f);
    controller->GetValue(1.5f, &m);
    EXPECT_EQ(controller->GetCachedKey(), 1);
    EXPECT_FLOAT_EQ(m.m[0][3], 15.0f);
    // The cache stands at pair 1, and time 0.5 lies before it, so the search has to wrap round to
    // pair 0. A search that only ran forward from the cache would miss it.
    controller->GetValue(0.5f, &m);
    EXPECT_EQ(controller->GetCachedKey(), 0);
    EXPECT_FLOAT_EQ(m.m[0][3], 5.0f);
    controller->GetValue(7.0f, &m);
    EXPECT_EQ(controller->GetCachedKey(), 2);
    EXPECT_FLOAT_EQ(m.m[0][3], 20.0f);
    controller->GetValue(-1.0f, &m);
    EXPECT_EQ(controller->GetCachedKey(), 0);
    // Curve 3 is the fourth element of the first row, m[0][3], halfway between 0 and 10.
    EXPECT_FLOAT_EQ(controller->GetCurveValue(3, 0.5f), 5.0f);

    // A time no pair holds (a key without a number for its time breaks every
    // pair it is in): nothing is written.
    controller->GetKeys()[1].Parameter = std::numeric_limits<float>::quiet_NaN();
    FMatrix4 untouched = Translation(99.0f);
    // Time 1 lies between the intact end times 0 and 2, so neither end key applies. Key 1 belongs
    // to both pairs, and comparisons with NaN are false, so both pairs reject the time and the
    // cache falls back to -1.
    controller->GetValue(1.0f, &untouched);
    EXPECT_EQ(untouched.m[0][3], 99.0f);
    EXPECT_EQ(controller->GetCachedKey(), -1);
    controller->Release();
}

TEST_F(ControllerTest, CurveInterfaceOfEveryKind) {
    struct Case {
        FClass* Class;
        int32_t Count;
        int32_t Descs[5];
    };
    // Quaternions offer three curves although they store four components, and the wave function
    // controller offers none.
    const Case cases[] = {
        {FFloatController::StaticGetClass(), 1, {0, 0, 0, 0, 0}},
        {FVector3Controller::StaticGetClass(), 3, {1, 2, 3, 0, 0}},
        {FVector4Controller::StaticGetClass(), 4, {1, 2, 3, 4, 0}},
        {FQuaternionController::StaticGetClass(), 3, {0, 0, 0, 0, 0}},
        {FMatrix4Controller::StaticGetClass(), 16, {0, 0, 0, 0, 0}},
        {FWaveFuncController::StaticGetClass(), 0, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FController* controller = static_cast<FController*>(
            FObject::StaticConstructObject(c.Class, nullptr, FName::NONE, FName::NONE, 0));
        const char* name = c.Class->GetName();
        EXPECT_EQ(controller->GetCurveCount(), c.Count) << name;
        // Runs to index 4 whatever the count is, so that indices past the last curve are covered
        // too; they must give 0.
        for (int i = 0; i < 5; i++) EXPECT_EQ(controller->GetCurveDesc(i), c.Descs[i]) << name << " " << i;
        EXPECT_EQ(controller->IsCompatible(nullptr), 1) << name;
        EXPECT_TRUE(controller->IsKindOf(FController::StaticGetClass())) << name;
        controller->Release();
    }
}

// The key structs and key lists are reflected members.
TEST_F(ControllerTest, KeyListsAreReflected) {
    struct Case {
        FClass* Class;
        const char* Member;
        const char* Struct;
        uint32_t Size;
    };
    // Each size is 8 bytes for the head word and the time, plus the value: 12, 16, 16 and 64. The
    // quaternion list is registered as "Values", unlike the other three.
    const Case cases[] = {
        {FVector3Controller::StaticGetClass(), "Value", "Vector3Key", 20},
        {FVector4Controller::StaticGetClass(), "Value", "Vector4Key", 24},
        {FQuaternionController::StaticGetClass(), "Values", "QuaternionKey", 24},
        {FMatrix4Controller::StaticGetClass(), "Value", "Matrix4Key", 72},
    };
    for (const Case& c : cases) {
        FField* field = c.Class->FindField(FName(c.Member));
        ASSERT_NE(field, nullptr) << c.Struct;
        // The cast below is unchecked, so the kind has to be established first, and with ASSERT so
        // that the test stops here on a mismatch.
        ASSERT_TRUE(field->IsKindOf(FArrayProperty::StaticGetClass())) << c.Struct;
        FArrayProperty* keys = static_cast<FArrayProperty*>(field);
        EXPECT_STREQ(static_cast<const char*>(keys->GetCategory()), "Keys");
        FStructProperty* inner = static_cast<FStructProperty*>(keys->GetInner());
        ASSERT_TRUE(inner && inner->IsKindOf(FStructProperty::StaticGetClass())) << c.Struct;
        EXPECT_STREQ(static_cast<const char*>(inner->GetStruct()->GetName()), c.Struct);
        EXPECT_EQ(inner->GetSize(), c.Size) << c.Struct;
        EXPECT_NE(inner->GetStruct()->FindField(FName("Parameter")), nullptr) << c.Struct;
        EXPECT_NE(inner->GetStruct()->FindField(FName("Value")), nullptr) << c.Struct;
    }
    // Float keys are the exception: this class registers no properties of its own, so its list
    // cannot be reached by the loop above.
    EXPECT_EQ(FFloatController::StaticGetClass()->GetProperties(), nullptr);

    // Copying the list member through reflection copies the keys.
    FVector3Controller* a = New<FVector3Controller>();
    FVector3Controller* b = New<FVector3Controller>();
    a->GetKeys().PushBack({{0, 1.0f}, FVector3(1, 2, 3)});
    FProperty* keys = static_cast<FProperty*>(FVector3Controller::StaticGetClass()->FindField(FName("Value")));
    // The destination comes first: b receives the key of a. GetValueAddress turns each object into
    // the address of its list member.
    keys->CopyValue(keys->GetValueAddress(b), keys->GetValueAddress(a));
    ASSERT_EQ(b->GetKeyCount(), 1);
    EXPECT_EQ(b->GetKeys()[0].Value.y, 2.0f);
    a->Release();
    b->Release();
}

// Every key type travels word by word in both byte orders.
struct KindCase {
    // Holds the getter rather than its result, because the table is initialised before any test
    // fixture has run. The tests call it once the classes can be used.
    FClass* (*Class)();
    // Number of 32-bit words in one key, with the head word and the time included: a matrix key
    // has 2 + 16 = 18.
    uint32_t Words;
};
const KindCase kKinds[] = {
    {&FFloatController::StaticGetClass, 8},   {&FVector3Controller::StaticGetClass, 5},
    {&FVector4Controller::StaticGetClass, 6}, {&FQuaternionController::StaticGetClass, 6},
    {&FMatrix4Controller::StaticGetClass, 18},
};

// The parameter holds the byte order flags that are added to the saving or loading flag when the
// archive is opened.
class ControllerArchiveTest : public ControllerTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ControllerArchiveTest, EveryKeyTypeRoundTrips) {
    const uint32_t order = GetParam();
    // Only FLAG_SWAP on its own yields little-endian bytes here. With FLAG_NATIVE added, the
    // stream is expected to be big-endian, just as with no flags at all.
    const bool little = order == FArchive::FLAG_SWAP;
    for (const KindCase& kind : kKinds) {
        FClass* objectClass = kind.Class();
        const char* name = objectClass->GetName();
        FKeyController* controller = static_cast<FKeyController*>(
            FObject::StaticConstructObject(objectClass, nullptr, FName::NONE, FName::NONE, 0));
        // Inserting also sets FLAG_UNSORTED, which is why the flags word in the stream is expected
        // to be 1 further down.
        for (int i = 0; i < 3; i++) controller->InsertKey(static_cast<float>(i));
        // Every word of every key distinct.
        for (int i = 0; i < 3; i++) {
            uint8_t* key = reinterpret_cast<uint8_t*>(controller->GetKey(i));
            for (uint32_t w = 0; w < kind.Words; w++) {
                // Key 2, word 5 becomes 0x10000205, so a word that is lost, moved or swapped shows
                // up in the comparison. The pattern overwrites the time as well, so these keys are
                // only fit for copying, not for evaluation.
                uint32_t word = 0x10000000u | (i << 8) | w;
                memcpy(key + 4 * w, &word, 4);
            }
        }

        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING | order, 0, FName::NONE);
        controller->Serialize(archive);
        archive.Close();
        // A vector key list, for example, takes 8 + 12 + 4 + 3 * 5 * 4 = 84 bytes. The same sum
        // gives the offsets below: flags at 8, first key at 8 + 12 + 4 = 24.
        ASSERT_EQ(archive.Size(), static_cast<int>(8 + 12 + 4 + 3 * kind.Words * 4)) << name;
        // The flags word, then the first key's head word, in the stream's order.
        const uint8_t* data = archive.GetData();
        const uint8_t flagsBig[] = {0x01, 0, 0, 0}, flagsLittle[] = {0, 0, 0, 0x01};
        EXPECT_EQ(memcmp(data + 8, little ? flagsLittle : flagsBig, 4), 0) << name;
        const uint8_t headBig[] = {0x10, 0, 0, 0}, headLittle[] = {0, 0, 0, 0x10};
        EXPECT_EQ(memcmp(data + 24, little ? headLittle : headBig, 4), 0) << name;

        FKeyController* copy = static_cast<FKeyController*>(
            FObject::StaticConstructObject(objectClass, nullptr, FName::NONE, FName::NONE, 0));
        copy->InsertKey(7.0f);  // replaced by what is read
        // Loading has to use the same order flags as saving, or the words would be read back with
        // their bytes reversed.
        archive.Open(FArchive::FLAG_LOADING | order, 0, FName::NONE);
        copy->Serialize(archive);
        EXPECT_FALSE(archive.IsFailed()) << name;
        archive.Close();
        EXPECT_EQ(copy->GetKeyFlags(), static_cast<uint32_t>(FKeyController::FLAG_UNSORTED)) << name;
        EXPECT_EQ(copy->GetSetting(0), 2) << name;
        EXPECT_EQ(copy->GetSetting(1), 1) << name;
        ASSERT_EQ(copy->GetKeyCount(), 3) << name;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(memcmp(copy->GetKey(i), controller->GetKey(i), kind.Words * 4), 0) << name << " key " << i;
        }
        copy->Release();
        controller->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ControllerArchiveTest,
                         ::testing::Values(0u, static_cast<uint32_t>(FArchive::FLAG_SWAP),
                                           static_cast<uint32_t>(FArchive::FLAG_SWAP | FArchive::FLAG_NATIVE)),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // The test framework needs a distinct name for each parameter, made
                             // of letters and digits, so the flags are spelled out instead of
                             // printed.
                             if (!info.param) return std::string("Native");
                             return std::string((info.param & FArchive::FLAG_NATIVE) ? "SwappedNative" : "Swapped");
                         });

TEST_F(ControllerTest, TwoFloatKeysWriteTwelveBytesCountAndSixteenWords) {
    FFloatController* controller = Floats({FloatKey(0, 0, 2), FloatKey(2, 10, 2)});
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    controller->Serialize(archive);
    archive.Close();
    Bytes expected;
    // Two zero words in front, then flags 0, settings 2 and 1, and the count 2. The flags are 0
    // because Floats does not go through InsertKey.
    for (uint32_t word : {0u, 0u, 0u, 2u, 1u, 2u}) PutBig(expected, word);
    for (int i = 0; i < 2; i++) {
        uint32_t words[8];
        memcpy(words, &controller->GetKeys()[i], sizeof(words));
        for (uint32_t word : words) PutBig(expected, word);
    }
    ASSERT_EQ(archive.Size(), 8 + 12 + 4 + 64);
    EXPECT_EQ(Bytes(archive.GetData(), archive.GetData() + archive.Size()), expected);
    controller->Release();
}

// Key counts that the stream cannot back fail the archive and leave no keys.
TEST_F(ControllerTest, BrokenKeyListsFailCleanly) {
    struct Case {
        const char* What;
        int32_t Count;
        uint32_t WordsPresent;  // 32-bit words after the count
    };
    // Eighteen words are enough for one key of any kind, so the first case can fail only because
    // of its sign. Five keys need at least 5 * 5 = 25 words, and four words are one short of the
    // smallest key. The huge count times any key size exceeds 32 bits, so a size check must not
    // wrap around.
    const Case cases[] = {
        {"negative count", -1, 18},
        {"most negative count", INT32_MIN, 0},
        {"count beyond the stream", 5, 18},
        {"huge count", 0x7FFFFFFF, 4},
        {"truncated key", 1, 4},
    };
    for (const KindCase& kind : kKinds) {
        for (const Case& c : cases) {
            Bytes bytes;
            for (uint32_t word : {0u, 0u, 0u, 2u, 1u}) PutBig(bytes, word);
            PutBig(bytes, static_cast<uint32_t>(c.Count));
            for (uint32_t w = 0; w < c.WordsPresent; w++) PutBig(bytes, 0x3F800000u);

            FKeyController* controller = static_cast<FKeyController*>(
                FObject::StaticConstructObject(kind.Class(), nullptr, FName::NONE, FName::NONE, 0));
            // Gives the list a key beforehand, so that a count of 0 afterwards shows that the
            // failed load emptied it.
            controller->InsertKey(0.0f);
            FMemArchive archive;
            LoadBytes(archive, bytes);
            controller->Serialize(archive);
            const char* name = kind.Class()->GetName();
            EXPECT_TRUE(archive.IsFailed()) << name << ": " << c.What;
            EXPECT_EQ(controller->GetKeyCount(), 0) << name << ": " << c.What;

            // With no keys the member keeps its value.
            float member[16];
            for (float& f : member) f = 42.0f;
            controller->GetValue(1.0f, member);
            EXPECT_EQ(member[0], 42.0f) << name << ": " << c.What;
            controller->Release();
        }
    }
}

}  // namespace controllertest
