/*
 * Breaks a text into rows for a box, turns the rows into textured quads, draws them and maps
 * between characters and points. Build takes the text and font, groups characters into runs, fills
 * rows, inserts a return at each wrap and hands over to BuildMesh, which places glyphs and lets
 * FillMesh write the vertices and texture runs that Draw uses. Rows hold indices of the text with
 * the returns in it, and the position queries use the same indices; GetSelectionIndex and
 * GetTextIndex convert from and to the text as given. Building, resetting and drawing share Lock,
 * which nested calls take again.
 */
#include "engine/ui/formattedtext.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/core/refcount.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/textdevice.h"
#include "engine/system/util.h"

namespace formattedtext {

constexpr wchar_t kTab = 0x09;
constexpr wchar_t kLineFeed = 0x0A;
constexpr wchar_t kReturn = 0x0D;

// A wrap's return counts as white, so the word queries pass over it as they do over spaces.
bool IsWhite(wchar_t c) { return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20; }

// Letters and digits are separate classes, so "abc12" is two words. Any other character gives 0,
// which the word queries never join with a neighbour.
int WordClass(wchar_t c) {
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) return 1;
    if (c >= L'0' && c <= L'9') return 2;
    return 0;
}

}  // namespace formattedtext

FFormattedText::FFormattedText() : Font(nullptr), BoxSize(0.0f, 0.0f), Format(0), Mesh(nullptr) {
    Rows.SetGrow(16);
    TextureRuns.SetGrow(8);
    // The mesh is null if this allocation fails; Reset and BuildMesh test for that.
    Mesh = new (nullptr, FName::NONE, FName::NONE, 3) FMesh();
    if (Mesh) Mesh->SetMeshFlags(3);
    OSInitMutex(&Lock);
}

FFormattedText::~FFormattedText() {
    // Named with its class because a virtual call in a destructor would not reach a subclass
    // anyway. It takes Lock, so the mutex is destroyed last.
    FFormattedText::Reset();
    FtSafeRelease(Mesh);
    OSDestroyMutex(&Lock);
}

void FFormattedText::Reset() {
    FLocked locked(&Lock);
    if (Mesh) {
        Mesh->Exit();
        Mesh->SetMeshFlags(3);
    }
    TextureRuns.Empty(0);
    FtSafeRelease(Font);
    Format = 0;
    Rows.Empty(0);
    // Build may have raised the growth step for a long text; this puts it back.
    Rows.SetGrow(16);
    Text = L"";
}

int32_t FFormattedText::StaticGetClass(wchar_t c) {
    if (c == 0) return CLASS_END;
    if (c == 0x20) return CLASS_SPACE;
    if (c == formattedtext::kTab) return CLASS_TAB;
    if (c == formattedtext::kLineFeed) return CLASS_LINEFEED;
    return CLASS_CHAR;
}

// Converts without leaving the range of int, where a plain cast would be undefined. NaN gives 0,
// and the upper bound is the largest float below 2^31, which is 2^31 - 128.
int FFormattedText::StaticToInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return 2147483520;
    if (value <= -2147483520.0f) return -2147483520;
    return static_cast<int>(value);
}

int32_t FFormattedText::BeginLayout(const wchar_t* text, unsigned long length, FFont* font, const FSize& size,
                                    unsigned int format) {
    // Virtual, so a subclass clears its own layout too. It releases the font of the last build
    // before the new one is counted, so the caller must keep both font and text alive across it.
    Reset();
    // Written as negated comparisons, so that a NaN size is refused like one below 1.
    if (!text || length == 0 || !font || !(size.w >= 1.0f) || !(size.h >= 1.0f)) return 0;
    // length is an upper limit: the copy stops at a terminator, so Text holds no zero character
    // and CLASS_END can stand for its end in Build.
    unsigned long used = 0;
    while (used < length && text[used]) used++;
    Text = FString(used, text);
    font->AddRef();
    Font = font;
    BoxSize = size;
    Format = format;
    return static_cast<int32_t>(Text.GetLength());
}

// Added in 64 bits, since the sum of two large 32-bit values could wrap. A character without a
// glyph takes no room.
int64_t FFormattedText::CharWidth(wchar_t c) const {
    if (!Font) return 0;
    const FFont::Glyph* glyph = Font->MapChar(static_cast<unsigned int>(c));
    return glyph ? int64_t(glyph->Width) + int64_t(glyph->Advance) : 0;
}

uint32_t FFormattedText::LineHeight() const { return Font ? FFont::StaticToPixels(Font->Size) : 0; }

// Turns an index of the given text into the one it has once the returns are in: each break at or
// before it adds one. With breaks at 3 and 7, index 5 becomes 6 and index 7 becomes 9.
int32_t FFormattedText::StaticShiftedIndex(const Breaks& breaks, int32_t index) {
    // Breaks come in rising order, and those after index are at most a few
    // at the end.
    int n = breaks.GetCount();
    while (n > 0 && breaks[n - 1] > index) n--;
    return index + n;
}

// Opens the text up in place, back to front, so no character is overwritten before it has moved.
// "ab cd" with a break at 3 has d moved from 4 to 5 and c from 3 to 4, and the return takes 3.
// Characters before the first break stay where they are.
void FFormattedText::InsertBreaks(const Breaks& breaks) {
    const int n = breaks.GetCount();
    if (n == 0) return;
    const int32_t length = static_cast<int32_t>(Text.GetLength());
    wchar_t* s = Text.GetBuffer(static_cast<unsigned long>(length) + static_cast<unsigned long>(n) + 1);
    if (!s) return;
    // From the end, each character moves up by the returns before it.
    int32_t to = length + n;
    s[to] = 0;
    int k = n;
    // Starts at length instead of the last character, because a break after trailing spaces lies
    // there.
    for (int32_t from = length; from >= 0 && k > 0; from--) {
        if (from < length) s[--to] = s[from];
        while (k > 0 && breaks[k - 1] >= from) {
            s[--to] = formattedtext::kReturn;
            k--;
        }
    }
}

// Ends a row at a run that does not fit and tells whether the run must be laid out again. Spaces
// stay on the row with the return behind them, and their width is not added, so alignment ignores
// them: a run at 2 with length 3 breaks at 5 and adds 4 to count. Other runs get the return in
// front, and it still belongs to the row being ended.
bool FFormattedText::StaticWrapRun(const Run& run, Breaks& breaks, int32_t& count) {
    if (run.Class == CLASS_SPACE) {
        breaks.PushBack(run.Start + run.Length);
        count += run.Length + 1;
        return false;
    }
    breaks.PushBack(run.Start);
    count += 1;
    return true;
}

// Left edge in whole pixels. Right wins when both flags are set, and a row wider than the box
// starts at 0. Centred, a row of 41 in a box of 100 gives 29.5, cut to 29.
int FFormattedText::MeshRowLeft(float boxWidth, int32_t rowWidth) const {
    int x = 0;
    if (Format & Right) {
        x = StaticToInt(boxWidth - static_cast<float>(rowWidth));
    } else if (Format & Center) {
        x = StaticToInt(0.5f * boxWidth - 0.5f * static_cast<float>(rowWidth));
    }
    return x < 0 ? 0 : x;
}

// Not held at 0: with Bottom, rows of 120 in a box of 100 start at -20, so the last row still ends
// at the bottom edge.
int FFormattedText::MeshFirstRowTop(float boxHeight, float rowsHeight) const {
    if (Format & Bottom) return StaticToInt(boxHeight - rowsHeight);
    if (Format & VCenter) return StaticToInt(0.5f * boxHeight - 0.5f * rowsHeight);
    return 0;
}

float FFormattedText::RowLeft(int32_t rowWidth) const {
    float x = 0.0f;
    if (Format & Right) {
        x = BoxSize.w - static_cast<float>(rowWidth);
    } else if (Format & Center) {
        x = (BoxSize.w - static_cast<float>(rowWidth)) * 0.5f;
    }
    return x < 0.0f ? 0.0f : x;
}

// Counterpart of MeshFirstRowTop for the queries; the result may be negative here too.
float FFormattedText::FirstRowTop() const {
    const float rows = static_cast<float>(LineHeight()) * static_cast<float>(Rows.GetCount());
    if (Format & Bottom) return BoxSize.h - rows;
    if (Format & VCenter) return (BoxSize.h - rows) * 0.5f;
    return 0.0f;
}

void FFormattedText::Build(const wchar_t* text, unsigned long length, FFont* font, const FSize& size,
                           unsigned int format) {
    FLocked locked(&Lock);
    const int32_t count = BeginLayout(text, length, font, size, format);
    if (count == 0) return;

    // Runs of one class; a line feed stands alone. They are counted first,
    // so the array is allocated once.
    const wchar_t* s = Text;
    // Starts at 1 for the closing run added after the loop. "ab cd" has 3 runs, which makes 4.
    int32_t runCount = 1;
    for (int32_t i = 0; i < count; i++) {
        const int32_t here = StaticGetClass(s[i]);
        if (here == CLASS_LINEFEED || i + 1 == count || here != StaticGetClass(s[i + 1])) runCount++;
    }
    FTArray<Run> runs;
    runs.SetGrow(500);
    runs.Empty(runCount);
    int32_t start = 0, line = 0;
    for (int32_t i = 0; i < count; i++) {
        const int32_t here = StaticGetClass(s[i]);
        // No stored character has CLASS_END, so the last run is closed like the others.
        const int32_t next = i + 1 < count ? StaticGetClass(s[i + 1]) : CLASS_END;
        if (here != next || here == CLASS_LINEFEED) {
            runs.PushBack(Run{start, i + 1 - start, here, line});
            if (here == CLASS_LINEFEED) line++;
            start = i + 1;
        }
    }
    const int closing = runs.GetCount();
    // An empty line feed run, so the loop below ends the last row by the same path as the others.
    runs.PushBack(Run{count - 1, 0, CLASS_LINEFEED, line});

    // Rows. The runs keep the indices of the text as given; the returns of
    // the wraps go into Text at the end, and the rows take the indices the
    // characters will have then.
    const bool wrap = (format & WordBreak) != 0;
    const float W = size.w;
    int32_t rowStart = 0, C = 0;
    int64_t R = 0;  // wide: a damaged font's glyphs may be huge
    bool open = false;
    Breaks breaks;
    breaks.SetGrow(64);
    auto endRow = [&]() {
        // The rows double their room as they grow, so a long text moves them a few times only.
        if (Rows.GetCount() == Rows.GetCapacity() && Rows.GetCount() > Rows.GetGrow()) Rows.SetGrow(Rows.GetCount());
        // The row height stays 0 because this class uses the font's line height for every row.
        Rows.PushBack(Row{rowStart, C, static_cast<int32_t>(R < INT32_MAX ? R : INT32_MAX), 0});
        C = 0;
        R = 0;
        open = false;
    };
    for (int r = 0; r < runs.GetCount(); r++) {
        const Run& run = runs[r];
        if (!open) {
            // The break that ended the previous row is counted already, so the new row starts
            // behind its return.
            rowStart = StaticShiftedIndex(breaks, run.Start);
            open = true;
        }
        if (run.Class == CLASS_LINEFEED) {
            // A line feed belongs to the row it ends but adds no width.
            if (r != closing) C += run.Length;
            endRow();
            continue;
        }
        int64_t width = 0;
        for (int32_t k = 0; k < run.Length; k++) width += CharWidth(s[run.Start + k]);
        // Without WordBreak rows end only at line feeds, whatever their width.
        if (!wrap) {
            C += run.Length;
            R += width;
            continue;
        }
        // A run wider than the box first fills the rest of the current row. With W = 100, R = 50
        // and five characters of 30, one goes on this row, three on the next and the fifth on a
        // third.
        if (static_cast<float>(width) > W) {
            // Broken between characters; a character wider than the box
            // stands alone on its row.
            int32_t fitting = 0;
            int64_t sum = 0;
            int32_t j = run.Start;
            while (j < run.Start + run.Length) {
                const int64_t w = CharWidth(s[j]);
                // True when the row is still empty. The character is then taken even if it is too
                // wide; otherwise j would never advance.
                const bool alone = C == 0 && R == 0 && fitting == 0;
                if (static_cast<float>(sum + w) > W - static_cast<float>(R) && !alone) {
                    // The return goes before the character that did not
                    // fit, which is measured again on the next row.
                    breaks.PushBack(j);
                    // The extra one is the return, counted in the row it ends.
                    C += fitting + 1;
                    R += sum;
                    endRow();
                    // The run goes on, so the next row is opened here and not at the top of the
                    // outer loop.
                    open = true;
                    rowStart = StaticShiftedIndex(breaks, j);
                    fitting = 0;
                    sum = 0;
                    continue;
                }
                sum += w;
                fitting++;
                j++;
            }
            // The remainder stays on an open row, where the next run may follow.
            C += fitting;
            R += sum;
            continue;
        }
        // The run fits an empty row but not what is left of this one. On a second try R is 0, so
        // it cannot be sent back again.
        if (static_cast<float>(R + width) > W) {
            const bool again = StaticWrapRun(run, breaks, C);
            endRow();
            if (again) r--;  // laid out again on the next row
            continue;
        }
        C += run.Length;
        R += width;
    }
    // The loop above reads the text by its given indices, so it may change only now. BuildMesh
    // needs it changed, because Rows already counts the returns.
    InsertBreaks(breaks);
    BuildMesh(size);
}

// Places the existing rows in a box of the given size without breaking them anew. The mesh and
// texture runs are cleared first, so an early return leaves nothing of the previous build.
void FFormattedText::BuildMesh(const FSize& size) {
    FLocked locked(&Lock);
    if (!Mesh) return;
    Mesh->Exit();
    Mesh->SetMeshFlags(3);
    TextureRuns.Empty(0);
    if (!Font || Rows.GetCount() == 0) return;
    const float W = size.w, H = size.h;
    const int Wi = StaticToInt(W), Hi = StaticToInt(H);
    const uint32_t L = LineHeight();
    int y = MeshFirstRowTop(H, static_cast<float>(L) * static_cast<float>(Rows.GetCount()));
    const int32_t length = static_cast<int32_t>(Text.GetLength());
    // Room for every character at once: one quad each, tabs aside.
    FTArray<Character> characters;
    characters.SetGrow(8);
    characters.Empty(length);
    const wchar_t* s = Text;
    FFont::Glyph* space = Font->MapChar(0x20);
    FFont::Glyph* dot = (Format & EndEllipsis) ? Font->MapChar(L'.') : nullptr;
    const float dotWidth = dot ? static_cast<float>(dot->Width + dot->Advance) : 0.0f;
    for (int r = 0; r < Rows.GetCount(); r++) {
        const Row& row = Rows[r];
        int x = MeshRowLeft(W, row.Width);
        float placed = 0.0f;
        // The test against length keeps the scan inside Text.
        for (int32_t k = row.Start; k < row.Start + row.Count && k < length; k++) {
            // The line feed is counted in its row but gets no quad.
            if ((Format & SingleLine) && s[k] == formattedtext::kLineFeed) continue;
            int32_t shown = k;
            // Reverses the row: with Start 4 and Count 3, places 4, 5 and 6 show characters 6, 5
            // and 4.
            if (Format & RTLReading) shown = row.Start + row.Count - 1 - (k - row.Start);
            const wchar_t c = shown >= 0 && shown < length ? s[shown] : 0;
            // A tab is drawn with the space glyph, so it shows even in a font that has no glyph
            // for it.
            FFont::Glyph* glyph = c == formattedtext::kTab ? space : Font->MapChar(static_cast<unsigned int>(c));
            if (glyph) {
                int times = 1;
                if ((Format & ExpandTabs) && c == formattedtext::kTab) times = k % 4 == 0 ? 4 : k % 4;
                int dots = 0;
                for (int t = 0; t < times; t++) {
                    FFont::Glyph* drawn = glyph;
                    float width = static_cast<float>(glyph->Width + glyph->Advance);
                    if ((Format & EndEllipsis) && W < width + 3.0f * dotWidth) {
                        // Too narrow for the character and three dots: a dot, or
                        // nothing in a font without one.
                        if (!dot || dots == 3) break;
                        drawn = dot;
                        width = dotWidth;
                        dots++;
                    }
                    // Ends the repeated spaces of an expanded tab at the box width; the first one
                    // is placed without this test.
                    if (t > 0 && placed + width > W) break;
                    // The first character of the text has no left neighbour to kern with.
                    if (k > 0) {
                        const int kerning =
                            Font->GetKerning(static_cast<unsigned int>(s[k - 1]), static_cast<unsigned int>(s[k]));
                        x = StaticToInt(static_cast<float>(x) + static_cast<float>(kerning));
                    }
                    const Character placedCharacter{static_cast<float>(x), static_cast<float>(y), drawn};
                    const int n = characters.GetCount();
                    if (n < characters.GetCapacity()) {
                        // Room was made for every character at once.
                        characters.GetData()[n] = placedCharacter;
                        characters.SetCount(n + 1);
                    } else {
                        characters.PushBack(placedCharacter);
                    }
                    x = StaticToInt(static_cast<float>(x) + width);
                    placed += width;
                }
            }
            // Anything further would start beyond the right edge. A character that crosses the
            // edge is kept, and FillMesh cuts it.
            if (x >= Wi) break;
        }
        y = StaticToInt(static_cast<float>(y) + static_cast<float>(L));
        // Rows starting below the box get no quads; rows above it, where y is negative, still do.
        if (y >= Hi) break;
    }
    FillMesh(characters, size);
}

// Clips the glyph's box on the left, right and bottom, then adds the glyph's offset and rounds
// each side down to a whole pixel.
FRect FFormattedText::CharacterCorners(const Character& character, const FSize& size) const {
    const FFont::Glyph* g = character.Glyph;
    // The library's fmax and fmin only for the cases a comparison does not
    // settle (zeros of either sign, NaN).
    const float right = character.X + static_cast<float>(g->Width);
    const float bottom = character.Y + static_cast<float>(g->Height);
    const float xl = character.X > 0.0f ? character.X : std::fmax(0.0f, character.X);
    const float xr = right < size.w ? right : std::fmin(size.w, right);
    const float yb = bottom < size.h ? bottom : std::fmin(size.h, bottom);
    return FRect(std::floor(xl + g->Offset.x), std::floor(character.Y + g->Offset.y), std::floor(xr + g->Offset.x),
                 std::floor(yb + g->Offset.y));
}

// Writes four vertices and two faces per character. BuildMesh has emptied the mesh and TextureRuns
// beforehand, so after a failure here both are empty.
void FFormattedText::FillMesh(FTArray<Character>& characters, const FSize& size) {
    const int n = characters.GetCount();
    if (n == 0) return;
    // Sorting groups the quads by texture to save texture changes. It can be left out: the loop
    // below cuts a run at each change, so unsorted quads only give more runs.
    if (Font->GetTextureCount() > 1 && FtSortCountFits(static_cast<unsigned long>(n), sizeof(Character))) {
        FtQuickSort(characters.GetData(), static_cast<unsigned long>(n), sizeof(Character), &StaticCompareCharacters,
                    nullptr);
    }
    FMesh::Attribute* coordinates =
        new (L"FMesh::Attribute") FMesh::Attribute(FMesh::UsageTexCoord, FMesh::KIND_FLOAT2, 0);
    const uint32_t vertices = 4u * static_cast<uint32_t>(n);
    bool ok = coordinates && coordinates->SetAttributeCount(vertices) && Mesh->SetVertexCount(vertices) &&
              Mesh->SetFaceCount(2u * static_cast<uint32_t>(n));
    if (ok) ok = Mesh->AddChannel(coordinates, Mesh->GetFaceIndices(), -1, 0) >= 0;
    if (!ok) {
        if (coordinates) coordinates->Release();
        Mesh->Exit();
        Mesh->SetMeshFlags(3);
        FtLogf(FTextDevice::FORMAT_ERROR, L"FFormattedText: no memory for the quads of %d characters\n", n);
        return;
    }
    FVector2* uv = static_cast<FVector2*>(coordinates->GetAttributePtr());
    // Gives up the reference from creation. uv is still written below, so this relies on the
    // mesh's channel holding the attribute.
    coordinates->Release();
    uint32_t* faces = Mesh->GetFaceIndices()->GetIndexPtr();
    FVector3* corners = Mesh->GetVertexPtr(0);
    // The texture runs of the (sorted) quads.
    FTexture* runTexture = nullptr;
    uint32_t runFirst = 0;
    for (int i = 0; i < n; i++) {
        const Character& c = characters[i];
        const FFont::Glyph* g = c.Glyph;
        const FRect q = CharacterCorners(c, size);
        const uint32_t v = 4u * static_cast<uint32_t>(i);
        // The corners go top left, top right, bottom left, bottom right; the texture coordinates
        // and face indices below rely on that order.
        corners[v] = FVector3(q.l, q.t, 0.0f);
        corners[v + 1] = FVector3(q.r, q.t, 0.0f);
        corners[v + 2] = FVector3(q.l, q.b, 0.0f);
        corners[v + 3] = FVector3(q.r, q.b, 0.0f);
        float cut = g->TexCoords.r;
        const float over = c.X + static_cast<float>(g->Width) - size.w;
        // The quad ends at the box's right edge, so its texture is cut by the same share instead
        // of being squeezed. At X = 90 with Width 20 in a box of 100, over is 10, half the glyph,
        // so a u range of 0.2 to 0.4 ends at 0.3. The width test avoids a division by zero.
        if (over > 0.0f && g->Width > 0) {
            cut = g->TexCoords.r - (over / static_cast<float>(g->Width)) * (g->TexCoords.r - g->TexCoords.l);
        }
        uv[v] = FVector2(g->TexCoords.l, g->TexCoords.t);
        uv[v + 1] = FVector2(cut, g->TexCoords.t);
        uv[v + 2] = FVector2(g->TexCoords.l, g->TexCoords.b);
        uv[v + 3] = FVector2(cut, g->TexCoords.b);
        // Two triangles share the diagonal from top right to bottom left and are wound the same
        // way.
        const uint32_t quad[6] = {v, v + 1, v + 2, v + 1, v + 3, v + 2};
        memcpy(faces + 6 * i, quad, sizeof quad);
        if (i == 0 || g->Texture != runTexture) {
            // Runs are counted in faces, two per quad. Three quads of one texture followed by two
            // of another give first 0, count 6 and first 6, count 4.
            if (i > 0) TextureRuns.PushBack(TextureRun{runTexture, runFirst, 2u * static_cast<uint32_t>(i) - runFirst});
            runTexture = g->Texture;
            runFirst = 2u * static_cast<uint32_t>(i);
        }
    }
    // The loop stores a run only when the next one begins, so the last is stored here. n is above
    // 0, so there is at least one.
    TextureRuns.PushBack(TextureRun{runTexture, runFirst, 2u * static_cast<uint32_t>(n) - runFirst});
}

int FFormattedText::StaticCompareCharacters(const void* a, const void* b, void*) {
    // Compared as integers, because the language defines no order for pointers to unrelated
    // objects. A subtraction could give a value that does not fit the int result.
    const uintptr_t ta = reinterpret_cast<uintptr_t>(static_cast<const Character*>(a)->Glyph->Texture);
    const uintptr_t tb = reinterpret_cast<uintptr_t>(static_cast<const Character*>(b)->Glyph->Texture);
    return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

void FFormattedText::Draw(FScene* scene, const FMatrix4& transform, const FVector4& color) {
    if (Text.GetLength() == 0 || !Font || !scene) return;
    FGraphicsDevice* device = scene->GetGraphicsDevice();
    // A font without glyphs has nothing to draw with.
    if (!device || Font->GetGlyphCount() == 0) return;
    const FGraphicsProgram::TYPE vertex = FGraphicsProgram::TYPE_VERTEX;
    const float off[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float modulate[4] = {2.0f, 2.0f, 0.0f, 0.0f};
    // The register numbers are an agreement with the vertex program in use, so both have to change
    // together.
    device->SetProgramConstantF(vertex, 16, transform, 4);
    device->SetProgramConstantF(vertex, 8, *scene->GetViewMatrixPtr(), 4);
    device->SetProgramConstantF(vertex, 4, *scene->GetProjectionMatrixPtr(), 4);
    device->SetProgramConstantF(vertex, 50, FMatrix4::IDENTITY, 4);
    device->SetProgramConstantF(vertex, 30, color, 1);
    device->SetProgramConstantF(vertex, 31, color, 1);
    device->SetProgramConstantF(vertex, 33, off, 1);
    device->SetProgramConstantF(vertex, 40, modulate, 1);
    for (uint32_t stage = 41; stage <= 45; stage++) device->SetProgramConstantF(vertex, stage, off, 1);
    {
        // Held while the mesh and its runs are read, so a Build on another thread cannot replace
        // them between two draws.
        FLocked locked(&Lock);
        if (Font->GetTextureCount() > 1 && TextureRuns.GetCount() > 1) {
            // One draw per texture of the sorted quads.
            for (int r = 0; r < TextureRuns.GetCount(); r++) {
                device->SetTexture(0, TextureRuns[r].Texture, 0);
                device->DrawMesh(Mesh, TextureRuns[r].FirstFace, TextureRuns[r].FaceCount, -1, 0);
            }
        } else {
            device->SetTexture(0, Font->GetGlyph(0)->Texture, 0);
            device->DrawMesh(Mesh, 0, 0xFFFFFFFFu, -1, 0);
        }
    }
    // Leaves no font texture bound at this stage for whatever is drawn next.
    device->SetTexture(0, nullptr, 0);
}

// Gives the top left corner of the character at an index of Text, returns included. An index found
// in no row gives (0, 0), and an empty row gives x = 0 whatever the alignment.
FVector2 FFormattedText::GetCharacterPosition(int index) const {
    if (Text.GetLength() == 0 || !Font) return FVector2(0.0f, 0.0f);
    const float L = static_cast<float>(LineHeight());
    const int32_t length = static_cast<int32_t>(Text.GetLength());
    const wchar_t* s = Text;
    float y = FirstRowTop();
    for (int r = 0; r < Rows.GetCount(); r++) {
        const Row& row = Rows[r];
        float x = RowLeft(row.Width);
        if (index == row.Start && row.Count == 0) return FVector2(0.0f, y);
        const bool inside = index >= row.Start && index < row.Start + row.Count;
        // The index just past the text is accepted on the last row only, giving the place of a
        // caret behind the last character.
        if (inside || (index == length && r == Rows.GetCount() - 1)) {
            for (int32_t k = row.Start;; k++) {
                if (k == index) return FVector2(x, y);
                int32_t shown = k;
                // Widths are added in the order drawn, so under RTLReading they are taken from the
                // row's end.
                if (Format & RTLReading) shown = row.Start + row.Count - 1 - (k - row.Start);
                if (shown >= 0 && shown < length) x += static_cast<float>(CharWidth(s[shown]));
                if (k > index) break;
            }
        }
        y += L;
    }
    return FVector2(0.0f, 0.0f);
}

int FFormattedText::GetCharacterIndex(const FVector2& point) const {
    if (Text.GetLength() == 0 || !Font || point.y < 0.0f) return 0;
    const float L = static_cast<float>(LineHeight());
    const int32_t length = static_cast<int32_t>(Text.GetLength());
    const wchar_t* s = Text;
    float y = FirstRowTop();
    for (int r = 0; r < Rows.GetCount(); r++) {
        const Row& row = Rows[r];
        // Both edges count, so a point exactly between two rows goes to the upper one.
        if (y <= point.y && point.y <= y + L) {
            if (point.x < 0.0f || row.Count == 0) return row.Start;
            float x = RowLeft(row.Width);
            for (int32_t k = row.Start; k < row.Start + row.Count && k < length; k++) {
                const FFont::Glyph* glyph = Font->MapChar(static_cast<unsigned int>(s[k]));
                if (!glyph) continue;
                const float width = static_cast<float>(glyph->Width + glyph->Advance);
                if (x <= point.x && point.x <= x + width) return k;
                x += width;
            }
            const int32_t last = row.Start + row.Count - 1;
            // A point behind the text of such a row gives its return or line feed, so the result
            // stays on that row. A row without one leaves the answer to later rows or to the
            // length returned at the end.
            if (last >= 0 && last < length && (s[last] == formattedtext::kReturn || s[last] == formattedtext::kLineFeed)) {
                return last;
            }
        }
        y += L;
    }
    return length;
}

// An index outside the text gives a rectangle without width. The sides are held inside the box of
// the last Build, so a character beyond it shrinks onto an edge.
FRect FFormattedText::GetCharacterRect(int index) const {
    if (!Font) return FRect(0.0f, 0.0f, 0.0f, 0.0f);
    const FVector2 at = GetCharacterPosition(index);
    const int32_t length = static_cast<int32_t>(Text.GetLength());
    const float width = index >= 0 && index < length ? static_cast<float>(CharWidth(Text[index])) : 0.0f;
    FRect rect(at.x, at.y, at.x + width, at.y + static_cast<float>(LineHeight()));
    auto clamp = [](float v, float bound) { return std::fmin(std::fmax(v, 0.0f), bound); };
    rect.l = clamp(rect.l, BoxSize.w);
    rect.r = clamp(rect.r, BoxSize.w);
    rect.t = clamp(rect.t, BoxSize.h);
    rect.b = clamp(rect.b, BoxSize.h);
    return rect;
}

// The index just past the text belongs to the last row, so a caret at the end has a row too.
int FFormattedText::GetCharRow(int index) const {
    for (int r = 0; r < Rows.GetCount(); r++) {
        if (index >= Rows[r].Start && index < Rows[r].Start + Rows[r].Count) return r;
    }
    if (Rows.GetCount() > 0 && index == static_cast<int>(Text.GetLength())) return Rows.GetCount() - 1;
    return -1;
}

int FFormattedText::GetCharColumn(int index) const {
    for (int r = 0; r < Rows.GetCount(); r++) {
        if (index >= Rows[r].Start && index < Rows[r].Start + Rows[r].Count) return index - Rows[r].Start;
    }
    // One past the last column, in agreement with GetCharRow for the same index.
    if (Rows.GetCount() > 0 && index == static_cast<int>(Text.GetLength())) return Rows[Rows.GetCount() - 1].Count;
    return -1;
}

int FFormattedText::GetCharIndex(int row, int column) const {
    if (row < 0 || row >= Rows.GetCount()) return -1;
    const Row& r = Rows[row];
    // A column past the end gives the row's last character, which may be its return or line feed.
    return column < r.Count ? r.Start + column : r.Start + r.Count - 1;
}

// Turns an index of the given text into one of Text by stepping over the returns before it. If "ab
// cd" is wrapped after the space, index 4 becomes 5, while 3 stays 3 and names the return itself.
// index grows inside the loop, so the bound moves along with it.
int FFormattedText::GetSelectionIndex(int index) const {
    if (!(Format & WordBreak)) return index;
    const int length = static_cast<int>(Text.GetLength());
    for (int i = 0; i < index && i < length; i++) {
        if (Text[i] == formattedtext::kReturn) index++;
    }
    return index;
}

// The reverse of GetSelectionIndex: in the same text 5 becomes 4, and 3 and 4 both become 3. The
// count goes into result, because the bound must stay where it is.
int FFormattedText::GetTextIndex(int index) const {
    if (!(Format & WordBreak)) return index;
    const int length = static_cast<int>(Text.GetLength());
    int result = index;
    for (int i = 0; i < index && i < length; i++) {
        if (Text[i] == formattedtext::kReturn) result--;
    }
    return result;
}

// On white space this goes forward to the next word, otherwise back to the start of the current
// one. In "foo bar" both index 3 and index 5 give 4. Trailing white space gives the length.
int FFormattedText::GetWordStart(int index) const {
    const int length = static_cast<int>(Text.GetLength());
    if (length == 0 || index < 0) return 0;
    if (index >= length) return length;
    const wchar_t* s = Text;
    if (formattedtext::IsWhite(s[index])) {
        while (index < length && formattedtext::IsWhite(s[index])) index++;
        return index;
    }
    // Class 0 ends the loop at once, so a punctuation mark is a word of its own: in "a,b" index 1
    // stays 1.
    while (index > 0 && formattedtext::WordClass(s[index]) != 0 &&
           formattedtext::WordClass(s[index]) == formattedtext::WordClass(s[index - 1])) {
        index--;
    }
    return index;
}

// Gives the index just past the word; on white space it goes back to the end of the previous one.
// In "foo bar" index 5 gives 7 and index 3 gives 3, so on white space the end can lie before the
// result of GetWordStart.
int FFormattedText::GetWordEnd(int index) const {
    const int length = static_cast<int>(Text.GetLength());
    if (length == 0 || index < 0) return 0;
    if (index >= length) return length;
    const wchar_t* s = Text;
    if (formattedtext::IsWhite(s[index])) {
        int i = index - 1;
        while (i >= 0 && formattedtext::IsWhite(s[i])) i--;
        return i + 1;
    }
    while (index + 1 < length && formattedtext::WordClass(s[index]) != 0 &&
           formattedtext::WordClass(s[index]) == formattedtext::WordClass(s[index + 1])) {
        index++;
    }
    return index + 1;
}
