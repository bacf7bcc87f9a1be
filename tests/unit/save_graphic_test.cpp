/*
 * Checks SaveGraphicToFile. The file extension, in any case, picks the encoder, and the written
 * bytes must carry that format's leading bytes; other extensions throw a message naming the
 * extension and the writable list, and nothing is written. Saves must leave no temporary file,
 * must keep an old file intact when encoding or creation fails, and when replacing must put a new
 * file under the name while keeping its attributes, permissions and, as root, its owner. Each test
 * works in its own emptied scratch folder and counts entries with Listing to catch leftovers.
 */
#include "clipboard_files/save_graphic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "codecs/bmp.h"
#include "image/bitmapstuff.h"
#include "platform/files.h"
#include "platform/sysutils.h"
#include "support/readers.h"
#include "support/scratch.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// An empty folder of its own for each test, so leftovers show.
std::string Folder(const std::string& name) {
  // Removing first clears files left by an earlier run, so the directory counts below see only
  // this test's files.
  const std::string folder = ScratchFile("save-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  // Entries come in whatever order the filesystem gives, so only sizes or single-entry lists are
  // compared.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// Returns the exception message, or an empty string when the save succeeds.
std::string SaveError(const TBitmap& bitmap, const std::string& name) {
  try {
    SaveGraphicToFile(bitmap, name);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

PBitmap Picture() {
  PBitmap b = CreateBitmap24(7, 5, RGBColor(10, 200, 30));
  // Byte 3 of row 2 is the first channel of pixel 1, so the picture is not a single colour.
  b->ScanLine(2)[3] = 99;
  return b;
}

// Must appear word for word in every refused-extension message.
const char kWritable[] = ".bmp, .jpg, .png, .gif or .emf";

}  // namespace

TEST(SaveGraphic, TheExtensionChoosesTheFormatWhateverItsCase) {
  const std::string folder = Folder("formats");
  PBitmap b = Picture();
  struct Case {
    const char* name;
    std::string magic;
    size_t at;
  };
  // Each case gives the format's expected leading bytes and the offset where they sit; the EMF
  // mark lies 40 bytes in. j.x.Emf checks that only the last extension counts.
  const Case cases[] = {{"a.bmp", "BM", 0},
                        {"b.BMP", "BM", 0},
                        {"c.jpg", "\xFF\xD8\xFF", 0},
                        {"photo.JPG", "\xFF\xD8\xFF", 0},
                        {"e.jpeg", "\xFF\xD8\xFF", 0},
                        {"f.Png", "\x89PNG", 0},
                        {"g.gif", "GIF8", 0},
                        {"h.GIF", "GIF8", 0},
                        {"i.emf", " EMF", 40},
                        {"j.x.Emf", " EMF", 40}};
  for (const Case& c : cases) {
    const std::string path = folder + "/" + c.name;
    SaveGraphicToFile(*b, path);
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), c.at + c.magic.size()) << c.name;
    EXPECT_EQ(std::string(bytes.begin() + long(c.at), bytes.begin() + long(c.at + c.magic.size())), c.magic) << c.name;
  }
  // One entry per case means no temporary file survived.
  EXPECT_EQ(Listing(folder).size(), std::size(cases));  // no temporary files left
}

TEST(SaveGraphic, OtherExtensionsAreAClearErrorAndWriteNothing) {
  const std::string folder = Folder("unknown");
  PBitmap b = Picture();
  // A file already named like a refused target must keep its bytes.
  WriteFileBytes(folder + "/old.tif", {1, 2, 3});
  struct Case {
    const char* name;
    const char* shown;
  };
  // x.jpe is refused although .jpg and .jpeg are written, and a name without a dot is reported as
  // having no extension.
  for (const Case& c : {Case{"old.tif", "\".tif\""}, Case{"x.jpg.txt", "\".txt\""}, Case{"x.jpe", "\".jpe\""},
                        Case{"noext", "no extension"}}) {
    const std::string message = SaveError(*b, folder + "/" + c.name);
    EXPECT_NE(message.find(c.shown), std::string::npos) << message;
    EXPECT_NE(message.find(kWritable), std::string::npos) << message;
  }
  EXPECT_EQ(Listing(folder), std::vector<std::string>{"old.tif"});
  EXPECT_EQ(ReadFileBytes(folder + "/old.tif"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(SaveGraphic, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  const std::string folder = Folder("failed");
  const std::string target = folder + "/picture.png";
  WriteFileBytes(target, {7, 7, 7});
  TBitmap empty;  // the encoder refuses it
  EXPECT_NE(SaveError(empty, target), "");
  EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{7, 7, 7}));
  EXPECT_EQ(Listing(folder), std::vector<std::string>{"picture.png"});

  // A folder by the target's name cannot be replaced.
  fs::create_directories(folder + "/taken.gif");
  // Creating the file fails on a directory; the message names the file, and nothing new appears
  // (picture.png and the folder make 2).
  const std::string taken = SaveError(*Picture(), folder + "/taken.gif");
  EXPECT_NE(taken.find("Cannot create file"), std::string::npos) << taken;
  EXPECT_NE(taken.find("taken.gif"), std::string::npos) << taken;
  EXPECT_EQ(Listing(folder).size(), 2u);

#ifdef _WIN32
  // A read-only file is not replaced.
  const std::string kept = folder + "/kept.bmp";
  WriteFileBytes(kept, {8, 8});
  // The attribute is cleared straight after the save, before any check, so Folder can still remove
  // the file on a later run.
  SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_READONLY);
  const std::string read_only = SaveError(*Picture(), kept);
  SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(read_only.rfind("Cannot create file \"" + kept + "\"", 0), 0u) << read_only;
  EXPECT_EQ(ReadFileBytes(kept), (std::vector<uint8_t>{8, 8}));
  EXPECT_EQ(Listing(folder).size(), 3u);
#endif

  const std::string missing = SaveError(*Picture(), folder + "/no such folder/picture.bmp");
  EXPECT_NE(missing.find("Cannot create file \"" + folder + "/no such folder/picture.bmp\""), std::string::npos)
      << missing;
}

TEST(SaveGraphic, SavingOverAFileReplacesIt) {
  const std::string folder = Folder("replace");
  const std::string target = folder + "/picture.bmp";
  WriteFileBytes(target, std::vector<uint8_t>(5000, 1));
  PBitmap b = Picture();
  SaveGraphicToFile(*b, target);
  EXPECT_EQ(ReadFileBytes(target), EncodeBmp(*b));
  EXPECT_EQ(Listing(folder).size(), 1u);
}

TEST(SaveGraphic, SavingOverAFileKeepsWhatWasSetOnIt) {
  const std::string folder = Folder("in-place");
  const std::string target = folder + "/picture.bmp", link = folder + "/link.bmp";
  PBitmap b = Picture();
  // Shorter and longer than the new file: neither leaves a trace in it.
  for (const size_t old_size : {size_t(5000), size_t(3)}) {
    SCOPED_TRACE(old_size);
    fs::remove(link);
    fs::remove(target);
    const std::vector<uint8_t> old_bytes(old_size, 1);
    WriteFileBytes(target, old_bytes);
    // The second name, a hard link, shows whether the old file was rewritten or the name was given
    // a new one.
    fs::create_hard_link(target, link);
#ifdef _WIN32
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN);
#else
    // Owner read-write plus group read must carry over to the new file.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Another owner is kept where the saver may give it (root).
    const bool may_give_owner = geteuid() == 0;
    if (may_give_owner) {
      ASSERT_EQ(chown(target.c_str(), 4321, 4322), 0);
    }
#endif
    SaveGraphicToFile(*b, target);
    EXPECT_EQ(ReadFileBytes(target), EncodeBmp(*b));
    // The new file takes the name; the other name keeps the old file.
    EXPECT_EQ(ReadFileBytes(link), old_bytes);
#ifdef _WIN32
    EXPECT_TRUE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_HIDDEN);
#else
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    if (may_give_owner) {
      EXPECT_EQ(std::make_pair(info.st_uid, info.st_gid), std::make_pair(uid_t(4321), gid_t(4322)));
    }
#endif
    // Two entries, target and link: no temporary file remains.
    EXPECT_EQ(Listing(folder).size(), 2u);
  }
}

TEST(SaveGraphic, PillowReadsTheBitmapFileExactly) {
  TSL_SKIP_WITHOUT_READERS();
  const std::string folder = Folder("bmp");
  PBitmap rgb = Picture();
  PBitmap palette = Picture();
  palette->SetPixelFormat(TPixelFormat::pf8bit);
  // Covers a 24-bit and an 8-bit palette bitmap; the bits per pixel in the file name keep the two
  // files apart. Pillow must report a BMP and read exactly the pixels that ToRgb gives.
  for (const TBitmap* b : {rgb.get(), palette.get()}) {
    const std::string path = folder + "/p" + std::to_string(b->BitsPerPixel()) + ".bmp";
    SaveGraphicToFile(*b, path);
    std::string info;
    const RgbImage read = PillowDecode(path, &info);
    EXPECT_EQ(info.substr(0, 4), "BMP ");
    EXPECT_TRUE(read.rgb == ToRgb(*b).rgb) << b->BitsPerPixel();
  }
}
