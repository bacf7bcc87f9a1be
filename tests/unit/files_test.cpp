// Files replaced in one step while other writers and readers race: two copies
// of the program closing at the same moment write the same settings file.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sysutils.h"
#include "support/scratch.h"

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
