// The undo history under memory pressure, through the window's commands: the
// oldest copies make room for a command's new image when they can, the history
// stays whole when they cannot, and older copies are packed while the window
// has nothing else to do.
#include <cstdint>
#include <random>
#include <vector>

#include "form_fixture.h"
#include "platform/memory_blocks.h"

namespace {

class UndoMemoryTest : public FormTest {
 protected:
  void TearDown() override {
    SetBlockMemoryLimit(SIZE_MAX);
    FormTest::TearDown();
  }
  // From now on pixel memory may grow by at most room bytes.
  static void LimitRoom(size_t room) { SetBlockMemoryLimit(BlockMemoryInUse() + room); }

  static PBitmap Rotated(const TBitmap& source, int quarter_turns_right) {
    PBitmap copy = CreateBitmap24(1, 1);
    copy->Assign(source);
    for (int i = 0; i < quarter_turns_right; ++i) RotateRight(copy.get());
    return copy;
  }
};

TEST_F(UndoMemoryTest, ACommandShortOfMemoryReleasesTheOldestCopiesAndCompletes) {
  const PBitmap original = SetRandomImage(200, 150);  // 90000 bytes of noise
  const PBitmap half_turn = Rotated(*original, 2), three_quarters = Rotated(*original, 3);
  for (int i = 0; i < 3; ++i) PressKey(VK_RIGHT, {VK_CONTROL});
  ASSERT_EQ(form->backlist.Count(), 3);

  // The fourth turn needs 90000 bytes: the oldest copy shares its pixels with
  // `original` and frees nothing, the next one makes the room.
  LimitRoom(0);
  PressKey(VK_RIGHT, {VK_CONTROL});
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *original));
  ASSERT_EQ(form->backlist.Count(), 2);
  PressKey('Z', {VK_CONTROL});
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *three_quarters));
  form->Undo1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *half_turn));
  EXPECT_EQ(form->backlist.Count(), 0);
}

TEST_F(UndoMemoryTest, WhenReleasingCannotMakeTheRoomTheErrorBoxAppearsAndTheHistoryStays) {
  const PBitmap original = SetRandomImage(200, 150);
  const PBitmap left = Rotated(*original, 3);
  form->Rotateleft1->Click();
  // The turn needs 90000 bytes; the one copy shares its pixels with
  // `original` and the new one with the image: releasing them frees nothing.
  LimitRoom(0);
  PressKey(VK_RIGHT, {VK_CONTROL});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Out of memory.");
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *left));
  ASSERT_EQ(form->backlist.Count(), 2);  // the failed turn's own copy, and the one before it
  form->Undo1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *left));
  form->Undo1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *original));
}

// Holds every GDI handle the process can still get, while it lives: the
// window system then refuses any new bitmap, however much memory is released.
class GdiHandlesUsedUp {
 public:
  GdiHandlesUsedUp() {
    held_.reserve(70000);
    while (HBITMAP bitmap = CreateBitmap(1, 1, 1, 1, nullptr)) held_.push_back(bitmap);
  }
  ~GdiHandlesUsedUp() {
    for (HBITMAP bitmap : held_) DeleteObject(bitmap);
  }
  GdiHandlesUsedUp(const GdiHandlesUsedUp&) = delete;
  GdiHandlesUsedUp& operator=(const GdiHandlesUsedUp&) = delete;
  size_t Count() const { return held_.size(); }

 private:
  std::vector<HBITMAP> held_;
};

TEST_F(UndoMemoryTest, ABitmapTheWindowSystemRefusesForAnotherReasonCostsNoCopy) {
  // Copy makes a screen bitmap of the image (120000 bytes at most); the two
  // newer copies hold 180800 bytes of their own, which releasing would free.
  const PBitmap original = SetRandomImage(200, 150);
  for (int i = 0; i < 3; ++i) form->Rotateright1->Click();
  ASSERT_EQ(form->backlist.Count(), 3);
  {
    const GdiHandlesUsedUp used_up;
    ASSERT_GT(used_up.Count(), 0u);
    PressKey('C', {VK_CONTROL});
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "CreateCompatibleBitmap failed: Not enough storage is available to process this command.");
  ASSERT_EQ(form->backlist.Count(), 3);
  for (const int turns : {2, 1, 0}) {
    form->Undo1->Click();
    EXPECT_TRUE(SamePixels(form->CurrentImage(), *Rotated(*original, turns))) << turns;
  }
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(UndoMemoryTest, OlderCopiesArePackedWhileIdleAndRestoreExactly) {
  const size_t start = BlockMemoryInUse();
  // A 1200 x 900 picture (3.2 MB): flat, with a band of noise.
  SetImage(1200, 900, RGBColor(30, 90, 150));
  std::mt19937 rng(7);
  for (int y = 400; y < 420; ++y) {
    uint8_t* row = form->CurrentImage().ScanLine(y);
    for (int i = 0; i < 3600; ++i) row[i] = static_cast<uint8_t>(rng());
  }
  const PBitmap original = CreateBitmap24(1, 1);
  original->Assign(form->CurrentImage());
  const size_t raw = original->RowBytes() * 900;
  for (int i = 0; i < 3; ++i) form->Rotateright1->Click();
  EXPECT_GE(BlockMemoryInUse() - start, 4 * raw);  // three copies and the image

  // The two older copies are packed at the timer's ticks; the newest stays as it is.
  for (int tick = 0; tick < 300 && form->PackTimer.Enabled(); ++tick) {
    Pump();
    Sleep(10);
  }
  EXPECT_FALSE(form->PackTimer.Enabled());
  const size_t used = BlockMemoryInUse() - start;
  EXPECT_GE(used, 3 * raw);  // the image, the newest copy and `original`
  EXPECT_LT(used, 3 * raw + raw / 10);

  const PBitmap quarter = Rotated(*original, 1);
  form->Undo1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *Rotated(*original, 2)));
  EXPECT_TRUE(boxes.empty());

  // Unpacking the next copy needs a whole image's room: releasing the small
  // packed copy before it would not be enough, so both copies are kept.
  LimitRoom(0);
  PressKey('Z', {VK_CONTROL});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Out of memory.");
  EXPECT_EQ(form->backlist.Count(), 2);
  SetBlockMemoryLimit(SIZE_MAX);
  form->Undo1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *quarter));
  form->Undo1->Click();
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *original));
}

}  // namespace
