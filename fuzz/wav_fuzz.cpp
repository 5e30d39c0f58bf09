// Fuzz target for the WAV importer. Each input is imported as a "wav" file;
// what imports is streamed to its end, restarted and read again.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include "fuzz/samplefuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    texturefuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    samplefuzz::Run(data, size, L"fuzz.wav");
    return 0;
}
