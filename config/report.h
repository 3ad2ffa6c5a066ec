// The INI engine's diagnostic reports. Every condition the engine notices is
// composed into one report line (level prefix + text) and dropped: no output
// is attached, and callers learn of failures only from return values.
#pragma once

#include <cstdarg>
#include <string>

enum class ReportLevel : int {
    Debug = 0,
    Info = 1,
    Warn = 2,
    Error = 3,
    Fatal = 4,
    Critical = 5,
};

// "<info> " and the like; empty for a value outside the table.
const char* ReportPrefix(ReportLevel nLevel);

// The report line: the prefix, the text formatted into 512 bytes (a longer
// text is cut there), and a line feed unless the text ends with a line feed or
// a carriage return.
std::string ComposeReportV(ReportLevel nLevel, const char* pszFormat, va_list args);
std::string ComposeReport(ReportLevel nLevel, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

// Composes the report line and drops it.
void ReportMessage(ReportLevel nLevel, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
