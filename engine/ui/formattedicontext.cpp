/*
 * Lays out, meshes and draws text in which markup stands for pictures. Build cuts the text into
 * units, lists an icon for each markup it finds, joins units into runs and fills rows; it then
 * inserts the wrap returns and calls BuildMesh, which positions icons and glyphs for Draw. Icons
 * and picture runs are matched purely by order, so the list needs one entry per markup even when
 * no brush is found. Rows and icons hold indices of the text with the returns in it, so the
 * insertion has to come before the mesh.
 */
#include "engine/ui/formattedicontext.h"

#include <climits>
#include <cmath>

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/mesh.h"
#include "engine/math/matrix4.h"
#include "engine/system/strfn.h"
#include "engine/ui/imagebrush.h"

namespace formattedicontext {

constexpr wchar_t kTab = 0x09;
constexpr wchar_t kLineFeed = 0x0A;

// One unit of the text while the runs are built.
struct Unit {
    // Index in the text before any wrap return is inserted.
    int32_t Start;
    int32_t Length;
    int32_t Class;
};

}  // namespace formattedicontext

FFormattedIconText::FFormattedIconText() : m_PlacedIcons(0) { Icons.SetGrow(8); }

FFormattedIconText::~FFormattedIconText() { Icons.Empty(0); }

void FFormattedIconText::Reset() {
    FLocked locked(&Lock);
    FFormattedText::Reset();
    // The brushes are not counted, so dropping the records is enough.
    Icons.Empty(0);
    m_PlacedIcons = 0;
}

int FFormattedIconText::GetCharType(const wchar_t* s, int& length, unsigned int& kind, wchar_t* name) const {
    length = 1;
    const wchar_t c = s ? s[0] : 0;
    if (c == 0) return CLASS_END;
    if (c == 0x20) return CLASS_SPACE;
    if (c == formattedicontext::kTab) return CLASS_TAB;
    if (c == formattedicontext::kLineFeed) return CLASS_LINEFEED;
    // s[1] may be read here because s[0] is not the terminator.
    if (c != L'#' || (s[1] != L'{' && s[1] != L'<')) return CLASS_CHAR;
    if (!name) return CLASS_HASH;
    const wchar_t close = s[1] == L'{' ? L'}' : L'>';
    // Looks for the first closing pair. In "#{ok}#" the brace is found at i = 4, so length is 6
    // and the name has 6 - 4 = 2 characters, starting at s[2]. "#{}#" gives an empty name.
    for (int i = 2; s[i]; i++) {
        if (s[i] != close || s[i + 1] != L'#') continue;
        length = i + 2;
        const int count = length - 4;
        // A cut name still reports the whole markup as length, so the scan in Build goes on behind
        // the closing pair.
        const int kept = count < MAX_NAME ? count : MAX_NAME;
        for (int k = 0; k < kept; k++) name[k] = s[2 + k];
        name[kept] = 0;
        kind = close == L'}' ? 0u : 1u;
        return CLASS_PICTURE;
    }
    return CLASS_HASH;
}

void FFormattedIconText::AddIcon(const wchar_t* name, unsigned int kind) {
    Icon icon = {nullptr, kind, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f};
    char text[MAX_NAME + 1];
    FtStrGenericToAnsi(text, name ? name : L"", MAX_NAME);
    text[MAX_NAME] = 0;
    // Only names already in the table can name a brush: looking one up adds nothing.
    const FName found = FName::StaticFindName(text);
    if (found != FName::NONE) {
        icon.Brush = static_cast<FImageBrush*>(
            FObject::StaticFindObject(FImageBrush::StaticGetClass(), nullptr, found, FName::NONE, 0, -1));
    }
    // Added with or without a brush: Build takes the icons in order, and a missing entry would
    // shift the later pictures to the wrong markup.
    Icons.PushBack(icon);
}

void FFormattedIconText::Build(const wchar_t* text, unsigned long length, FFont* font, const FSize& size,
                               unsigned int format) {
    using formattedicontext::Unit;
    // BeginLayout and BuildMesh take the same lock again inside this one, so the thread holding it
    // must be able to re-enter it.
    FLocked locked(&Lock);
    // BeginLayout calls the virtual Reset, so the icons of the last build are gone before new ones
    // are listed.
    const int32_t count = BeginLayout(text, length, font, size, format);
    if (count == 0) return;

    // Units, each picture markup listing its icon at once.
    FTArray<Unit> units;
    units.SetGrow(500);
    const wchar_t* s = Text;
    for (int32_t i = 0; i < count;) {
        wchar_t name[MAX_NAME + 1] = {};
        int unitLength = 1;
        unsigned int kind = 0;
        const int32_t cls = GetCharType(s + i, unitLength, kind, name);
        if (cls == CLASS_PICTURE) AddIcon(name, kind);
        units.PushBack(Unit{i, unitLength, cls});
        i += unitLength;
    }
    // Runs of one class; line feeds, pictures and unclosed "#" stand alone.
    FTArray<Run> runs;
    runs.SetGrow(500);
    for (int u = 0; u < units.GetCount();) {
        const int32_t cls = units[u].Class;
        int v = u + 1;
        const bool alone = cls == CLASS_LINEFEED || cls == CLASS_PICTURE || cls == CLASS_HASH;
        while (!alone && v < units.GetCount() && units[v].Class == cls) v++;
        const int32_t start = units[u].Start;
        // Taken from the end of the last unit, since a picture unit covers its whole markup.
        const int32_t end = units[v - 1].Start + units[v - 1].Length;
        runs.PushBack(Run{start, end - start, cls, 0});
        u = v;
    }
    const int closing = runs.GetCount();
    // An empty line feed run closes the last row. A text ending in a line feed thereby gets one
    // more row, without characters.
    runs.PushBack(Run{count - 1, 0, CLASS_LINEFEED, 0});

    const bool wrap = (format & WordBreak) != 0;
    const float W = size.w;
    // Capped because the line height is unsigned while rows keep a signed height.
    const int32_t L = static_cast<int32_t>(LineHeight() < INT32_MAX ? LineHeight() : INT32_MAX);
    int32_t rowStart = 0, C = 0, rowHeight = L;
    int64_t R = 0;
    bool open = false;
    int icon = 0;
    // The runs keep the indices of the text as given; the returns of the
    // wraps go into Text at the end.
    Breaks breaks;
    breaks.SetGrow(64);
    // Stores the open row and resets the counters. R is summed in 64 bits and capped only here.
    auto endRow = [&]() {
        Rows.PushBack(Row{rowStart, C, static_cast<int32_t>(R < INT32_MAX ? R : INT32_MAX), rowHeight});
        C = 0;
        R = 0;
        rowHeight = L;
        open = false;
    };
    for (int r = 0; r < runs.GetCount(); r++) {
        const Run& run = runs[r];
        if (!open) {
            rowStart = StaticShiftedIndex(breaks, run.Start);
            open = true;
        }
        if (run.Class == CLASS_LINEFEED) {
            if (r != closing) C += run.Length;
            endRow();
            continue;
        }
        int64_t width = 0;
        // Kept so that a picture moved to the next row does not leave its height on the row it did
        // not fit.
        const int32_t heightBefore = rowHeight;
        const bool picture = run.Class == CLASS_PICTURE && icon < Icons.GetCount();
        if (picture) {
            Icon& taken = Icons[icon++];
            const float bw = taken.Brush ? static_cast<float>(taken.Brush->Width) : 0.0f;
            const float bh = taken.Brush ? static_cast<float>(taken.Brush->Height) : 0.0f;
            if (taken.Kind == 0) {
                taken.Height = bh;
                taken.Width = bw;
                if (taken.Height > static_cast<float>(rowHeight)) rowHeight = StaticToInt(taken.Height);
            } else {
                // A brush without height has no shape to scale.
                taken.Height = static_cast<float>(L);
                // Keeps the brush's proportions: a line height of 20 and a brush 64 wide and 32
                // high give 20 * 64 / 32 = 40.
                taken.Width = bh != 0.0f ? static_cast<float>(L) * bw / bh : 0.0f;
            }
            width = StaticToInt(taken.Width);
            // Shifted by the returns known so far, including the one put before this picture when
            // it is taken a second time.
            taken.Start = StaticShiftedIndex(breaks, run.Start);
            taken.Length = run.Length;
        } else {
            for (int32_t k = 0; k < run.Length; k++) {
                // Text still has its given indices here; the returns go in only after the loop.
                const FFont::Glyph* glyph = Font->MapChar(static_cast<unsigned int>(Text[run.Start + k]));
                if (glyph) width += glyph->Width;
            }
        }
        // Only a run that fits an empty row is moved. On its second try R is 0, so the test fails
        // and the loop goes on; without the first condition a word wider than the box would be
        // retried forever. Such a run stays on the current row.
        if (wrap && static_cast<float>(width) <= W && static_cast<float>(R + width) > W) {
            const bool again = StaticWrapRun(run, breaks, C);
            // The run moves to the next row; a picture is taken again there.
            if (again && picture) {
                icon--;
                rowHeight = heightBefore;
            }
            endRow();
            if (again) r--;
            continue;
        }
        C += run.Length;
        R += width;
    }
    InsertBreaks(breaks);
    BuildMesh(size);
}

FRect FFormattedIconText::CharacterCorners(const Character& character, const FSize& size) const {
    // The quad takes the line height instead of the glyph's own, and the glyph's Offset is not
    // applied. FillMesh reaches this through the virtual call.
    const float x = character.X;
    return FRect(std::fmax(0.0f, x), character.Y, std::fmin(size.w, x + static_cast<float>(character.Glyph->Width)),
                 std::fmin(size.h, character.Y + static_cast<float>(LineHeight())));
}

void FFormattedIconText::BuildMesh(const FSize& size) {
    FLocked locked(&Lock);
    if (!Mesh) return;
    Mesh->Exit();
    Mesh->SetMeshFlags(3);
    TextureRuns.Empty(0);
    // Zeroed before the early return, so Draw shows no pictures when nothing is placed.
    m_PlacedIcons = 0;
    if (!Font || Rows.GetCount() == 0) return;
    const float W = size.w, H = size.h;
    const int Wi = StaticToInt(W), Hi = StaticToInt(H);
    // Rows can differ in height here, so the total is summed row by row.
    float total = 0.0f;
    for (int r = 0; r < Rows.GetCount(); r++) total += static_cast<float>(Rows[r].Height);
    int y = MeshFirstRowTop(H, total);
    const int32_t length = static_cast<int32_t>(Text.GetLength());
    FTArray<Character> characters;
    characters.SetGrow(8);
    characters.Empty(length);
    const wchar_t* s = Text;
    FFont::Glyph* space = Font->MapChar(0x20);
    FFont::Glyph* dot = (Format & EndEllipsis) ? Font->MapChar(L'.') : nullptr;
    const float dotWidth = dot ? static_cast<float>(dot->Width) : 0.0f;
    // Without this flag the markup is drawn as ordinary characters.
    const bool pictures = (Format & IconText) != 0;
    int next = 0;
    for (int r = 0; r < Rows.GetCount(); r++) {
        const Row& row = Rows[r];
        int x = MeshRowLeft(W, row.Width);
        float placed = 0.0f;
        for (int32_t k = row.Start; k < row.Start + row.Count && k < length; k++) {
            // Icons lie in text order, so comparing with the next one is enough.
            if (pictures && next < Icons.GetCount() && k == Icons[next].Start) {
                Icon& picture = Icons[next++];
                picture.X = static_cast<float>(x);
                picture.Y = static_cast<float>(y);
                // Truncated as in Build, so the picture takes the room it was measured with.
                const int width = StaticToInt(picture.Width);
                x = StaticToInt(static_cast<float>(x) + static_cast<float>(width));
                placed += static_cast<float>(width);
                m_PlacedIcons = next;
                // Skips the markup: a length of 6 adds 5 here, and the loop's own step adds the
                // last one.
                k += picture.Length > 0 ? picture.Length - 1 : 0;
                continue;
            }
            if ((Format & SingleLine) && s[k] == formattedicontext::kLineFeed) continue;
            int32_t shown = k;
            // Mirrors the index inside the row: with Start 10 and Count 5, place 10 shows
            // character 14 and place 14 shows character 10.
            if (Format & RTLReading) shown = row.Start + row.Count - 1 - (k - row.Start);
            const wchar_t c = shown >= 0 && shown < length ? s[shown] : 0;
            FFont::Glyph* glyph = c == formattedicontext::kTab ? space : Font->MapChar(static_cast<unsigned int>(c));
            if (glyph) {
                int times = 1;
                if ((Format & ExpandTabs) && c == formattedicontext::kTab) times = k % 4 == 0 ? 4 : k % 4;
                int dots = 0;
                for (int t = 0; t < times; t++) {
                    FFont::Glyph* drawn = glyph;
                    float width = static_cast<float>(glyph->Width);
                    if ((Format & EndEllipsis) && W < width + 3.0f * dotWidth) {
                        if (!dot || dots == 3) break;
                        drawn = dot;
                        width = dotWidth;
                        dots++;
                    }
                    // Stops the repeated spaces of an expanded tab at the box width; the first one
                    // is not subject to this test.
                    if (t > 0 && placed + width > W) break;
                    if (k > 0) {
                        const int kerning =
                            Font->GetKerning(static_cast<unsigned int>(s[k - 1]), static_cast<unsigned int>(s[k]));
                        x = StaticToInt(static_cast<float>(x) + static_cast<float>(kerning));
                    }
                    characters.PushBack(Character{static_cast<float>(x), static_cast<float>(y), drawn});
                    x = StaticToInt(static_cast<float>(x) + width);
                    placed += width;
                }
            }
            // The rest of the row would start beyond the right edge.
            if (x >= Wi) break;
        }
        // Moves down by this row's own height, which a picture may have raised.
        y = StaticToInt(static_cast<float>(y) + static_cast<float>(row.Height));
        if (y >= Hi) break;
    }
    FillMesh(characters, size);
}

void FFormattedIconText::Draw(FScene* scene, const FMatrix4& transform, const FVector4& color) {
    FFormattedText::Draw(scene, transform, color);
    if (Text.GetLength() == 0 || !scene) return;
    // Icons past the placed count have no position from this mesh build.
    for (int i = 0; i < m_PlacedIcons && i < Icons.GetCount(); i++) {
        const Icon& icon = Icons[i];
        if (!icon.Brush) continue;
        FMatrix4 place, world;
        // The icon's corner is in the text's own space, so it is combined with the text's
        // transform before drawing.
        FtMatrixTranslation(&place, icon.X, icon.Y, 0.0f);
        FtMatrixMultiply(&world, &place, &transform);
        icon.Brush->DrawRect(scene, icon.Width, icon.Height, world);
    }
}
