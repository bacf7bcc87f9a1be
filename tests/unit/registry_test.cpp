#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/picture.h"
#include "platform/sysutils.h"

TEST(PictureFormats, MaskListsEveryRegistrationNewestFirst) {
  // WebP and AVIF, registered last, come first; the 51 registrations before
  // them keep their order and their 309 characters.
  const std::string mask = PictureFileMask();
  const std::string newest = "*.avif;*.webp;";
  const std::string older =
      "*.png;*.gif;*.jpc;*.j2k;*.jp2;*.png;*.psp;*.cut;*.gif;*.pcd;*.pic;*.cel;*.pbm;*.pgm;*.ppm;*.pdd;"
      "*.psd;*.bw;*.rgb;*.rgba;*.sgi;*.rla;*.rpf;*.scr;*.pcc;*.pcx;*.eps;*.fax;*.tif;*.tiff;*.icb;*.tga;"
      "*.vda;*.vst;*.win;*.dib;*.rle;*.jpeg;*.jpe;*.jpg;*.jfif;*.emf;*.wmf;*.ico;*.bmp;*.jpg;*.jpeg;"
      "*.bmp;*.ico;*.emf;*.wmf";
  EXPECT_EQ(mask, newest + older);
  EXPECT_EQ(older.size(), 309u);
  // The picture-extension test searches these 309 characters as they were.
  EXPECT_EQ(FileFormats().Mask(ExtensionMatch::kInMask), older);
  EXPECT_EQ(FileFormats().Mask(ExtensionMatch::kWhole), "*.avif;*.webp");
  EXPECT_EQ(FileFormats().Entries().size(), 53u);
}

TEST(PictureFormats, TheNewestRegistrationOfAnExtensionDecides) {
  const struct {
    const char* extension;
    const char* class_name;
  } cases[] = {{"gif", "TGIFImage"},  {"PNG", "TPNGObject"},      {"jpg", "TJPEGImage"},    {"bmp", "TBitmap"},
               {"rle", "TBitmap"},    {"jp2", "TJpeg2000Bitmap"}, {"Tga", "TTargaGraphic"}, {"emf", "TMetafile"},
               {"ico", "TIcon"},      {"bw", "TSGIGraphic"},      {"cut", "TCUTGraphic"},   {"WebP", "TWebPImage"},
               {"avif", "TAVIFImage"}};
  for (const auto& c : cases) {
    const TFileFormat* format = FileFormats().Find(c.extension);
    ASSERT_NE(format, nullptr) << c.extension;
    EXPECT_EQ(format->ClassName, c.class_name) << c.extension;
  }
  EXPECT_EQ(FileFormats().Find("jp"), nullptr);
  EXPECT_EQ(FileFormats().Find(""), nullptr);
}

// The program registers the same decoder twice for an extension, so the names
// above are all that tells its entries apart: here each entry makes a graphic
// of its own width, and loading a file shows which one was asked.
TEST(PictureFormats, TheNewestRegistrationLoadsTheFile) {
  struct Swapped {
    TFileFormatsList kept = std::move(FileFormats());
    Swapped() { FileFormats() = TFileFormatsList(); }
    ~Swapped() { FileFormats() = std::move(kept); }
  } swapped;
  auto of_width = [](int width) {
    return [width](const std::string&) {
      auto bitmap = std::make_unique<TBitmap>();
      bitmap->SetSize(width, 1);
      return std::unique_ptr<TGraphic>(std::move(bitmap));
    };
  };
  FileFormats().Add("xyz", "oldest", "TOld", of_width(1));
  FileFormats().Add("abc", "other", "TOther", of_width(2));
  FileFormats().Add("XYZ", "newest", "TNew", of_width(3));
  FileFormats().Add("xy", "shorter", "TShort", of_width(4));
  const struct {
    const char* name;
    int width;
  } cases[] = {{"picture.xyz", 3}, {"C:\\a.b\\PICTURE.Xyz", 3}, {"picture.abc", 2}, {"picture.xy", 4}};
  for (const auto& c : cases) {
    TPicture picture;
    picture.LoadFromFile(c.name);
    ASSERT_NE(picture.Graphic(), nullptr) << c.name;
    EXPECT_EQ(picture.Graphic()->Width(), c.width) << c.name;
  }
}

TEST(PictureFormats, UnknownExtensionsFailWithTheRegistryMessage) {
  TPicture picture;
  for (const char* name : {"picture.jp", "notes.txt", "noextension"}) {
    try {
      picture.LoadFromFile(name);
      FAIL() << name;
    } catch (const Exception& e) {
      std::string ext = ExtractFileExt(name);
      if (!ext.empty()) ext.erase(0, 1);
      EXPECT_EQ(e.Message(), "Unknown picture file extension (." + ext + ")");
    }
  }
  EXPECT_EQ(picture.Graphic(), nullptr);
}

TEST(PictureFormats, NothingLoadsFromARegistryTheStartDidNotFill) {
  // Not "Unknown picture file extension" for every file: a start that forgot
  // to register the formats says so.
  struct Emptied {
    TFileFormatsList kept = std::move(FileFormats());
    Emptied() { FileFormats() = TFileFormatsList(); }
    ~Emptied() { FileFormats() = std::move(kept); }
  } emptied;
  TPicture picture;
  for (const auto& load : std::initializer_list<std::function<void()>>{[&] { picture.LoadFromFile("picture.png"); },
                                                                       [] { PictureFileMask(); }}) {
    try {
      load();
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "No picture formats are registered");
    }
  }
}
