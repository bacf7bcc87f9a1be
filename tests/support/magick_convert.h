// ImageMagick's reading of a picture file changed by extra options (turned
// upright, negated, without alpha), saved as a PNG for ExpectMatchesMagick.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch.h"

// The PNG's path; `output` is the PNG flavour, "PNG24" (no alpha) or "PNG32".
// Under Windows the file itself: the comparison is skipped there anyway.
inline std::string MagickConverted(const std::string& path, const std::string& options,
                                   const std::string& output = "PNG24") {
#ifdef _WIN32
  (void)options, (void)output;
  return path;
#else
  const std::string png = ScratchFile(std::filesystem::path(path).filename().string() + ".png");
  const std::string command = "convert '" + path + "' " + options + " '" + output + ":" + png + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return png;
#endif
}
