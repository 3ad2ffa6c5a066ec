// The debug channel on a Linux machine: one line per text on stderr (or
// another descriptor), stamped with the local time.
#pragma once

#include <string>

#include "platform/debug.h"

class HostDebugChannel : public IDebugChannel {
public:
    explicit HostDebugChannel(int fd = 2) : m_fd(fd) {}
    void Write(const std::u16string& strText) override;

private:
    int m_fd;
};

// The text of one line: trailing CR and LF removed, an inner line break
// (CR LF, LF or CR) shown as the two characters "\n", so that one text stays
// one line of the log.
std::string DebugLineText(const std::u16string& strText);
