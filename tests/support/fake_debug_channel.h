// The debug channel of the tests: every text written with NKDbgPrintfW is kept,
// one entry per write, until the test clears it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/debug.h"

class FakeDebugChannel : public IDebugChannel {
public:
    FakeDebugChannel();

    void Write(const std::u16string& strText) override;

    const std::vector<std::u16string>& Texts() const { return m_texts; }
    std::vector<std::string> Utf8Texts() const;
    // True when one written text contains the UTF-8 fragment.
    bool Contains(std::string_view strUtf8) const;
    // How many written texts equal the UTF-8 text exactly.
    int CountExact(std::string_view strUtf8) const;
    void Clear() { m_texts.clear(); }

private:
    std::vector<std::u16string> m_texts;
    // TAVO_TEST_DEBUG=1 echoes the texts to stderr while a test runs.
    bool m_bEcho = false;
};
