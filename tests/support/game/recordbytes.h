// A part's level record written to bytes and read back, in either byte
// order, for the part suites.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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
