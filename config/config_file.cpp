// The data model of CConfigFile: records, lookups and typed reads.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "config/config.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Accepts the space and the control characters from tab through carriage return (tab, line feed,
// vertical tab, form feed, carriage return).
bool IsAtoiSpace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// The atoi rule: leading white space, an optional sign, decimal digits up to
// the first other character. Out-of-range values saturate instead of
// overflowing.
std::int32_t ParseDecimal(std::string_view strText)
{
    size_t i = 0;
    while (i < strText.size() && IsAtoiSpace(strText[i])) ++i;
    bool bNegative = false;
    // A sign without digits after it, as in "-x", leaves nValue at 0, so the result is 0.
    if (i < strText.size() && (strText[i] == '+' || strText[i] == '-')) bNegative = strText[i++] == '-';
    std::int64_t nValue = 0;
    for (; i < strText.size() && strText[i] >= '0' && strText[i] <= '9'; ++i) {
        nValue = nValue * 10 + (strText[i] - '0');
        // Stopping just past INT32_MAX + 1 keeps the 64-bit sum from overflowing on long digit
        // runs, while "-2147483648" still reaches exactly 2147483648 and negates to INT32_MIN.
        if (nValue > std::int64_t(INT32_MAX) + 1) break;
    }
    if (bNegative) nValue = -nValue;
    // Example: "99999999999" stops after ten digits at 9999999999 and saturates to INT32_MAX.
    if (nValue > INT32_MAX) return INT32_MAX;
    if (nValue < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(nValue);
}

} // namespace

CConfigFile::CConfigFile()
{
    // Starting from an empty state, the unnamed section is pushed first so that it holds index 0
    // and "" finds it; AddLast registers the element just pushed, so it must follow push_back.
    RemoveAll();
    m_aSections.push_back(std::make_unique<ConfigSection>());
    m_indexSections.AddLast(m_aSections);
}

CConfigFile::~CConfigFile()
{
    // A file that loaded only in part, or that may not be written (a
    // read-only root), stays as it is; one debug line says so.
    if (m_bModified && !m_strWriteBackBlock.empty()) {
        NKDbgPrintfW(u"[CConfigFile] %hs not written back: %hs\r\n", m_strFileName.c_str(),
                     m_strWriteBackBlock.c_str());
    } else if (m_bModified && !m_strFileName.empty() && !Save()) {
        NKDbgPrintfW(u"[CConfigFile] %hs not written back: %hs\r\n", m_strFileName.c_str(), std::strerror(errno));
    }
    // Frees every section and key block; the file name is cleared too, so nothing further can
    // write back.
    RemoveAll();
}

bool CConfigFile::CanWriteBack() const { return CanReplaceFile949(m_strFileName); }

void CConfigFile::RemoveAll()
{
    // m_dwFlags and m_strLoadProblem survive; afterwards not even the unnamed section exists until
    // a key or section recreates it.
    m_bModified = false;
    m_strWriteBackBlock.clear();
    m_strFileName.clear();
    m_indexSections.Clear();
    m_aSections.clear();
    m_aKeyBlocks.clear();
    m_nBlockSize = 0;
    m_nKeysInBlock = 0;
}

ConfigKey* CConfigFile::NewKey()
{
    if (m_nKeysInBlock == m_nBlockSize) {
        // Blocks grow 16, 32, 64, 128, 256, 512 and then stay at 512: 1008 keys take six blocks.
        // Records are never moved, so the pointers in m_aKeys stay valid until RemoveAll.
        m_nBlockSize = m_aKeyBlocks.empty() ? 16 : std::min<size_t>(m_nBlockSize * 2, 512);
        m_aKeyBlocks.push_back(std::make_unique<ConfigKey[]>(m_nBlockSize));
        m_nKeysInBlock = 0;
    }
    return &m_aKeyBlocks.back()[m_nKeysInBlock++];
}

ConfigSection* CConfigFile::LookupSection(std::string_view strName) const
{
    return m_indexSections.Find(m_aSections, strName);
}

const ConfigSection* CConfigFile::FindSection(std::string_view strName) const { return LookupSection(strName); }

const ConfigKey* CConfigFile::FindKey(std::string_view strKey, std::string_view strSection) const
{
    const ConfigSection* pSection = LookupSection(strSection);
    // An unknown section yields null rather than a search of other sections.
    return pSection == nullptr ? nullptr : pSection->m_indexKeys.Find(pSection->m_aKeys, strKey);
}

bool CConfigFile::CreateSection(std::string strName, std::string strComment)
{
    // A duplicate name is refused; Load depends on this so that a repeated header reuses the first
    // section.
    if (LookupSection(strName) != nullptr) {
        ReportMessage(ReportLevel::Info, "[CConfigFile::CreateSection] Section <%s> allready exists. Aborting.",
                      strName.c_str());
        return false;
    }
    auto pSection = std::make_unique<ConfigSection>();
    pSection->m_strName = std::move(strName);
    pSection->m_strComment = std::move(strComment);
    m_aSections.push_back(std::move(pSection));
    m_indexSections.AddLast(m_aSections);
    m_bModified = true;
    return true;
}

bool CConfigFile::PutValue(std::string_view strKey, std::string_view strValue, std::string_view strComment,
                           std::string_view strSection)
{
    ConfigSection* pSection = LookupSection(strSection);
    if (pSection == nullptr) {
        if ((m_dwFlags & CreateMissingSections) == 0) return false;
        // The section is created without a comment, then looked up again to get its stored
        // address.
        CreateSection(std::string(strSection), std::string());
        pSection = LookupSection(strSection);
        if (pSection == nullptr) return false;
    }
    return PutInSection(*pSection, strKey, strValue, strComment);
}

bool CConfigFile::PutInSection(ConfigSection& section, std::string_view strKey, std::string_view strValue,
                               std::string_view strComment)
{
    // Without CreateMissingKeys only an existing key can change; an unknown key returns false and
    // nothing is added.
    if ((m_dwFlags & CreateMissingKeys) == 0) {
        ConfigKey* pKey = section.m_indexKeys.Find(section.m_aKeys, strKey);
        if (pKey == nullptr) return false;
        // The key keeps its place and letter case; an empty comment erases the old one.
        pKey->m_strValue.assign(strValue);
        pKey->m_strComment.assign(strComment);
        m_bModified = true;
        return true;
    }
    bool bAdded = false;
    ConfigKey* pKey = section.m_indexKeys.FindOrAdd(
        section.m_aKeys, strKey,
        [&] {
            // Runs only when the key is absent; the new record goes to the end of m_aKeys, so
            // creation order is kept.
            ConfigKey* pNew = NewKey();
            pNew->m_strKey.assign(strKey);
            section.m_aKeys.push_back(pNew);
            return pNew;
        },
        &bAdded);
    // A found key keeps its place and spelling; only value and comment are replaced.
    pKey->m_strValue.assign(strValue);
    pKey->m_strComment.assign(strComment);
    m_bModified = true;
    return true;
}

void CConfigFile::SetFileName(std::string strFileName)
{
    // The first name set, while m_strFileName is empty, does not mark the content modified; a
    // later different name does, so the destructor writes to the new file.
    if (!m_strFileName.empty() && StrICmp(m_strFileName, strFileName) != 0) {
        m_bModified = true;
        ReportMessage(ReportLevel::Warn, "[CConfigFile::SetFileName] The filename has changed from <%s> to <%s>.",
                      m_strFileName.c_str(), strFileName.c_str());
    }
    m_strFileName = std::move(strFileName);
}

std::string CConfigFile::ReadValue(std::string_view strKey, std::string_view strSection) const
{
    const ConfigKey* pKey = FindKey(strKey, strSection);
    // A missing key and an empty value both give an empty string, and ReadString and ReadInt treat
    // both as absent.
    return pKey == nullptr ? std::string() : pKey->m_strValue;
}

std::string CConfigFile::ReadString(std::string_view strKey, std::string_view strSection,
                                    std::string_view strDefault) const
{
    std::string strValue = ReadValue(strKey, strSection);
    return strValue.empty() ? std::string(strDefault) : strValue;
}

std::int32_t CConfigFile::ReadInt(std::string_view strKey, std::string_view strSection, std::int32_t nDefault) const
{
    const std::string strValue = ReadValue(strKey, strSection);
    // Only an empty value gives nDefault: "12abc" reads as 12, while "abc" reads as 0, not the
    // default.
    return strValue.empty() ? nDefault : ParseDecimal(strValue);
}

size_t CConfigFile::CountKeys() const
{
    size_t nKeys = 0;
    for (const auto& pSection : m_aSections) nKeys += pSection->m_aKeys.size();
    return nKeys;
}

const WCHAR* CConfigFile::QueryString(const char* pszSection, const char* pszKey, const char* pszDefault)
{
    // Null arguments become empty strings, and the section and key arguments are passed to
    // ReadString in swapped order.
    const std::string strValue =
        ReadString(pszKey ? pszKey : "", pszSection ? pszSection : "", pszDefault ? pszDefault : "");
    // Each call overwrites m_strWideResult.
    m_strWideResult = TrimWideSpace(AnsiToWide(strValue));
    return m_strWideResult.c_str();
}

std::int32_t CConfigFile::QueryInt(const char* pszSection, const char* pszKey, std::int32_t nDefault) const
{
    // Like QueryString, null pointers read as empty names.
    return ReadInt(pszKey ? pszKey : "", pszSection ? pszSection : "", nDefault);
}
