// Reads a RIFF WAVE file ("wav") of PCM samples (8 or 16 bits, one or two
// channels) into a sample. The chunks are walked in file order: "fmt " gives
// the description, "data" the samples (16-bit ones turned into the console's
// big-endian order, followed by at least 30 zero bytes), every other chunk is
// skipped by its size and pad byte. A file without "fmt ", or not of PCM,
// gives an empty sample with a warning. Damaged files, other widths, more
// than two channels and rates of 0 or above 192000 are refused with one
// logged line; nothing is created and a sample given to fill stays as it was.
#pragma once

#include "engine/core/import.h"

class FImportSampleWAV : public FImport {
    FDECLARE_CLASS(FImportSampleWAV, FImport)

public:
    FClass* GetImportClass() override;
    const wchar_t* GetExtension(unsigned int index) override;
    unsigned int GetExtensionCount() override { return 1; }
    FObject* ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                          FObject* existing, FObject* options) override;
};
