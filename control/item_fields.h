// Reading the text fields of a LaunchItem. The fields are fixed arrays that the
// settings fill with a terminator; the text is still cut at the array's end so
// that a field without one is never read past.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

template <std::size_t N> std::u16string_view FieldText(const WCHAR (&field)[N])
{
    std::size_t nLength = 0;
    while (nLength < N && field[nLength] != 0) ++nLength;
    return std::u16string_view(field, nLength);
}

template <std::size_t N> std::u16string FieldString(const WCHAR (&field)[N])
{
    return std::u16string(FieldText(field));
}
