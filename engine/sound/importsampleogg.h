// Reads an OGG Vorbis file ("ogg") into a sample that keeps the whole file:
// the decoder reports its channels, rate and decoded length (PCMSize, in
// 16-bit samples over all channels), and the sample decodes while it plays.
// A file that is not a Vorbis stream, of more than two channels, a rate of 0
// or above 192000, or a length unknown or beyond 32 bits is refused with one
// logged line; nothing is created and a sample given to fill stays as it was.
#pragma once

#include "engine/core/import.h"

class FImportSampleOGG : public FImport {
    FDECLARE_CLASS(FImportSampleOGG, FImport)

public:
    FClass* GetImportClass() override;
    const wchar_t* GetExtension(unsigned int index) override;
    unsigned int GetExtensionCount() override { return 1; }
    FObject* ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                          FObject* existing, FObject* options) override;
};
