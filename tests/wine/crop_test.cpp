// Cropping with Shift and a left drag, by mouse messages as the window receives them.
#include "capture_fixture.h"

namespace {

class CropTest : public CaptureTest {
 protected:
  // Mouse messages at client points; Shift is held in the key state as well.
  void Press(int x, int y, bool shift = true, UINT message = WM_LBUTTONDOWN, WPARAM button = MK_LBUTTON) {
    SetKeys(shift ? std::initializer_list<int>{VK_SHIFT} : std::initializer_list<int>{});
    SendMessageA(form->Handle(), message, button | (shift ? MK_SHIFT : 0), MAKELPARAM(x, y));
  }
  void Move(int x, int y) { SendMessageA(form->Handle(), WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(x, y)); }
  void Release(int x, int y, bool shift, UINT message = WM_LBUTTONUP) {
    SetKeys(shift ? std::initializer_list<int>{VK_SHIFT} : std::initializer_list<int>{});
    SendMessageA(form->Handle(), message, shift ? MK_SHIFT : 0, MAKELPARAM(x, y));
    SetKeys({});
  }
  void Drag(int x0, int y0, int x1, int y1, bool shift_at_release = true) {
    Press(x0, y0);
    Move((x0 + x1) / 2, y1);  // somewhere on the way
    Move(x1, y1);
    Release(x1 + 7, y1 - 5, shift_at_release);  // the release position is not used
  }

  // The picture's pixels in a rectangle.
  static PBitmap Part(const TBitmap& picture, const TRect& r) {
    PBitmap part = CreateBitmap24(r.Width(), r.Height());
    for (int y = 0; y < r.Height(); ++y)
      std::memcpy(part->ScanLine(y), picture.ScanLine(r.Top + y) + 3 * r.Left, 3 * static_cast<size_t>(r.Width()));
    return part;
  }
};

TEST_F(CropTest, TheFrameFollowsTheMouseInTheImageAndIsGoneFromTheCrop) {
  const PBitmap picture = SetRandomImage(200, 150);
  Press(20, 30);
  Move(80, 60);
  Move(120, 100);
  // The frame is inverted into the image's own pixels, on the edge of the selection only.
  const TBitmap& framed = form->CurrentImage();
  int on_frame = 0, elsewhere = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      if (PixelAt(framed, x, y) == PixelAt(*picture, x, y)) continue;
      const bool edge = (x >= 20 && x < 120 && (y == 30 || y == 99)) || (y >= 30 && y < 100 && (x == 20 || x == 119));
      ++(edge ? on_frame : elsewhere);
    }
  EXPECT_GT(on_frame, 100);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(form->backlist.Count(), 1);

  Release(300, 300, true);
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *Part(*picture, Rect(20, 30, 120, 100))));
  EXPECT_EQ(form->Caption(), "100 x 70");
  // Shift was still held at the release: the uncropped image twice.
  ASSERT_EQ(form->backlist.Count(), 2);
  form->Undo1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *picture));
  form->Undo1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *picture));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CropTest, TheFrameLeavesNoTraceInAPaletteImage) {
  // Colours whose inversions are not in the palette: the nearest entries would stay behind.
  TBitmap palette_image;
  palette_image.SetPixelFormat(TPixelFormat::pf8bit);
  TPalette palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = TRGBQuad{uint8_t(i / 2), uint8_t(40 + i / 3), uint8_t(i), 0};
  palette_image.SetPalette(palette);
  palette_image.SetSize(120, 90);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) palette_image.ScanLine(y)[x] = static_cast<uint8_t>(x * 2 + y);
  form->CurrentImage().Assign(palette_image);
  Drag(10, 20, 100, 80, false);
  const TBitmap& crop = form->CurrentImage();
  ASSERT_EQ(crop.Width(), 90);
  EXPECT_EQ(Mismatches(crop,
                       [&](int x, int y) {
                         const TRGBQuad& c = palette[static_cast<uint8_t>((x + 10) * 2 + y + 20)];
                         return RGBColor(c.Red, c.Green, c.Blue);
                       }),
            0);
  PressKey('Z', {VK_CONTROL});
  EXPECT_EQ(form->CurrentImage().PixelFormat(), TPixelFormat::pf8bit);
}

TEST_F(CropTest, ShiftLetGoBeforeTheButtonStoresOneUndoEntry) {
  SetRandomImage(200, 150);
  Drag(10, 10, 50, 60, false);
  EXPECT_EQ(form->CurrentImage().Width(), 40);
  EXPECT_EQ(form->backlist.Count(), 1);
}

TEST_F(CropTest, EveryDragDirectionCropsTheSameRectangle) {
  struct Drag4 {
    int x0, y0, x1, y1;
  };
  for (const Drag4& d :
       {Drag4{20, 30, 120, 100}, Drag4{120, 100, 20, 30}, Drag4{120, 30, 20, 100}, Drag4{20, 100, 120, 30}}) {
    const PBitmap picture = SetRandomImage(200, 150);
    Drag(d.x0, d.y0, d.x1, d.y1);
    EXPECT_TRUE(SamePixels(form->CurrentImage(), *Part(*picture, Rect(20, 30, 120, 100))))
        << d.x0 << "," << d.y0 << " to " << d.x1 << "," << d.y1;
    EXPECT_EQ(form->Caption(), "100 x 70");
  }
}

TEST_F(CropTest, TheCropHoldsOnlyPixelsOfTheImage) {
  // The mouse is captured during the drag: positions beyond the image and the window arrive.
  const PBitmap picture = SetRandomImage(200, 150);
  Drag(150, 120, 400, 300);
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *Part(*picture, Rect(150, 120, 200, 150))));
  const PBitmap again = SetRandomImage(200, 150, 2);
  Drag(60, 40, -30, -70);
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *Part(*again, Rect(0, 0, 60, 40))));
}

TEST_F(CropTest, AClickWithoutMovingCropsToNothing) {
  const PBitmap picture = SetRandomImage(200, 150);
  Press(50, 50);
  Release(50, 50, false);
  EXPECT_TRUE(form->ImageEmpty());
  form->Undo1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *picture));
}

TEST_F(CropTest, CentredImageStartsAtItsVisibleCorner) {
  form->Centreimage1->Click();
  const PBitmap picture = SetRandomImage(100, 80);
  const int left = (329 - 100) / 2, top = (232 - 80) / 2;
  Drag(left, top, left + 50, top + 40);
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *Part(*picture, Rect(0, 0, 50, 40))));
}

TEST_F(CropTest, StretchedImageIsCroppedWithoutScaling) {
  // Shown enlarged, yet at full size: positions map one to one onto image pixels.
  form->Stretch1->Click();
  const PBitmap picture = SetRandomImage(100, 80);
  Drag(10, 10, 60, 40);
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *Part(*picture, Rect(10, 10, 60, 40))));
}

TEST_F(CropTest, AReducedViewIsRefused) {
  form->Proportionalview1->Click();
  const PBitmap picture = SetRandomImage(640, 480);
  Press(10, 10);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Image not fullsize");
  EXPECT_EQ(captions[0], "Tessellite");
  EXPECT_EQ(box_flags[0], static_cast<UINT>(MB_OK));
  Move(100, 100);
  Release(100, 100, true);
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *picture));
}

TEST_F(CropTest, OnlyAShiftLeftPressOnAnImageStartsASelection) {
  Press(10, 10);  // no image
  Release(40, 40, true);
  EXPECT_TRUE(form->ImageEmpty());
  const PBitmap picture = SetRandomImage(200, 150);
  Press(10, 10, false);
  Move(40, 40);
  Release(40, 40, false);
  Press(10, 10, true, WM_MBUTTONDOWN, MK_MBUTTON);
  Move(40, 40);
  Release(40, 40, true, WM_MBUTTONUP);
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *picture));
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CropTest, ASelectionBelongsToItsOwnWindow) {
  const PBitmap picture = SetRandomImage(200, 150);
  Press(20, 30);
  Move(120, 100);
  // A second window that saw no press: moves and a release leave its image alone.
  TForm1 other(settings_file);
  const PBitmap other_picture = RandomImage(200, 150, 2);
  other.CurrentImage().Assign(*other_picture);
  SetKeys({VK_SHIFT});
  SendMessageA(other.Handle(), WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(60, 50));
  SendMessageA(other.Handle(), WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(60, 50));
  SetKeys({});
  EXPECT_TRUE(SamePixels(other.CurrentImage(), *other_picture));
  EXPECT_EQ(other.backlist.Count(), 0);
  // The first window's selection goes on.
  Release(120, 100, false);
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *Part(*picture, Rect(20, 30, 120, 100))));
}

// The whole way from the input queue: the cursor moved, Shift and the left
// button pressed through SendInput, and the mouse captured beyond the window.
TEST_F(CropTest, InputFromTheSystemCropsToTheImage) {
  const PBitmap picture = SetRandomImage(200, 150);
  // The last point lies beyond the image and the window.
  EXPECT_TRUE(DragFromTheSystem(VK_SHIFT, {{150, 120}, {260, 200}, {500, 400}},
                                [&] { return form->CurrentImage().Width() != 200; }));
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *Part(*picture, Rect(150, 120, 200, 150))));
  EXPECT_EQ(form->Caption(), "50 x 30");
  EXPECT_EQ(form->backlist.Count(), 2);  // Shift was still down at the release
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
