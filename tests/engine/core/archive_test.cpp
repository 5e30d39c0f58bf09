/*
 * Checks the byte form FArchive gives to numbers, names, strings, property references and objects,
 * and how reading meets broken input. Writing is tested through Written, which returns the bytes
 * an action left in a fresh FMemArchive, so that a fixture pins the stream byte for byte. Reading
 * starts from bytes put in by LoadBytes, or from a written archive that is closed and opened again
 * for loading with the same swap flag, since that flag picks the byte order. A read that fails
 * leaves its target as it was and marks the archive failed, and the mark stays until the archive
 * is opened again.
 */
#include "engine/core/archive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "archivebytes.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/struct.h"
#include "engine/system/str.h"
#include "objectsystem.h"

namespace archivetest {

// Without the swap flag the most significant byte goes first, with it the least significant.
// kNative has the swap flag too, yet its fixtures match kBig: the native flag cancels the swap.
const uint32_t kBig = FArchive::FLAG_SAVING;
const uint32_t kLittle = FArchive::FLAG_SAVING | FArchive::FLAG_SWAP;
const uint32_t kNative = FArchive::FLAG_SAVING | FArchive::FLAG_SWAP | FArchive::FLAG_NATIVE;

// Bytes written by one action into a fresh memory archive opened with flags.
template <typename Action>
Bytes Written(uint32_t flags, Action action) {
    // The archive is local, so its bytes are handed back by value before it goes away.
    FMemArchive archive;
    archive.Open(flags, 0, FName::NONE);
    action(archive);
    return HeldBytes(archive);
}

// An archive with nothing but the FArchive defaults over a fixed position.
class FBareArchive : public FArchive {
public:
    int Close() override { return 1; }
    // Read delivers nothing and Write claims the whole count, but neither moves the position; Seek
    // alone does. Size, End, GetRemaining and CheckCount are not overridden, so the base's own
    // versions are what gets tested.
    unsigned int Read(void*, unsigned int) override { return 0; }
    unsigned int Write(const void*, unsigned int count) override { return count; }
    void Flush() override {}
    int Tell() override { return m_Position; }
    void Seek(int position) override { m_Position = position; }

private:
    int m_Position = 0;
};

class ArchiveTest : public ObjectSystemTest {};

TEST(Archive, ByteOrderBelongsToTheStreamNotTheHost) {
    struct Case {
        uint32_t flags;
        Bytes one32, one16, one64;
    } cases[] = {
        {kBig, {0, 0, 0, 1}, {0, 1}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {kLittle, {1, 0, 0, 0}, {1, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {kNative, {0, 0, 0, 1}, {0, 1}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {kBig | FArchive::FLAG_NATIVE, {0, 0, 0, 1}, {0, 1}, {0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        uint32_t one = 1;
        uint16_t one16 = 1;
        uint64_t one64 = 1;
        // WriteByteOrder is called directly for the four-byte case, while the two operators below
        // cover the widths of two and eight.
        EXPECT_EQ(Written(c.flags, [&](FArchive& a) { a.WriteByteOrder(&one, 4); }), c.one32);
        EXPECT_EQ(Written(c.flags, [&](FArchive& a) { a << one16; }), c.one16);
        EXPECT_EQ(Written(c.flags, [&](FArchive& a) { a << one64; }), c.one64);
    }
}

TEST(Archive, PlainBlocksAreNeverReordered) {
    const uint8_t block[] = {1, 2, 3, 4};
    // Write takes the block as raw bytes even with the swap flag set; WriteByteOrder would have
    // turned these four into 4, 3, 2, 1.
    EXPECT_EQ(Written(kLittle, [&](FArchive& a) { a.Write(block, 4); }), Bytes({1, 2, 3, 4}));
    EXPECT_EQ(Written(kBig, [&](FArchive& a) { a.Write(block, 4); }), Bytes({1, 2, 3, 4}));
}

TEST(Archive, StreamOperatorsRoundTripInBothOrders) {
    for (uint32_t flags : {kBig, kLittle}) {
        SCOPED_TRACE(flags);
        FMemArchive archive;
        archive.Open(flags, 0, FName::NONE);
        // The casts choose the operator and with it the width in the stream, so the reads below
        // must use variables of the same types in the same order.
        archive << uint8_t(0xAB) << uint16_t(0xBEEF) << int32_t(-5) << uint32_t(0xDEADBEEF)
                << int64_t(-1234567890123LL) << uint64_t(0x0102030405060708ULL) << 1.5f;
        archive.Close();
        // The exact total of 31 shows that no padding, tag or widened value gets into the stream.
        EXPECT_EQ(archive.Size(), 1 + 2 + 4 + 4 + 8 + 8 + 4);
        // Only the direction changes. Dropping the swap flag here would read the little-endian
        // pass with its bytes reversed.
        archive.Open((flags & ~FArchive::FLAG_SAVING) | FArchive::FLAG_LOADING, 0, FName::NONE);
        uint8_t u8 = 0;
        uint16_t u16 = 0;
        int32_t i32 = 0;
        uint32_t u32 = 0;
        int64_t i64 = 0;
        uint64_t u64 = 0;
        float f = 0;
        archive >> u8 >> u16 >> i32 >> u32 >> i64 >> u64 >> f;
        EXPECT_EQ(u8, 0xAB);
        EXPECT_EQ(u16, 0xBEEF);
        EXPECT_EQ(i32, -5);
        EXPECT_EQ(u32, 0xDEADBEEFu);
        EXPECT_EQ(i64, -1234567890123LL);
        EXPECT_EQ(u64, 0x0102030405060708ULL);
        EXPECT_EQ(f, 1.5f);
        EXPECT_FALSE(archive.IsFailed());
    }
    // A float travels as its bit pattern.
    EXPECT_EQ(Written(kBig, [](FArchive& a) { a << 1.0f; }), Bytes({0x3F, 0x80, 0, 0}));
}

// Whether a value of type T can be written or read through a stream operator.
template <typename T>
concept Writable = requires(FArchive& archive, T value) { archive << value; };
// Both concepts ask only whether the expression compiles, so a form that should be refused can be
// checked without breaking the build.
template <typename T>
concept Readable = requires(FArchive& archive, T& value) { archive >> value; };

// Every fixed width has its exact form; any other number must be cast first,
// instead of passing silently through a wider form.
static_assert(Writable<int8_t> && Writable<uint8_t> && Writable<int16_t> && Writable<uint16_t>);
static_assert(Writable<int32_t> && Writable<uint32_t> && Writable<int64_t> && Writable<uint64_t> && Writable<float>);
static_assert(Readable<int8_t> && Readable<uint8_t> && Readable<int16_t> && Readable<uint16_t>);
static_assert(Readable<int32_t> && Readable<uint32_t> && Readable<int64_t> && Readable<uint64_t> && Readable<float>);
// A scoped enum does not convert to its underlying type by itself, so it stands for the values
// that must be cast before they are streamed.
enum class Kind : uint8_t { A };
// char is a type apart from int8_t and uint8_t. The long long check relies on a platform whose
// int64_t is long; where int64_t is long long itself, it would contradict the assertions above.
static_assert(!Writable<char> && !Writable<bool> && !Writable<double> && !Writable<long long> && !Writable<Kind>);
static_assert(!Readable<char> && !Readable<bool> && !Readable<double> && !Readable<long long> && !Readable<Kind>);

TEST(Archive, NarrowValuesTravelInTheirOwnWidth) {
    struct Case {
        uint32_t flags;
        Bytes bytes;
    } cases[] = {
        {kBig, {0xFE, 0x12, 0x34, 0xFF, 0xFE}},
        {kLittle, {0xFE, 0x34, 0x12, 0xFE, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // In 16 bits -2 is 0xFFFE, so it gives FF FE or FE FF by order, while the single byte FE
        // is the same in both. The total is 1 + 2 + 2 bytes.
        EXPECT_EQ(Written(c.flags, [](FArchive& a) { a << int8_t(-2) << int16_t(0x1234) << int16_t(-2); }), c.bytes);
        FMemArchive archive;
        LoadBytes(archive, c.bytes);
        // The archive is closed and opened again so that the case's own swap flag applies to the
        // reading.
        archive.Close();
        archive.Open((c.flags & ~FArchive::FLAG_SAVING) | FArchive::FLAG_LOADING, 0, FName::NONE);
        int8_t i8 = 0;
        int16_t a = 0, b = 0;
        archive >> i8 >> a >> b;
        EXPECT_EQ(i8, -2);
        EXPECT_EQ(a, 0x1234);
        EXPECT_EQ(b, -2);
        EXPECT_FALSE(archive.IsFailed());
        // A value the stream ends inside stays as it was.
        archive >> i8;
        EXPECT_EQ(i8, -2);
        EXPECT_TRUE(archive.IsFailed());
    }
}

TEST(Archive, ShortReadLeavesTheValueAndFailsTheArchive) {
    FMemArchive archive;
    LoadBytes(archive, {0x11, 0x22, 0x33});
    uint32_t value = 0xCAFEBABE;
    // The return value is the number of bytes that were there, 3 of the 4 asked for. None of them
    // may reach value, or a caller would go on with a half-filled number.
    EXPECT_EQ(archive.ReadByteOrder(&value, 4), 3u);
    EXPECT_EQ(value, 0xCAFEBABEu);
    EXPECT_TRUE(archive.IsFailed());

    // Opening again starts with a sound state.
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
    EXPECT_FALSE(archive.IsFailed());
    uint8_t byte = 0;
    archive >> byte;
    // Opening again also goes back to the start, so the first byte is read once more.
    EXPECT_EQ(byte, 0x11);
}

TEST(Archive, DefaultsOfTheBase) {
    FBareArchive archive;
    // -1 stands for an unknown size, and what is left is then unknown as well.
    EXPECT_EQ(archive.Size(), -1);
    EXPECT_EQ(archive.GetRemaining(), -1);
    // The three results for End fit a position compared with a size of -1: 0 and 1000 lie beyond
    // it, -1 does not.
    EXPECT_TRUE(archive.End());
    archive.Seek(1000);
    EXPECT_TRUE(archive.End());
    archive.Seek(-1);
    EXPECT_FALSE(archive.End());
    EXPECT_EQ(archive.ReadObject(), nullptr);
    // Without a known size only the sign of a count can be checked.
    EXPECT_TRUE(archive.CheckCount(1 << 30, 8, L"test"));
    EXPECT_FALSE(archive.CheckCount(-1, 1, L"test"));
    EXPECT_TRUE(archive.IsFailed());
}

TEST(Archive, CountsAreCheckedAgainstWhatIsLeft) {
    FMemArchive archive;
    LoadBytes(archive, Bytes(10, 0));
    uint16_t skip;
    archive >> skip;  // 8 bytes left
    EXPECT_EQ(archive.GetRemaining(), 8);
    // Four units of 2 bytes fill the 8 left exactly, which is still allowed.
    EXPECT_TRUE(archive.CheckCount(4, 2, L"units"));
    // A count of zero needs no bytes, so the unit size does not matter.
    EXPECT_TRUE(archive.CheckCount(0, 100, L"units"));
    EXPECT_FALSE(archive.IsFailed());
    // Five units of 2 bytes need 10 where 8 are left. The refusal also marks the archive failed,
    // so later code can notice it even if this result is ignored.
    EXPECT_FALSE(archive.CheckCount(5, 2, L"units"));
    EXPECT_TRUE(archive.IsFailed());
    // A count whose byte size passes 32 bits is still refused.
    EXPECT_FALSE(archive.CheckCount(0x7FFFFFFF, 0xFFFFFFFFu, L"units"));
}

TEST_F(ArchiveTest, NameFormFixtures) {
    FName intro("Intro");
    // A name is a four-byte length in the stream's order, then one byte for each character and no
    // terminator.
    EXPECT_EQ(Written(kBig, [&](FArchive& a) { a << intro; }), Bytes({0, 0, 0, 5, 'I', 'n', 't', 'r', 'o'}));
    EXPECT_EQ(Written(kLittle, [&](FArchive& a) { a << intro; }), Bytes({5, 0, 0, 0, 'I', 'n', 't', 'r', 'o'}));
    // NONE is written as the length -1. All its bits are set, so it looks the same in both byte
    // orders.
    EXPECT_EQ(Written(kBig, [](FArchive& a) { a << FName::NONE; }), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Written(kLittle, [](FArchive& a) { a << FName::NONE; }), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ArchiveTest, ReadNameAcceptsOnlyLengthsANameCanHave) {
    // 63 characters is the longest name accepted. The two streams differ only by that one
    // character, so they pin the limit from both sides.
    Bytes longest = {0, 0, 0, 63};
    longest.insert(longest.end(), 63, 'a');
    Bytes tooLong = {0, 0, 0, 64};
    tooLong.insert(tooLong.end(), 64, 'a');
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        const char* name;  // null: NONE
    } cases[] = {
        {"none", {0xFF, 0xFF, 0xFF, 0xFF}, true, nullptr},
        {"zero length", {0, 0, 0, 0}, true, nullptr},
        {"Intro", {0, 0, 0, 5, 'I', 'n', 't', 'r', 'o'}, true, "Intro"},
        {"63 characters", longest, true, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {"64 characters", tooLong, false, "Keep"},
        {"length -2", {0xFF, 0xFF, 0xFF, 0xFE}, false, "Keep"},
        {"huge length", {0x7F, 0xFF, 0xFF, 0xFF, 'a', 'b'}, false, "Keep"},
        {"negative huge", {0x80, 0, 0, 0}, false, "Keep"},
        {"characters cut off", {0, 0, 0, 5, 'I', 'n', 't'}, false, "Keep"},
        {"zero byte inside the length", {0, 0, 0, 5, 'I', 'n', 0, 'r', 'o'}, false, "Keep"},
        {"zero byte at the end of the length", {0, 0, 0, 3, 'I', 'n', 0}, false, "Keep"},
        {"length cut off", {0, 0, 0}, false, "Keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FMemArchive archive;
        LoadBytes(archive, c.bytes);
        // The name starts with a value of its own, so a refused read, which must leave "Keep", can
        // be told from one that yields NONE.
        FName name("Keep");
        archive >> name;
        EXPECT_EQ(archive.IsFailed(), !c.ok);
        if (c.name) {
            EXPECT_STREQ(name, c.name);
        } else {
            // Both the length -1 and the length 0 read as NONE without a failure, though only -1
            // is what writing produces.
            EXPECT_EQ(name, FName::NONE);
        }
    }
}

TEST_F(ArchiveTest, NamesRoundTripAndReleaseWhatTheyHeld) {
    FMemArchive archive;
    archive.Open(kLittle, 0, FName::NONE);
    archive << FName("Alpha") << FName::NONE;
    archive.Close();
    // The swap flag repeats the one in kLittle, as the lengths would otherwise be read reversed.
    archive.Open(FArchive::FLAG_LOADING | FArchive::FLAG_SWAP, 0, FName::NONE);
    FName first("Old");
    // The index has to be noted before the read, because afterwards first refers to another entry.
    FName::NAME oldIndex = first.GetIndex();
    FName second("Beta");
    archive >> first >> second;
    EXPECT_STREQ(first, "Alpha");
    EXPECT_EQ(second, FName::NONE);
    // "Old" was held only by first, so its entry is gone.
    EXPECT_EQ(FName::StaticGetEntry(oldIndex), nullptr);
}

TEST_F(ArchiveTest, StringFormFixturesAndRoundTrip) {
    FString hi(L"Hi");
    // The count is in characters, not bytes, and each character takes two bytes in the stream's
    // order: 2 for "Hi", followed by 4 bytes.
    EXPECT_EQ(Written(kBig, [&](FArchive& a) { a << hi; }), Bytes({0, 0, 0, 2, 0, 'H', 0, 'i'}));
    EXPECT_EQ(Written(kLittle, [&](FArchive& a) { a << hi; }), Bytes({2, 0, 0, 0, 'H', 0, 'i', 0}));
    FString never;
    EXPECT_EQ(Written(kBig, [&](FArchive& a) { a << never; }), Bytes({0, 0, 0, 0}));

    for (uint32_t flags : {kBig, kLittle}) {
        FMemArchive archive;
        archive.Open(flags, 0, FName::NONE);
        // The character 0x20AC needs both of its bytes, so a narrowed or swapped one shows. The
        // space matters too: without it the 5 would be taken into the hex escape.
        FString euro(L"\x20AC 5");
        archive << euro << never;
        archive.Close();
        archive.Open((flags & ~FArchive::FLAG_SAVING) | FArchive::FLAG_LOADING, 0, FName::NONE);
        // Both targets already hold text, the first more than it will receive, so leftovers of the
        // old contents would show.
        FString a(L"old text that is longer"), b(L"x");
        archive >> a >> b;
        EXPECT_TRUE(a == euro);
        EXPECT_EQ(b.GetLength(), 0u);
        EXPECT_FALSE(archive.IsFailed());
    }
}

TEST_F(ArchiveTest, BrokenStringCountsLeaveTheString) {
    // In the second case three characters need 6 bytes where 4 follow, so the count has to be
    // weighed in bytes, not characters.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 0, 'a'}},
        {"count beyond the stream", {0, 0, 0, 3, 0, 'a', 0, 'b'}},
        {"oversized count", {0x7F, 0xFF, 0xFF, 0xFF}},
        {"count cut off", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FMemArchive archive;
        LoadBytes(archive, c.bytes);
        FString text(L"keep");
        archive >> text;
        EXPECT_TRUE(archive.IsFailed());
        EXPECT_TRUE(text == FString(L"keep"));
        // Four characters and a terminator make 5. An unchanged capacity shows that a false count
        // is refused before the buffer is resized for it.
        EXPECT_EQ(text.GetCapacity(), 5u);
    }
}

TEST_F(ArchiveTest, PropertyReferenceNamesPropertyAndOwner) {
    FObject* vector =
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FVector3"), FName::NONE, 1, -1);
    ASSERT_NE(vector, nullptr);
    // GetProperties gives the head of a linked list, so y is reached as the entry after it.
    FProperty* y = static_cast<FStruct*>(vector)->GetProperties()->GetNextProperty();
    ASSERT_STREQ(y->GetName(), "y");

    EXPECT_EQ(Written(kBig, [](FArchive& a) { a << static_cast<const FProperty*>(nullptr); }),
              Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    Bytes form = Written(kBig, [&](FArchive& a) { a << static_cast<const FProperty*>(y); });
    // The reference is two names in the usual name form: the property's own, then that of the
    // struct it belongs to.
    EXPECT_EQ(form, Bytes({0, 0, 0, 1, 'y', 0, 0, 0, 8, 'F', 'V', 'e', 'c', 't', 'o', 'r', '3'}));

    int32_t references = y->GetRefCount();
    FMemArchive archive;
    Bytes stream = form;
    stream.insert(stream.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    stream.insert(stream.end(), {0, 0, 0, 1, 'q', 0, 0, 0, 8, 'F', 'V', 'e', 'c', 't', 'o', 'r', '3'});
    stream.insert(stream.end(), {0, 0, 0, 1, 'x'});
    LoadBytes(archive, stream);
    FProperty* found = nullptr;
    // These two start on y and not on null, so the null expected later must have been written by
    // the read.
    FProperty* none = y;
    FProperty* missing = y;
    archive >> found >> none >> missing;
    EXPECT_EQ(found, y);
    // One reference is added for found. none and missing held y without owning it, and the count
    // shows that the read overwrites a plain property pointer without releasing what it pointed
    // to.
    EXPECT_EQ(y->GetRefCount(), references + 1);
    EXPECT_EQ(none, nullptr);
    // Both names of a reference are consumed even when nothing is found.
    EXPECT_EQ(missing, nullptr);
    // A well-formed reference to a property that does not exist, here q, gives null but is no
    // failure of the stream.
    EXPECT_FALSE(archive.IsFailed());
    // A reference whose owner name is cut off.
    FProperty* cut = nullptr;
    archive >> cut;
    EXPECT_EQ(cut, nullptr);
    EXPECT_TRUE(archive.IsFailed());
    // Gives back the reference that the read took for found.
    found->Release();
}

// An object with one member of its own after the common part.
class FNote : public FObject {
    FDECLARE_CLASS(FNote, FObject)

public:
    FNote() : m_Value(0) {}
    void Serialize(FArchive& archive) override {
        // The base goes first in both directions, so the common part comes before m_Value in the
        // stream; reading in another order would mix the fields up.
        FObject::Serialize(archive);
        if (archive.IsLoading()) {
            archive >> m_Value;
        } else if (archive.IsStoring()) {
            archive << m_Value;
        }
    }
    int32_t m_Value;
};
FIMPLEMENT_CLASS(FNote, FObject)

class FOther : public FObject {
    FDECLARE_CLASS(FOther, FObject)

public:
    FOther() {}
};
FIMPLEMENT_CLASS(FOther, FObject)

class ArchiveObjectTest : public ArchiveTest {
protected:
    // Each class implemented in this test needs its line here; a new one has to be added.
    void UnregisterTestClasses() override {
        FNote::StaticUnregisterClass();
        FOther::StaticUnregisterClass();
    }
};

TEST_F(ArchiveObjectTest, CommonPartIsLanguageThenFlags) {
    FNote* note = new (nullptr, FName("Note"), FName::NONE, 0x10) FNote();
    note->SetLanguage(9);
    note->m_Value = 0x01020304;
    // Three four-byte values in a row: language 9, flags 0x10, then the note's own member.
    EXPECT_EQ(Written(kBig, [&](FArchive& a) { note->Serialize(a); }),
              Bytes({0, 0, 0, 9, 0, 0, 0, 0x10, 1, 2, 3, 4}));

    FMemArchive archive;
    LoadBytes(archive, {0, 0, 0, 7, 0, 0, 0, 0x30, 0, 0, 0, 42});
    note->Serialize(archive);
    EXPECT_EQ(note->GetLanguage(), 7);
    EXPECT_EQ(note->GetFlags(), 0x30u);
    EXPECT_EQ(note->m_Value, 42);

    // A closed archive (neither direction) transfers nothing.
    FMemArchive closed;
    // The archive was never opened, so neither branch of Serialize runs and the size stays 0.
    note->Serialize(closed);
    EXPECT_EQ(closed.Size(), 0);
    note->Release();
}

TEST_F(ArchiveObjectTest, HolderTakesTheReadReferenceAndRefusesOtherClasses) {
    FNote* a = new (nullptr, FName("A"), FName("Elsewhere"), 0) FNote();
    FNote* b = new (nullptr, FName("B"), FName("Elsewhere"), 0) FNote();
    FOther* other = new (nullptr, FName("C"), FName("Elsewhere"), 0) FOther();
    FMemArchive archive;
    archive.Open(kBig, 0, FName::NONE);
    // Writing an object makes the archive hold a reference to it, which the counts below include.
    archive << static_cast<const FObject*>(a) << static_cast<const FObject*>(other);
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);

    FNote* holder = b;
    b->AddRef();  // the holder's own reference
    // The read takes a reference for the new object and releases the one the holder had on b, so a
    // holder that is not null must own its reference beforehand.
    archive >> holder;
    EXPECT_EQ(holder, a);
    EXPECT_EQ(a->GetRefCount(), 3);  // creator, archive, holder
    EXPECT_EQ(b->GetRefCount(), 1);  // the holder let go

    archive >> holder;  // an FOther is no FNote
    // On a refusal the holder keeps a, and the count of other below shows that no reference to it
    // leaked.
    EXPECT_EQ(holder, a);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(other->GetRefCount(), 2);  // creator and archive

    holder->Release();
    // Reset drops the archive's own references, leaving each object with its creator's, which the
    // last three calls give back.
    archive.Reset();
    other->Release();
    b->Release();
    a->Release();
}

}  // namespace archivetest
