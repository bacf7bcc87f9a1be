// Scratch files for tests that need a file on disk: a folder of this test
// process below the system's temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

#ifdef _WIN32
#include <process.h>
#define TSL_TEST_PID _getpid()
#else
#include <unistd.h>
#define TSL_TEST_PID getpid()
#endif

// The path of `name` in this process's scratch folder (created when needed).
inline std::string ScratchFile(const std::string& name) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tessellite-test-" + std::to_string(TSL_TEST_PID));
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

// `bytes` written to the scratch file `name` for another reader to open; its path.
inline std::string ScratchCopy(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = ScratchFile(name);
  WriteFileBytes(path, bytes);
  return path;
}
