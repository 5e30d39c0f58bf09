// Fuzz target for text layout. Each input is split into a format word (4
// bytes), a box size (two bytes, times 4 pixels, plus a third byte's
// fraction) and a UTF-16 text (little-endian units, markup, tabs, line feeds
// and carriage returns included); the text is built plain and with pictures
// over the test font (two textures) with two named image brushes, every
// query is asked for every index from -2 to the length + 2, and both are
// drawn on a device that does nothing.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include "engine/ui/formattedicontext.h"
#include "engine/ui/imagebrush.h"
#include "fuzz/uifuzz.h"

namespace formattedtextfuzz {

FImageBrush* g_apBrushes[2] = {};

void Query(FFormattedText& text) {
    const int length = static_cast<int>(text.GetText().GetLength());
    for (int i = -2; i <= length + 2; i++) {
        text.GetCharacterPosition(i);
        text.GetCharacterRect(i);
        text.GetCharRow(i);
        text.GetCharColumn(i);
        text.GetCharIndex(i, i);
        text.GetCharIndex(0, i);
        text.GetSelectionIndex(i);
        text.GetTextIndex(i);
        text.GetWordStart(i);
        text.GetWordEnd(i);
        text.GetCharacterIndex(FVector2(static_cast<float>(i * 7), static_cast<float>(i * 3)));
    }
    text.Draw(uifuzz::g_pScene, FMatrix4::IDENTITY, FVector4(1, 1, 1, 1));
}

}  // namespace formattedtextfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    uifuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace uifuzz;
    using formattedtextfuzz::g_apBrushes;
    if (size < 7) return 0;
    // The brushes live through one input: made here so a restart finds none.
    g_apBrushes[0] = new (nullptr, FName("Pic"), FName::NONE, 0)
        FImageBrush(g_apTextures[0], 0, 0, 16, 12, FVector4(1, 1, 1, 1));
    g_apBrushes[1] = new (nullptr, FName("Flat"), FName::NONE, 0)
        FImageBrush(g_apTextures[0], 0, 0, 16, 0, FVector4(1, 1, 1, 1));
    const uint32_t format = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    const float fraction = static_cast<float>(data[6]) / 256.0f;
    const FSize box(static_cast<float>(data[4]) * 4.0f + fraction, static_cast<float>(data[5]) * 4.0f + fraction);
    std::vector<wchar_t> text;
    for (size_t i = 7; i + 1 < size && text.size() < 4096; i += 2) {
        text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    }
    {
        FFormattedText plain;
        plain.Build(text.data(), text.size(), g_pFont, box, format);
        formattedtextfuzz::Query(plain);
        FFormattedIconText icons;
        icons.Build(text.data(), text.size(), g_pFont, box, format | FFormattedText::IconText);
        formattedtextfuzz::Query(icons);
        icons.Build(text.data(), text.size(), g_pFont, box, format & ~uint32_t(FFormattedText::IconText));
        formattedtextfuzz::Query(icons);
    }
    for (FImageBrush*& brush : g_apBrushes) FtSafeRelease(brush);
    Settle();
    return 0;
}
