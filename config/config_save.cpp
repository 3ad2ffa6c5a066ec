// Save: the canonical layout of the written file, replaced crash-safely.
#include <cstdarg>
#include <cstdio>

#include "config/config.h"
#include "platform/atomic_file.h"

namespace {

// Most lines fit the 512-byte buffer of the terminal's formatter; a longer
// one is formatted again at its full length so that nothing is cut.
constexpr size_t kFormatBuffer = 512;

} // namespace

std::string CConfigFile::FormatComment(std::string strComment)
{
    TrimText(strComment);
    if (strComment.empty() || CommentChars.find(strComment[0]) != std::string_view::npos) return strComment;
    // Only the first line receives the marker; lines read by Load already
    // begin with a comment character.
    return std::string(1, CommentChars[0]) + " " + strComment;
}

size_t CConfigFile::WriteLine(std::string& strOut, const char* pszFormat, ...)
{
    const size_t nStart = strOut.size();
    char szBuffer[kFormatBuffer];
    va_list args;
    va_start(args, pszFormat);
    va_list again;
    va_copy(again, args);
    const int nLength = std::vsnprintf(szBuffer, sizeof(szBuffer), pszFormat, args);
    va_end(args);
    if (nLength > 0 && static_cast<size_t>(nLength) < sizeof(szBuffer)) {
        strOut.append(szBuffer, static_cast<size_t>(nLength));
    } else if (nLength > 0) {
        strOut.resize(nStart + static_cast<size_t>(nLength) + 1);
        std::vsnprintf(strOut.data() + nStart, static_cast<size_t>(nLength) + 1, pszFormat, again);
        strOut.resize(nStart + static_cast<size_t>(nLength));
    }
    va_end(again);
    if (strOut.size() == nStart || (strOut.back() != '\n' && strOut.back() != '\r')) strOut += '\n';
    return strOut.size() - nStart;
}

std::string CConfigFile::ComposeText() const
{
    std::string strOut;
    const char chDelimiter = DelimiterChars[0];
    for (const auto& pSection : m_aSections) {
        const bool bComment = !pSection->m_strComment.empty();
        if (bComment) WriteLine(strOut, "\n%s", FormatComment(pSection->m_strComment).c_str());
        if (!pSection->m_strName.empty())
            WriteLine(strOut, "%s[%s]", bComment ? "" : "\n", pSection->m_strName.c_str());
        for (const auto& pKey : pSection->m_aKeys) {
            if (pKey->m_strKey.empty()) continue; // skipped together with its comment
            const char* pszBreak = pKey->m_strComment.empty() ? "" : "\n";
            WriteLine(strOut, "%s%s%s%s%c%s", pszBreak, FormatComment(pKey->m_strComment).c_str(), pszBreak,
                      pKey->m_strKey.c_str(), chDelimiter, pKey->m_strValue.c_str());
        }
    }
    return strOut;
}

bool CConfigFile::Save()
{
    if (CountKeys() == 0 && CountSections() == 0) {
        ReportMessage(ReportLevel::Info, "[CConfigFile::Save] Nothing to save.");
        return false;
    }
    if (m_strFileName.empty()) {
        ReportMessage(ReportLevel::Error, "[CConfigFile::Save] No filename has been set.");
        return false;
    }
    if (!m_strWriteBackBlock.empty()) {
        ReportMessage(ReportLevel::Error, "[CConfigFile::Save] Not written back: %s.", m_strWriteBackBlock.c_str());
        return false;
    }
    // A power cut during the write must leave the old file or the new one
    // whole, never an empty or half-written configuration.
    if (!ReplaceFile949(m_strFileName, ComposeText())) {
        ReportMessage(ReportLevel::Error, "[CConfigFile::Save] Unable to save file. ");
        return false;
    }
    m_bModified = false;
    return true;
}
