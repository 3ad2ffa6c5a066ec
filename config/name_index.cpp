#include "config/name_index.h"

#include <cstring>

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// Folds the ASCII capitals of eight bytes at once; every other byte, those of
// code page 949 included, stays as it is.
std::uint64_t FoldWord(std::uint64_t nWord)
{
    const std::uint64_t nHigh = nWord & (0x80 * kEveryByte);
    const std::uint64_t nLow = nWord & (0x7F * kEveryByte);
    const std::uint64_t nFromA = nLow + (0x80 - 'A') * kEveryByte;     // top bit: byte >= 'A'
    const std::uint64_t nPastZ = nLow + (0x80 - 'Z' - 1) * kEveryByte; // top bit: byte > 'Z'
    const std::uint64_t nUpper = nFromA & ~nPastZ & ~nHigh & (0x80 * kEveryByte);
    return nWord | (nUpper >> 2);
}

std::uint64_t Mix(std::uint64_t nHash, std::uint64_t nWord)
{
    nHash = (nHash ^ nWord) * 0xFF51AFD7ED558CCDull;
    return nHash ^ (nHash >> 32);
}

unsigned char FoldByte(char ch)
{
    const auto by = static_cast<unsigned char>(ch);
    return (by >= 'A' && by <= 'Z') ? static_cast<unsigned char>(by + 32) : by;
}

} // namespace

std::uint64_t HashFoldedName(std::string_view strName)
{
    std::uint64_t nHash = strName.size() * 0xC2B2AE3D27D4EB4Full;
    size_t i = 0;
    for (; i + 8 <= strName.size(); i += 8) {
        std::uint64_t nWord;
        std::memcpy(&nWord, strName.data() + i, 8);
        nHash = Mix(nHash, FoldWord(nWord));
    }
    if (i < strName.size()) {
        std::uint64_t nWord = 0;
        std::memcpy(&nWord, strName.data() + i, strName.size() - i);
        nHash = Mix(nHash, FoldWord(nWord));
    }
    return nHash;
}

bool EqualFoldedNames(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    if (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0) return true;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldByte(a[i]) != FoldByte(b[i])) return false;
    }
    return true;
}

void NameIndex::Clear()
{
    // The slots go back to the heap: a file that is loaded again after
    // RemoveAll may be of another size.
    std::vector<Slot>().swap(m_aSlots);
    m_nUsed = 0;
}

void NameIndex::Place(Slot slot)
{
    size_t i = slot.nTag & Mask();
    while (m_aSlots[i].nRecord != 0) i = (i + 1) & Mask();
    m_aSlots[i] = slot;
}

void NameIndex::Grow()
{
    // Most sections hold a few dozen keys at most; their tables stay small.
    std::vector<Slot> aOld(m_aSlots.empty() ? 16 : m_aSlots.size() * 2);
    aOld.swap(m_aSlots);
    for (const Slot& slot : aOld) {
        if (slot.nRecord != 0) Place(slot);
    }
}
