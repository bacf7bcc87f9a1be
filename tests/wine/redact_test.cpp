// Redacting with Ctrl and a left drag, by mouse messages as the window
// receives them and by input from the system, in every view option.
#include <initializer_list>
#include <vector>

#include "capture_fixture.h"

namespace {

class RedactTest : public CaptureTest {
 protected:
  // Mouse messages at client points with the keys held, in the key state and the message.
  void Press(std::initializer_list<int> held, int x, int y, UINT message = WM_LBUTTONDOWN) {
    held_ = 0;
    for (int key : held) held_ |= key == VK_SHIFT ? MK_SHIFT : key == VK_CONTROL ? MK_CONTROL : 0;
    SetKeys(held);
    const WPARAM button = message == WM_LBUTTONDOWN ? MK_LBUTTON : MK_MBUTTON;
    SendMessageA(form->Handle(), message, button | held_, MAKELPARAM(x, y));
  }
  void Move(int x, int y) { SendMessageA(form->Handle(), WM_MOUSEMOVE, MK_LBUTTON | held_, MAKELPARAM(x, y)); }
  void Release(int x, int y, UINT message = WM_LBUTTONUP) {
    SendMessageA(form->Handle(), message, held_, MAKELPARAM(x, y));
    SetKeys({});
  }
  void Drag(std::initializer_list<int> held, int x0, int y0, int x1, int y1, UINT down = WM_LBUTTONDOWN) {
    Press(held, x0, y0, down);
    Move((x0 + x1) / 2, y1);  // somewhere on the way
    Move(x1, y1);
    Release(x1 + 7, y1 - 5, down + 1);  // the release position is not used
  }

  // Every pixel as shown, blue, green and red, whatever the bitmap's format.
  static std::vector<uint8_t> Colours(const TBitmap& b) {
    std::vector<uint8_t> all(3 * static_cast<size_t>(b.Width()) * b.Height());
    for (int y = 0; y < b.Height(); ++y) b.ReadRowBGR(y, all.data() + 3 * static_cast<size_t>(b.Width()) * y);
    return all;
  }

  // Pixels that break the redaction of part: inside, any other colour than the
  // first one's; outside, any change from before.
  static int Unredacted(const TBitmap& after, const TBitmap& before, const TRect& part) {
    const TColor fill = PixelAt(after, part.Left, part.Top);
    return Mismatches(after, [&](int x, int y) {
      const bool inside = x >= part.Left && x < part.Right && y >= part.Top && y < part.Bottom;
      return inside ? fill : PixelAt(before, x, y);
    });
  }

  WPARAM held_ = 0;
};

TEST_F(RedactTest, ACtrlDragCoversThePixelsShownUnderItsFrameInEveryViewAndOneUndoRestores) {
  // The client area is 329 x 232; the expected pixels are the frame's area
  // with the view's scale undone and rounded outward.
  const struct {
    const char* view;
    std::vector<TMenuItem*> options;
    int w, h, x0, y0, x1, y1;
    TRect pixels;
  } cases[] = {
      // Shown at (0, 0, 309, 232): each control pixel stands for about two.
      {"proportional, reduced", {form->Proportionalview1}, 640, 480, 30, 40, 130, 100, {62, 82, 270, 207}},
      // Shown over the whole client area, enlarged.
      {"stretched", {form->Stretch1}, 100, 80, 50, 60, 200, 170, {15, 20, 61, 59}},
      // Shown at (114, 76, 214, 156); the frame reaches into the margin.
      {"centred", {form->Centreimage1}, 100, 80, 100, 70, 150, 100, {0, 0, 36, 24}},
      // At its own size, larger than the window; dragged up and to the left.
      {"full size", {}, 500, 400, 300, 200, 100, 50, {100, 50, 300, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    for (TMenuItem* option : c.options) option->Click();
    const PBitmap picture = SetRandomImage(c.w, c.h);
    form->SetCaption("kept");
    const TBitmap shown_before = form->ClientImage();

    Press({VK_CONTROL}, c.x0, c.y0);
    Move(c.x1, c.y1);
    // The frame is drawn over the picture, on its edge only; the image's own pixels are untouched.
    const TRect frame = Rect(std::min(c.x0, c.x1), std::min(c.y0, c.y1), std::max(c.x0, c.x1), std::max(c.y0, c.y1));
    EXPECT_EQ(form->Image1.MarkFrame(), frame);
    const TBitmap shown = form->ClientImage();
    int on_frame = 0, elsewhere = 0;
    for (int y = 0; y < shown.Height(); ++y)
      for (int x = 0; x < shown.Width(); ++x) {
        if (PixelAt(shown, x, y) == PixelAt(shown_before, x, y)) continue;
        const bool edge = (x >= frame.Left && x < frame.Right && (y == frame.Top || y == frame.Bottom - 1)) ||
                          (y >= frame.Top && y < frame.Bottom && (x == frame.Left || x == frame.Right - 1));
        ++(edge ? on_frame : elsewhere);
      }
    EXPECT_GT(on_frame, 50);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_TRUE(SamePixels(form->CurrentImage(), *picture));
    EXPECT_EQ(form->backlist.Count(), 0);

    Release(c.x1, c.y1);
    EXPECT_EQ(form->Image1.MarkFrame(), TRect{});
    ASSERT_EQ(form->backlist.Count(), 1);
    EXPECT_EQ(Unredacted(form->CurrentImage(), *picture, c.pixels), 0);
    EXPECT_EQ(form->Caption(), "kept");

    PressKey('Z', {VK_CONTROL});
    EXPECT_TRUE(SamePixels(form->CurrentImage(), *picture));
    EXPECT_EQ(form->backlist.Count(), 0);
    for (TMenuItem* option : c.options) option->Click();
  }
  EXPECT_TRUE(boxes.empty());
}

// The test that nothing of the hidden pixels survives, in the image and in
// what Copy hands on: two pictures that differ only under the frame.
TEST_F(RedactTest, TwoPicturesThatDifferOnlyUnderTheFrameComeOutTheSame) {
  form->Proportionalview1->Click();
  form->Stretch1->Click();
  form->Centreimage1->Click();
  // 50 x 100 shown at (106, 0, 222, 232): enlarged, proportions kept, centred.
  const TRect hidden = Rect(6, 4, 32, 26);
  const PBitmap first = SetRandomImage(50, 100, 1);
  PBitmap second = CreateBitmap24(1, 1);
  second->Assign(*first);
  const PBitmap other = RandomImage(50, 100, 2);
  for (int y = hidden.Top; y < hidden.Bottom; ++y)
    std::memcpy(second->ScanLine(y) + 3 * hidden.Left, other->ScanLine(y) + 3 * hidden.Left, 3 * hidden.Width());

  std::vector<std::vector<uint8_t>> redacted, copied;
  for (const TBitmap* picture : {first.get(), second.get()}) {
    form->CurrentImage().Assign(*picture);
    Drag({VK_CONTROL}, 120, 10, 180, 60);
    EXPECT_EQ(Unredacted(form->CurrentImage(), *picture, hidden), 0);
    redacted.push_back(Colours(form->CurrentImage()));
    form->Copy1->Click();
    form->Paste1->Click();
    copied.push_back(Colours(form->CurrentImage()));
  }
  EXPECT_EQ(redacted[0], redacted[1]);
  EXPECT_EQ(copied[0], redacted[0]);
  EXPECT_EQ(copied[1], redacted[1]);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(RedactTest, OnlyCtrlOrTheArmedMenuItemMakesALeftDragARedaction) {
  enum class Outcome { kNothing, kCrop, kRedaction };
  const struct {
    const char* what;
    std::initializer_list<int> held;
    bool image, armed;
    UINT down;
    int x0, y0, x1, y1;
    Outcome outcome;
  } cases[] = {
      {"plain drag", {}, true, false, WM_LBUTTONDOWN, 20, 30, 120, 100, Outcome::kNothing},
      {"Shift drag", {VK_SHIFT}, true, false, WM_LBUTTONDOWN, 20, 30, 120, 100, Outcome::kCrop},
      {"Shift and Ctrl: the crop's",
       {VK_SHIFT, VK_CONTROL},
       true,
       false,
       WM_LBUTTONDOWN,
       20,
       30,
       120,
       100,
       Outcome::kCrop},
      {"Ctrl drag", {VK_CONTROL}, true, false, WM_LBUTTONDOWN, 20, 30, 120, 100, Outcome::kRedaction},
      {"Ctrl and the middle button", {VK_CONTROL}, true, false, WM_MBUTTONDOWN, 20, 30, 120, 100, Outcome::kNothing},
      {"Ctrl on no image", {VK_CONTROL}, false, false, WM_LBUTTONDOWN, 20, 30, 120, 100, Outcome::kNothing},
      {"Ctrl click without moving", {VK_CONTROL}, true, false, WM_LBUTTONDOWN, 20, 30, 20, 30, Outcome::kNothing},
      {"Ctrl drag beside the image", {VK_CONTROL}, true, false, WM_LBUTTONDOWN, 250, 160, 300, 200, Outcome::kNothing},
      {"armed from the menu", {}, true, true, WM_LBUTTONDOWN, 20, 30, 120, 100, Outcome::kRedaction},
      {"armed, then Shift: the crop's", {VK_SHIFT}, true, true, WM_LBUTTONDOWN, 20, 30, 120, 100, Outcome::kCrop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form->backlist.Clear();
    form->CurrentImage().Clear();
    const PBitmap picture = c.image ? SetRandomImage(200, 150) : CreateBitmap24(0, 0);
    if (c.armed) form->Redact1->Click();
    Drag(c.held, c.x0, c.y0, c.x1, c.y1, c.down);
    switch (c.outcome) {
      case Outcome::kNothing:
        EXPECT_EQ(form->backlist.Count(), 0);
        EXPECT_TRUE(SamePixels(form->CurrentImage(), *picture));
        break;
      case Outcome::kCrop: EXPECT_EQ(form->CurrentImage().Width(), 100); break;
      case Outcome::kRedaction:
        EXPECT_EQ(form->backlist.Count(), 1);
        EXPECT_EQ(Unredacted(form->CurrentImage(), *picture, Rect(20, 30, 120, 100)), 0);
        break;
    }
    // The armed item is used up by the press, whatever it started.
    const PBitmap again = SetRandomImage(200, 150, 3);
    form->backlist.Clear();
    Drag({}, 20, 30, 120, 100);
    EXPECT_TRUE(SamePixels(form->CurrentImage(), *again));
  }
  EXPECT_TRUE(boxes.empty());
}

// The whole way from the input queue with the title bar hidden: Ctrl keeps
// the press for the image, where a plain one would move the window.
TEST_F(RedactTest, WithoutTitleBarACtrlDragFromTheSystemReachesTheImage) {
  const PBitmap picture = SetRandomImage(200, 150);
  form->HideShowtitlebar1->Click();
  const TRect outer = form->BoundsRect();
  EXPECT_TRUE(
      DragFromTheSystem(VK_CONTROL, {{20, 30}, {70, 80}, {120, 100}}, [&] { return form->backlist.Count() == 1; }));
  EXPECT_EQ(Unredacted(form->CurrentImage(), *picture, Rect(20, 30, 120, 100)), 0);
  EXPECT_EQ(form->BoundsRect(), outer);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
