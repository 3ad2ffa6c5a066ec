// Appending little-endian integers to a byte string, as BMP and WAV headers
// store them.
#pragma once

#include <cstdint>
#include <string>

inline void PutLe16(std::string& out, unsigned n)
{
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>((n >> 8) & 0xFF);
}

inline void PutLe32(std::string& out, std::uint32_t n)
{
    PutLe16(out, n & 0xFFFF);
    PutLe16(out, n >> 16);
}
