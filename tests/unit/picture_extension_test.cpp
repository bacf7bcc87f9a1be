#include <gtest/gtest.h>

#include "clipboard_files/picture_extension.h"

// The formats the program has always read pass by any piece of their mask,
// their beginnings among them; WebP and AVIF pass only whole, so the names of
// other files that begin like them (a video, a library) are not taken for
// pictures.
TEST(PictureExtension, AcceptsRegisteredExtensionsAndTheBeginningsOfTheOlderOnes) {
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
      {"scan.ti", true},
      {"ends with dot.", true},
      {"listed.png;", true},  // ".png;" occurs in the mask too
      {"drawing.w", true},    // the beginning of ".wmf" and ".win" as well as of ".webp"
      {"notes.txt", false},
      {"picture.pngx", false},
      {"noextension", false},
      {"C:\\dir.png\\file", false},
      {"C:name.bmp", true},
      {"D:.png\\x", false},
      {"", false},
      {"archive.tar.gz", false},
      // The newer formats: whole, in any case.
      {"photo.webp", true},
      {"photo.avif", true},
      {"PHOTO.AVIF", true},
      {"C:\\web.pics\\photo.WebP", true},
      // Their beginnings and longer names are other files.
      {"movie.avi", false},
      {"MOVIE.AVI", false},
      {"clip.av", false},
      {"libfoo.a", false},
      {"x.we", false},
      {"x.web", false},
      {"listed.webp;", false},
      {"photo.avifs", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPictureFileName(c.name), c.accepted) << c.name;
}
