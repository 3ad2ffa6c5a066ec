// Mock screens composed from the pictures as written to a device tree and
// decoded again by the launcher's own decoders, to judge the art as a whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/tavo-mkdevice/art.h"

// Writes home_*.png, popup_*.png and sheet.png into outDir.
bool WritePreview(const std::filesystem::path& root, const std::vector<ItemArt>& items,
                  const std::filesystem::path& outDir, std::string* pError);
