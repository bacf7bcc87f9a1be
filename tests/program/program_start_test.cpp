// The program as users start it: a process of its own, through its own entry
// point and message loop. Run at the display's density and at 144 pixels per
// inch (run_at_dpi.sh): the window is the design's size scaled to the density
// and a grab is still pixel-exact.
//
//   tsl_program_tests PATH/tessellite.exe
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/screen_metrics.h"
#include "platform/sysutils.h"
#include "platform/win/application.h"
#include "platform/win/dib.h"
#include "wine/icon_pixels.h"
#include "wine/pattern_window.h"
#include "wine/system_input.h"
#include "wine/x_display.h"

namespace {

std::string g_program;  // the program's Windows path

// Waits (ten seconds at most) until ready holds.
bool WaitFor(const std::function<bool()>& ready) {
  for (int i = 0; i < 1000; ++i) {
    if (ready()) return true;
    Sleep(10);
  }
  return false;
}

// Whether the screen shows expected(x, y) at every point (x, y) of the rectangle.
bool ScreenShows(const TRect& r, const std::function<TColor(int, int)>& expected) {
  DibSection section(r.Width(), r.Height());
  HDC screen = GetDC(nullptr);
  BitBlt(section.Dc(), 0, 0, r.Width(), r.Height(), screen, r.Left, r.Top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  const TBitmap shown = section.ToBitmap();
  for (int y = 0; y < shown.Height(); ++y) {
    const uint8_t* p = shown.ScanLine(y);
    for (int x = 0; x < shown.Width(); ++x, p += 3)
      if (RGBColor(p[2], p[1], p[0]) != expected(r.Left + x, r.Top + y)) return false;
  }
  return true;
}

std::string WindowText(HWND window) {
  char text[64] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The program's copy in a folder of its own, where its settings file goes,
// started as a process; ended and removed with the fixture.
class ProgramStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    folder_ = Format("%stessellite-start-%lu", temp, GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    program_ = folder_ + "\\tessellite.exe";
    ASSERT_TRUE(CopyFileA(g_program.c_str(), program_.c_str(), FALSE)) << g_program;
  }
  void TearDown() override {
    for (const PROCESS_INFORMATION& process : processes_) {
      if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
    }
    for (const char* name : {"\\tessellite.exe", "\\tessellite.dat"}) {
      SetFileAttributesA((folder_ + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA((folder_ + name).c_str());
    }
    RemoveDirectoryA(folder_.c_str());
  }

  // Starts a copy of the program and returns its main window once it shows.
  HWND Start() {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string line = "\"" + program_ + "\"";
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program_.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &startup,
                        &process))
      return nullptr;
    processes_.push_back(process);
    WaitForInputIdle(process.hProcess, 10000);
    HWND found = nullptr;
    WaitFor([&] {
      found = nullptr;
      HWND candidate = nullptr;
      while ((candidate = FindWindowExA(nullptr, candidate, "TTessForm", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(candidate, &owner);
        if (owner == process.dwProcessId && IsWindowVisible(candidate)) found = candidate;
      }
      return found != nullptr;
    });
    return found;
  }

  // Whether the copy started n-th ended by itself within ten seconds, with exit code 0.
  bool EndedWell(size_t n) {
    DWORD code = 1;
    return WaitForSingleObject(processes_.at(n).hProcess, 10000) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(processes_[n].hProcess, &code) && code == 0;
  }

  std::string folder_, program_;
  std::vector<PROCESS_INFORMATION> processes_;  // every copy started, oldest first
};

TEST_F(ProgramStartTest, TheWindowAppearsCentredAndCtrlGTypedAtItGrabsTheScreenBelowPixelForPixel) {
  const int dpi = ScreenPixelsPerInch();
  std::printf("screen: %d pixels per inch\n", dpi);
  const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  // A framed window below it (a bare pop-up would lie above every window the
  // window manager manages), its pattern on the screen reckoned from where it
  // was put: Wine may misreport a newly framed window's place (see below).
  const TRect pattern_place = Rect(60, 50, screen_w - 60, screen_h - 50);
  PatternWindow below(pattern_place, WS_OVERLAPPEDWINDOW, 9);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  const auto pattern = [&](int screen_x, int screen_y) {
    return below.Color(screen_x - pattern_place.Left + frame.left, screen_y - pattern_place.Top + frame.top);
  };
  const HWND window = Start();
  ASSERT_TRUE(window);

  // Centred where the user sees it: the X window Wine shows it in.
  const int width = MulDiv(337, dpi, 96), height = MulDiv(266, dpi, 96);
  const TRect centred =
      Rect((screen_w - width) / 2, (screen_h - height) / 2, (screen_w + width) / 2, (screen_h + height) / 2);
  EXPECT_TRUE(WaitFor([&] {
    return RunOnDisplay(Format("xwininfo -id %lu | grep -q -- '-geometry %dx%d+%d+%d$'", XWindowOf(window), width,
                               height, centred.Left, centred.Top)) == 0;
  }));
  // Wine may take a window that a window manager has just framed for one at
  // 0, 0 and keep it so (it read the frame's place before the window manager
  // moved it there). Moving the window where it is, as a user would, puts
  // Wine right; the grab needs Wine's place.
  const auto wine_rect = [window] {
    RECT r;
    GetWindowRect(window, &r);
    return Rect(r.left, r.top, r.right, r.bottom);
  };
  if (!WaitFor([&] { return wine_rect() == centred; })) {
    std::printf("Wine had the window at %d, %d; moved\n", wine_rect().Left, wine_rect().Top);
    SetWindowPos(window, nullptr, centred.Left, centred.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitFor([&] { return wine_rect() == centred; }));
  }
  const TRect outer = wine_rect();
  EXPECT_EQ(WindowText(window), "TSLT");

  // The program's empty window lies on the pattern.
  RECT client;
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  const TRect area = Rect(origin.x, origin.y, origin.x + client.right, origin.y + client.bottom);
  const TRect beside = Rect(outer.Left - 20, outer.Top, outer.Left, outer.Bottom);
  ASSERT_TRUE(WaitFor([&] { return ScreenShows(beside, pattern); }));
  ASSERT_TRUE(WaitFor([&] { return ScreenShows(area, [](int, int) { return clWhite; }); }));

  // Typed at the window, the shortcut is matched by the program's own loop.
  SetForegroundWindow(window);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == window; }));
  const auto typed = std::chrono::steady_clock::now();
  TypeKey('G', {VK_CONTROL});
  ASSERT_TRUE(WaitFor([&] { return WindowText(window) != "TSLT"; }));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - typed).count();
  std::printf("Ctrl+G to new caption: %.0f ms\n", ms);
  EXPECT_EQ(WindowText(window), Format("%d x %d", area.Width(), area.Height()));
  // The image shown at its own size is what lay below the window.
  EXPECT_TRUE(WaitFor([&] { return ScreenShows(area, pattern); }));

  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(EndedWell(0));
}

// Two copies from one folder share its settings file. Asked to close at the
// same moment, both write it at once: neither may fail (an error box would
// keep its window open), and the file is whole.
TEST_F(ProgramStartTest, TwoCopiesClosingAtOnceBothEndAndLeaveTheSettingsFileWhole) {
  const std::string settings = folder_ + "\\tessellite.dat";
  for (size_t round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const HWND one = Start(), other = Start();
    ASSERT_TRUE(one && other);
    PostMessageA(one, WM_CLOSE, 0, 0);
    PostMessageA(other, WM_CLOSE, 0, 0);
    EXPECT_TRUE(EndedWell(2 * round));
    EXPECT_TRUE(EndedWell(2 * round + 1));
    EXPECT_EQ(ReadFileBytes(settings), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(GetFileAttributesA(settings.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD(FILE_ATTRIBUTE_HIDDEN));
  }
  // Nothing else was left in the folder.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder_ + "\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::string> names;
  do {
    if (found.cFileName[0] != '.') names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"tessellite.dat", "tessellite.exe"}));
}

// The program's icons at this density: the small and large images of the
// sizes the screen asks for (16 and 32 at 96 pixels per inch, 24 and 48 at 144).
TEST(ProgramIcons, TheTaskbarEntryShowsTheImagesOfTheScreensIconSizes) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), MulDiv(16, ScreenPixelsPerInch(), 96));  // the screen asks for more
  EXPECT_TRUE(ShowsIcon(Application.Handle(), "MAINICON"));
}

}  // namespace

int main(int argc, char** argv) {
  // Pixels as the program sees them, whatever the density.
  SetProcessDPIAware();
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tsl_program_tests PATH/tessellite.exe\n");
    return 2;
  }
  // A Linux path names the file on Wine's drive Z:.
  g_program = argv[1];
  if (!g_program.empty() && g_program[0] == '/') g_program = "Z:" + g_program;
  for (char& c : g_program)
    if (c == '/') c = '\\';
  Application.SetTitle("Tessellite");
  Application.Initialize();
  return RUN_ALL_TESTS();
}
