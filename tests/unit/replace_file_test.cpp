// Saving over a file with a failure, or a crash, at every step: afterwards the
// old file or the new one is whole at the name, a move that fails keeps the
// new one whole beside it and says where, and nothing else is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/sysutils.h"
#include "support/scratch.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// What the hook throws to abandon a save as a crash would: no Exception, so
// that nothing on its way catches it.
struct Crash {};

enum class Ending { kNone, kFails, kCrashes };

// The steps in their order, and the error each one's failure reports.
const struct {
  ReplaceStep step;
  const char* name;
  const char* error;
} kSteps[] = {
    {ReplaceStep::kCreate, "create", "Cannot create file"},
    {ReplaceStep::kRoom, "room", "Write error in"},
    {ReplaceStep::kWrite, "write", "Write error in"},
    {ReplaceStep::kSize, "size", "Write error in"},
    {ReplaceStep::kAttributes, "attributes", "Cannot create file"},
    {ReplaceStep::kFlush, "flush", "Write error in"},
    {ReplaceStep::kName, "name", "Cannot create file"},
    {ReplaceStep::kMove, "move", "Cannot create file"},
};

// The hook for as long as the object lives: `ending` at `step`. Every step
// first leaves an unrelated error behind, so that a message giving a stale
// reason shows.
class InjectedEnding {
 public:
  InjectedEnding(ReplaceStep step, Ending ending) {
    SetReplaceStepHook([this, step, ending](ReplaceStep now) {
#ifdef _WIN32
      SetLastError(ERROR_FILE_NOT_FOUND);
#else
      errno = ENOENT;
#endif
      if (now != step || ending == Ending::kNone) return false;
      reached_ = true;
      if (ending == Ending::kCrashes) throw Crash();
      return ending == Ending::kFails;
    });
  }
  ~InjectedEnding() { SetReplaceStepHook(nullptr); }
  InjectedEnding(const InjectedEnding&) = delete;
  InjectedEnding& operator=(const InjectedEnding&) = delete;
  bool Reached() const { return reached_; }

 private:
  bool reached_ = false;
};

// The reason a failed step gives.
std::string WriteFaultText() {
  WriteFault();
  return LastSystemErrorText();
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace

TEST(ReplacingAFile, AFailureOrACrashAtAnyStepLeavesTheOldFileOrTheNewOneWhole) {
  const std::string folder = ScratchFile("replacing");
  const std::string target = folder + "/picture.bin";
  const std::vector<uint8_t> old_bytes(3001, 'o');
  std::vector<uint8_t> new_bytes(70000);
  for (size_t i = 0; i < new_bytes.size(); ++i) new_bytes[i] = static_cast<uint8_t>(i * 13 + i / 251);
  const std::string fault = WriteFaultText();

  // Saving gives the new file what was set on the old one and keeps it when
  // it cannot be moved into place; the settings, which the program writes
  // again, do neither.
  const struct {
    const char* name;
    std::function<void(const std::vector<uint8_t>&)> write;
    bool saving;
  } writers[] = {
      {"saving", [&](const std::vector<uint8_t>& bytes) { WriteFileReplacing(target, bytes); }, true},
      {"settings", [&](const std::vector<uint8_t>& bytes) { WriteFileAtomically(target, bytes, false); }, false}};
  struct Case {
    ReplaceStep step;
    const char* step_name;
    const char* error;
    Ending ending;
    std::vector<uint8_t> bytes;
  };
  // Saving nothing at all over a file works too.
  std::vector<Case> cases{{ReplaceStep::kCreate, "none", "", Ending::kNone, new_bytes},
                          {ReplaceStep::kCreate, "none, nothing to save", "", Ending::kNone, {}}};
  for (const auto& s : kSteps)
    for (const Ending ending : {Ending::kFails, Ending::kCrashes})
      cases.push_back({s.step, s.name, s.error, ending, new_bytes});

  for (const auto& writer : writers) {
    for (const bool old_exists : {true, false}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << writer.name << (old_exists ? ", over a file" : ", no file") << ", step "
                                        << c.step_name
                                        << (c.ending == Ending::kCrashes ? " crashes"
                                            : c.ending == Ending::kFails ? " fails"
                                                                         : ""));
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (old_exists) WriteFileBytes(target, old_bytes);
        std::string message;
        bool crashed = false, reached = false;
        {
          const InjectedEnding injected(c.step, c.ending);
          try {
            writer.write(c.bytes);
          } catch (const Exception& e) {
            message = e.Message();
          } catch (const Crash&) {
            crashed = true;
          }
          reached = injected.Reached();
        }
        const bool taken = c.ending != Ending::kNone && (c.step != ReplaceStep::kAttributes || writer.saving);
        ASSERT_EQ(reached, taken) << "each step is taken";

        std::vector<std::string> others = Listing(folder);
        const auto at_target = std::find(others.begin(), others.end(), "picture.bin");
        const bool target_there = at_target != others.end();
        std::vector<uint8_t> at_name;
        if (target_there) {
          at_name = ReadFileBytes(target);
          others.erase(at_target);
        }
        if (!taken) {
          EXPECT_EQ(message, "");
          EXPECT_EQ(at_name, c.bytes);
          EXPECT_TRUE(others.empty());
          continue;
        }
        // The old file as it was, or still no file.
        EXPECT_EQ(target_there, old_exists);
        EXPECT_TRUE(at_name == (old_exists ? old_bytes : std::vector<uint8_t>())) << "the old file was changed";
        EXPECT_EQ(crashed, c.ending == Ending::kCrashes);
        // What stays beside it: the new file, whole, when the move failed and
        // it is kept, or when a kill came between its naming and the move.
        const bool stuck = c.step == ReplaceStep::kMove && (c.ending == Ending::kCrashes || writer.saving);
        ASSERT_EQ(others.size(), stuck ? 1u : 0u);
        if (stuck) {
          EXPECT_TRUE(ReadFileBytes(folder + "/" + others[0]) == new_bytes) << "the kept file is not whole";
        }
        if (c.ending == Ending::kCrashes) continue;

        EXPECT_EQ(message.rfind(std::string(c.error) + " \"" + target + "\". " + fault, 0), 0u) << message;
        if (stuck) {
          const std::string kept = (fs::path(folder) / others[0]).string();
          const std::string sentence = "The complete new file is kept as \"" + kept + "\".";
          EXPECT_EQ(message.substr(message.size() - std::min(message.size(), sentence.size())), sentence) << message;
        }
      }
    }
  }
}

// A write the system reports done with nothing written gives a reason of its
// own, not whatever an earlier call left behind.
TEST(ReplacingAFile, AWriteOfNothingReportedDoneIsAWriteFault) {
  const std::string name = ScratchFile("nothing-written.bin");
  FileHandle file(CreateOrTruncate(name));
  ASSERT_TRUE(file);
  const uint8_t byte = 1;
#ifdef _WIN32
  SetLastError(ERROR_FILE_NOT_FOUND);
#else
  errno = ENOENT;
#endif
  size_t put = 99;
  EXPECT_FALSE(WriteSome(file, &byte, 0, &put));
  EXPECT_EQ(put, 0u);
  EXPECT_EQ(LastSystemErrorText(), WriteFaultText());
}
