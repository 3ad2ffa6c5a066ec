// Crash-safe replacement of a whole file. The terminal loses power at every
// ignition cut, so a file is never rewritten in place: the new bytes go to a
// temporary file in the same folder, are flushed to the disk, and the
// temporary file is renamed over the old one (and the folder flushed), so
// that a power cut leaves either the old file or the new one whole.
#pragma once

#include <string>
#include <string_view>

// Replaces the file at a terminal path in code page 949, resolved beneath the
// device root (a link inside the root is written through to its target; no
// link leads outside). Fails (false, nothing replaced, the last error and
// errno set) where creating or truncating the file for writing would fail: a
// missing or unwritable folder, a file that cannot be opened for writing, a
// folder, a FIFO or a device. A failed write or flush leaves the old file as
// it was. The replaced file keeps its mode and, where allowed, its owner.
// Temporary files that a killed writer left for the same file are removed.
bool ReplaceFile949(const std::string& strPath949, std::string_view bytes);

// The temporary file name a writer of this process uses for a file name:
// short, whatever the length of the name.
std::string TemporaryFileName(std::string_view strName);
