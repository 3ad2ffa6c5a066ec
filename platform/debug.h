// The debug channel: free-form wide text, no reply.
#pragma once

#include <string>

#include "platform/wintypes.h"

class IDebugChannel {
public:
    virtual ~IDebugChannel() = default;
    virtual void Write(const std::u16string& strText) = 0;
};

// printf-style, with a wide format: %s takes a wide text, %hs an 8-bit one.
void NKDbgPrintfW(const WCHAR* pszFormat, ...);
