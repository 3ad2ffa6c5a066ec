// Golden images: a screen compared with a stored PNG under tests/ui/golden
// with a small tolerance. A mismatch (or a missing golden) writes the actual
// image and a diff next to the test output (build/screens/golden/); with
// TAVO_UPDATE_GOLDEN=1 in the environment the actual image becomes the golden.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/wintypes.h"
#include "tests/support/test_platform.h"

namespace screens_test {

::testing::AssertionResult MatchesGolden(TestDevice& device, HDC hScreen, const std::string& strName);

} // namespace screens_test
