// Code page conversions go through iconv: CP949 (the Unified Hangul Code that
// the terminal speaks, a superset of EUC-KR), UTF-16LE and UTF-8.
#include "platform/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

// U+FFFD, the replacement character; its UTF-16LE bytes are kReplacementUtf16 below.
constexpr char16_t kReplacement = 0xFFFD;

// One open converter per direction and thread; iconv_open is far too slow to
// repeat for every short text.
iconv_t Converter(const char* pszTo, const char* pszFrom)
{
    struct Cache {
        std::map<std::pair<std::string, std::string>, iconv_t> converters;
        ~Cache()
        {
            for (auto& [key, cd] : converters) iconv_close(cd);
        }
    };
    // thread_local because an iconv descriptor carries conversion state; each thread keeps its own
    // map, and the Cache destructor closes its converters when the thread ends.
    thread_local Cache cache;
    auto key = std::make_pair(std::string(pszTo), std::string(pszFrom));
    auto it = cache.converters.find(key);
    // A failed iconv_open is cached as (iconv_t)-1 too, so it is not retried; ConvertBytes checks
    // for that value.
    if (it == cache.converters.end()) it = cache.converters.emplace(key, iconv_open(pszTo, pszFrom)).first;
    // Resets the shift state so a conversion left mid-sequence cannot affect the next caller.
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
}

// ASCII fast path: bytes below 0x80 map one-to-one between CP949, UTF-8 and UTF-16, so callers
// skip iconv for them.
bool IsAscii(std::string_view str)
{
    return std::all_of(str.begin(), str.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

bool IsAscii(std::u16string_view str)
{
    return std::all_of(str.begin(), str.end(), [](char16_t ch) { return ch < 0x80; });
}

// Converts bytes, replacing each sequence that cannot be converted: nInvalidStep
// input bytes are skipped and the replacement bytes are written instead.
std::string ConvertBytes(const char* pszTo, const char* pszFrom, std::string_view input, size_t nInvalidStep,
                         std::string_view replacement)
{
    iconv_t cd = Converter(pszTo, pszFrom);
    std::string out;
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    // Starts with four output bytes per input byte plus slack; E2BIG below doubles the buffer when
    // that is not enough.
    out.resize(input.size() * 4 + 16);
    char* pIn = const_cast<char*>(input.data());
    size_t nInLeft = input.size();
    size_t nOutUsed = 0;
    while (nInLeft > 0) {
        char* pOut = out.data() + nOutUsed;
        size_t nOutLeft = out.size() - nOutUsed;
        size_t rc = iconv(cd, &pIn, &nInLeft, &pOut, &nOutLeft);
        // Recomputed after every call, since iconv advances the pointers even when it stops on an
        // error.
        nOutUsed = out.size() - nOutLeft;
        // Anything but -1 means all input was converted.
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            // pIn and nInLeft already point past the converted part, so the loop resumes there in
            // the larger buffer.
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or an incomplete sequence at the end: replace and go on.
        size_t nSkip = std::min(nInvalidStep, nInLeft);
        pIn += nSkip;
        nInLeft -= nSkip;
        // Grows only if the replacement would not fit after the bytes already used.
        out.resize(std::max(out.size(), nOutUsed + replacement.size() + 16));
        std::memcpy(out.data() + nOutUsed, replacement.data(), replacement.size());
        nOutUsed += replacement.size();
        // Clears the state the failed sequence left before converting the rest.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(nOutUsed);
    return out;
}

// Pairs bytes low then high: FD FF gives 0xFFFD. The size/2 count leaves out a trailing odd byte.
std::u16string FromUtf16Bytes(const std::string& bytes)
{
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return out;
}

// Inverse of FromUtf16Bytes: each unit becomes its low byte then its high byte, the UTF-16LE order
// iconv is told to read.
std::string ToUtf16Bytes(std::u16string_view str)
{
    std::string bytes(str.size() * 2, '\0');
    for (size_t i = 0; i < str.size(); ++i) {
        bytes[2 * i] = static_cast<char>(str[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(str[i] >> 8);
    }
    return bytes;
}

const std::string_view kReplacementUtf16("\xFD\xFF", 2);

} // namespace

std::u16string AnsiToWide(std::string_view strAnsi)
{
    // Non-ASCII CP949 input goes through UTF-16LE bytes; an invalid byte becomes U+FFFD and
    // conversion resumes at the next byte.
    if (IsAscii(strAnsi)) return std::u16string(strAnsi.begin(), strAnsi.end());
    return FromUtf16Bytes(ConvertBytes("UTF-16LE", "CP949", strAnsi, 1, kReplacementUtf16));
}

std::string WideToAnsi(std::u16string_view strWide)
{
    if (IsAscii(strWide)) return std::string(strWide.begin(), strWide.end());
    return ConvertBytes("CP949", "UTF-16LE", ToUtf16Bytes(strWide), 2, "?");
}

std::string WideToUtf8(std::u16string_view strWide)
{
    if (IsAscii(strWide)) return std::string(strWide.begin(), strWide.end());
    return ConvertBytes("UTF-8", "UTF-16LE", ToUtf16Bytes(strWide), 2, "\xEF\xBF\xBD");
}

std::u16string Utf8ToWide(std::string_view strUtf8)
{
    if (IsAscii(strUtf8)) return std::u16string(strUtf8.begin(), strUtf8.end());
    return FromUtf16Bytes(ConvertBytes("UTF-16LE", "UTF-8", strUtf8, 1, kReplacementUtf16));
}

// Both mixed conversions pass through UTF-16, so invalid input is replaced in the first step, e.g.
// a bad CP949 byte ends up as EF BF BD in UTF-8.
std::string AnsiToUtf8(std::string_view strAnsi) { return WideToUtf8(AnsiToWide(strAnsi)); }
std::string Utf8ToAnsi(std::string_view strUtf8) { return WideToAnsi(Utf8ToWide(strUtf8)); }

size_t WideLength(const WCHAR* psz)
{
    if (psz == nullptr) return 0;
    size_t n = 0;
    while (psz[n] != 0) ++n;
    return n;
}

namespace {
// Folds A-Z only; bytes from 0x80 up, such as CP949 lead and trail bytes, compare as they are.
unsigned char FoldAscii(unsigned char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? static_cast<unsigned char>(ch + 32) : ch;
}
} // namespace

int StrICmp(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Difference of the folded bytes, e.g. 'a' against 'B' gives 97 - 98 = -1.
        int d = FoldAscii(static_cast<unsigned char>(a[i])) - FoldAscii(static_cast<unsigned char>(b[i]));
        if (d != 0) return d;
    }
    // On an equal common part the shorter text sorts first: "ab" against "abc" gives -1.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// A null pointer compares as the empty text.
int _stricmp(const char* pszA, const char* pszB) { return StrICmp(pszA ? pszA : "", pszB ? pszB : ""); }

bool WideEqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool IsWideSpace(WCHAR ch)
{
    if ((ch >= 0x09 && ch <= 0x0D) || ch == 0x20 || ch == 0x85 || ch == 0xA0 || ch == 0x1680) return true;
    if (ch >= 0x2000 && ch <= 0x200A) return true;
    return ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F || ch == 0x3000;
}

std::u16string TrimWideSpace(std::u16string_view str)
{
    // An all-space text gives an empty result, as the second loop stops at nBegin.
    size_t nBegin = 0, nEnd = str.size();
    while (nBegin < nEnd && IsWideSpace(str[nBegin])) ++nBegin;
    while (nEnd > nBegin && IsWideSpace(str[nEnd - 1])) --nEnd;
    return std::u16string(str.substr(nBegin, nEnd - nBegin));
}

// The code page and flags are ignored: input is always read as CP949 through AnsiToWide.
int MultiByteToWideChar(UINT, DWORD, const char* pszIn, int cbIn, WCHAR* pszOut, int cchOut)
{
    if (pszIn == nullptr) return 0;
    // A negative count means NUL-terminated input, and the result then counts the NUL, which is
    // appended after conversion.
    const bool bWithNul = cbIn < 0;
    std::string_view in = bWithNul ? std::string_view(pszIn) : std::string_view(pszIn, static_cast<size_t>(cbIn));
    std::u16string wide = AnsiToWide(in);
    if (bWithNul) wide.push_back(u'\0');
    // Zero output size asks for the needed count: "ab" with -1 gives 3.
    if (cchOut == 0) return static_cast<int>(wide.size());
    // A buffer too small for the whole result gets nothing, and 0 is returned.
    if (pszOut == nullptr || static_cast<size_t>(cchOut) < wide.size()) return 0;
    std::copy(wide.begin(), wide.end(), pszOut);
    return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT, DWORD, const WCHAR* pszIn, int cchIn, char* pszOut, int cbOut, const char*,
                        BOOL* pUsedDefault)
{
    // Always FALSE: the default-character argument is ignored and WideToAnsi writes '?' on its
    // own.
    if (pUsedDefault) *pUsedDefault = FALSE;
    if (pszIn == nullptr) return 0;
    const bool bWithNul = cchIn < 0;
    std::u16string_view in =
        bWithNul ? std::u16string_view(pszIn) : std::u16string_view(pszIn, static_cast<size_t>(cchIn));
    std::string ansi = WideToAnsi(in);
    if (bWithNul) ansi.push_back('\0');
    if (cbOut == 0) return static_cast<int>(ansi.size());
    if (pszOut == nullptr || static_cast<size_t>(cbOut) < ansi.size()) return 0;
    std::copy(ansi.begin(), ansi.end(), pszOut);
    return static_cast<int>(ansi.size());
}
