// Compares a picture with a golden PNG checked into the tests, pixel by pixel. A difference
// names the first differing pixel and writes the actual picture to the test's build folder as
// <name>.actual.png for a person to look at. With PHONESIM_REGENERATE_GOLDENS=1 in the
// environment the golden is (re)written instead (scripts/regenerate_goldens.sh).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "image.h"

// golden_dir: the test data folder holding <name>.png; output_dir: where .actual.png files go.
::testing::AssertionResult matches_golden(const phonesim::RgbaImage& actual, const std::string& golden_dir,
                                          const std::string& name, const std::string& output_dir);
