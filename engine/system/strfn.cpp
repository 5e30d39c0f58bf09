/*
 * Compares, searches, folds, converts, parses, formats and hashes 8-bit and wide strings. The wide
 * number parsers narrow their text into a stack buffer and hand it to the 8-bit parsers, so number
 * syntax is decided in one place. The wide printf functions rewrite the format through EditFormat
 * and leave the work to vswprintf. That call reports a lack of room only as a negative result,
 * which is why the measuring function tries ever larger buffers. Nothing is kept between calls,
 * though FtStrToXL can set errno.
 */
#include "engine/system/strfn.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "engine/system/memmanager.h"
#include "engine/system/str.h"
#include "engine/system/textdevice.h"

namespace {

// Longest text FtStrPrintFCVW measures. The host formatter reports an output
// that does not fit and an argument it cannot convert the same way, so the
// growing retries need an end.
constexpr unsigned long kMaxFormattedLength = 1ul << 18;
constexpr unsigned long kFormatStep = 1024;

// Characters of a wide text handed to the 8-bit parsers.
constexpr unsigned long kFloatTextLength = 256;
constexpr unsigned long kIntTextLength = 40;

template <typename C>
C FoldLower(C c) {
    return (c >= 'A' && c <= 'Z') ? C(c + ('a' - 'A')) : c;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Value of c as a digit of bases up to 36, or 36 when it is none.
unsigned DigitValue(char c) {
    if (c >= '0' && c <= '9') return unsigned(c - '0');
    if (c >= 'a' && c <= 'z') return unsigned(c - 'a') + 10;
    if (c >= 'A' && c <= 'Z') return unsigned(c - 'A') + 10;
    // 36 is not below any accepted base, so one comparison in FtStrToXL ends the loop on the
    // terminator, on punctuation and on digits too large for the base.
    return 36;
}

// The format with every "%s" turned into "%ls", so "%s" takes a wide text.
void EditFormat(FString& edited, const wchar_t* format) {
    // A "%ls" already in the format contains no "%s" and so passes unchanged.
    edited = format;
    edited.Replace(L"%s", L"%ls");
}

}  // namespace

int FtStrICmpA(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The signed cast puts bytes from 128 up before all ASCII: 0xE9 compares as -23.
        int ca = FoldLower(static_cast<signed char>(*a));
        int cb = FoldLower(static_cast<signed char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

int FtStrICmpW(const wchar_t* a, const wchar_t* b) {
    for (;; ++a, ++b) {
        int64_t ca = static_cast<uint32_t>(FoldLower(*a));
        int64_t cb = static_cast<uint32_t>(FoldLower(*b));
        if (ca != cb || ca == 0) {
            // Two 32-bit characters can differ by more than an int holds, so the difference is
            // taken in 64 bits and clamped, which keeps its sign.
            int64_t d = ca - cb;
            return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : int(d);
        }
    }
}

char* FtStrRChrA(const char* text, char c, unsigned long count) {
    // Searching for the terminator itself works only here: strrchr finds it, while the counted
    // loop below looks at characters before it and returns null.
    if (count == static_cast<unsigned long>(-1)) return const_cast<char*>(strrchr(text, c));
    // Only characters of the text count: a count beyond its end stops at the terminator.
    for (size_t i = strnlen(text, count); i > 0; --i) {
        if (text[i - 1] == c) return const_cast<char*>(text + i - 1);
    }
    return nullptr;
}

wchar_t* FtStrRChrW(const wchar_t* text, wchar_t c, unsigned long count) {
    if (count == static_cast<unsigned long>(-1)) return const_cast<wchar_t*>(wcsrchr(text, c));
    for (size_t i = wcsnlen(text, count); i > 0; --i) {
        if (text[i - 1] == c) return const_cast<wchar_t*>(text + i - 1);
    }
    return nullptr;
}

wchar_t* FtStrLwrW(wchar_t* text) {
    for (wchar_t* p = text; *p; ++p) *p = FoldLower(*p);
    return text;
}

unsigned long FtStrGenericToAnsi(char* dst, const wchar_t* src, unsigned long max) {
    for (unsigned long i = 0; i < max; ++i) {
        // The end test below reads the wide character, not the stored byte. U+0100 therefore
        // stores a zero byte and the copy goes on.
        dst[i] = static_cast<char>(src[i] & 0xFF);
        if (src[i] == 0) return i;
    }
    return max;
}

unsigned long FtStrAnsiToGeneric(wchar_t* dst, const char* src, unsigned long max) {
    for (unsigned long i = 0; i < max; ++i) {
        // Without the unsigned step a byte such as 0xE9 could be sign-extended instead of becoming
        // 0x00E9.
        dst[i] = static_cast<wchar_t>(static_cast<unsigned char>(src[i]));
        if (src[i] == 0) return i;
    }
    return max;
}

// The conversions use a buffer on the stack (loader threads parse at the same
// time) one longer than the limit, so a cut text is still terminated.
float FtStrToFW(const wchar_t* text) {
    char buffer[kFloatTextLength + 1];
    FtStrGenericToAnsi(buffer, text ? text : L"", kFloatTextLength);
    buffer[kFloatTextLength] = 0;
    return FtStrToFD(buffer);
}

int32_t FtStrToIW(const wchar_t* text) {
    char buffer[kIntTextLength + 1];
    // Leading white space uses up the limit too: a number that starts after 40 spaces is cut off
    // and reads as 0.
    FtStrGenericToAnsi(buffer, text ? text : L"", kIntTextLength);
    buffer[kIntTextLength] = 0;
    return FtStrToX(buffer);
}

uint32_t FtStrToUIW(const wchar_t* text, int base) {
    char buffer[kIntTextLength + 1];
    FtStrGenericToAnsi(buffer, text ? text : L"", kIntTextLength);
    buffer[kIntTextLength] = 0;
    return FtStrToXL(buffer, base);
}

float FtStrToFD(const char* text) {
    // Mantissa digits beyond this limit no longer change a double.
    constexpr double kMantissaLimit = 72057594037927936.0;  // 2^56

    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = (*p++ == '-');

    double mantissa = 0.0;
    int64_t exponent = 0;
    int64_t digits = 0;
    for (; IsDigit(*p); ++p, ++digits) {
        if (mantissa < kMantissaLimit) {
            mantissa = mantissa * 10.0 + (*p - '0');
        } else {
            // An integer digit that is dropped still multiplies the value by ten. For 1 followed
            // by 19 zeros the mantissa stops at 1e17 after 18 digits, and the last two raise the
            // exponent to 2.
            ++exponent;
        }
    }
    if (*p == '.') {
        for (++p; IsDigit(*p); ++p, ++digits) {
            // Fraction digits past the limit are dropped without touching the exponent, since they
            // carry no scale of their own.
            if (mantissa < kMantissaLimit) {
                mantissa = mantissa * 10.0 + (*p - '0');
                --exponent;
            }
        }
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool expNegative = false;
        if (*p == '-' || *p == '+') expNegative = (*p++ == '-');
        // A 32-bit number that wraps silently.
        uint32_t value = 0;
        for (; IsDigit(*p); ++p) value = value * 10u + uint32_t(*p - '0');
        // Reading the wrapped value as signed can flip the direction: an exponent written as
        // 4294967295 counts as -1.
        int64_t e = static_cast<int32_t>(value);
        exponent += expNegative ? -e : e;
    }

    // Digits plus exponent bounds the decimal magnitude from above, leading zeros included.
    // "1e-45" gives 1 - 45 = -44 and becomes zero here, before any scaling.
    if (digits + exponent < -39) {
        mantissa = 0.0;
        exponent = 0;
    }
    // Zero stays zero: scaling it by an overflowing power would give NaN.
    if (mantissa == 0.0) return negative ? -0.0f : 0.0f;

    // Ten to the exponent is split into a power of five, built here by repeated squaring, and a
    // power of two, left to ldexp. "1.5" has mantissa 15 and exponent -1: 15 / 5 = 3, then 3 *
    // 2^-1 = 1.5.
    uint64_t magnitude = exponent < 0 ? uint64_t(-exponent) : uint64_t(exponent);
    double power = 1.0;
    double base = 5.0;
    while (magnitude) {
        // Each set bit of the magnitude multiplies in the matching square: 5 is binary 101, so the
        // power is 5 * 625 = 3125.
        if (magnitude & 1) power *= base;
        base *= base;
        magnitude >>= 1;
    }
    float scaled = static_cast<float>(exponent < 0 ? mantissa / power : mantissa * power);
    // ldexp takes an int, so the 64-bit exponent is clamped rather than cut to its low bits.
    int binaryExponent = exponent > INT_MAX ? INT_MAX : exponent < INT_MIN ? INT_MIN : int(exponent);
    float result = static_cast<float>(std::ldexp(static_cast<double>(scaled), binaryExponent));
    return negative ? -result : result;
}

int32_t FtStrToX(const char* text) {
    const char* p = text;
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = (*p++ == '-');
    uint32_t value = 0;
    for (; IsDigit(*p); ++p) value = value * 10u + uint32_t(*p - '0');
    // Negating while unsigned avoids signed overflow: "-2147483648" reads as 2147483648 and comes
    // out as the smallest int32_t.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

uint32_t FtStrToXL(const char* text, int base) {
    const char* p = text;
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = (*p++ == '-');

    if (base != 0 && (base < 2 || base > 36)) return 0;
    bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    // Base 0 reads "0x1F" as hexadecimal, "017" as octal and "17" as decimal. The octal zero is
    // not skipped, so a lone "0" still counts as a digit.
    if (base == 0) base = hexPrefix ? 16 : (p[0] == '0' ? 8 : 10);
    if (base == 16 && hexPrefix) p += 2;

    uint32_t value = 0;
    bool anyDigit = false;
    bool overflow = false;
    const uint32_t ubase = uint32_t(base);
    for (unsigned d; (d = DigitValue(*p)) < ubase; ++p) {
        anyDigit = true;
        // Tests before multiplying, because the product would already have wrapped. In base 10
        // with value 429496729, the digit 5 still fits (4294967295), while 6 lowers the limit to
        // 429496728 and sets the flag. The loop runs on over the remaining digits.
        if (value > (UINT32_MAX - d) / ubase) overflow = true;
        value = value * ubase + d;
    }
    if (!anyDigit) return 0;
    if (overflow) {
        errno = ERANGE;
        value = UINT32_MAX;
    }
    // A minus sign is accepted and negates modulo 2^32, so "-1" gives 4294967295.
    return negative ? 0u - value : value;
}

int FtStrPrintFW(wchar_t* buffer, unsigned long size, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = FtStrPrintFVW(buffer, size, format, args);
    va_end(args);
    return result;
}

int FtStrPrintFVW(wchar_t* buffer, unsigned long size, const wchar_t* format, va_list args) {
    if (!buffer || !format) return -1;
    FString edited;
    EditFormat(edited, format);
    return vswprintf(buffer, size, edited, args);
}

int FtStrPrintFCVW(const wchar_t* format, va_list args) {
    if (!format) return -1;
    FString edited;
    EditFormat(edited, format);
    // Grows from 1024 to 262144 characters, at most 256 attempts. A text of 1500 characters fails
    // at 1024 and is measured at 2048.
    for (unsigned long size = kFormatStep; size <= kMaxFormattedLength; size += kFormatStep) {
        wchar_t* scratch =
            static_cast<wchar_t*>(FtMalloc(size * sizeof(wchar_t), nullptr, FMEM_HEAP_DEFAULT, alignof(wchar_t)));
        if (!scratch) return -1;
        // vswprintf uses up the list it is given, so every attempt needs a fresh copy; the caller
        // still owns args and ends it.
        va_list attempt;
        va_copy(attempt, args);
        int result = vswprintf(scratch, size, edited, attempt);
        va_end(attempt);
        // Only the length is wanted, so the text is discarded whether or not it fitted.
        FtFree(scratch);
        if (result >= 0) return result;
    }
    FtLogf(FTextDevice::FORMAT_ERROR, L"FtStrPrintFCVW: cannot format the text\n");
    return -1;
}

uint32_t FtStrHash(const char* text) {
    uint32_t h = 0;
    for (const char* p = text; *p; ++p) {
        // A byte of 0xE9 subtracts 23 here, whereas the wide form adds 233. The two forms agree on
        // ASCII text only: "ab" gives 97 * 31 + 98 = 3105 in both.
        h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    }
    return h;
}

uint32_t FtStrHash(const wchar_t* text) {
    uint32_t h = 0;
    for (const wchar_t* p = text; *p; ++p) h = h * 31u + (static_cast<uint32_t>(*p) & 0xFFFFu);
    return h;
}
