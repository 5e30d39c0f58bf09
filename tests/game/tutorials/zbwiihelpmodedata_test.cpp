// The demonstration data of a part: its class and properties, its stored
// form in both byte orders with replacing, negative and oversized counts,
// and the remote model it fills when a part's demonstration starts.
#include "game/tutorials/zbwiihelpmodedata.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/skeletalanimation.h"
#include "engine/core/class.h"
#include "engine/core/property.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/core/struct.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiidemonstration.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiipartsinfo.h"
#include "game/parts/zbwiiremote.h"
#include "support/game/gameharness.h"
#include "support/game/playworld.h"
#include "support/modules/bytearchive.h"
#include "support/storagebuilder.h"

namespace zbwiihelpmodedatatest {

// Builds the object through its registered class, as the engine does. The caller owns the
// reference it gets back and gives it up with Release.
ZBWiiHelpModeData* Make() {
    return static_cast<ZBWiiHelpModeData*>(FObject::StaticConstructObject(ZBWiiHelpModeData::StaticGetClass(), nullptr,
                                                                           FName::NONE, FName::NONE, 0));
}

// Flattens the list to plain strings in stored order, so a whole list compares in one expectation.
// An entry without a name becomes "NONE" and so keeps its place in the comparison.
std::vector<std::string> Names(const ZBWiiHelpModeData* data) {
    std::vector<std::string> names;
    for (int i = 0; i < data->GetAnimationCount(); i++) {
        const FName name = data->GetAnimation(i);
        names.push_back(name == FName::NONE ? "NONE" : static_cast<const char*>(name));
    }
    return names;
}

// Spells out the four bytes by shifting, independent of the host's own byte order. Byte i of the
// value lands at index i, or at 3 - i for big-endian: 3 gives 3, 0, 0, 0 or 0, 0, 0, 3. The
// unsigned cast keeps the shifts well defined for negatives, so -1 gives four 0xFF bytes.
std::vector<uint8_t> Int32(int32_t value, bool big) {
    std::vector<uint8_t> bytes(4);
    for (int i = 0; i < 4; i++) bytes[size_t(big ? 3 - i : i)] = uint8_t(uint32_t(value) >> (8 * i));
    return bytes;
}

TEST(HelpModeDataTest, RegistersItsStructAndArrayProperty) {
    GameHarness harness;
    FClass* dataClass = FClass::StaticFindClass("ZBWiiHelpModeData");
    ASSERT_EQ(dataClass, ZBWiiHelpModeData::StaticGetClass());
    EXPECT_EQ(dataClass->GetSuperClass(), FObject::StaticGetClass());
    EXPECT_TRUE(dataClass->IsConstructible());
    FProperty* array = dataClass->GetProperties();
    ASSERT_NE(array, nullptr);
    EXPECT_STREQ(static_cast<const char*>(array->GetName()), "RemoteAnimation");
    ASSERT_NE(ZBWiiHelpModeData::g_pRemoteAnimation, nullptr);
    // The element is exactly one FName wide, so the struct has no room for a second field.
    EXPECT_EQ(ZBWiiHelpModeData::g_pRemoteAnimation->GetSize(), sizeof(FName));
    FProperty* name = ZBWiiHelpModeData::g_pRemoteAnimation->GetProperties();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(static_cast<const char*>(name->GetName()), "AnimationName");
    // A new element holds no name.
    alignas(ZBWiiHelpModeData::RemoteAnimation) unsigned char memory[sizeof(ZBWiiHelpModeData::RemoteAnimation)];
    // The constructor runs on raw, uninitialised stack memory; the name read back below is only
    // meaningful because this call sets it.
    ZBWiiHelpModeData::RemoteAnimation::StaticConstrcutor(memory);
    EXPECT_EQ(reinterpret_cast<ZBWiiHelpModeData::RemoteAnimation*>(memory)->GetAnimation(), FName::NONE);
}

TEST(HelpModeDataTest, TheStoredFormRoundTripsInBothOrdersAndLoadingReplaces) {
    GameHarness harness;
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ZBWiiHelpModeData* data = Make();
        data->AddAnimation(FName("WiiRemoteSwingAnimation"));
        data->AddAnimation(FName("WiiRemotePointAnimation"));
        // The first name again on purpose: the list must keep duplicates and their order, since a
        // demonstration may repeat a gesture.
        data->AddAnimation(FName("WiiRemoteSwingAnimation"));
        // The archive's flag means little-endian, hence the negation; the same value must be used
        // for writing and reading back.
        ByteArchive out(!big);
        out.OpenForSaving();
        // Three names of 23 characters make 85 bytes: 4 for the count, 12 for the lengths and 69
        // for the characters, with no terminators.
        data->Serialize(out);
        // The count, then each name's length and characters; nothing else.
        ASSERT_EQ(out.bytes.size(), 4u + 3u * 4u + 23u + 23u + 23u);
        EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin(), out.bytes.begin() + 4), Int32(3, big));

        ZBWiiHelpModeData* read = Make();
        // Must be gone after the load: if Serialize appended instead of replacing, the list below
        // would hold four names.
        read->AddAnimation(FName("Old"));
        ByteArchive in(!big);
        in.bytes = out.bytes;
        in.OpenForLoading();
        read->Serialize(in);
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(Names(read), (std::vector<std::string>{"WiiRemoteSwingAnimation", "WiiRemotePointAnimation",
                                                         "WiiRemoteSwingAnimation"}));
        // Empty: the count alone, and an empty list back.
        ZBWiiHelpModeData* empty = Make();
        ByteArchive none(!big);
        none.OpenForSaving();
        empty->Serialize(none);
        EXPECT_EQ(none.bytes, Int32(0, big));
        ByteArchive back(!big);
        back.bytes = none.bytes;
        back.OpenForLoading();
        // Loads into the object that still holds three names, so a count of zero has to clear the
        // list and not just add nothing.
        read->Serialize(back);
        EXPECT_EQ(read->GetAnimationCount(), 0);
        for (ZBWiiHelpModeData* d : {data, read, empty}) d->Release();
    }
}

TEST(HelpModeDataTest, NegativeCountsReadEmptyAndCountsBeyondTheStreamFailTheRead) {
    GameHarness harness;
    struct Case {
        int32_t count;
        bool fails;
    };
    // A negative count reads as an empty list without failing the archive. A count of 2 finds one
    // name and then runs out of bytes; 0x7FFFFFFF must fail in the same way.
    const Case cases[] = {{-1, false}, {-2000000000, false}, {2, true}, {0x7FFFFFFF, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ZBWiiHelpModeData* data = Make();
        data->AddAnimation(FName("Old"));
        ByteArchive in(true);
        in.bytes = Int32(c.count, false);
        // One name follows: too few for a count of two.
        const std::vector<uint8_t> one = {4, 0, 0, 0, 'N', 'a', 'm', 'e'};
        in.bytes.insert(in.bytes.end(), one.begin(), one.end());
        in.OpenForLoading();
        // The log is shared by the four cases, so each one compares against the count taken just
        // before its own read.
        const int errors = harness.log.Count(FTextDevice::FORMAT_ERROR, L"");
        data->Serialize(in);
        EXPECT_EQ(in.IsFailed(), c.fails);
        // Holds for failed reads too: neither "Old" nor the one name that could be read for a
        // count of 2 stays in the list.
        EXPECT_EQ(data->GetAnimationCount(), 0);
        EXPECT_EQ(harness.log.Count(FTextDevice::FORMAT_ERROR, L"") - errors, c.fails ? 1 : 0);
        data->Release();
    }
}

// A part's demonstration fills the remote model with the data's gestures,
// in order, and shows it; a part without data leaves it reset and hidden.
TEST(HelpModeDataTest, StartingADemonstrationQueuesTheDatasGesturesInOrder) {
    PlayWorld world;
    {
        StorageBuilder descriptions("PartDescriptions");
        ZBWiiHelpModeData* data = descriptions.Add<ZBWiiHelpModeData>("CrateTestBoxData");
        // Gesture numbers become names here and must come back as the same numbers, 3, 1, 3, in
        // the play list.
        for (int gesture : {3, 1, 3}) data->AddAnimation(FName(ZBWiiRemote::StaticAnimationName(gesture)));
        // Matches no gesture of the remote, so it must be skipped: four names go in and three
        // entries come out.
        data->AddAnimation(FName("NoSuchGesture"));
        ZBWiiPartDescription* crate = descriptions.Add<ZBWiiPartDescription>("CrateDesc");
        FtReplaceCounted(crate->TestBoxData, static_cast<FObject*>(data));
        // Gets no TestBoxData, which is the case the second start checks.
        descriptions.Add<ZBWiiPartDescription>("BoardDesc");
        world.harness->files->Add(L"Parts/partdesc.ovs", descriptions.Build());
    }
    // The descriptions have to be loaded before the catalogue is initialised below.
    ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/partdesc.ovs", 1, 0), nullptr);
    ZBWiiGame* game = world.game;
    ZBWiiPartsInfo* catalogue = game->GetPartsInfo();
    ASSERT_NE(catalogue, nullptr);
    catalogue->Init();
    catalogue->InitResources();
    game->InitFromQueue(0x200);
    ZBWiiRemote* remote = game->GetRemoteModel();
    ASSERT_NE(remote, nullptr);
    // Indexed by gesture number, with each clip named after its gesture. The test keeps its own
    // reference to every clip until the end.
    std::vector<FSkeletalAnimation*> clips(ZBWiiRemote::GESTURE_COUNT, nullptr);
    for (int gesture = 0; gesture < ZBWiiRemote::GESTURE_COUNT; gesture++) {
        clips[size_t(gesture)] = static_cast<FSkeletalAnimation*>(FObject::StaticConstructObject(
            FSkeletalAnimation::StaticGetClass(), nullptr, FName(ZBWiiRemote::StaticAnimationName(gesture)),
            FName::NONE, 0));
        clips[size_t(gesture)]->Duration = 1.0f;
    }
    remote->InstallLoaded(world.Arm(), clips.data(), int(clips.size()));
    ASSERT_EQ(remote->IsLoaded(), 1);

    ZBWiiDemonstration::StaticStartRemote(game, FClass::StaticFindClass("ZBWiiCrate"));
    EXPECT_EQ(remote->IsVisible(), 1);
    ASSERT_EQ(remote->GetPlayListCount(), 3);
    EXPECT_EQ(remote->GetPlayListEntry(0), 3);
    EXPECT_EQ(remote->GetPlayListEntry(1), 1);
    EXPECT_EQ(remote->GetPlayListEntry(2), 3);

    // Starts with the crate's three entries still queued and the remote showing, so both must be
    // actively reset.
    ZBWiiDemonstration::StaticStartRemote(game, FClass::StaticFindClass("ZBWiiBoard"));
    EXPECT_EQ(remote->IsVisible(), 0);
    EXPECT_EQ(remote->GetPlayListCount(), 0);
    for (FSkeletalAnimation* clip : clips) clip->Release();
}

}  // namespace zbwiihelpmodedatatest
