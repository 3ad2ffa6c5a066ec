// Writing what a device context shows to a PNG file: previews of the screens
// and the images that tests compare.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The context's current surface (its selected bitmap for a memory context)
// to a PNG at a host path. False when the context or the file fails.
bool SaveSurfacePng(HDC hDC, const std::string& strHostPath);
