// Whole files: read at the length they have or in chunks, and replaced in one
// step while other writers and readers race (two copies of the program
// closing at the same moment write the same settings file).
#include "platform/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sysutils.h"
#include "support/scratch.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

TEST(WriteFileAtomically, RacingWritersAllSucceedAndReadersOnlyEverSeeAWholeFile) {
  const std::string folder = ScratchFile("atomic");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string target = folder + "/tessellite.dat";
  // Different lengths and bytes, so that any mix of the two shows.
  const std::vector<uint8_t> first(5000, 'a'), second(7, 'b');
  WriteFileAtomically(target, first, true);

  std::atomic<bool> writing{true};
  std::atomic<int> whole_reads{0}, torn_reads{0};
  std::thread reader([&] {
    while (writing) {
      try {
        const std::vector<uint8_t> seen = ReadFileBytes(target);
        ++(seen == first || seen == second ? whole_reads : torn_reads);
      } catch (const Exception&) {
        // Only whole files are of interest here.
      }
      // A copy of the program reads the file once, as it starts; one that
      // held it open all the time would keep Windows from replacing it at all.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::mutex lock;
  std::vector<std::string> failures;
  const auto writer = [&](const std::vector<uint8_t>& bytes) {
    for (int i = 0; i < 100; ++i) {
      try {
        WriteFileAtomically(target, bytes, true);
      } catch (const Exception& e) {
        std::lock_guard<std::mutex> guard(lock);
        failures.push_back(e.Message());
      }
    }
  };
  std::thread one(writer, first), other(writer, second);
  one.join();
  other.join();
  writing = false;
  reader.join();

  EXPECT_TRUE(failures.empty()) << failures.size() << " writes failed, the first: " << failures.front();
  EXPECT_EQ(torn_reads, 0);
  EXPECT_GT(whole_reads, 0);
  const std::vector<uint8_t> last = ReadFileBytes(target);
  EXPECT_TRUE(last == first || last == second);
  // Nothing of the writers' own files is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A file is read at the length it has; one without a length (a pipe) in
// chunks, into a block that grows as they come.
TEST(ReadFileBlock, ReadsFilesWithAndWithoutALength) {
  std::vector<uint8_t> bytes(200001);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  for (const std::vector<uint8_t>& content : {std::vector<uint8_t>(), bytes}) {
    const std::string file = ScratchFile("whole.bin");
    WriteFileBytes(file, content);
    const TBlockArray<uint8_t> read = ReadFileBlock(file);
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.end()), content);
  }
#ifndef _WIN32
  const std::string pipe = ScratchFile("pipe");
  fs::remove(pipe);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&] {
    std::ofstream(pipe, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  });
  const TBlockArray<uint8_t> read = ReadFileBlock(pipe);
  writer.join();
  EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.end()), bytes);
#endif
}
