// "Add background" and "Blend with background" against a pattern window behind
// the main window.
#include "capture_fixture.h"

namespace {

// Tests the Add background and Blend with background commands against a pattern window laid
// directly behind the form, so each expected pixel can be computed from the pattern. SetUp places
// the pattern window and records where the image sits on screen. Behind maps a client point to the
// pattern at that screen spot, and Mix gives the expected blend. ExpectDone holds the checks
// shared by every successful compositing: a visible opaque window, a 329 x 232 result, one undo
// entry and no message box.
class CompositingTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    below = std::make_unique<PatternWindow>(Rect(140, 120, 1140, 920), WS_OVERLAPPEDWINDOW, 5);
    ASSERT_TRUE(LayOver(*below));
    // Read after the pattern window is laid, so Behind offsets client points by the image's
    // current screen corner.
    area = form->ImageScreenRect();
  }

  // The pattern behind client pixel (x, y).
  TColor Behind(int x, int y) const { return PatternAt(*below, area.Left + x, area.Top + y); }

  static TColor Mix(TColor screen, TColor image, int weight) {
    // Each channel is a weighted average out of ten, truncated by integer division: weight 5,
    // screen 200, image 51 gives (1000 + 255) / 10 = 125. Weight 10 gives the image alone, weight
    // 0 the screen alone.
    auto mix = [&](uint8_t s, uint8_t i) { return static_cast<uint8_t>(((10 - weight) * s + weight * i) / 10); };
    return RGBColor(mix(ColorRed(screen), ColorRed(image)), mix(ColorGreen(screen), ColorGreen(image)),
                    mix(ColorBlue(screen), ColorBlue(image)));
  }

  void ExpectDone() {
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(form->AlphaBlendValue(), 255);
    EXPECT_EQ(form->Caption(), "329 x 232");
    EXPECT_EQ(form->backlist.Count(), 1);
    EXPECT_EQ(form->CurrentImage().Width(), 329);
    EXPECT_EQ(form->CurrentImage().Height(), 232);
    EXPECT_TRUE(boxes.empty());
  }

  std::unique_ptr<PatternWindow> below;
  TRect area;
};

TEST_F(CompositingTest, BlendMixesTheImageIntoTheScreenByTheOpacity) {
  const TColor key = RGBColor(1, 2, 3);
  struct Case {
    uint8_t opacity;
    int weight;
  };
  // Each case pairs an opacity with the weight out of ten that the blended pixels are expected to
  // show.
  for (const Case& c : {Case{255, 10}, Case{130, 5}, Case{10, 10}, Case{25, 1}}) {
    form->backlist.Clear();
    const PBitmap picture = SetRandomImage(120, 90, c.opacity);
    for (int i = 0; i < 40; ++i) {  // the key colour here and there, and at the bottom-left pixel
      uint8_t* p = form->CurrentImage().ScanLine((i * 7) % 90) + 3 * ((i * 13) % 120);
      // The bytes are blue, green and red in that order, so 3, 2, 1 is the key RGBColor(1, 2, 3).
      // For example, i = 1 writes row 7, column 13.
      p[0] = 3, p[1] = 2, p[2] = 1;
    }
    uint8_t* bottom_left = form->CurrentImage().ScanLine(89);
    // Blend takes its key colour from this pixel, so it is forced to the key as well.
    bottom_left[0] = 3, bottom_left[1] = 2, bottom_left[2] = 1;
    // Copied after the keyed pixels are written, so the expectations below see the same key pixels
    // that Blend sees.
    const TBitmap image = form->CurrentImage();
    form->SetAlphaBlendValue(c.opacity);
    form->Blendwithbackground1->Click();
    ExpectDone();
    EXPECT_EQ(Mismatches(form->CurrentImage(),
                         [&](int x, int y) {
                           // Outside the 120 x 90 image, and wherever the image has the key
                           // colour, the screen shows through unmixed.
                           if (x >= 120 || y >= 90 || PixelAt(image, x, y) == key) return Behind(x, y);
                           return Mix(Behind(x, y), PixelAt(image, x, y), c.weight);
                         }),
              0)
        << "opacity " << int(c.opacity);
  }
}

TEST_F(CompositingTest, BlendOfAnImageNotOfTwentyFourBitsGivesTheScreenAlone) {
  SetRandomImage(60, 50);
  // The picture is turned to 32 bits before the click, so the expected result is the pattern
  // alone.
  form->CurrentImage().SetPixelFormat(TPixelFormat::pf32bit);
  form->Blendwithbackground1->Click();
  ExpectDone();
  EXPECT_EQ(Mismatches(form->CurrentImage(), [&](int x, int y) { return Behind(x, y); }), 0);
}

TEST_F(CompositingTest, AddBackgroundLaysTheImageOpaqueAtItsDisplayCorner) {
  // Centred: the image in the middle, its key-coloured pixels included even
  // when the picture came with transparency (the bottom-left pixel is its key).
  form->Centreimage1->Click();
  const PBitmap centred = SetRandomImage(100, 60);
  form->CurrentImage().SetTransparent(true);
  form->SetAlphaBlendValue(90);
  form->Addbackground1->Click();
  ExpectDone();
  // For a 100 x 60 image, left = 229 / 2 = 114 and top = 172 / 2 = 86.
  const int left = (329 - 100) / 2, top = (232 - 60) / 2;
  EXPECT_EQ(Mismatches(form->CurrentImage(),
                       [&](int x, int y) {
                         if (x >= left && x < left + 100 && y >= top && y < top + 60)
                           return PixelAt(*centred, x - left, y - top);
                         return Behind(x, y);
                       }),
            0);

  // Stretched without proportions: at its own size at the top-left corner.
  form->Centreimage1->Click();
  form->Stretch1->Click();
  // Emptied so that the second Add leaves the single undo entry ExpectDone checks for.
  form->backlist.Clear();
  const PBitmap small = SetRandomImage(80, 40, 2);
  form->Addbackground1->Click();
  ExpectDone();
  EXPECT_EQ(Mismatches(form->CurrentImage(),
                       [&](int x, int y) { return x < 80 && y < 40 ? PixelAt(*small, x, y) : Behind(x, y); }),
            0);
}

TEST_F(CompositingTest, AddBackgroundKeepsThePartOfALargerImageThatFits) {
  const PBitmap large = SetRandomImage(400, 300, 3);
  form->Addbackground1->Click();
  ExpectDone();
  // The image is 400 x 300, larger than the 329 x 232 result, so each expected pixel is the
  // image's own pixel at the same point: its top-left part is what remains.
  EXPECT_EQ(Mismatches(form->CurrentImage(), [&](int x, int y) { return PixelAt(*large, x, y); }), 0);
}

TEST_F(CompositingTest, BlurBackgroundSmoothsTheCaptureFirst) {
  form->Blurbackground1->Click();  // a hidden tick, as the settings replay sets it
  ASSERT_TRUE(form->Blurbackground1->Checked);
  const PBitmap picture = SetRandomImage(50, 40, 4);
  form->Addbackground1->Click();
  ExpectDone();
  // The expected background is built from the pattern in blue, green, red byte order, then
  // smoothed the same way. The 50 x 40 picture is expected unsmoothed over it at the top-left.
  const PBitmap smoothed = CreateBitmap24(329, 232);
  for (int y = 0; y < 232; ++y)
    for (int x = 0; x < 329; ++x) {
      uint8_t* p = smoothed->ScanLine(y) + 3 * x;
      const TColor c = Behind(x, y);
      p[0] = ColorBlue(c), p[1] = ColorGreen(c), p[2] = ColorRed(c);
    }
  SmoothBitmap(smoothed.get());
  EXPECT_EQ(
      Mismatches(form->CurrentImage(),
                 [&](int x, int y) { return x < 50 && y < 40 ? PixelAt(*picture, x, y) : PixelAt(*smoothed, x, y); }),
      0);
}

// A ticked "Blur foreground" smooths the image itself before it is laid on the
// screen; Blend takes its key colour from the smoothed bottom-left pixel.
TEST_F(CompositingTest, BlurForegroundSmoothsTheImageBeforeItsKeyColourIsRead) {
  form->Blurforeground1->Click();  // a hidden tick, as the settings replay sets it
  ASSERT_TRUE(form->Blurforeground1->Checked);
  for (const bool blend : {false, true}) {
    SCOPED_TRACE(blend ? "Blend with background" : "Add background");
    form->backlist.Clear();
    const PBitmap smoothed = SetRandomImage(60, 40, 7);
    SmoothBitmap(smoothed.get());
    // The key is read from the smoothed copy at (0, 39), the bottom-left pixel of the 60 x 40
    // picture.
    const TColor key = PixelAt(*smoothed, 0, 39);
    (blend ? form->Blendwithbackground1 : form->Addbackground1)->Click();
    ExpectDone();
    EXPECT_EQ(Mismatches(form->CurrentImage(),
                         [&](int x, int y) {
                           // Add lays even key-coloured pixels opaque; only Blend lets the pattern
                           // show through them.
                           if (x >= 60 || y >= 40 || (blend && PixelAt(*smoothed, x, y) == key)) return Behind(x, y);
                           return PixelAt(*smoothed, x, y);
                         }),
              0);
  }
}

TEST_F(CompositingTest, AnErrorDuringTheBlendShowsTheWindowAgainAndKeepsTheImage) {
  // Centred and higher than the window: its first rows fall above the capture.
  form->Centreimage1->Click();
  // A 300-row image centred in 232 rows gets top = (232 - 300) / 2 = -34, so its first 34 rows lie
  // above the capture.
  const PBitmap tall = SetRandomImage(100, 300);
  form->SetAlphaBlendValue(130);
  form->SetCaption("kept");
  Guarded([&] { form->Blendwithbackground1->Click(); });  // as the menu's dispatch runs it
  // The failure ends in exactly one message box, and the checks below find the alpha, caption,
  // pixels and history as they were before the click.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Scan line index out of range.");
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_EQ(form->AlphaBlendValue(), 130);
  EXPECT_EQ(form->Caption(), "kept");
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *tall));
  EXPECT_EQ(form->backlist.Count(), 1);
}

TEST_F(CompositingTest, BlendRefusesAReducedView) {
  form->Proportionalview1->Click();
  // At 640 x 480 under the proportional view, the image is shown reduced within the 329 x 232
  // area, so Blend refuses with an OK box and stores no undo entry.
  const PBitmap picture = SetRandomImage(640, 480);
  form->SetAlphaBlendValue(130);
  form->Blendwithbackground1->Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Image not fullsize");
  EXPECT_EQ(box_flags[0], static_cast<UINT>(MB_OK));
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_EQ(form->AlphaBlendValue(), 130);
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *picture));
}

TEST_F(CompositingTest, NothingHappensWithoutAnImage) {
  form->SetAlphaBlendValue(130);
  form->SetCaption("kept");
  form->Addbackground1->Click();
  form->Blendwithbackground1->Click();
  // With no image, neither command adds an undo entry or changes the caption or alpha.
  EXPECT_TRUE(form->ImageEmpty());
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_EQ(form->AlphaBlendValue(), 130);
  EXPECT_EQ(form->Caption(), "kept");
}

}  // namespace
