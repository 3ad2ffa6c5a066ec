// The engine's lookup index: names of sections (and of keys within a
// section) match under the _stricmp rule, and the first record of a name wins.
// Records are only added (and all dropped by RemoveAll), so an open-addressing
// table does; lookups and inserts cost O(1), which keeps loading linear in the
// size of the file. RecordName(record) gives a record's name.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

std::uint64_t HashFoldedName(std::string_view strName);
bool EqualFoldedNames(std::string_view a, std::string_view b);

template <typename Record> class NameIndex {
public:
    // The record of that name in the scope (a section for keys, none for
    // sections), or null.
    Record* Find(const void* pScope, std::string_view strName) const
    {
        if (m_aSlots.empty()) return nullptr;
        const std::uint64_t nHash = HashOf(pScope, strName);
        for (size_t i = nHash & Mask();; i = (i + 1) & Mask()) {
            const Slot& slot = m_aSlots[i];
            if (slot.pRecord == nullptr) return nullptr;
            if (slot.nHash == nHash && slot.pScope == pScope && EqualFoldedNames(RecordName(*slot.pRecord), strName))
                return slot.pRecord;
        }
    }

    // The record of that name in the scope, or else the record that
    // makeRecord() returns, added under that name (which must be its own).
    template <typename Make>
    Record* FindOrAdd(const void* pScope, std::string_view strName, Make&& makeRecord, bool* pAdded)
    {
        if ((m_nUsed + 1) * 2 > m_aSlots.size()) Grow();
        const std::uint64_t nHash = HashOf(pScope, strName);
        size_t i = nHash & Mask();
        for (; m_aSlots[i].pRecord != nullptr; i = (i + 1) & Mask()) {
            const Slot& slot = m_aSlots[i];
            if (slot.nHash == nHash && slot.pScope == pScope && EqualFoldedNames(RecordName(*slot.pRecord), strName)) {
                *pAdded = false;
                return slot.pRecord;
            }
        }
        m_aSlots[i] = Slot{nHash, pScope, makeRecord()};
        ++m_nUsed;
        *pAdded = true;
        return m_aSlots[i].pRecord;
    }

    // The record's name must not be in the scope yet.
    void Insert(const void* pScope, Record* pRecord)
    {
        if ((m_nUsed + 1) * 2 > m_aSlots.size()) Grow();
        Place(Slot{HashOf(pScope, RecordName(*pRecord)), pScope, pRecord});
        ++m_nUsed;
    }

    void Clear()
    {
        m_aSlots.clear();
        m_nUsed = 0;
    }

private:
    struct Slot {
        std::uint64_t nHash;
        const void* pScope;
        Record* pRecord; // null: an empty slot
    };

    static std::uint64_t HashOf(const void* pScope, std::string_view strName)
    {
        const auto nScope = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pScope));
        std::uint64_t nHash = HashFoldedName(strName) ^ (nScope * 0x9E3779B97F4A7C15ull);
        return nHash ^ (nHash >> 29);
    }

    size_t Mask() const { return m_aSlots.size() - 1; }

    void Place(const Slot& slot)
    {
        size_t i = slot.nHash & Mask();
        while (m_aSlots[i].pRecord != nullptr) i = (i + 1) & Mask();
        m_aSlots[i] = slot;
    }

    void Grow()
    {
        std::vector<Slot> aOld(m_aSlots.empty() ? 16 : m_aSlots.size() * 2);
        aOld.swap(m_aSlots);
        for (const Slot& slot : aOld) {
            if (slot.pRecord != nullptr) Place(slot);
        }
    }

    std::vector<Slot> m_aSlots; // a power of two, at most half full
    size_t m_nUsed = 0;
};
