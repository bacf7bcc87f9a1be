// Minimise and restore as a desktop with a window manager does them: the
// title bar's box, the system menu and Esc minimise the whole application to
// its taskbar entry, and activating that entry brings the window back.
#include "form_fixture.h"
#include "system_input.h"
#include "x_display.h"

namespace {

class MinimiseTest : public FormTest {
 protected:
  void SetUp() override {
    if (!WindowManagerRunning()) GTEST_SKIP() << "needs a window manager on the display";
    FormTest::SetUp();
    SetWindowPos(form->Handle(), nullptr, 150, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    form->Show();
    form->BringToFront();
    WaitFor([this] { return GetForegroundWindow() == form->Handle(); });
  }
  void TearDown() override {
    if (!form) return;  // skipped
    if (IsIconic(Application.Handle())) ShowWindow(Application.Handle(), SW_RESTORE);
    ShowWindow(Application.Handle(), SW_HIDE);
    FormTest::TearDown();
  }

  // A point of the title bar's minimise box, found by hit testing.
  TPoint MinimiseBox() {
    const TRect outer = form->BoundsRect();
    const int y = outer.Top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    for (int x = outer.Right - 1; x > outer.Left; --x)
      if (SendMessageA(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTMINBUTTON) return TPoint{x - 3, y};
    return TPoint{-1, -1};
  }

  // The states as the program sees them and as the window manager has
  // settled them: it acts on Wine's requests a little later.
  bool Minimised() const {
    return !IsWindowVisible(form->Handle()) && IsIconic(Application.Handle()) &&
           XPropertyHas(Application.Handle(), "WM_STATE", "Iconic");
  }
  bool Restored() const {
    return IsWindowVisible(form->Handle()) && !IsIconic(form->Handle()) && !IsIconic(Application.Handle()) &&
           XPropertyHas(Application.Handle(), "WM_STATE", "Normal") &&
           XPropertyHas(form->Handle(), "WM_STATE", "Normal");
  }
  bool Maximised() const {
    return IsZoomed(form->Handle()) && XPropertyHas(form->Handle(), "_NET_WM_STATE", "MAXIMIZED_VERT");
  }
};

enum class MinimiseBy { kBox, kSystemMenu, kEsc, kWindowManager };
enum class RestoreBy { kWindowManager, kSysCommand };

TEST_F(MinimiseTest, MinimiseHidesTheWindowBehindItsTaskbarEntryWhichRestoresItAsItWas) {
  const struct {
    MinimiseBy minimise;
    RestoreBy restore;
  } cases[] = {
      {MinimiseBy::kBox, RestoreBy::kWindowManager},
      {MinimiseBy::kSystemMenu, RestoreBy::kSysCommand},
      {MinimiseBy::kEsc, RestoreBy::kWindowManager},
      {MinimiseBy::kWindowManager, RestoreBy::kWindowManager},
  };
  form->SetCaption("kept");
  const TRect place = form->BoundsRect();
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.minimise));
    switch (c.minimise) {
      case MinimiseBy::kBox: {
        const TPoint box = MinimiseBox();
        ASSERT_GE(box.X, 0);
        ClickAt(box.X, box.Y);
        break;
      }
      case MinimiseBy::kSystemMenu: SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0); break;
      case MinimiseBy::kEsc: PressKey(VK_ESCAPE); break;
      case MinimiseBy::kWindowManager:
        // What a taskbar's own Minimize does to the entry.
        EXPECT_EQ(RunOnDisplay(Format("xdotool windowminimize %lu", XWindowOf(Application.Handle()))), 0);
        break;
    }
    ASSERT_TRUE(WaitFor([this] { return Minimised(); }));
    EXPECT_FALSE(IsIconic(form->Handle()));

    if (c.restore == RestoreBy::kWindowManager) {
      // What a taskbar does: it asks the window manager to activate the entry.
      const unsigned long entry = XWindowOf(Application.Handle());
      ASSERT_NE(entry, 0u);
      EXPECT_EQ(RunOnDisplay(Format("xdotool windowactivate %lu", entry)), 0);
    } else {
      // What the taskbar sends on Windows.
      SendMessageA(Application.Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    }
    ASSERT_TRUE(WaitFor([this] { return Restored(); }));
    EXPECT_TRUE(WaitFor([this] { return GetForegroundWindow() == form->Handle(); }));
    EXPECT_EQ(form->BoundsRect(), place);
    EXPECT_EQ(form->Caption(), "kept");
  }
  EXPECT_TRUE(boxes.empty());
}

// Maximise is the platform's own; minimising keeps it, and it is undone.
TEST_F(MinimiseTest, AMaximisedWindowComesBackMaximisedAndCanBeRestored) {
  const TRect place = form->BoundsRect();
  SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_TRUE(WaitFor([this] { return Maximised(); }));
  EXPECT_GT(form->BoundsRect().Width(), place.Width());

  SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(WaitFor([this] { return Minimised(); }));
  SendMessageA(Application.Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  ASSERT_TRUE(WaitFor([this] { return Restored() && Maximised(); }));

  SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  ASSERT_TRUE(WaitFor([this] { return !IsZoomed(form->Handle()); }));
  EXPECT_TRUE(WaitFor([&] { return form->BoundsRect() == place; }));
  EXPECT_EQ(form->Caption(), Format("%d x %d", 0, 0));
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
