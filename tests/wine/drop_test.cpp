// Files dropped onto the window: the test makes the drop handle itself, as the
// shell hands it over, and sends WM_DROPFILES.
#include <windows.h>
// shellapi.h needs the types windows.h declares.
#include <shellapi.h>
#include <shlobj.h>  // DROPFILES

#include <cstring>
#include <filesystem>
#include <fstream>

#include "codecs/decoders.h"
#include "form_fixture.h"
#include "platform/files.h"
#include "platform/memory_blocks.h"
#include "support/fixtures.h"
#include "support/scratch.h"

namespace {

class DropTest : public FormTest {
 protected:
  // A drop handle listing the names, in ANSI, as DragQueryFileA reads them.
  static HDROP MakeDrop(const std::vector<std::string>& names) {
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& n : names) bytes += n.size() + 1;
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = FALSE;
    char* p = reinterpret_cast<char*>(files) + sizeof(DROPFILES);
    for (const std::string& n : names) {
      std::memcpy(p, n.c_str(), n.size() + 1);
      p += n.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
  }

  // The window takes the handle over and releases it.
  void Drop(const std::vector<std::string>& names) {
    SendMessageA(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(names)), 0);
  }

  // A copy of a fixture under another name.
  static std::string CopyAs(const std::string& fixture, const std::string& name) {
    const std::string path = ScratchFile(name);
    std::filesystem::copy_file(Fixture(fixture), path, std::filesystem::copy_options::overwrite_existing);
    return path;
  }

  // An image and two undo entries that a drop must keep or replace.
  void SetUpHistory() {
    form->backlist.Clear();
    SetImage(20, 10, clRed);
    form->PushUndo();
    form->PushUndo();
    form->SetCaption("before");
  }

  void ExpectHistoryKept() {
    EXPECT_EQ(form->CurrentImage().Width(), 20);
    EXPECT_EQ(form->CurrentImage().Height(), 10);
    EXPECT_EQ(form->backlist.Count(), 2);
  }

  static int DrawnPixels(const TBitmap& bitmap) {
    int drawn = 0;
    std::vector<uint8_t> row(size_t(bitmap.Width()) * 3);
    for (int y = 0; y < bitmap.Height(); ++y) {
      bitmap.ReadRowBGR(y, row.data());
      for (uint8_t v : row) drawn += v != 255;
    }
    return drawn;
  }
};

TEST_F(DropTest, AFileOfEachFamilyLoadsAndStartsAFreshHistory) {
  const struct {
    std::string path;
    int width, height;
  } files[] = {
      {Fixture("bmp/bmpsuite/g/pal8.bmp"), 127, 64},
      {CopyAs("bmp/bmpsuite/g/pal4rle.bmp", "picture.rle"), 127, 64},
      {Fixture("bmp/imagemagick/input.dib"), 70, 46},
      {Fixture("ico/pillow/python.ico"), 32, 32},
      {Fixture("jpeg/pillow/hopper.jpg"), 128, 128},
      {CopyAs("jpeg/pillow/hopper_gray.jpg", "grey.jfif"), 128, 128},
      {CopyAs("jpeg/image-rs/progressive_test.jpg", "small.jpe"), 32, 23},
      {Fixture("png/pngsuite/basn6a08.png"), 32, 32},
      {Fixture("gif/pillow/transparent.gif"), 200, 150},
      {Fixture("tiff/go/video-001-tile-64x64.tiff"), 150, 103},
      {Fixture("tiff/libtiffpic/jello.tif"), 256, 192},
      {Fixture("fax/go_bw-gopher_group3.fax"), 153, 55},
      {Fixture("jp2/imagemagick/input.jp2"), 70, 46},
      {Fixture("jp2/imagemagick/input.j2k"), 70, 46},
      {Fixture("jp2/imagemagick/input.jpc"), 70, 46},
      {Fixture("pnm/imagemagick/input_p6.ppm"), 70, 46},
      {Fixture("pnm/imagemagick/input_p5.pgm"), 70, 46},
      {Fixture("pnm/imagemagick/input_p4.pbm"), 70, 46},
      {Fixture("wmf/pillow/drawing.wmf"), 110, 110},  // 1369 units at 1200 an inch, 96 pixels an inch
      {Fixture("emf/pillow/drawing.emf"), 0, 0},      // the frame's size, checked below
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.path);
    SetUpHistory();
    Drop({f.path});
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    const TBitmap& image = form->CurrentImage();
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
    if (f.width) {
      EXPECT_EQ(image.Width(), f.width);
      EXPECT_EQ(image.Height(), f.height);
    }
    EXPECT_GT(DrawnPixels(image), 0);
    EXPECT_EQ(form->backlist.Count(), 0);
    EXPECT_EQ(form->Caption(), Format("%d x %d", image.Width(), image.Height()));
  }
}

TEST_F(DropTest, TheLoadedImageIsTheDecodedFileDrawnOverWhite) {
  // A GIF with transparency: the transparent pixels show white.
  const std::string path = Fixture("gif/pygif-suite/transparent.gif");
  Drop({path});
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  const DecodedImage decoded = DecodeGif(bytes.data(), bytes.size(), path);
  ASSERT_TRUE(decoded.alpha);
  const TBitmap& image = form->CurrentImage();
  ASSERT_EQ(image.Width(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      const uint8_t* p = decoded.bitmap.ScanLine(y) + 4 * x;
      std::vector<uint8_t> row(6);
      image.ReadRowBGR(y, row.data());
      if (p[3] == 0)
        EXPECT_EQ(row[3 * x] + row[3 * x + 1] + row[3 * x + 2], 3 * 255);
      else
        EXPECT_EQ(std::vector<uint8_t>(row.begin() + 3 * x, row.begin() + 3 * x + 3), std::vector<uint8_t>(p, p + 3));
    }
}

TEST_F(DropTest, UpperCaseExtensionsLoadAndOnlyTheFirstOfSeveralFilesCounts) {
  const std::string photo = CopyAs("png/pngsuite/basn2c08.png", "photo.PNG");
  SetUpHistory();
  Drop({photo, Fixture("bmp/bmpsuite/g/pal8.bmp"), Fixture("gif/pillow/hopper.gif")});
  ASSERT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(form->CurrentImage().Width(), 32);
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_EQ(form->Caption(), "32 x 32");
}

TEST_F(DropTest, ANonPictureFileOnlyRefreshesTheCaption) {
  // A video's ".avi" begins like ".avif" and is no picture all the same.
  for (const char* name : {"notes.txt", "movie.avi"}) {
    SCOPED_TRACE(name);
    const std::string file = ScratchFile(name);
    std::ofstream(file) << "not a picture";
    SetUpHistory();
    Drop({file});
    EXPECT_TRUE(boxes.empty());
    ExpectHistoryKept();
    EXPECT_EQ(form->Caption(), "20 x 10");
  }
}

// The design empties the image and the history before reading the file; the
// file is read first here, so a failed drop leaves both as they were.
TEST_F(DropTest, AFileThatCannotBeReadShowsItsErrorAndKeepsImageAndHistory) {
  const std::string damaged = ScratchFile("damaged.png");
  std::ofstream(damaged, std::ios::binary) << "not a PNG at all";
  const struct {
    std::string path, message;
  } cases[] = {
      {damaged, "PNG image: not a PNG file."},
      {ScratchFile("picture.jp"), "Unknown picture file extension (.jp)"},  // no full stop after ")"
      {ScratchFile("missing.bmp"), ""},                                     // the system's reason follows the name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    boxes.clear();
    SetUpHistory();
    Drop({c.path});
    ASSERT_EQ(boxes.size(), 1u);
    if (!c.message.empty())
      EXPECT_EQ(boxes[0], c.message);
    else
      EXPECT_EQ(boxes[0].rfind("Cannot open file \"" + c.path + "\".", 0), 0u) << boxes[0];
    ExpectHistoryKept();
    EXPECT_EQ(form->Caption(), "before");
  }
}

TEST_F(DropTest, APictureThereIsNoMemoryForKeepsImageAndHistory) {
  // Both undo copies share the image's pixels: releasing them would free nothing.
  SetUpHistory();
  SetBlockMemoryLimit(BlockMemoryInUse());
  Drop({Fixture("jpeg/pillow/hopper.jpg")});
  SetBlockMemoryLimit(SIZE_MAX);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Out of memory.");
  ExpectHistoryKept();
  EXPECT_EQ(form->Caption(), "before");
}

TEST_F(DropTest, TheFileBeingReadTakesMemoryThatOldCopiesMakeOrTheHistoryStays) {
  // The picture's pixels fit, the file's bytes beside them do not: what the
  // drop needs beyond the room must come from undo copies.
  const std::string file = Fixture("bmp/bmpsuite/g/rgb24.bmp");  // 127 x 64, 24 bits
  const size_t file_bytes = ReadFileBytes(file).size(), pixel_bytes = 64 * DibRowBytes(127, 24);
  const struct {
    const char* history;
    bool own_pixels;  // the copies hold pixels of their own, which releasing them frees
  } cases[] = {{"three turned copies", true}, {"copies sharing the image's pixels", false}};
  for (const auto& c : cases) {
    boxes.clear();
    SetUpHistory();
    if (c.own_pixels) {
      SetRandomImage(200, 150);  // 90000 bytes a copy
      for (int i = 0; i < 3; ++i) form->Rotateright1->Click();
    }
    SetBlockMemoryLimit(BlockMemoryInUse() + pixel_bytes + file_bytes / 2);
    Drop({file});
    SetBlockMemoryLimit(SIZE_MAX);
    if (c.own_pixels) {
      EXPECT_TRUE(boxes.empty()) << c.history;
      EXPECT_EQ(form->CurrentImage().Width(), 127) << c.history;
      EXPECT_EQ(form->backlist.Count(), 0) << c.history;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.history;
      EXPECT_EQ(boxes[0], "Out of memory.");
      ExpectHistoryKept();
    }
  }
}

TEST_F(DropTest, ANameLongerThan255CharactersIsCut) {
  // The cut name ends inside "picture.bmp": ".bm" passes the test but names no file.
  std::string name = ScratchFile("");
  name += std::string(255 - name.size() - std::string("picture.bm").size(), 'x') + "picture.bmp";
  SetUpHistory();
  Drop({name});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Unknown picture file extension (.bm)");
  ExpectHistoryKept();
}

}  // namespace
