// printf with a wide format, as the terminal's wide formatting functions do it:
// %s and %ls take wide texts, %hs and %S 8-bit texts in code page 949.
#include <cstdio>
#include <string>

#include "platform/text.h"

namespace {

// One parsed conversion. A width or precision of -1 means none was written, so an explicit 0 stays
// distinct from an absent one; chLength folds hh into 'h' and ll into 'L'.
struct Spec {
    std::string strFlags;
    int nWidth = -1;
    int nPrecision = -1;
    char chLength = 0; // 'h', 'l', 'L' (ll), 'z'
    char chConv = 0;
};

// Pads with spaces up to the width and never truncates: width 5 and text "ab" put three spaces
// before it, or after it when '-' is among the flags. A '0' flag is not looked at, so strings and
// characters are always padded with spaces.
void Pad(std::u16string& out, std::u16string_view text, const Spec& spec)
{
    const bool bLeft = spec.strFlags.find('-') != std::string::npos;
    const size_t nWidth = spec.nWidth > 0 ? static_cast<size_t>(spec.nWidth) : 0;
    const size_t nPad = text.size() < nWidth ? nWidth - text.size() : 0;
    if (!bLeft) out.append(nPad, u' ');
    out.append(text);
    if (bLeft) out.append(nPad, u' ');
}

// Rebuilds a narrow printf format from the flags, width and precision, lets snprintf convert, then
// widens the result byte by byte. For %-5.3x with the int 10, fmt becomes "%-5.3x" and the output
// "00a  ". Output longer than the 128-byte buffer is cut by snprintf.
void AppendNumber(std::u16string& out, const Spec& spec, va_list& args)
{
    std::string fmt = "%" + spec.strFlags;
    if (spec.nWidth >= 0) fmt += std::to_string(spec.nWidth);
    if (spec.nPrecision >= 0) fmt += "." + std::to_string(spec.nPrecision);
    char buf[128];
    const bool bSigned = spec.chConv == 'd' || spec.chConv == 'i';
    if (spec.chConv == 'p') {
        std::snprintf(buf, sizeof buf, (fmt + "p").c_str(), va_arg(args, void*));
    } else if (spec.chLength == 'L' || spec.chLength == 'z') {
        // The 'L' marker becomes the standard ll and z stays z; the argument is read at the
        // matching width so that later va_arg calls stay in step with the caller's arguments.
        fmt += spec.chLength == 'L' ? "ll" : "z";
        fmt += spec.chConv;
        if (spec.chLength == 'L') {
            if (bSigned)
                std::snprintf(buf, sizeof buf, fmt.c_str(), va_arg(args, long long));
            else
                std::snprintf(buf, sizeof buf, fmt.c_str(), va_arg(args, unsigned long long));
        } else {
            std::snprintf(buf, sizeof buf, fmt.c_str(), va_arg(args, size_t));
        }
    } else {
        // long is 32 bits on the terminal: %ld and %lu take a LONG or DWORD.
        // Reading 64 bits here would take garbage for the upper half of a
        // 32-bit argument (a LONG of -1 would print 4294967295).
        fmt += spec.chConv;
        int nValue = va_arg(args, int);
        // Under h the int is narrowed first, so %hd of 65535 prints -1 and %hu of -1 prints 65535;
        // the h itself is not added to the narrow format.
        if (spec.chLength == 'h') nValue = bSigned ? static_cast<short>(nValue) : static_cast<unsigned short>(nValue);
        std::snprintf(buf, sizeof buf, fmt.c_str(), nValue);
    }
    // Each byte is widened by its unsigned value, so the ASCII output keeps the same characters.
    for (const char* p = buf; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
}

// Reads an 8-bit pointer under h or %S and a wide pointer otherwise, puts "(null)" in place of a
// null pointer, cuts the text to the precision and then pads it.
void AppendText(std::u16string& out, const Spec& spec, va_list& args)
{
    const bool bNarrow = spec.chLength == 'h' || spec.chConv == 'S';
    std::u16string text;
    if (bNarrow) {
        const char* psz = va_arg(args, const char*);
        text = AnsiToWide(psz ? psz : "(null)");
    } else {
        const WCHAR* psz = va_arg(args, const WCHAR*);
        text = psz ? std::u16string(psz) : std::u16string(u"(null)");
    }
    // Precision counts UTF-16 units of the converted text: %.3s of "abcdef" gives "abc".
    if (spec.nPrecision >= 0 && text.size() > static_cast<size_t>(spec.nPrecision)) text.resize(spec.nPrecision);
    Pad(out, text, spec);
}

} // namespace

// Walks the format one unit at a time, copying plain text and turning each % into a Spec of flags,
// width, precision, length and conversion letter before dispatching it. A null format gives an
// empty result. Arguments are read from a copy, so the caller's va_list is not advanced.
std::u16string FormatWideV(const WCHAR* pszFormat, va_list argsIn)
{
    std::u16string out;
    if (pszFormat == nullptr) return out;
    va_list args;
    va_copy(args, argsIn);
    for (const WCHAR* p = pszFormat; *p;) {
        if (*p != u'%') {
            out.push_back(*p++);
            continue;
        }
        ++p;
        if (*p == u'%') {
            out.push_back(u'%');
            ++p;
            continue;
        }
        Spec spec;
        // Flags are kept in the order written and handed to snprintf unchanged for numbers.
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0')
            spec.strFlags += static_cast<char>(*p++);
        if (*p == u'*') {
            // A * width comes from the next int argument; a negative one means left alignment, so
            // -6 becomes width 6 with '-' added to the flags.
            spec.nWidth = va_arg(args, int);
            if (spec.nWidth < 0) {
                spec.strFlags += '-';
                spec.nWidth = -spec.nWidth;
            }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9') spec.nWidth = (spec.nWidth < 0 ? 0 : spec.nWidth * 10) + (*p++ - u'0');
        }
        if (*p == u'.') {
            ++p;
            // A bare '.' means precision 0, so %.s writes nothing of its text.
            spec.nPrecision = 0;
            if (*p == u'*') {
                spec.nPrecision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9') spec.nPrecision = spec.nPrecision * 10 + (*p++ - u'0');
            }
        }
        // hh is accepted and treated like h, ll becomes 'L'; any other length letter is not
        // recognised and is taken as the conversion letter.
        if (*p == u'h') {
            spec.chLength = 'h';
            ++p;
            if (*p == u'h') ++p;
        } else if (*p == u'l') {
            spec.chLength = 'l';
            ++p;
            if (*p == u'l') {
                spec.chLength = 'L';
                ++p;
            }
        } else if (*p == u'z') {
            spec.chLength = 'z';
            ++p;
        }
        // A format that ends after % and its modifiers stops the loop, and the unfinished
        // conversion writes nothing.
        if (*p == 0) break;
        spec.chConv = static_cast<char>(*p++);
        switch (spec.chConv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'p':
            AppendNumber(out, spec, args);
            break;
        case 's':
        case 'S':
            AppendText(out, spec, args);
            break;
        case 'c':
        case 'C': {
            // %c and %C both take an int and keep its low 16 bits as one wide character.
            std::u16string text(1, static_cast<char16_t>(va_arg(args, int)));
            Pad(out, text, spec);
            break;
        }
        // Only the percent sign and the letter are written; flags, width and length are not, and
        // no argument is read.
        default: // an unknown conversion is copied as it stands
            out.push_back(u'%');
            out.push_back(static_cast<char16_t>(spec.chConv));
            break;
        }
    }
    va_end(args);
    return out;
}

// The list started here is ended here as well, after FormatWideV has worked on its own copy.
std::u16string FormatWide(const WCHAR* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::u16string out = FormatWideV(pszFormat, args);
    va_end(args);
    return out;
}

// The terminal's wsprintfW writes at most 1024 characters.
int wsprintfW(WCHAR* pszBuffer, const WCHAR* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::u16string out = FormatWideV(pszFormat, args);
    va_end(args);
    // The text is cut to 1023 units so that it and the terminator fit in 1024; the count returned
    // leaves out the terminator, and pszBuffer must have room for out.size() + 1 units.
    if (out.size() > 1023) out.resize(1023);
    std::copy(out.begin(), out.end(), pszBuffer);
    pszBuffer[out.size()] = 0;
    return static_cast<int>(out.size());
}
