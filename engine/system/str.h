// The engine's string of wide characters. Each string owns its buffer alone;
// the buffer grows to exactly what an operation needs and never shrinks
// (except through GetBuffer). A string without buffer reads as "".
#pragma once

#include <cstdarg>
#include <cstdint>

class FArchive;

class FString {
public:
    FString();
    FString(const FString& other);
    FString(const wchar_t* text);
    // The first n characters of text (text must hold at least n).
    FString(unsigned long n, const wchar_t* text);
    ~FString();

    FString& operator=(const FString& other);
    FString& operator=(const wchar_t* text);

    // The buffer, or a static empty text when there is none.
    operator wchar_t*() const;

    // Resizes the buffer to exactly n characters, keeping what fits, and
    // returns it for the caller to fill (the caller terminates inside n).
    wchar_t* GetBuffer(unsigned long n);

    unsigned long GetLength() const;
    uint32_t GetCapacity() const { return m_nCapacity; }

    // Editing; each returns the new length. Indices past the end are clamped.
    unsigned long Insert(unsigned long index, wchar_t c);
    unsigned long Insert(unsigned long index, const wchar_t* text);
    unsigned long Delete(unsigned long index, unsigned long count);
    // Replace return the number of replacements (occurrences never overlap, and
    // an inserted replacement is not searched again).
    unsigned long Replace(wchar_t from, wchar_t to);
    unsigned long Replace(const wchar_t* pattern, const wchar_t* with);
    // Appends the first n characters of text.
    void Concat(unsigned long n, const wchar_t* text);
    // Replaces the content with the formatted text ("%s" takes a wide text);
    // returns the characters written, negative when formatting failed.
    int FormatV(const wchar_t* format, va_list args);

    // Index of the first c at or after start, -1 when none.
    long Find(wchar_t c, unsigned long start) const;
    // Index of the last c among the first count characters ((unsigned long)-1:
    // the whole string), -1 when none.
    long ReverseFind(wchar_t c, unsigned long count) const;

    // Sets the content to the first n1 characters of text1 followed by the
    // first n2 of text2, in a buffer of exactly n1 + n2 + 1 characters.
    void ConcatCopy(unsigned long n1, const wchar_t* text1, unsigned long n2, const wchar_t* text2);

    // The archive form: a signed 32-bit count, then that many 16-bit units in
    // the archive's byte order, no terminator. A negative count, or one the
    // stream cannot hold, fails the archive and leaves the string as it was.
    friend FArchive& operator<<(FArchive& archive, const FString& string);
    friend FArchive& operator>>(FArchive& archive, FString& string);

private:
    // Grows the buffer to exactly capacity characters when it is smaller.
    bool Reserve(unsigned long capacity);
    // Whether text points into this string's own buffer.
    bool Owns(const wchar_t* text) const;

    wchar_t* m_pBuffer;
    uint32_t m_nCapacity;
};

FString operator+(const wchar_t* a, const FString& b);
FString operator+(const FString& a, const wchar_t* b);
FString operator+(wchar_t a, const FString& b);
FString operator+(const FString& a, wchar_t b);
FString operator+(const FString& a, const FString& b);

// Exact, case-sensitive comparison of the texts (no buffer reads as "").
bool operator==(const FString& a, const FString& b);
