// The engine's lookup index: names of sections (and of keys within a
// section) match under the _stricmp rule, and the first record of a name wins.
// Records are only added (and all dropped by RemoveAll), so an open-addressing
// table does; lookups and inserts cost O(1), which keeps loading linear in the
// size of the file. RecordName(record) gives a record's name.
//
// Names come from files anyone may have written. The fast hash is fixed, so
// names can be made to share one slot, which would turn every insert into a
// scan of all the others. An index whose inserts probe far more than random
// names ever make them (on average) hashes its names again with the keyed
// hash, which no file can be made to collide under: crafted names then cost
// what random ones do, and ordinary files keep the fast hash.
//
// The index does not own its records: they sit in an ordered list kept by
// its owner (a vector of pointers to them), and a slot holds a record's
// number in that list and 32 bits of its name's hash. Eight bytes a slot
// keep a file's indexes small: the fresh pages a load touches cost it more
// than the probes do.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// Hashes of a name under the _stricmp folding: a fast fixed one, and SipHash
// under a key drawn once per process, unpredictable from outside it.
std::uint64_t HashFoldedName(std::string_view strName);
std::uint64_t HashKeyedName(std::string_view strName);
bool EqualFoldedNames(std::string_view a, std::string_view b);

class NameIndex {
public:
    // The record of that name in aRecords, the list this index covers, or null.
    template <typename Records>
    auto Find(const Records& aRecords, std::string_view strName) const -> decltype(&*aRecords[0])
    {
        if (m_aSlots.empty()) return nullptr;
        const std::uint32_t nTag = TagOf(strName);
        for (size_t i = nTag & Mask();; i = (i + 1) & Mask()) {
            const Slot slot = m_aSlots[i];
            if (slot.nRecord == 0) return nullptr;
            if (slot.nTag == nTag && EqualFoldedNames(RecordName(*aRecords[slot.nRecord - 1]), strName))
                return &*aRecords[slot.nRecord - 1];
        }
    }

    // The record of that name in aRecords, or else the record that
    // makeRecord() appends to aRecords and returns, indexed under that name
    // (which must be its own).
    template <typename Records, typename Make>
    auto FindOrAdd(Records& aRecords, std::string_view strName, Make&& makeRecord, bool* pAdded)
        -> decltype(&*aRecords[0])
    {
        if (IsFull()) Grow();
        const std::uint32_t nTag = TagOf(strName);
        size_t i = nTag & Mask();
        ++m_nOperations;
        for (; m_aSlots[i].nRecord != 0; i = (i + 1) & Mask()) {
            const Slot slot = m_aSlots[i];
            if (slot.nTag == nTag && EqualFoldedNames(RecordName(*aRecords[slot.nRecord - 1]), strName)) {
                *pAdded = false;
                return &*aRecords[slot.nRecord - 1];
            }
            if (++m_nProbes > ProbeBudget() && !m_bKeyed) {
                Rekey(aRecords);
                return FindOrAdd(aRecords, strName, std::forward<Make>(makeRecord), pAdded);
            }
        }
        auto pRecord = makeRecord();
        m_aSlots[i] = Slot{nTag, static_cast<std::uint32_t>(aRecords.size())};
        ++m_nUsed;
        *pAdded = true;
        return pRecord;
    }

    // Indexes the last record of aRecords, whose name must not be indexed yet.
    template <typename Records> void AddLast(const Records& aRecords)
    {
        if (IsFull()) Grow();
        ++m_nOperations;
        m_nProbes += Place(Slot{TagOf(RecordName(*aRecords.back())), static_cast<std::uint32_t>(aRecords.size())});
        ++m_nUsed;
        if (m_nProbes > ProbeBudget() && !m_bKeyed) Rekey(aRecords);
    }

    void Clear();
    // The longest way from a name's home slot to its slot: small for names
    // of any kind.
    size_t LongestProbe() const;
    bool IsKeyed() const { return m_bKeyed; }

private:
    struct Slot {
        std::uint32_t nTag;    // the low bits of the name's hash, which also place the slot
        std::uint32_t nRecord; // the record's number in the list plus one; 0: an empty slot
    };

    // Random names, at most three quarters of the slots used, take a few
    // probes an operation on average (8.5 for a miss at the fullest); names
    // made to collide take more with every one added.
    size_t ProbeBudget() const { return 16 * m_nOperations + 4096; }

    std::uint32_t TagOf(std::string_view strName) const
    {
        return static_cast<std::uint32_t>(m_bKeyed ? HashKeyedName(strName) : HashFoldedName(strName));
    }

    // Every record placed again under the keyed hash.
    template <typename Records> void Rekey(const Records& aRecords)
    {
        m_bKeyed = true;
        std::fill(m_aSlots.begin(), m_aSlots.end(), Slot{0, 0});
        for (size_t i = 0; i < aRecords.size(); ++i)
            Place(Slot{TagOf(RecordName(*aRecords[i])), static_cast<std::uint32_t>(i + 1)});
    }

    size_t Mask() const { return m_aSlots.size() - 1; }
    // At most three quarters of the slots are used: with eight slots to a
    // cache line, the probes of a miss stay short.
    bool IsFull() const { return (m_nUsed + 1) * 4 > m_aSlots.size() * 3; }
    size_t Place(Slot slot); // the probes it took
    void Grow();

    std::vector<Slot> m_aSlots; // a power of two
    size_t m_nUsed = 0;
    bool m_bKeyed = false;    // the names are hashed with HashKeyedName
    size_t m_nOperations = 0; // inserts and lookups that may insert
    size_t m_nProbes = 0;     // the occupied slots they passed
};
