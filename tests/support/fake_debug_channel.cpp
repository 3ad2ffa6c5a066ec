/*
 * Records each write in order, echoes it to stderr as UTF-8 when asked, and answers queries by
 * converting the UTF-8 argument to UTF-16 before comparing.
 */
#include "tests/support/fake_debug_channel.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text.h"

FakeDebugChannel::FakeDebugChannel()
{
    const char* pszEcho = std::getenv("TAVO_TEST_DEBUG");
    // Any non-empty value not starting with '0' turns echo on: "yes" does, while "0" and "00" do
    // not.
    m_bEcho = pszEcho != nullptr && *pszEcho != 0 && *pszEcho != '0';
}

void FakeDebugChannel::Write(const std::u16string& strText)
{
    m_texts.push_back(strText);
    if (m_bEcho) std::fprintf(stderr, "[debug] %s\n", WideToUtf8(strText).c_str());
}

std::vector<std::string> FakeDebugChannel::Utf8Texts() const
{
    std::vector<std::string> texts;
    texts.reserve(m_texts.size());
    for (const std::u16string& strText : m_texts) texts.push_back(WideToUtf8(strText));
    return texts;
}

bool FakeDebugChannel::Contains(std::string_view strUtf8) const
{
    const std::u16string strWanted = Utf8ToWide(strUtf8);
    for (const std::u16string& strText : m_texts) {
        if (strText.find(strWanted) != std::u16string::npos) return true;
    }
    return false;
}

int FakeDebugChannel::CountExact(std::string_view strUtf8) const
{
    const std::u16string strWanted = Utf8ToWide(strUtf8);
    int nCount = 0;
    for (const std::u16string& strText : m_texts) {
        // Whole-text equality, unlike Contains, so a text with a trailing newline is not counted.
        if (strText == strWanted) ++nCount;
    }
    return nCount;
}
