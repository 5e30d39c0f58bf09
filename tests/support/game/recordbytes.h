// A part's level record written to bytes and read back, in either byte
// order, for the part suites.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "game/parts/zbwiipart.h"
#include "support/modules/bytearchive.h"

// The part's record (its Export expected to answer 1).
inline std::vector<uint8_t> RecordBytes(ZBWiiPart* part, bool bigEndian) {
    ByteArchive out(!bigEndian);
    out.OpenForSaving();
    EXPECT_EQ(part->Export(&out), 1);
    return out.bytes;
}

// What the part's Import answers for those bytes.
inline int ReadRecordBytes(ZBWiiPart* part, const std::vector<uint8_t>& bytes, bool bigEndian) {
    ByteArchive in(!bigEndian);
    in.bytes = bytes;
    in.OpenForLoading();
    return part->Import(&in);
}

// A byte the record must hold at that offset, in each byte order.
struct RecordByte {
    size_t offset;
    uint8_t little;
    uint8_t big;
};

// The bytes listed stand in a record written in that byte order.
inline void ExpectRecordBytes(const std::vector<uint8_t>& bytes, bool bigEndian,
                              std::initializer_list<RecordByte> expected) {
    for (const RecordByte& b : expected) {
        ASSERT_GT(bytes.size(), b.offset);
        EXPECT_EQ(bytes[b.offset], bigEndian ? b.big : b.little) << "at " << b.offset;
    }
}

// The record of a part whose colour 2, players 0b1001 and rotation step the
// test set, in both byte orders: the bytes listed stand in it, and loaded
// reads it back with that colour, those players and that step; cut to cut
// bytes, loaded (its colour set to 0 first) refuses it and keeps colour 0.
inline void ExpectColourRecordBothWays(ZBWiiPart* part, ZBWiiPart* loaded, uint32_t step,
                                       std::initializer_list<RecordByte> expected, size_t cut) {
    const FName color("Color");
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> bytes = RecordBytes(part, big);
        ExpectRecordBytes(bytes, big, expected);
        ASSERT_EQ(ReadRecordBytes(loaded, bytes, big), 1);
        EXPECT_EQ(loaded->GetCustomizeValue(color), 2);
        EXPECT_EQ(loaded->GetPartInteractiveFlags(), 9u);
        EXPECT_EQ(loaded->GetRotationStep(), step);
        bytes.resize(cut);
        loaded->Customize(color, ZBWiiPart::CustomizeValue{0});
        EXPECT_EQ(ReadRecordBytes(loaded, bytes, big), 0);
        EXPECT_EQ(loaded->GetCustomizeValue(color), 0);
    }
}
