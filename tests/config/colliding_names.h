// Key names made to collide under the INI engine's fast fixed hash, for the
// tests and the load benchmark: eight-byte names that HashFoldedName gives
// one and the same low 32 bits (all of them start probing at one slot),
// found by running the hash backwards. Its two steps, a multiplication by an
// odd number and h ^ (h >> 32), can both be undone. Only names of bytes that
// a key line keeps as they are (no capitals, spaces, delimiters, controls).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/name_index.h"

inline std::vector<std::string> CollidingNames(size_t nCount)
{
    constexpr std::uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
    constexpr std::uint32_t kTag = 0x5EED5EEDu;
    std::uint64_t nInverse = kMultiplier; // Newton's iteration for the inverse mod 2^64
    for (int i = 0; i < 6; ++i) nInverse *= 2 - kMultiplier * nInverse;
    const std::uint64_t nStart = 8 * 0xC2B2AE3D27D4EB4Full;
    std::vector<std::string> names;
    std::uint64_t nState = 0x9E3779B97F4A7C15ull;
    while (names.size() < nCount) {
        nState = nState * 6364136223846793005ull + 1442695040888963407ull;
        const std::uint64_t nHigh = nState >> 32;
        const std::uint64_t nProduct = (nHigh << 32) | (kTag ^ nHigh);
        const std::uint64_t nWord = (nProduct * nInverse) ^ nStart;
        std::string strName(8, '\0');
        std::memcpy(strName.data(), &nWord, 8);
        const bool bUsable = std::all_of(strName.begin(), strName.end(), [](char ch) {
            const auto by = static_cast<unsigned char>(ch);
            return by > ' ' && by != '=' && by != ':' && by != ';' && by != '#' && by != '[' && by != 0x7F &&
                   !(by >= 'A' && by <= 'Z');
        });
        if (bUsable && static_cast<std::uint32_t>(HashFoldedName(strName)) == kTag) names.push_back(strName);
    }
    return names;
}
