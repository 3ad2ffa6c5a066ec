// Crash-safe replacement of a whole file. The terminal loses power at every
// ignition cut, so a file is never rewritten in place: the new bytes go to a
// temporary file in the same folder, are flushed to the disk, and the
// temporary file is renamed over the old one (and the folder flushed), so
// that a power cut leaves either the old file or the new one whole.
#pragma once

#include <string>
#include <string_view>

// Fails (false, nothing replaced, the last error set) where creating or
// truncating the file for writing would fail: a missing or unwritable folder,
// a file that cannot be opened for writing, a directory. A failed write or
// flush leaves the old file as it was. The replaced file keeps its mode and,
// where allowed, its owner; a symbolic link is written through to its target.
bool ReplaceFileContents(const std::string& strHostPath, std::string_view bytes);

// The same for a terminal path in code page 949 (resolved under the device root).
bool ReplaceFile949(const std::string& strPath949, std::string_view bytes);
