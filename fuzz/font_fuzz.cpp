// Fuzz target for the font readers. The first byte chooses the kind (even:
// outline font, odd: sprite font, whose set reference resolves to the test
// font's sprite set); the rest is read as that font's stored record in both
// byte orders. Then MapChar of codes 0 to 0x2FF, GetKerning of pairs of
// them, and GetTextLength of the input as a text.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include "engine/system/text.h"
#include "engine/ui/freetypefont.h"
#include "fuzz/uifuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    uifuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace uifuzz;
    if (size == 0) return 0;
    const bool outline = (data[0] & 1) == 0;
    FText* text = new (nullptr, FName::NONE, FName::NONE, 0) FText();
    {
        std::vector<wchar_t> units;
        for (size_t i = 1; i + 1 < size && units.size() < 512; i += 2) {
            units.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
        }
        units.push_back(0);
        *static_cast<FString*>(text) = units.data();
    }
    for (bool little : {false, true}) {
        Bytes archive(data + 1, size - 1, little, {g_pSet});
        FFont* font = outline ? static_cast<FFont*>(new (nullptr, FName("FuzzOutline"), FName::NONE, 0) FFreetypeFont())
                              : static_cast<FFont*>(new (nullptr, FName("FuzzSprite"), FName::NONE, 0) FSpriteFont());
        font->Serialize(archive);
        for (unsigned int code = 0; code < 0x300; code++) {
            FFont::Glyph* glyph = font->MapChar(code);
            if (glyph) (void)(glyph->Width + glyph->Height);
        }
        for (unsigned int left = 0; left < 0x300; left += 7) {
            for (unsigned int right = 0; right < 0x300; right += 11) font->GetKerning(left, right);
        }
        for (int i = 0; i < font->GetGlyphCount() && i < 64; i++) font->GetGlyph(i);
        font->GetTextLength(text);
        font->GetTextureCount();
        font->SetSize(12.0f, 0);
        font->MapChar('A');
        font->Release();
    }
    text->Release();
    Settle();
    return 0;
}
