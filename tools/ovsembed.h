// Turns a file into a C++ source that holds its bytes, so that a storage can
// be linked into a program: an array of the bytes, aligned to 32, and its
// length, both with external linkage:
//
//   extern const unsigned char SYMBOL[];
//   extern const std::size_t SYMBOLSize;
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FOvsEmbed {
public:
    // The source for the bytes; name is the file they came from (for the
    // source's first comment).
    static std::string MakeSource(const std::vector<uint8_t>& bytes, const std::string& symbol, const std::string& name);
    // Whether symbol can name the array: a C++ identifier of letters, digits
    // and "_", not starting with a digit.
    static bool IsSymbol(const std::string& symbol);
};
