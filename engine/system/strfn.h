// Free string functions: case-insensitive comparison, reverse search, case
// folding, 8-bit <-> wide conversion, number parsing, wide formatting and
// hashing. Character classes and case folding are plain ASCII.
#pragma once

#include <cstdarg>
#include <cstdint>

// Compares after folding A-Z to lower case; returns the folded character of a
// minus that of b at the first difference (0 when equal). The 8-bit form takes
// bytes from 128 up as negative values.
int FtStrICmpA(const char* a, const char* b);
int FtStrICmpW(const wchar_t* a, const wchar_t* b);

// Last occurrence of c. A count of (unsigned long)-1 searches the whole text;
// any other count searches only the first count characters (never past the
// terminator). Null when there is none.
char* FtStrRChrA(const char* text, char c, unsigned long count);
wchar_t* FtStrRChrW(const wchar_t* text, wchar_t c, unsigned long count);

// Lower-cases A-Z in place and returns text.
wchar_t* FtStrLwrW(wchar_t* text);

// Wide to 8-bit (low byte of each character) until the terminator, which is
// written too, or until max bytes are written (then there is no terminator).
// Returns the bytes written without terminator.
unsigned long FtStrGenericToAnsi(char* dst, const wchar_t* src, unsigned long max);
// 8-bit to wide (each byte zero-extended), the same way, at most max characters.
unsigned long FtStrAnsiToGeneric(wchar_t* dst, const char* src, unsigned long max);

// Number parsing of wide texts: the first 256 (float) or 40 (integers)
// characters are taken as 8-bit text and parsed by the parsers below.
float FtStrToFW(const wchar_t* text);
int32_t FtStrToIW(const wchar_t* text);
uint32_t FtStrToUIW(const wchar_t* text, int base);

// The 8-bit parsers behind them. FtStrToFD: decimal float with optional
// exponent, leading spaces only. FtStrToX: signed decimal, wraps in 32 bits.
// FtStrToXL: unsigned 32-bit in base 2-36 (0 picks it from the text); sets
// errno to ERANGE and gives 4294967295 on overflow.
float FtStrToFD(const char* text);
int32_t FtStrToX(const char* text);
uint32_t FtStrToXL(const char* text, int base);

// Wide printf into buffer of size characters (terminator included). In the
// format "%s" takes a wide text. Returns the characters written, or a negative
// number when the output does not fit.
int FtStrPrintFW(wchar_t* buffer, unsigned long size, const wchar_t* format, ...);
int FtStrPrintFVW(wchar_t* buffer, unsigned long size, const wchar_t* format, va_list args);
// The number of characters the formatting would produce (terminator excluded),
// or a negative number when the arguments cannot be formatted.
int FtStrPrintFCVW(const wchar_t* format, va_list args);

// h = h * 31 + c over the text. The 8-bit form takes each byte as signed, the
// wide form each character as an unsigned 16-bit unit.
uint32_t FtStrHash(const char* text);
uint32_t FtStrHash(const wchar_t* text);
