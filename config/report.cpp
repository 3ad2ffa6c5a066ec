#include "config/report.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kReportBuffer = 512;

} // namespace

const char* ReportPrefix(ReportLevel nLevel)
{
    switch (nLevel) {
    case ReportLevel::Debug:
        return "<debug> ";
    case ReportLevel::Info:
        return "<info> ";
    case ReportLevel::Warn:
        return "<warn> ";
    case ReportLevel::Error:
        return "<error> ";
    case ReportLevel::Fatal:
        return "<fatal> ";
    case ReportLevel::Critical:
        return "<critical> ";
    }
    return "";
}

std::string ComposeReportV(ReportLevel nLevel, const char* pszFormat, va_list args)
{
    // The text is cut at the buffer's end: the line is dropped anyway, and the
    // line feed is added to the composed line, never past the buffer.
    char szText[kReportBuffer] = {};
    if (pszFormat != nullptr) std::vsnprintf(szText, sizeof(szText), pszFormat, args);
    std::string strLine = ReportPrefix(nLevel);
    const size_t nLength = std::strlen(szText);
    strLine.append(szText, nLength);
    if (nLength == 0 || (szText[nLength - 1] != '\n' && szText[nLength - 1] != '\r')) strLine += '\n';
    return strLine;
}

std::string ComposeReport(ReportLevel nLevel, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::string strLine = ComposeReportV(nLevel, pszFormat, args);
    va_end(args);
    return strLine;
}

void ReportMessage(ReportLevel nLevel, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const std::string strLine = ComposeReportV(nLevel, pszFormat, args);
    va_end(args);
    (void)strLine; // no output is attached to the engine's reports
}
