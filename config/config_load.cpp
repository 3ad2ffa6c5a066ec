// Load: the INI text read line by line into sections and keys.
#include <algorithm>
#include <cstring>
#include <memory>

#include "config/config.h"
#include "platform/files.h"

namespace {

// The terminal reads a line with fgets into a 512-byte buffer: at most 511
// characters, the line feed included when it fits; a longer line comes in
// pieces, each parsed as a line of its own. The file is read in large blocks
// and cut into the same pieces.
constexpr size_t kLinePiece = 511;
constexpr size_t kReadBlock = 64 * 1024;

struct TrimTable {
    bool abTrim[256] = {};
    constexpr TrimTable()
    {
        for (char ch : TrimChars) abTrim[static_cast<unsigned char>(ch)] = true;
    }
};
constexpr TrimTable kTrim;

bool IsTrimChar(char ch) { return kTrim.abTrim[static_cast<unsigned char>(ch)]; }

std::string_view TrimView(std::string_view strText)
{
    size_t nBegin = 0, nEnd = strText.size();
    while (nBegin < nEnd && IsTrimChar(strText[nBegin])) ++nBegin;
    while (nEnd > nBegin && IsTrimChar(strText[nEnd - 1])) --nEnd;
    return strText.substr(nBegin, nEnd - nBegin);
}

// Cuts a stream into the pieces that fgets would read, through one block
// buffer; a read error ends the stream where it happened.
class PieceReader {
public:
    explicit PieceReader(std::FILE* pFile) : m_pFile(pFile), m_pBuffer(new char[kReadBlock]) {}

    // The next piece's line: its text up to the first NUL, as the text of
    // the terminal's buffer ends there. False after the last piece.
    bool Next(std::string_view* pLine)
    {
        if (m_nEnd - m_nBegin < kLinePiece && !m_bEnded) Refill();
        if (m_nBegin == m_nEnd) return false;
        const char* pStart = m_pBuffer.get() + m_nBegin;
        const size_t nMax = std::min(kLinePiece, m_nEnd - m_nBegin);
        const void* pNewline = std::memchr(pStart, '\n', nMax);
        const size_t nPiece = pNewline ? static_cast<size_t>(static_cast<const char*>(pNewline) - pStart) + 1 : nMax;
        m_nBegin += nPiece;
        const void* pNul = std::memchr(pStart, 0, nPiece);
        *pLine = std::string_view(pStart, pNul ? static_cast<size_t>(static_cast<const char*>(pNul) - pStart) : nPiece);
        return true;
    }

private:
    void Refill()
    {
        const size_t nKept = m_nEnd - m_nBegin;
        std::memmove(m_pBuffer.get(), m_pBuffer.get() + m_nBegin, nKept);
        m_nBegin = 0;
        m_nEnd = nKept;
        const size_t nWanted = kReadBlock - nKept;
        const size_t nRead = std::fread(m_pBuffer.get() + nKept, 1, nWanted, m_pFile);
        m_nEnd += nRead;
        m_bEnded = nRead < nWanted; // the end of the file, or a read error
    }

    std::FILE* m_pFile;
    std::unique_ptr<char[]> m_pBuffer;
    size_t m_nBegin = 0;
    size_t m_nEnd = 0;
    bool m_bEnded = false;
};

bool IsCommentChar(char ch) { return CommentChars.find(ch) != std::string_view::npos; }

// "[name]": the first character and the last "]" go; text after that "]"
// stays part of the name. Without any "]" the rest of the line is the name.
std::string HeaderName(std::string_view strLine)
{
    std::string strName(strLine.substr(1));
    const size_t nClose = strName.rfind(']');
    if (nClose != std::string::npos) strName.erase(nClose, 1);
    return strName;
}

} // namespace

void CConfigFile::TrimText(std::string& strText)
{
    const std::string_view trimmed = TrimView(strText);
    if (trimmed.size() == strText.size()) return;
    strText = std::string(trimmed);
}

std::string CConfigFile::SplitKey(std::string& strLine)
{
    const size_t nDelimiter = strLine.find_first_of(DelimiterChars);
    std::string strKey;
    if (nDelimiter == std::string::npos) {
        strKey.swap(strLine);
    } else {
        strKey = strLine.substr(0, nDelimiter);
        strLine.erase(0, nDelimiter + 1);
    }
    TrimText(strKey);
    return strKey;
}

bool CConfigFile::Load(std::string strFileName)
{
    std::FILE* pFile = OpenStream(strFileName, "r+t");
    if (pFile == nullptr) {
        ReportMessage(ReportLevel::Info, "[CConfigFile::Load] Unable to open file. Does it exist?");
        return false;
    }
    constexpr DWORD dwCreate = CreateMissingSections | CreateMissingKeys;
    const DWORD dwBefore = m_dwFlags & dwCreate;
    m_dwFlags |= dwCreate;
    ReadLines(pFile);
    // A flag that was on before stays on.
    m_dwFlags = (m_dwFlags & ~dwCreate) | dwBefore;
    std::fclose(pFile);
    SetFileName(std::move(strFileName));
    return true;
}

void CConfigFile::ReadLines(std::FILE* pFile)
{
    PieceReader reader(pFile);
    std::string strPending; // comment lines waiting for the next header or key
    ConfigSection* pCurrent = LookupSection("");
    // The last piece counts whether or not a line feed ends it.
    std::string_view strLine;
    while (reader.Next(&strLine)) ParseLine(TrimView(strLine), strPending, pCurrent);
    // A comment still pending at the end of the file is dropped.
}

void CConfigFile::ParseLine(std::string_view strLine, std::string& strPending, ConfigSection*& pCurrent)
{
    if (strLine.empty()) return; // neither ends nor extends a pending comment
    if (IsCommentChar(strLine[0])) {
        strPending += '\n';
        strPending += strLine;
        return;
    }
    if (strLine[0] == '[') {
        std::string strName = HeaderName(strLine);
        CreateSection(strName, strPending);
        // A repeated header (or "[]", the unnamed section) continues the
        // existing section; its comment is dropped either way.
        pCurrent = LookupSection(strName);
        strPending.clear();
        return;
    }
    const size_t nDelimiter = strLine.find_first_of(DelimiterChars);
    if (nDelimiter == std::string_view::npos) return; // a key without a value
    const std::string_view strKey = TrimView(strLine.substr(0, nDelimiter));
    const std::string_view strValue = strLine.substr(nDelimiter + 1);
    if (strKey.empty() || strValue.empty()) return;
    if (pCurrent != nullptr) {
        PutInSection(*pCurrent, strKey, strValue, strPending);
    } else {
        // Only after RemoveAll is there no unnamed section to start in; the
        // key then recreates it, as storing into a missing section does.
        PutValue(strKey, strValue, strPending, "");
        pCurrent = LookupSection("");
    }
    strPending.clear();
}
