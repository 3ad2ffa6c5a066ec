// Text: code page 949 (the terminal's ANSI code page) to and from UTF-16, UTF-8
// for the tools, wide printf formatting, and the character rules the launcher
// relies on. Wide text is std::u16string; 8-bit text is bytes in code page 949.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

// An invalid byte sequence becomes U+FFFD; nothing is dropped or cut.
std::u16string AnsiToWide(std::string_view strAnsi);
// A character without a code page 949 form becomes '?'.
std::string WideToAnsi(std::u16string_view strWide);
std::string WideToUtf8(std::u16string_view strWide);
std::u16string Utf8ToWide(std::string_view strUtf8);
std::string AnsiToUtf8(std::string_view strAnsi);
std::string Utf8ToAnsi(std::string_view strUtf8);

// Length of a NUL-terminated wide text.
size_t WideLength(const WCHAR* psz);

// The _stricmp rule: ASCII letters folded to lower case, other bytes compared as
// they are. Returns <0, 0 or >0.
int _stricmp(const char* pszA, const char* pszB);
int StrICmp(std::string_view a, std::string_view b);
// ASCII letters folded only; for wide names of windows, files and processes.
bool WideEqualsNoCase(std::u16string_view a, std::u16string_view b);

// The characters the terminal classes as space (C1_SPACE).
bool IsWideSpace(WCHAR ch);
std::u16string TrimWideSpace(std::u16string_view str);

// printf with a wide format: %d %i %u %x %X %c %s (wide) %hs (8-bit) %ls %S %p %%,
// with flags, width and precision.
std::u16string FormatWideV(const WCHAR* pszFormat, va_list args);
std::u16string FormatWide(const WCHAR* pszFormat, ...);
int wsprintfW(WCHAR* pszBuffer, const WCHAR* pszFormat, ...);

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// Counts include the terminating NUL when cbMultiByte/cchWideChar is -1. With a
// zero output size the needed size is returned.
int MultiByteToWideChar(UINT uCodePage, DWORD dwFlags, const char* pszIn, int cbIn, WCHAR* pszOut, int cchOut);
int WideCharToMultiByte(UINT uCodePage, DWORD dwFlags, const WCHAR* pszIn, int cchIn, char* pszOut, int cbOut,
                        const char* pszDefault, BOOL* pUsedDefault);
