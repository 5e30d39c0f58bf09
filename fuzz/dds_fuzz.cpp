// Fuzz target for the DDS importer. Each input is imported as a "dds" file;
// what imports is exported as DDS and as TGA and converted to A8R8G8B8.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include "fuzz/texturefuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    texturefuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    texturefuzz::Run(data, size, L"fuzz.dds");
    return 0;
}
