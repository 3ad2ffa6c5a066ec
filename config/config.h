// The configuration folder owns the INI engine (CConfigFile: one INI file in
// memory, loaded, read and written back in its canonical layout) and the
// engine's own diagnostic reports (ReportMessage), which are composed and
// dropped. All texts inside the engine are 8-bit strings in code page 949,
// stored and compared byte for byte; only QueryString converts to UTF-16.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/name_index.h"
#include "config/report.h"
#include "platform/wintypes.h"

// A line whose first character is one of these is a comment line; the first
// is the marker that Save puts before a comment that has none.
inline constexpr std::string_view CommentChars = ";#";
// The first of these in a key line ends the key; the first is written by Save.
inline constexpr std::string_view DelimiterChars = "=:";
inline constexpr std::string_view SpaceChars = " \t\n\r";
// What TrimText removes from both ends: SpaceChars followed by DelimiterChars.
inline constexpr std::string_view TrimChars = " \t\n\r=:";

struct ConfigKey {
    std::string m_strKey;
    std::string m_strValue;
    std::string m_strComment; // may hold several lines separated by line feeds
};

struct ConfigSection {
    std::string m_strName;
    std::string m_strComment;
    std::vector<ConfigKey*> m_aKeys; // in order of creation; the records belong to the file
    // m_aKeys by name, kept by the file. One small table per section stays
    // in the cache while the section's lines are read, where one table for
    // all keys of a large file would be a cache miss per key.
    NameIndex m_indexKeys;
};

inline std::string_view RecordName(const ConfigKey& key) { return key.m_strKey; }
inline std::string_view RecordName(const ConfigSection& section) { return section.m_strName; }

class CConfigFile {
public:
    static constexpr DWORD CreateMissingSections = 2;
    static constexpr DWORD CreateMissingKeys = 4;

    CConfigFile();
    virtual ~CConfigFile();
    CConfigFile(const CConfigFile&) = delete;
    CConfigFile& operator=(const CConfigFile&) = delete;

    // The file name is a terminal path in code page 949.
    bool Load(std::string strFileName);
    bool CreateSection(std::string strName, std::string strComment);
    bool PutValue(std::string_view strKey, std::string_view strValue, std::string_view strComment,
                  std::string_view strSection);
    void SetFileName(std::string strFileName);

    const ConfigSection* FindSection(std::string_view strName) const;
    const ConfigKey* FindKey(std::string_view strKey, std::string_view strSection) const;
    std::string ReadValue(std::string_view strKey, std::string_view strSection) const;
    std::string ReadString(std::string_view strKey, std::string_view strSection, std::string_view strDefault) const;
    std::int32_t ReadInt(std::string_view strKey, std::string_view strSection, std::int32_t nDefault) const;
    size_t CountSections() const { return m_aSections.size(); }
    size_t CountKeys() const;
    void RemoveAll();

    // Section first, then key. The text stays valid until the next
    // QueryString on this object or its destruction.
    const WCHAR* QueryString(const char* pszSection, const char* pszKey, const char* pszDefault);
    std::int32_t QueryInt(const char* pszSection, const char* pszKey, std::int32_t nDefault) const;

    bool Save();
    // The bytes that Save writes, in the canonical layout.
    std::string ComposeText() const;

    static void TrimText(std::string& strText);
    static std::string SplitKey(std::string& strLine);
    static std::string FormatComment(std::string strComment);
    // Appends one formatted line to strOut (a line feed is added unless the
    // text ends with one or with a carriage return); returns the bytes added.
    static size_t WriteLine(std::string& strOut, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    DWORD GetFlags() const { return m_dwFlags; }
    void SetFlags(DWORD dwFlags) { m_dwFlags = dwFlags; }
    const std::vector<std::unique_ptr<ConfigSection>>& GetSections() const { return m_aSections; }
    const std::string& GetFileName() const { return m_strFileName; }
    bool IsModified() const { return m_bModified; }

    // Why the last Load failed ("No such file or directory", "not a regular
    // file", "larger than 4194304 bytes"); empty after a successful one.
    const std::string& GetLoadProblem() const { return m_strLoadProblem; }
    // Why the content must not be written back to its file, or empty: a file
    // that loaded only in part (a line cut, text after a NUL byte, ...) would
    // lose what was not read. Save refuses while this is set; RemoveAll
    // clears it.
    const std::string& GetWriteBackBlock() const { return m_strWriteBackBlock; }
    // Whether Save could replace the file (asked, nothing written).
    bool CanWriteBack() const;

    // Larger configuration files are refused by Load: no configuration of the
    // terminal comes near it, and the whole file is held in memory.
    static constexpr std::uint64_t MaxFileSize = 4 * 1024 * 1024;

private:
    ConfigSection* LookupSection(std::string_view strName) const;
    ConfigKey* NewKey();
    bool PutInSection(ConfigSection& section, std::string_view strKey, std::string_view strValue,
                      std::string_view strComment);
    // The reason why the lines were not all read as they are, or empty.
    std::string ReadLines(std::FILE* pFile);

    void ParseLine(std::string_view strLine, std::string& strPending, ConfigSection*& pCurrent);

    DWORD m_dwFlags = 0;
    std::vector<std::unique_ptr<ConfigSection>> m_aSections; // the unnamed section first
    NameIndex m_indexSections;                               // of m_aSections
    // Key records, allocated a block at a time: a file is loaded with
    // thousands of them, and all are freed together by RemoveAll.
    std::vector<std::unique_ptr<ConfigKey[]>> m_aKeyBlocks;
    size_t m_nBlockSize = 0;
    size_t m_nKeysInBlock = 0;
    std::string m_strFileName;
    bool m_bModified = false;
    std::string m_strLoadProblem;
    std::string m_strWriteBackBlock;
    std::u16string m_strWideResult;
};
