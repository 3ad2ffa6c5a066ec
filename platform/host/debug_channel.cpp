/*
 * Turns a wide text into one stamped log line and writes it to a file descriptor. DebugLineText
 * flattens line breaks and converts the text to UTF-8, and Write prefixes it with the local time
 * to the millisecond and ends it with a newline.
 */
#include "platform/host/debug_channel.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/text.h"

std::string DebugLineText(const std::u16string& strText)
{
    std::u16string strBody = strText;
    while (!strBody.empty() && (strBody.back() == u'\r' || strBody.back() == u'\n')) strBody.pop_back();
    std::u16string strLine;
    for (size_t i = 0; i < strBody.size(); ++i) {
        const char16_t ch = strBody[i];
        if (ch == u'\r' || ch == u'\n') {
            // A CR LF pair counts as one break, so "a\r\nb" gives a, one escaped \n, then b.
            if (ch == u'\r' && i + 1 < strBody.size() && strBody[i + 1] == u'\n') ++i;
            strLine += u"\\n";
        } else {
            strLine.push_back(ch);
        }
    }
    return WideToUtf8(strLine);
}

void HostDebugChannel::Write(const std::u16string& strText)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char szStamp[96];
    std::snprintf(szStamp, sizeof szStamp, "%04d-%02d-%02d %02d:%02d:%02d.%03ld ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000);
    // One write per line, so that lines of several programs sharing the
    // terminal's log never interleave inside a line.
    const std::string strLine = szStamp + DebugLineText(strText) + "\n";
    size_t nDone = 0;
    while (nDone < strLine.size()) {
        // A partial write continues from where it stopped and EINTR retries; any other error or a
        // zero count gives up and the rest of the line is lost.
        const ssize_t n = ::write(m_fd, strLine.data() + nDone, strLine.size() - nDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        nDone += static_cast<size_t>(n);
    }
}
