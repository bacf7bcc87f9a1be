/*
 * Exercises the image edit commands on a fresh main window: resize to the visible size, the two
 * rotations, delete and sharpen. Each command is started by a menu click or by its Ctrl shortcut
 * sent as key messages. The tests then check the image size or pixels, the undo list count, the
 * caption and the error boxes the fixture records. Undo is checked to bring back what each command
 * replaced.
 */
#include "form_fixture.h"

namespace {

class EditCommandsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // The expected sizes below derive from this 329 x 232 client area.
    form->SetClientWidth(329);
    form->SetClientHeight(232);
  }

  struct Size {
    int w, h;
    bool operator==(const Size& o) const { return w == o.w && h == o.h; }
  };
  Size ImageSize() { return Size{form->CurrentImage().Width(), form->CurrentImage().Height()}; }
};

TEST_F(EditCommandsTest, EveryCommandOnAnEmptyImageDoesNothing) {
  form->SetCaption("kept");
  for (TMenuItem* item : {form->Resize1, form->Rotateright1, form->Rotateleft1, form->Remove1, form->Sharpenimage1}) {
    item->Click();  // the handlers test for an image themselves, whatever the menu says
    EXPECT_TRUE(form->ImageEmpty());
    EXPECT_EQ(form->backlist.Count(), 0);
  }
  // The Ctrl shortcuts reach the same handlers, so each of them must also leave the empty image
  // and the undo list alone.
  PressKey('R', {VK_CONTROL});
  PressKey(VK_RIGHT, {VK_CONTROL});
  PressKey(VK_LEFT, {VK_CONTROL});
  PressKey(VK_DELETE, {VK_CONTROL});
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_EQ(form->Caption(), "kept");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EditCommandsTest, ResizeToTheVisibleSizeFollowsTheViewOptions) {
  form->Proportionalview1->Click();
  SetImage(640, 480);
  form->SetCaption("kept");
  PressKey('R', {VK_CONTROL});
  // Proportional fit of 640 x 480 into 329 x 232 is height-bound: 640 * 232 / 480 = 309.3,
  // truncated to 309.
  EXPECT_TRUE(ImageSize() == (Size{309, 232}));
  EXPECT_EQ(form->Caption(), "kept");
  // The resize leaves one undo entry, which the Ctrl+Z that follows consumes.
  EXPECT_EQ(form->backlist.Count(), 1);
  PressKey('Z', {VK_CONTROL});
  EXPECT_TRUE(ImageSize() == (Size{640, 480}));

  // Smaller than the client: kept, content and all.
  const PBitmap small = SetRandomImage(200, 100);
  // A 200 x 100 image already fits inside 329 x 232, so it keeps both its size and its pixels.
  form->Resize1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *small));

  // Stretched without proportions: exactly the client area.
  form->Proportionalview1->Click();
  // The click before this one turns proportional view off again, since the first click in the test
  // turned it on.
  form->Stretch1->Click();
  SetImage(20, 300);
  form->Resize1->Click();
  EXPECT_TRUE(ImageSize() == (Size{329, 232}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EditCommandsTest, ResizeIgnoresCentringAndLeavesItOn) {
  form->Proportionalview1->Click();
  form->Centreimage1->Click();
  SetImage(640, 480);
  form->Resize1->Click();
  EXPECT_TRUE(ImageSize() == (Size{309, 232}));
  EXPECT_TRUE(form->Image1.Center());
  // The resized image is drawn at the origin and not offset by (329 - 309) / 2 = 10, even though
  // centring stays on.
  EXPECT_EQ(form->Image1.LastDisplayRect, Rect(0, 0, 309, 232));
}

TEST_F(EditCommandsTest, AVisibleHeightOfZeroEmptiesTheImageAndUndoBringsItBack) {
  form->SetClientWidth(300);
  form->SetClientHeight(200);
  form->Proportionalview1->Click();
  // Scaled proportionally into 300 x 200, a 1000 x 1 line gets a height of 1 * 300 / 1000 = 0.3,
  // which truncates to 0.
  const PBitmap line = SetRandomImage(1000, 1);
  form->Resize1->Click();
  EXPECT_TRUE(form->ImageEmpty());
  form->Undo1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *line));
}

TEST_F(EditCommandsTest, RotationsTurnTheImageButLeaveTheCaption) {
  const PBitmap original = SetRandomImage(300, 200);
  form->ShowImageSize();
  EXPECT_EQ(form->Caption(), "300 x 200");
  PressKey(VK_RIGHT, {VK_CONTROL});
  EXPECT_TRUE(ImageSize() == (Size{200, 300}));
  EXPECT_EQ(form->Caption(), "300 x 200");
  // Rows are 3 bytes per pixel. After the right turn the image is 200 wide, so byte 3 * 199 starts
  // the last pixel of the top row.
  EXPECT_EQ(form->CurrentImage().ScanLine(0)[3 * 199], original->ScanLine(0)[0]);  // top-left went top-right
  PressKey(VK_LEFT, {VK_CONTROL});
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *original));
  // Each rotation pushes its own undo entry, so the two turns make 2.
  EXPECT_EQ(form->backlist.Count(), 2);

  form->Rotateright1->Click();
  form->Rotateright1->Click();
  PBitmap half_turn = CreateBitmap24(1, 1);
  half_turn->Assign(*original);
  // Two left turns equal the half turn that two right turns give.
  RotateLeft(half_turn.get());
  RotateLeft(half_turn.get());
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *half_turn));
  form->Rotateleft1->Click();
  form->Rotateleft1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *original));
  // The four further rotations raise the two earlier undo entries to 6.
  EXPECT_EQ(form->backlist.Count(), 6);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EditCommandsTest, DeleteEmptiesTheImageRefreshesTheCaptionAndUndoRestores) {
  const PBitmap original = SetRandomImage(30, 20);
  PressKey(VK_DELETE, {VK_CONTROL});
  EXPECT_EQ(form->Image1.Picture.Graphic(), nullptr);
  EXPECT_TRUE(form->ImageEmpty());
  EXPECT_EQ(form->Caption(), "0 x 0");
  PressKey('Z', {VK_CONTROL});
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *original));
  // The caption still reads 0 x 0 after the image comes back.
  EXPECT_EQ(form->Caption(), "0 x 0");  // undo does not refresh it

  // Stretched, the caption shows the client area.
  form->PopupMenu1Popup(&form->PopupMenu1);  // the items were greyed while the image was deleted
  form->Stretch1->Click();
  PressKey(VK_DELETE, {VK_CONTROL});
  EXPECT_TRUE(form->ImageEmpty());
  EXPECT_EQ(form->Caption(), "329 x 232");
}

TEST_F(EditCommandsTest, SharpenChangesTheImageAndKeepsTheCaption) {
  PBitmap dot = CreateBitmap24(3, 3, clBlack);
  dot->ScanLine(1)[3] = dot->ScanLine(1)[4] = dot->ScanLine(1)[5] = 100;
  form->CurrentImage().Assign(*dot);
  form->SetCaption("kept");
  form->Sharpenimage1->Click();
  EXPECT_EQ(form->CurrentImage().ScanLine(1)[4], 180);
  // The black row above the brightened centre stays at 0.
  EXPECT_EQ(form->CurrentImage().ScanLine(0)[4], 0);
  EXPECT_EQ(form->Caption(), "kept");
  form->Undo1->Click();
  EXPECT_EQ(form->CurrentImage().ScanLine(1)[4], 100);
}

TEST_F(EditCommandsTest, SharpeningATwoByTwoImageShowsTheAssertionAndUndoGivesTheSameImage) {
  const PBitmap original = SetRandomImage(2, 2);
  Guarded([this] { form->Sharpenimage1->Click(); });  // as the menu's dispatch runs it
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Bitmap must be at least 3x3 (bitmapstuff, line 810)");
  EXPECT_EQ(captions[0], "Tessellite");
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *original));
  // The undo entry is already made when the size check fails, so Undo removes it and leaves the
  // same pixels.
  EXPECT_EQ(form->backlist.Count(), 1);
  form->Undo1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *original));
  EXPECT_EQ(form->backlist.Count(), 0);
}

}  // namespace
