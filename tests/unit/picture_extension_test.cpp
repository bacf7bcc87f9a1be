#include <gtest/gtest.h>

#include "clipboard_files/picture_extension.h"

TEST(PictureExtension, AcceptsRegisteredExtensionsAndTheirBeginnings) {
  const struct {
    const char* name;
    bool accepted;
  } cases[] = {
      {"photo.png", true},
      {"PHOTO.PNG", true},
      {"C:\\pics\\scan.TiFf", true},
      {"shot.jpe", true},
      {"shot.jp", true},
      {"shot.p", true},
      {"ends with dot.", true},
      {"notes.txt", false},
      {"picture.pngx", false},
      {"noextension", false},
      {"C:\\dir.png\\file", false},
      {"C:name.bmp", true},
      {"D:.png\\x", false},
      {"", false},
      {"archive.tar.gz", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPictureFileName(c.name), c.accepted) << c.name;
}
