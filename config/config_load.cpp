// Load: the INI text read line by line into sections and keys.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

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
// buffer; a read error ends the stream where it happened. It notes the first
// thing that the pieces do not keep as it is in the file.
class PieceReader {
public:
    explicit PieceReader(std::FILE* pFile) : m_pFile(pFile), m_pBuffer(new char[kReadBlock]) {}

    // The next piece's line: its text up to the first NUL, as the text of
    // the terminal's buffer ends there. False after the last piece.
    bool Next(std::string_view* pLine)
    {
        // At least a piece and the byte after it are read ahead, so that a
        // piece cut at 511 bytes is told from one that ends the file.
        if (m_nEnd - m_nBegin <= kLinePiece && !m_bEnded) Refill();
        if (m_nBegin == m_nEnd) return false;
        const char* pStart = m_pBuffer.get() + m_nBegin;
        const size_t nMax = std::min(kLinePiece, m_nEnd - m_nBegin);
        const void* pNewline = std::memchr(pStart, '\n', nMax);
        const size_t nPiece = pNewline ? static_cast<size_t>(static_cast<const char*>(pNewline) - pStart) + 1 : nMax;
        const void* pNul = std::memchr(pStart, 0, nPiece);
        if (m_strLoss.empty()) NoteLoss(pStart, nPiece, pNewline != nullptr, pNul != nullptr);
        m_nBegin += nPiece;
        *pLine = std::string_view(pStart, pNul ? static_cast<size_t>(static_cast<const char*>(pNul) - pStart) : nPiece);
        return true;
    }

    // What the pieces lose, or empty when they hold the file as it is.
    std::string Loss() const { return m_strLoss; }

private:
    void Refill()
    {
        const size_t nKept = m_nEnd - m_nBegin;
        std::memmove(m_pBuffer.get(), m_pBuffer.get() + m_nBegin, nKept);
        m_nBegin = 0;
        m_nEnd = nKept;
        // Never more than the largest file loaded, even when it grows while
        // it is read.
        const size_t nWanted = static_cast<size_t>(std::min<std::uint64_t>(
            kReadBlock - nKept, CConfigFile::MaxFileSize + 1 - std::min(m_nTotal, CConfigFile::MaxFileSize + 1)));
        const size_t nRead = nWanted == 0 ? 0 : std::fread(m_pBuffer.get() + nKept, 1, nWanted, m_pFile);
        m_nTotal += nRead;
        m_nEnd += nRead;
        m_bEnded = nRead < nWanted || nWanted == 0; // the end of the file, or a read error
        if (m_bEnded && m_strLoss.empty() && std::ferror(m_pFile)) m_strLoss = "a read error";
        if (m_nTotal > CConfigFile::MaxFileSize && m_strLoss.empty()) m_strLoss = "the file grew while it was read";
    }

    void NoteLoss(const char* pStart, size_t nPiece, bool bNewline, bool bNul)
    {
        if (m_nTotal == m_nEnd && m_nBegin == 0 && nPiece >= 3 && std::memcmp(pStart, "\xEF\xBB\xBF", 3) == 0)
            m_strLoss = "a UTF-8 byte-order mark before the first line";
        else if (bNul)
            m_strLoss = "a NUL byte inside a line";
        else if (!bNewline && m_nBegin + nPiece < m_nEnd)
            m_strLoss = "a line longer than 511 bytes";
        else if (HasLoneCarriageReturn(pStart, nPiece, bNewline))
            m_strLoss = "a carriage return that is no line end (lines ended by CR alone)";
    }

    // A CR not followed by LF: the lines of such a file run together. The
    // CR of a CR LF line end is not looked at.
    bool HasLoneCarriageReturn(const char* pStart, size_t nPiece, bool bNewline) const
    {
        size_t nLook = nPiece;
        if (bNewline) nLook -= (nPiece >= 2 && pStart[nPiece - 2] == '\r') ? 2 : 1;
        const void* pCr = std::memchr(pStart, '\r', nLook);
        if (pCr == nullptr) return false;
        // A CR at the very end of the text read so far may be followed by
        // the LF of the next piece.
        const char* p = static_cast<const char*>(pCr);
        const char* const pData = m_pBuffer.get() + m_nEnd;
        for (; p != nullptr; p = static_cast<const char*>(std::memchr(p + 1, '\r', pStart + nLook - (p + 1)))) {
            if (p + 1 < pData && p[1] != '\n') return true;
        }
        return false;
    }

    std::FILE* m_pFile;
    std::unique_ptr<char[]> m_pBuffer;
    size_t m_nBegin = 0;
    size_t m_nEnd = 0;
    std::uint64_t m_nTotal = 0;
    bool m_bEnded = false;
    std::string m_strLoss;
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
    // Read only: inspecting a read-only device root must work; a file that
    // may not be written is simply not written back. Only a regular file
    // is read: a FIFO would block and a device never end.
    ReadableFile input = OpenReadableFile(strFileName);
    if (input.pFile == nullptr) {
        m_strLoadProblem = input.strProblem;
        ReportMessage(ReportLevel::Info, "[CConfigFile::Load] Unable to open file. Does it exist?");
        return false;
    }
    if (input.nSize > MaxFileSize) {
        std::fclose(input.pFile);
        m_strLoadProblem = "larger than " + std::to_string(MaxFileSize) + " bytes";
        ReportMessage(ReportLevel::Info, "[CConfigFile::Load] The file is larger than %llu bytes.",
                      static_cast<unsigned long long>(MaxFileSize));
        return false;
    }
    m_strLoadProblem.clear();
    constexpr DWORD dwCreate = CreateMissingSections | CreateMissingKeys;
    const DWORD dwBefore = m_dwFlags & dwCreate;
    m_dwFlags |= dwCreate;
    const std::string strLoss = ReadLines(input.pFile);
    // A flag that was on before stays on.
    m_dwFlags = (m_dwFlags & ~dwCreate) | dwBefore;
    std::fclose(input.pFile);
    SetFileName(std::move(strFileName));
    if (!strLoss.empty() && m_strWriteBackBlock.empty())
        m_strWriteBackBlock = "the file holds " + strLoss + ", which a rewrite would not keep";
    return true;
}

std::string CConfigFile::ReadLines(std::FILE* pFile)
{
    PieceReader reader(pFile);
    std::string strPending; // comment lines waiting for the next header or key
    ConfigSection* pCurrent = LookupSection("");
    // The last piece counts whether or not a line feed ends it.
    std::string_view strLine;
    while (reader.Next(&strLine)) ParseLine(TrimView(strLine), strPending, pCurrent);
    // A comment still pending at the end of the file is dropped.
    return reader.Loss();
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
