/*
 * Holds configuration texts in memory as three nested maps: file name to file, section name to
 * section, key to value text. A getter goes through FindValue, which reads a file on its first
 * use, decodes its bytes to wide characters and parses them line by line; the numeric getters
 * convert the text anew at every call. The setters turn their value into text and meet in
 * SetString, which marks the file dirty. Flush composes dirty files and can then drop them, so a
 * later use loads them again. The map of files exists only between Init and Exit, and lookups
 * outside that span find nothing.
 */
#include "engine/system/configini.h"

#include <cwchar>
#include <new>

#include "engine/core/blob.h"
#include "engine/core/storage.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsLineEnd(wchar_t c) { return c == L'\r' || c == L'\n'; }

// Control characters other than the tab and the line ends (form feed, Ctrl-Z
// and the like) belong in no line of a configuration text.
bool IsStray(wchar_t c) { return (c < 0x20 && c != L'\t' && !IsLineEnd(c)) || c == 0x7F; }

// ReadText and Parse accept a null name, which serves only their messages; the empty text keeps a
// null pointer from reaching a %s.
const wchar_t* NameOrEmpty(const wchar_t* name) { return name ? name : L""; }

}  // namespace

// ---- FConfigINI::File ----------------------------------------------------

FConfigINI::File::File() : m_Sections(), m_Dirty(0) {}

FConfigINI::File::~File() { Empty(); }

// The map holds plain pointers, so each section is deleted here before the map forgets it. Every
// Section pointer handed out earlier dangles afterwards.
void FConfigINI::File::Empty() {
    for (auto it = m_Sections.Begin(); it; ++it) FtDelete(it->Value);
    m_Sections.Empty();
}

FConfigINI::File::Section* FConfigINI::File::FindSection(const wchar_t* name) {
    auto it = m_Sections.Find(FString(name));
    return it ? it->Value : nullptr;
}

// Returns the existing section or creates an empty one. Sections are separate heap objects owned
// by the file, so the pointer Parse keeps as its current section stays valid while further
// sections are added to the map.
FConfigINI::File::Section* FConfigINI::File::AddSection(const wchar_t* name) {
    FString key(name);
    auto it = m_Sections.Find(key);
    if (it) return it->Value;
    Section* section = new (L"FConfigINI::Section") Section();
    m_Sections.Add(key, section);
    return section;
}

// Replaces the contents with the named text. A text that doesn't exist counts as success and
// leaves the file empty; 0 means a null or too long name, an object that is no blob, or a text
// refused in whole or in part.
int FConfigINI::File::Read(const wchar_t* name) {
    Empty();
    if (!name) return 0;
    // The name goes to the storage as an 8-bit path of at most 128 bytes with
    // its terminator; a longer name would be cut and left unterminated.
    unsigned long length = std::wcslen(name);
    if (length > MAX_NAME) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Config: the name of \"%s\" is longer than %u characters.\n", name,
               unsigned(MAX_NAME));
        return 0;
    }
    // One element more than the longest name let through above, for the terminator.
    char path[MAX_NAME + 1];
    FtStrGenericToAnsi(path, name, MAX_NAME + 1);

    FObject* object = FStorage::StaticLoadObject("Intro", path, static_cast<unsigned int>(-1), 0);
    if (!object) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"Config: no text \"%s\"; it reads as empty.\n", name);
        return 1;
    }
    // The kind must be established before the static_cast below. From here on, every path has to
    // release the loaded object.
    if (!object->IsKindOf(FBlob::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Config: \"%s\" is not a text blob.\n", name);
        object->Release();
        return 0;
    }
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"Config: reading \"%s\".\n", name);
    FBlob* blob = static_cast<FBlob*>(object);
    const char* bytes = reinterpret_cast<const char*>(blob->GetData());
    // The bytes belong to the blob, so decoding and parsing must be over before the release that
    // follows.
    int result = ReadText(name, bytes, bytes ? blob->GetSize() : 0);
    object->Release();
    return result;
}

// Decodes the bytes to wide characters and parses them: UTF-16 in either byte order when a mark is
// present, otherwise one character per byte. Bytes above 0x7F are widened as they are, so a UTF-8
// sequence of two bytes becomes two characters. Earlier contents are dropped even when the new
// text is refused.
int FConfigINI::File::ReadText(const wchar_t* name, const char* bytes, unsigned long size) {
    Empty();
    if (!bytes) size = 0;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
    FString text;
    unsigned long length = 0;
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        // UTF-16 with its byte-order mark: one character per 16-bit unit, up
        // to the first 0 unit. A last odd byte is no unit.
        bool little = data[0] == 0xFF;
        // The mark takes two bytes, so 9 bytes give (9 - 2) / 2 = 3 units with one byte over,
        // which is reported and ignored.
        unsigned long units = (size - 2) / 2;
        if ((size - 2) % 2) {
            FtLogf(FTextDevice::FORMAT_WARNING, L"Config: \"%s\" ends in half a UTF-16 character; it is left out.\n",
                   NameOrEmpty(name));
        }
        // The local string owns this buffer and must outlive the call of Parse, which reads
        // straight from it. The extra character is for the terminator.
        wchar_t* wide = text.GetBuffer(units + 1);
        if (!wide) return 0;
        const unsigned char* unit = data + 2;
        for (; length < units; length++, unit += 2) {
            // The bytes 0x41 0x00 give 0x0041 in little-endian order; in a big-endian text the
            // same character is stored as 0x00 0x41.
            wchar_t c = little ? wchar_t(unit[0] | unit[1] << 8) : wchar_t(unit[0] << 8 | unit[1]);
            if (c == 0) break;
            wide[length] = c;
        }
        wide[length] = 0;
        return Parse(name, wide, length);
    }
    unsigned long start = 0;
    // A UTF-8 byte-order mark is no part of the text.
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) start = 3;
    // A 0 byte next to a character at the start is UTF-16 without its mark:
    // read as 8-bit text it would end at once and give an empty configuration.
    if (size - start >= 2 && (data[start] == 0) != (data[start + 1] == 0)) {
        // Only the first two bytes are compared, and exactly one of them must be 0: 0x5B 0x00 is
        // refused here, while two 0 bytes pass and read as an empty text.
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"Config: \"%s\" looks like UTF-16 without a byte-order mark; it is ignored.\n", NameOrEmpty(name));
        return 0;
    }
    // One byte per character, up to the first 0 byte.
    while (start + length < size && data[start + length] != 0) length++;
    wchar_t* wide = text.GetBuffer(length + 1);
    if (!wide) return 0;
    for (unsigned long i = 0; i < length; i++) wide[i] = static_cast<wchar_t>(data[start + i]);
    wide[length] = 0;
    return Parse(name, wide, length);
}

// Adds the sections and entries of the text to the file. Each pass of the loop handles one line,
// and a refused line only turns the result to 0, so everything parsed before and after it is kept.
// Lines without meaning, such as one with no equals sign, are skipped and don't affect the result.
int FConfigINI::File::Parse(const wchar_t* name, const wchar_t* text, unsigned long length) {
    int result = 1;
    Section* current = nullptr;
    unsigned long i = 0;
    unsigned long lineNumber = 1;  // for messages only
    for (;;) {
        // Line ends, blank lines and indentation vanish.
        while (i < length && (IsLineEnd(text[i]) || IsBlank(text[i]))) {
            if (text[i] == L'\n' || (text[i] == L'\r' && (i + 1 >= length || text[i + 1] != L'\n'))) lineNumber++;
            i++;
        }
        if (i >= length) break;
        unsigned long start = i;
        while (i < length && !IsLineEnd(text[i])) i++;
        unsigned long end = i;

        // The length and stray character checks come before the comment check, so a comment line
        // can be refused too. At each continue, i already stands at the line's end, so the next
        // pass starts behind this line.
        if (end - start > MAX_LINE) {
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"Config: line %lu of \"%s\" is longer than %lu characters; it is ignored.\n", lineNumber,
                   NameOrEmpty(name), MAX_LINE);
            result = 0;
            continue;
        }
        // A line with a stray control character is refused on its own; the rest of the text stands.
        unsigned long stray = start;
        while (stray < end && !IsStray(text[stray])) stray++;
        if (stray < end) {
            FtLogf(FTextDevice::FORMAT_WARNING,
                   L"Config: line %lu of \"%s\" is not a text (byte 0x%02X at offset %lu); the line is ignored.\n",
                   lineNumber, NameOrEmpty(name), unsigned(text[stray]), stray);
            result = 0;
            continue;
        }
        // Comments only at the start of a line.
        if (text[start] == L';' || (end - start >= 2 && text[start] == L'/' && text[start + 1] == L'/')) continue;
        while (end > start && IsBlank(text[end - 1])) end--;

        // Trailing blanks are gone by now, so "[A]  " is still a header. "[A] x" is not: it has no
        // closing bracket at its end and no equals sign, so it is skipped and the current section
        // stays in force.
        if (end - start >= 2 && text[start] == L'[' && text[end - 1] == L']') {
            // The name between the brackets is taken verbatim; a section seen again merges.
            FString sectionName(end - start - 2, text + start + 1);
            current = AddSection(sectionName);
            continue;
        }
        // Entries ahead of the first header belong to no section and are dropped.
        if (!current) continue;
        // The first equals sign divides the line, so "a=b=c" gives the key "a" and the value
        // "b=c".
        unsigned long equals = start;
        while (equals < end && text[equals] != L'=') equals++;
        if (equals == end) continue;

        unsigned long keyEnd = equals;
        while (keyEnd > start && IsBlank(text[keyEnd - 1])) keyEnd--;
        unsigned long valueStart = equals + 1;
        while (valueStart < end && IsBlank(text[valueStart])) valueStart++;
        unsigned long valueEnd = end;
        // One pair of quotes is taken off, which lets a value keep blanks at its ends: K = " x"
        // gives a value of two characters. For a lone quote the start moves up to the end, the end
        // stays, and the value is empty.
        if (valueEnd > valueStart && text[valueStart] == L'"' && text[valueEnd - 1] == L'"') {
            // A lone quote is both the opening and the closing one.
            valueStart++;
            if (valueEnd > valueStart) valueEnd--;
        }
        current->Insert(FString(keyEnd - start, text + start), FString(valueEnd - valueStart, text + valueStart));
    }
    return result;
}

// Writes the text in the form Parse reads, in the maps' own order. Comments and the original
// layout were not kept by Parse, so they don't come back.
void FConfigINI::File::Compose(FString& text) {
    text = L"";
    for (auto section = m_Sections.Begin(); section; ++section) {
        const FString& sectionName = section->Key;
        text.Concat(1, L"[");
        text.Concat(sectionName.GetLength(), sectionName);
        text.Concat(3, L"]\r\n");
        for (auto entry = section->Value->Begin(); entry; ++entry) {
            const FString& key = entry->Key;
            const FString& value = entry->Value;
            // Parse trims blanks around an unquoted value, so one that begins or ends with a blank
            // would come back shorter. Quoting every value that contains a blank covers those
            // cases.
            bool quote = value.Find(L' ', 0) >= 0 || value.Find(L'\t', 0) >= 0;
            text.Concat(key.GetLength(), key);
            text.Concat(3, L" = ");
            if (quote) text.Concat(1, L"\"");
            text.Concat(value.GetLength(), value);
            if (quote) text.Concat(1, L"\"");
            text.Concat(2, L"\r\n");
        }
        text.Concat(2, L"\r\n");
    }
}

// Reading a file doesn't make it dirty, so a file that was only read returns at once. The flag is
// cleared first, and a second call without a change in between does nothing.
void FConfigINI::File::Write(const wchar_t*) {
    if (!m_Dirty) return;
    m_Dirty = 0;
    // The console keeps no writable configuration: the text is composed and dropped.
    FString text;
    Compose(text);
}

// ---- FConfigINI -----------------------------------------------------------

FConfigINI::FConfigINI(const wchar_t* baseName) : m_pBaseName(baseName), m_pFiles(nullptr) {}

// Drops the files without writing them; only Exit and Flush write. After Exit the map is null and
// nothing is left to do here.
FConfigINI::~FConfigINI() {
    if (m_pFiles) {
        Unload(nullptr);
        FtDelete(m_pFiles);
        m_pFiles = nullptr;
    }
}

// A second call keeps the map and the files in it. Memory is taken first and the map constructed
// in it, so a failed allocation can be reported and answered with 0.
int FConfigINI::Init() {
    if (!m_pFiles) {
        void* memory = FtMalloc(sizeof(FTMap<FString, File*>), L"FConfigINI::Files", FMEM_HEAP_DEFAULT,
                                alignof(FTMap<FString, File*>));
        if (!memory) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"Config: no memory for the files of \"%s\".\n",
                   NameOrEmpty(m_pBaseName));
            return 0;
        }
        m_pFiles = new (memory) FTMap<FString, File*>();
    }
    // Files, the base file among them, are read at their first use.
    return 1;
}

void FConfigINI::Exit() {
    if (!m_pFiles) return;
    // Must come before the map is deleted: it writes the dirty files and then deletes the File
    // objects the map points to.
    Flush(1, nullptr);
    FtDelete(m_pFiles);
    m_pFiles = nullptr;
}

// Finds the file's entry or makes one. Null and the base name spelled out lead to the same entry.
// With noRead set, a new entry starts empty, and since later calls find it in the map, its text
// isn't read until the file has been unloaded.
FConfigINI::File* FConfigINI::FindFile(const wchar_t* file, int noRead) {
    const wchar_t* name = file ? file : m_pBaseName;
    if (!name) return nullptr;
    if (!m_pFiles) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Config: \"%s\" asked for before Init.\n", name);
        return nullptr;
    }
    FString key(name);
    auto it = m_pFiles->Find(key);
    if (it) return it->Value;
    File* loaded = new (L"FConfigINI::File") File();
    // The entry is added whatever Read returns. A missing or refused text is thus reported at the
    // first use only, and later lookups get the same File without another load.
    m_pFiles->Add(key, loaded);
    if (!noRead) loaded->Read(name);
    return loaded;
}

// Null means every loaded file here, not the base file as in the getters and setters. A named file
// that isn't loaded is left alone rather than read.
void FConfigINI::Flush(int unload, const wchar_t* file) {
    if (!m_pFiles) return;
    if (file) {
        auto it = m_pFiles->Find(FString(file));
        if (it) it->Value->Write(it->Key);
    } else {
        for (auto it = m_pFiles->Begin(); it; ++it) it->Value->Write(it->Key);
    }
    // Writing comes first, because unloading deletes the files together with their changes.
    if (unload) Unload(file);
}

// Callers make sure that the map exists. Section and value pointers obtained from a dropped file
// are invalid afterwards.
void FConfigINI::Unload(const wchar_t* file) {
    if (!file) {
        for (auto it = m_pFiles->Begin(); it; ++it) FtDelete(it->Value);
        m_pFiles->Empty();
        return;
    }
    FString key(file);
    auto it = m_pFiles->Find(key);
    if (!it) return;
    // The File is deleted while the iterator still leads to it; removing the entry first would
    // lose the pointer.
    FtDelete(it->Value);
    m_pFiles->Remove(it);
}

// The common path of all getters. It may load the file but never creates a section or key. The
// result points into the map's own entry, so it holds only until that entry is removed or its file
// unloaded.
FString* FConfigINI::FindValue(const wchar_t* section, const wchar_t* key, const wchar_t* file) {
    if (!section || !key) return nullptr;
    File* loaded = FindFile(file, 0);
    if (!loaded) return nullptr;
    File::Section* found = loaded->FindSection(section);
    if (!found) return nullptr;
    auto it = found->Find(FString(key));
    return it ? &it->Value : nullptr;
}

// The text is the stored one, not a copy: callers that keep it across a change of the value or an
// unload need the buffer or FString form instead.
const wchar_t* FConfigINI::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* file) {
    FString* value = FindValue(section, key, file);
    return value ? static_cast<const wchar_t*>(*value) : nullptr;
}

// Returns 1 for a found value even if it was cut or there was no buffer to fill.
int FConfigINI::GetString(const wchar_t* section, const wchar_t* key, wchar_t* buffer, unsigned long size,
                          const wchar_t* file) {
    FString* value = FindValue(section, key, file);
    if (!value) return 0;
    // A value as long as the buffer or longer is cut so that the terminator fits.
    if (buffer && size > 0) {
        unsigned long length = value->GetLength();
        // With size 4, "hello" is cut to 3 characters and the terminator goes to buffer[3]. The
        // test for size above 0 keeps size - 1 from wrapping around.
        if (length > size - 1) length = size - 1;
        FtMemCopy(buffer, static_cast<const wchar_t*>(*value), length * sizeof(wchar_t));
        buffer[length] = 0;
    }
    return 1;
}

int FConfigINI::GetString(const wchar_t* section, const wchar_t* key, FString* value, const wchar_t* file) {
    FString* found = FindValue(section, key, file);
    if (!found) return 0;
    if (value) *value = *found;
    return 1;
}

// The return value tells whether the entry exists, not whether it is true: a stored "false"
// returns 1 and sets *value to 0. A null value pointer makes this a plain test for existence, as
// in the integer, float and FString getters.
int FConfigINI::GetBool(const wchar_t* section, const wchar_t* key, int* value, const wchar_t* file) {
    FString* found = FindValue(section, key, file);
    if (!found) return 0;
    if (value) {
        if (FtStrICmpW(*found, L"true") == 0) {
            *value = 1;
        } else {
            *value = FtStrToIW(*found) != 0 ? 1 : 0;
        }
    }
    return 1;
}

int FConfigINI::GetInt(const wchar_t* section, const wchar_t* key, int* value, const wchar_t* file) {
    FString* found = FindValue(section, key, file);
    if (!found) return 0;
    if (value) *value = FtStrToIW(*found);
    return 1;
}

int FConfigINI::GetFloat(const wchar_t* section, const wchar_t* key, float* value, const wchar_t* file) {
    FString* found = FindValue(section, key, file);
    if (!found) return 0;
    if (value) *value = FtStrToFW(*found);
    return 1;
}

// All setters end here. A missing section or key is created, and a null value is stored as empty
// text. The file is obtained without reading its text when it isn't loaded yet.
void FConfigINI::SetString(const wchar_t* section, const wchar_t* key, const wchar_t* value, const wchar_t* file) {
    if (!section || !key) return;
    if (!value) value = L"";
    File* loaded = FindFile(file, 1);
    if (!loaded) return;
    File::Section* found = loaded->AddSection(section);
    FString keyText(key);
    auto it = found->Find(keyText);
    // Returning here also leaves the dirty flag as it was, so setting an unchanged value causes no
    // writing.
    if (it) {
        // A value that differs only in letter case is kept as it is.
        if (FtStrICmpW(it->Value, value) == 0) return;
        it->Value = value;
    } else {
        found->Add(keyText, FString(value));
    }
    loaded->SetDirty(1);
}

void FConfigINI::SetBool(const wchar_t* section, const wchar_t* key, int value, const wchar_t* file) {
    SetString(section, key, value ? L"true" : L"false", file);
}

void FConfigINI::SetInt(const wchar_t* section, const wchar_t* key, int value, const wchar_t* file) {
    // The longest int, -2147483648, takes 11 characters and a terminator.
    wchar_t text[64];
    FtStrPrintFW(text, 64, L"%i", value);
    SetString(section, key, text, file);
}

// The text has six decimals, so 0.1 is stored as 0.100000 and a value such as 0.0000001 as
// 0.000000; GetFloat returns what that text says.
void FConfigINI::SetFloat(const wchar_t* section, const wchar_t* key, float value, const wchar_t* file) {
    wchar_t text[64];
    // "%f" of the largest floats needs 47 characters, so the 64 always suffice.
    if (FtStrPrintFW(text, 64, L"%f", static_cast<double>(value)) < 0) text[0] = 0;
    SetString(section, key, text, file);
}

// Unlike the setters, this reads a file that isn't loaded yet, since there must be entries to
// remove. A section that doesn't exist is not created.
void FConfigINI::EmptySection(const wchar_t* section, const wchar_t* file) {
    if (!section) return;
    File* loaded = FindFile(file, 0);
    if (!loaded) return;
    File::Section* found = loaded->FindSection(section);
    if (found) found->Empty();
}
