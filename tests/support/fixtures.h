// Paths of the test pictures in tests/fixtures.
#pragma once

#include <string>

// A file below the fixtures folder, e.g. Fixture("bmp/bmpsuite/g/rgb24.bmp").
inline std::string Fixture(const std::string& relative) {
#ifdef _WIN32
  // Wine maps the Unix root to drive Z:.
  return std::string("Z:") + TSL_FIXTURES_DIR + "/" + relative;
#else
  return std::string(TSL_FIXTURES_DIR) + "/" + relative;
#endif
}
