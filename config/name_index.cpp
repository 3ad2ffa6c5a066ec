#include "config/name_index.h"

#include <algorithm>
#include <cstring>
#include <random>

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

// SipHash-1-3 under a key drawn once per process: names cannot be made to
// collide without knowing the key.
struct SipKey {
    std::uint64_t k0;
    std::uint64_t k1;
};

SipKey DrawKey()
{
    std::random_device random;
    auto draw64 = [&random] { return (std::uint64_t(random()) << 32) ^ random(); };
    const std::uint64_t k0 = draw64();
    return SipKey{k0, draw64()};
}

const SipKey& ProcessKey()
{
    static const SipKey key = DrawKey();
    return key;
}

std::uint64_t Rotate(std::uint64_t n, int nBits) { return (n << nBits) | (n >> (64 - nBits)); }

class SipHash13 {
public:
    explicit SipHash13(const SipKey& key)
        : m_v0(key.k0 ^ 0x736F6D6570736575ull), m_v1(key.k1 ^ 0x646F72616E646F6Dull),
          m_v2(key.k0 ^ 0x6C7967656E657261ull), m_v3(key.k1 ^ 0x7465646279746573ull)
    {
    }

    void Add(std::uint64_t nWord)
    {
        m_v3 ^= nWord;
        Round();
        m_v0 ^= nWord;
    }

    std::uint64_t Finish()
    {
        m_v2 ^= 0xFF;
        Round();
        Round();
        Round();
        return m_v0 ^ m_v1 ^ m_v2 ^ m_v3;
    }

private:
    void Round()
    {
        m_v0 += m_v1;
        m_v1 = Rotate(m_v1, 13) ^ m_v0;
        m_v0 = Rotate(m_v0, 32);
        m_v2 += m_v3;
        m_v3 = Rotate(m_v3, 16) ^ m_v2;
        m_v0 += m_v3;
        m_v3 = Rotate(m_v3, 21) ^ m_v0;
        m_v2 += m_v1;
        m_v1 = Rotate(m_v1, 17) ^ m_v2;
        m_v2 = Rotate(m_v2, 32);
    }

    std::uint64_t m_v0, m_v1, m_v2, m_v3;
};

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

std::uint64_t HashKeyedName(std::string_view strName)
{
    // SipHash over the folded bytes, eight at a time (little-endian words).
    SipHash13 hash(ProcessKey());
    size_t i = 0;
    for (; i + 8 <= strName.size(); i += 8) {
        std::uint64_t nWord;
        std::memcpy(&nWord, strName.data() + i, 8);
        hash.Add(FoldWord(nWord));
    }
    std::uint64_t nLast = 0;
    if (i < strName.size()) std::memcpy(&nLast, strName.data() + i, strName.size() - i);
    hash.Add(FoldWord(nLast) | (std::uint64_t(strName.size()) << 56));
    return hash.Finish();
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
    m_bKeyed = false;
    m_nOperations = 0;
    m_nProbes = 0;
}

size_t NameIndex::Place(Slot slot)
{
    size_t i = slot.nTag & Mask();
    size_t nProbes = 0;
    for (; m_aSlots[i].nRecord != 0; i = (i + 1) & Mask()) ++nProbes;
    m_aSlots[i] = slot;
    return nProbes;
}

size_t NameIndex::LongestProbe() const
{
    size_t nLongest = 0;
    for (size_t i = 0; i < m_aSlots.size(); ++i) {
        if (m_aSlots[i].nRecord != 0) nLongest = std::max(nLongest, (i - (m_aSlots[i].nTag & Mask())) & Mask());
    }
    return nLongest;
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
