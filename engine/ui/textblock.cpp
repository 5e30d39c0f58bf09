/*
 * Shows formatted text with an optional background, selection and blinking cursor. Layout is lazy:
 * changes to properties, size or the formatted text object set FLAG_REBUILD, and Render calls
 * Layout when it finds the flag or a font resource id other than the one last used. Layout hands
 * the text, the font and the size inside the padding to FormattedText, which Render then asks for
 * character rectangles and cursor positions. The text, font and brushes are counted references,
 * while FormattedText is owned outright and deleted.
 */
#include "engine/ui/textblock.h"

#include <cmath>

#include "engine/app/application.h"
#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/math/vector4.h"
#include "engine/system/core.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/system/text.h"
#include "engine/ui/brush.h"
#include "engine/ui/font.h"
#include "engine/ui/formattedtext.h"

FIMPLEMENT_CLASS(FTextBlock, FUIElement)

namespace textblock {
FStruct* FindStruct(const char* name) {
    return static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName(name), FName::NONE, 1, -1));
}

void Check(FArchive& archive, FObject* owner, FObject* object, FClass* expected, const wchar_t* field) {
    // Null passes, since a block may lack any of these objects. An archive that has already failed
    // keeps its first error.
    if (!object || object->IsKindOf(expected) || archive.IsFailed()) return;
    wchar_t reason[256];
    FtStrPrintFW(reason, 256, L"the %s of the text block %s is of the wrong class", field,
                 static_cast<wchar_t*>(owner->GetName().GetString()));
    archive.Fail(reason);
}

// The field takes over the reference the caller holds, so there is no AddRef. The cast is
// unchecked: the object must have passed Check for the field's class. The old object is released
// last, when the field no longer points at it.
template <typename T>
void Take(T*& field, FObject* object) {
    T* previous = field;
    field = static_cast<T*>(object);
    if (previous) previous->Release();
}

// Moves by x and y inside the element first, then applies the element's own transform, so the
// offsets are in the block's units and turn and scale with it.
FMatrix4 Place(float x, float y, const FMatrix4& visual) {
    FMatrix4 place;
    FtMatrixTranslation(&place, x, y, 0.0f);
    FtMatrixMultiply(&place, &place, &visual);
    return place;
}
}  // namespace textblock

// The rebuild flag is set from the start, so the first Render with a font and a text lays it out.
// The format 0x102 is VCenter (0x100) with Center (0x2), by the masks in StaticInitClass.
FTextBlock::FTextBlock(FUIContext* context)
    : FUIElement(context),
      TextBlockFlags(FLAG_REBUILD),
      Text(nullptr),
      TextColor(0.0f, 0.0f, 0.0f, 1.0f),
      TextFormat(0x102),
      Font(nullptr),
      BackgroundBrush(nullptr),
      Padding(0.0f, 0.0f, 0.0f, 0.0f),
      SelectionStart(0),
      SelectionLength(0),
      CursorBrush(nullptr),
      SelectionBrush(nullptr),
      FontResourceId(0),
      FormattedText(new FFormattedText()) {}

FTextBlock::~FTextBlock() {
    FtSafeRelease(SelectionBrush);
    FtSafeRelease(CursorBrush);
    FtSafeRelease(BackgroundBrush);
    FtSafeRelease(Font);
    FtSafeRelease(Text);
    delete FormattedText;
    FormattedText = nullptr;
}

void FTextBlock::StaticInitClass() {
    FName block("TextBlock");
    FName format("TextFormat");
    new (ms_pClass, FName("Text"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FTextBlock, Text), block, FText::StaticGetClass(), 0);
    new (ms_pClass, FName("TextColor"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FTextBlock, TextColor), block, textblock::FindStruct("FColorVec4"), 0);
    new (ms_pClass, FName("TextFormat"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FTextBlock, TextFormat), format, 0);
    // Each named bit is a boolean property on the same TextFormat word that is also registered as
    // a whole number above. The twelve masks are distinct single bits from 0x1 to 0x800, so
    // setting one leaves the others alone.
    struct Bit {
        const char* Name;
        uint32_t Mask;
    } bits[] = {{"Left", 0x8},         {"Center", 0x2},      {"Right", 0x10},     {"Top", 0x80},
                {"VCenter", 0x100},    {"Bottom", 0x1},      {"SingleLine", 0x40}, {"WordBreak", 0x200},
                {"EndEllipsis", 0x400}, {"ExpandTabs", 0x4}, {"RTLReading", 0x20}, {"IconText", 0x800}};
    for (const Bit& bit : bits) {
        new (ms_pClass, FName(bit.Name), FName::NONE, 0)
            FBoolProperty(FPROPERTY_OFFSET(FTextBlock, TextFormat), format, 0, bit.Mask);
    }
    new (ms_pClass, FName("Font"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FTextBlock, Font), block, FFont::StaticGetClass(), 0);
    new (ms_pClass, FName("BackgroundBrush"), FName::NONE, 0)
        FObjectProperty(FPROPERTY_OFFSET(FTextBlock, BackgroundBrush), block, FBrush::StaticGetClass(), 0);
    new (ms_pClass, FName("Padding"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FTextBlock, Padding), block, textblock::FindStruct("FRect"), 0);
}

// The block takes ownership of the object and deletes the one before. Passing the current object
// must do nothing, or it would be deleted and then kept. Null is allowed: Layout and Render then
// return early.
void FTextBlock::SetFormattedText(FFormattedText* text) {
    if (text == FormattedText) return;
    delete FormattedText;
    FormattedText = text;
    TextBlockFlags |= FLAG_REBUILD;
}

void FTextBlock::PropertyChanged(FProperty* property) {
    FObject::PropertyChanged(property);
    // The flag is set whichever property changed, even one such as the colour that does not move
    // any character.
    TextBlockFlags |= FLAG_REBUILD;
}

void FTextBlock::ArrangeCore(const FRect& rect) {
    // The line breaks depend on the arranged size. Only the flag is set here, so several
    // arrangements before the next Render cost one layout.
    TextBlockFlags |= FLAG_REBUILD;
    FUIElement::ArrangeCore(rect);
}

void FTextBlock::Layout() {
    // The rebuild flag stays set on this return, so the layout is made up for once both are there.
    if (!Font || !FormattedText) return;
    // A block arranged at 200 by 40 with a padding of 4 on each side lays its text out in 192 by
    // 32.
    FSize size(ArrangedSize.w - (Padding.l + Padding.r), ArrangedSize.h - (Padding.t + Padding.b));
    const wchar_t* characters = Text ? static_cast<const wchar_t*>(*Text) : nullptr;
    unsigned long length = Text ? Text->GetLength() : 0;
    // Without characters the text is built as empty with length 0, so that the old layout does not
    // remain.
    FormattedText->Build(characters ? characters : L"", characters ? length : 0, Font, size, TextFormat);
    // Remembered so that Render notices when the font's resource has changed, which sets no flag
    // here.
    FontResourceId = Font->GetResID();
    TextBlockFlags &= ~FLAG_REBUILD;
}

void FTextBlock::Render(FScene* scene) {
    FUIElement::Render(scene);
    // Without a font or a text nothing of the block's own is drawn, the background included.
    if (!Font || !Text || !FormattedText) return;
    if ((TextBlockFlags & FLAG_REBUILD) || Font->GetResID() != FontResourceId) Layout();
    FMatrix4 visual = GetVisualTransform();
    // Drawing order is stacking order: background, selection, characters, cursor.
    if (BackgroundBrush) BackgroundBrush->DrawRect(scene, ArrangedSize.w, ArrangedSize.h, visual);
    if ((TextBlockFlags & FLAG_CURSOR) && SelectionLength != 0 && SelectionBrush) {
        // A negative length selects backwards from the start: start 5 and length -3 give first 2
        // and end 5, the characters 2, 3 and 4. The sums are made in 64 bits so that they cannot
        // overflow.
        int64_t first = SelectionLength < 0 ? int64_t(SelectionStart) + SelectionLength : SelectionStart;
        int64_t end = SelectionLength < 0 ? int64_t(SelectionStart) : int64_t(SelectionStart) + SelectionLength;
        // Only characters the laid-out text has: a huge selection costs no
        // more than the text.
        int64_t count = int64_t(FormattedText->GetText().GetLength());
        if (first < 0) first = 0;
        if (end > count) end = count;
        for (int64_t i = first; i < end; i++) {
            FRect r = FormattedText->GetCharacterRect(int(i));
            // Characters without width or height have nothing to highlight.
            if ((r.r - r.l) * (r.b - r.t) == 0.0f) continue;
            SelectionBrush->DrawRect(scene, r.r - r.l, r.b - r.t,
                                     textblock::Place(r.l + Padding.l, r.t + Padding.t, visual));
        }
    }
    FormattedText->Draw(scene, textblock::Place(Padding.l, Padding.t, visual),
                        FVector4(TextColor.r, TextColor.g, TextColor.b, TextColor.a));
    if ((TextBlockFlags & FLAG_CURSOR) && CursorBrush) {
        // The cursor blinks by the run time: a replay draws it alike every run.
        double t = double(int64_t(FApplication::StaticGetRunTime())) * 0.000001;
        // The cursor shows in the second half of each whole unit of t: at 3.7 the remainder 0.7
        // draws it, at 3.2 it is hidden.
        if (std::fmod(t, 1.0) > 0.5) {
            FVector2 p = FormattedText->GetCharacterPosition(SelectionStart + SelectionLength);
            // The bar is 2 wide and starts 1 to the left, so it is centred on the character
            // position. Its height is the font size with the fraction cut off.
            CursorBrush->DrawRect(scene, 2.0f, float(int32_t(Font->Size)),
                                  textblock::Place(p.x + Padding.l - 1.0f, p.y + Padding.t, visual));
        }
    }
}

void FTextBlock::Serialize(FArchive& archive) {
    FUIElement::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        // Everything is read into locals first and the fields are set only after all checks, so a
        // failed record leaves the block's own fields as they were.
        float color[4] = {}, padding[4] = {};
        uint32_t format = 0, flags = 0;
        FObject* text = archive.ReadObject();
        for (float& value : color) archive >> value;
        archive >> format;
        FObject* font = archive.ReadObject();
        FObject* background = archive.ReadObject();
        for (float& value : padding) archive >> value;
        archive >> flags;
        FObject* cursor = archive.ReadObject();
        FObject* selection = archive.ReadObject();
        // The checks must come before any Take, which casts without looking.
        textblock::Check(archive, this, text, FText::StaticGetClass(), L"Text");
        textblock::Check(archive, this, font, FFont::StaticGetClass(), L"Font");
        textblock::Check(archive, this, background, FBrush::StaticGetClass(), L"BackgroundBrush");
        textblock::Check(archive, this, cursor, FBrush::StaticGetClass(), L"CursorBrush");
        textblock::Check(archive, this, selection, FBrush::StaticGetClass(), L"SelectionBrush");
        if (archive.IsFailed()) {
            // The objects read came with references that no field has taken over, so they are
            // released here.
            for (FObject* object : {text, font, background, cursor, selection}) {
                if (object) object->Release();
            }
            return;
        }
        textblock::Take(Text, text);
        TextColor = FColorVec4(color[0], color[1], color[2], color[3]);
        TextFormat = format;
        textblock::Take(Font, font);
        textblock::Take(BackgroundBrush, background);
        Padding = FRect(padding[0], padding[1], padding[2], padding[3]);
        // The stored flags replace the current ones whole, the rebuild flag included.
        TextBlockFlags = flags;
        textblock::Take(CursorBrush, cursor);
        textblock::Take(SelectionBrush, selection);
        if (Font && ((TextBlockFlags & FLAG_REBUILD) || Font->GetResID() != FontResourceId)) Layout();
    } else if (archive.IsStoring()) {
        // The order must match the reads above field by field: text, colour, format, font,
        // background, padding, flags, cursor brush, selection brush.
        archive << static_cast<const FObject*>(Text);
        archive << TextColor.r << TextColor.g << TextColor.b << TextColor.a << TextFormat;
        archive << static_cast<const FObject*>(Font) << static_cast<const FObject*>(BackgroundBrush);
        archive << Padding.l << Padding.t << Padding.r << Padding.b << TextBlockFlags;
        archive << static_cast<const FObject*>(CursorBrush) << static_cast<const FObject*>(SelectionBrush);
    }
}
