// Ctrl+Alt+PrintScreen, the system-wide grab key: pressed on the display while
// another program (Wine's own notepad) has the focus, and held by another window.
#include <string>

#include "capture_fixture.h"
#include "x_display.h"

namespace {

constexpr TColor kOwnColor = 0xFF00FF;  // magenta, never in a pattern
const char kKeyOwned[] = "Ctrl+Alt+PrintScreen grabs the screen below from any program.";
const char kKeyTaken[] = "Ctrl+Alt+PrintScreen is taken by another program; Ctrl+G grabs here.";

// The About box's last line.
std::string AboutStatus(const std::vector<std::string>& boxes) {
  if (boxes.empty()) return "(no box)";
  return boxes.back().substr(boxes.back().rfind('\r') + 1);
}

// Wine's notepad, started with the same prefix: a program of its own with a
// window on the display. Asked to close when the test ends.
class Notepad {
 public:
  Notepad() {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    char line[] = "notepad.exe";
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) return;
    for (int i = 0; i < 400 && !window_; ++i) {  // the first start of a prefix takes seconds
      EnumWindows(
          [](HWND window, LPARAM self) {
            auto* notepad = reinterpret_cast<Notepad*>(self);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != notepad->process_.dwProcessId || !IsWindowVisible(window)) return TRUE;
            notepad->window_ = window;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(this));
      Sleep(50);
    }
  }
  Notepad(const Notepad&) = delete;
  Notepad& operator=(const Notepad&) = delete;
  ~Notepad() {
    if (!process_.hProcess) return;
    if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }

  HWND Window() const { return window_; }

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

class GrabKeyTest : public CaptureTest {
 protected:
  // Whether the display's keyboard focus is on the X window of a top-level window.
  static bool XFocusOn(HWND window) {
    return RunOnDisplay(Format("test \\\"$(xdotool getwindowfocus)\\\" = %lu", XWindowOf(window))) == 0;
  }
};

TEST_F(GrabKeyTest, PressedInAnotherProgramItGrabsAsCtrlGDoesAndThatProgramKeepsTheFocus) {
  PatternWindow below(Rect(140, 120, 1140, 920), WS_OVERLAPPEDWINDOW, 3);
  Notepad notepad;
  ASSERT_TRUE(notepad.Window());
  // Beside the main window, off the pattern it lies on.
  SetWindowPos(notepad.Window(), nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  SetImage(60, 40, kOwnColor);
  ASSERT_TRUE(LayOver(below));
  const TRect area = form->ImageScreenRect();
  // The user clicks into notepad and works there.
  ASSERT_EQ(RunOnDisplay("xdotool mousemove 200 150 click 1"), 0);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == notepad.Window(); }));
  form->SetCaption("before");

  ASSERT_EQ(RunOnDisplay("xdotool key ctrl+alt+Print"), 0);
  ASSERT_TRUE(WaitFor([&] { return form->Caption() != "before"; }));
  const TBitmap by_key = form->CurrentImage();
  EXPECT_EQ(by_key.Width(), 329);
  EXPECT_EQ(by_key.Height(), 232);
  EXPECT_EQ(Mismatches(by_key, [&](int x, int y) { return PatternAt(below, area.Left + x, area.Top + y); }), 0);
  EXPECT_EQ(form->Caption(), "329 x 232");
  EXPECT_EQ(form->backlist.Count(), 1);
  EXPECT_TRUE(boxes.empty());

  // The window is back on the screen above the pattern, showing the grab,
  // and notepad still has the focus, for Wine and on the display.
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_TRUE(WaitFor([&] {
    const TBitmap view = form->ClientImage();
    return Mismatches(Screen(area), [&](int x, int y) { return PixelAt(view, x, y); }) == 0;
  }));
  EXPECT_EQ(GetForegroundWindow(), notepad.Window());
  EXPECT_TRUE(XFocusOn(notepad.Window()));

  // One Undo brings the image before back; Ctrl+G then grabs the same pixels.
  PressKey('Z', {VK_CONTROL});
  EXPECT_EQ(form->CurrentImage().Width(), 60);
  PressKey('G', {VK_CONTROL});
  EXPECT_TRUE(SamePixels(form->CurrentImage(), by_key));
  EXPECT_EQ(form->backlist.Count(), 1);
}

TEST_F(GrabKeyTest, AnotherWindowCannotHaveTheKeyWhileOneHoldsItAndSaysSoInItsAbout) {
  form->About1->Click();
  EXPECT_EQ(AboutStatus(boxes), kKeyOwned);

  // A second copy of the program starts without an error box and grabs by Ctrl+G.
  {
    TForm1 second(settings_file);
    EXPECT_EQ(boxes.size(), 1u);
    second.About1->Click();
    EXPECT_EQ(AboutStatus(boxes), kKeyTaken);
    SetKeys({VK_CONTROL});
    SendMessageA(second.Handle(), WM_KEYDOWN, 'G', 1);
    SetKeys({});
    EXPECT_FALSE(second.ImageEmpty());
  }

  // The key goes back to the system with the window that held it.
  Application.SetMainForm(nullptr);
  form.reset();
  form = std::make_unique<TForm1>(settings_file);
  Application.SetMainForm(form.get());
  form->About1->Click();
  EXPECT_EQ(AboutStatus(boxes), kKeyOwned);
  EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(GrabKeyTest, WhileABoxOfTheProgramIsOpenTheKeyDoesNothing) {
  SetImage(60, 40, kOwnColor);
  EnableWindow(form->Handle(), FALSE);  // as a modal box leaves its owner
  SendMessageA(form->Handle(), WM_HOTKEY, 1, MAKELPARAM(MOD_CONTROL | MOD_ALT, VK_SNAPSHOT));
  EnableWindow(form->Handle(), TRUE);
  EXPECT_EQ(form->CurrentImage().Width(), 60);
  EXPECT_EQ(form->backlist.Count(), 0);
}

}  // namespace
