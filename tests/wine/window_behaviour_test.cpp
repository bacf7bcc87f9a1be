#include <string>
#include <vector>

#include "form_fixture.h"

namespace {

class WindowTest : public FormTest {
 protected:
  void ShowForm() {
    form->Show();
    Pump();
  }
  LRESULT HitTest(TPoint screen) {
    return SendMessageA(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(screen.X, screen.Y));
  }
  void Wheel(int delta) { SendMessageA(form->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(400, 300)); }
  void DoubleClick(int x, int y) {
    SendMessageA(form->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  BYTE LayeredAlpha() {
    BYTE alpha = 0;
    GetLayeredWindowAttributes(form->Handle(), nullptr, &alpha, nullptr);
    return alpha;
  }
};

TEST_F(WindowTest, HidingTheTitleBarKeepsTheOuterRectangleAndGrowsTheImageArea) {
  ShowForm();
  const TRect outer = form->BoundsRect();
  const int width = form->ClientWidth(), height = form->ClientHeight();
  const LONG_PTR style = GetWindowLongPtrA(form->Handle(), GWL_STYLE);
  const int caption = GetSystemMetrics(SM_CYCAPTION);

  PressKey('H', {VK_CONTROL});
  EXPECT_FALSE(form->TitleBarShown);
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_EQ(form->BoundsRect(), outer);
  const LONG_PTR bare = style & ~static_cast<LONG_PTR>(WS_CAPTION);
  EXPECT_EQ(GetWindowLongPtrA(form->Handle(), GWL_STYLE), bare);
  // The client area is what the frame without caption leaves of the same outer
  // rectangle: taller by the caption, plus whatever the side borders give up
  // (Wine draws them a pixel thinner without WS_BORDER, Windows does not).
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(bare), FALSE, GetWindowLongA(form->Handle(), GWL_EXSTYLE));
  EXPECT_EQ(form->ClientWidth(), outer.Width() - (frame.right - frame.left));
  EXPECT_EQ(form->ClientHeight(), outer.Height() - (frame.bottom - frame.top));
  const int sides = form->ClientWidth() - width;
  EXPECT_EQ(form->ClientHeight() - height, caption + sides);
  EXPECT_EQ(form->Caption(), "0 x 0");  // the resize refreshed the caption

  form->HideShowtitlebar1->Click();
  EXPECT_TRUE(form->TitleBarShown);
  EXPECT_EQ(form->BoundsRect(), outer);
  EXPECT_EQ(form->ClientWidth(), width);
  EXPECT_EQ(form->ClientHeight(), height);
  EXPECT_EQ(GetWindowLongPtrA(form->Handle(), GWL_STYLE), style);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, WithoutTitleBarThePlainImageDragsTheWindowButShiftAndRightButtonReachIt) {
  ShowForm();
  const TPoint middle = form->ClientToScreen(TPoint{form->ClientWidth() / 2, form->ClientHeight() / 2});
  const TRect outer = form->BoundsRect();
  const TPoint left_edge{outer.Left + 1, middle.Y};
  EXPECT_EQ(HitTest(middle), HTCLIENT);

  form->HideShowtitlebar1->Click();
  const struct {
    std::initializer_list<int> held;
    bool image, armed;
    LRESULT middle, edge;
  } cases[] = {
      // No image: only Shift and the right button keep the press.
      {{}, false, false, HTCAPTION, HTLEFT},
      {{VK_SHIFT}, false, false, HTCLIENT, HTLEFT},
      {{VK_RBUTTON}, false, false, HTCLIENT, HTLEFT},
      {{VK_CONTROL}, false, false, HTCAPTION, HTLEFT},
      // An image: Ctrl and the armed item keep it too.
      {{}, true, false, HTCAPTION, HTLEFT},
      {{VK_SHIFT}, true, false, HTCLIENT, HTLEFT},
      {{VK_CONTROL}, true, false, HTCLIENT, HTLEFT},
      {{}, true, true, HTCLIENT, HTLEFT},
  };
  for (const auto& c : cases) {
    if (c.image)
      SetImage(40, 30);
    else
      form->CurrentImage().Clear();
    if (c.armed) form->Redact1->Click();
    SetKeys(c.held);
    EXPECT_EQ(HitTest(middle), c.middle);
    EXPECT_EQ(HitTest(left_edge), c.edge);
  }
  SetKeys({});
  form->HideShowtitlebar1->Click();
  EXPECT_EQ(HitTest(middle), HTCLIENT);
}

TEST_F(WindowTest, WheelNotchesStepTheOpacityBetween95And255) {
  std::vector<int> seen;
  for (int i = 0; i < 9; ++i) {
    Wheel(WHEEL_DELTA);  // away from the user: more transparent
    seen.push_back(form->AlphaBlendValue());
  }
  EXPECT_EQ(seen, (std::vector<int>{235, 215, 195, 175, 155, 135, 115, 95, 95}));
  EXPECT_EQ(LayeredAlpha(), 95);
  seen.clear();
  for (int i = 0; i < 9; ++i) {
    Wheel(-WHEEL_DELTA);
    seen.push_back(form->AlphaBlendValue());
  }
  EXPECT_EQ(seen, (std::vector<int>{115, 135, 155, 175, 195, 215, 235, 255, 255}));
  EXPECT_EQ(LayeredAlpha(), 255);

  // Parts of a notch wait for the rest; several notches at once all count.
  const struct {
    int delta, value;
  } turns[] = {{60, 255}, {60, 235}, {200, 215}, {40, 195}, {-240, 235}, {-100, 235}, {-20, 255}};
  for (const auto& t : turns) {
    Wheel(t.delta);
    EXPECT_EQ(form->AlphaBlendValue(), t.value) << t.delta;
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, DoubleClickFitsTheImageAreaToTheRecordedDisplayRectangle) {
  ShowForm();
  SetImage(200, 120);
  form->ShowImageSize();
  DoubleClick(5, 5);
  EXPECT_EQ(form->ClientWidth(), 200);
  EXPECT_EQ(form->ClientHeight(), 120);
  EXPECT_EQ(form->Caption(), "200 x 120");

  // A new image without a caption refresh: the fit keeps to the old rectangle.
  SetImage(250, 150);
  DoubleClick(5, 5);
  EXPECT_EQ(form->ClientWidth(), 200);
  EXPECT_EQ(form->ClientHeight(), 120);

  // Proportional view of a wide image: the margin below goes.
  SetWindowPos(form->Handle(), nullptr, 0, 0, 400, 400, SWP_NOMOVE | SWP_NOZORDER);
  SetImage(1000, 500);
  form->Proportionalview1->Click();
  const int width = form->ClientWidth();
  DoubleClick(5, 5);
  EXPECT_EQ(form->ClientWidth(), width);
  EXPECT_EQ(form->ClientHeight(), width / 2);

  // Stretched, the image already fills the area.
  form->Stretch1->Click();
  const TRect before = form->BoundsRect();
  DoubleClick(5, 5);
  EXPECT_EQ(form->BoundsRect(), before);
  EXPECT_TRUE(boxes.empty());
}

// Without an image the recorded rectangle is empty: the window asks for no
// image area at all and gets the smallest size the window system allows.
TEST_F(WindowTest, DoubleClickWithoutAnImageShrinksTheWindowAsFarAsItGoes) {
  ShowForm();
  form->ShowImageSize();
  ASSERT_EQ(form->Caption(), "0 x 0");
  DoubleClick(5, 5);
  EXPECT_EQ(form->Width(), GetSystemMetrics(SM_CXMINTRACK));
  EXPECT_EQ(form->Height(), GetSystemMetrics(SM_CYMINTRACK));
  EXPECT_EQ(form->Caption(), Format("%d x %d", 0, 0));
  EXPECT_TRUE(boxes.empty());
}

// The colour dialog is driven from a timer inside its own modal loop.
struct ColorDialogScript {
  int red, green, blue;
  int button;
  std::string start_red = "";
  bool full_open = false;
  bool done = false;
};
ColorDialogScript* g_script = nullptr;

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (std::string(name) != "#32770" || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

HWND ThreadDialog() {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
  return dialog;
}

void CALLBACK PlayColorDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = ThreadDialog();
  if (!dialog || g_script->done) return;
  g_script->done = true;
  KillTimer(nullptr, id);
  const int kRedEdit = 706, kGreenEdit = 707, kBlueEdit = 708;
  char text[16] = {};
  GetDlgItemTextA(dialog, kRedEdit, text, sizeof text);
  g_script->start_red = text;
  g_script->full_open = IsWindowVisible(GetDlgItem(dialog, kRedEdit));
  SetDlgItemInt(dialog, kRedEdit, g_script->red, FALSE);
  SetDlgItemInt(dialog, kGreenEdit, g_script->green, FALSE);
  SetDlgItemInt(dialog, kBlueEdit, g_script->blue, FALSE);
  PostMessageA(dialog, WM_COMMAND, g_script->button, 0);
}

TEST_F(WindowTest, BackgroundColourComesFromTheFullOpenColourDialogUnlessCancelled) {
  ShowForm();
  ColorDialogScript confirm{10, 20, 30, IDOK};
  g_script = &confirm;
  SetTimer(nullptr, 0, 50, PlayColorDialog);
  form->Backgroundcolor1->Click();
  ASSERT_TRUE(confirm.done);
  EXPECT_TRUE(confirm.full_open);
  EXPECT_EQ(confirm.start_red, "255");  // starts at the window's colour
  EXPECT_EQ(form->Color(), RGBColor(10, 20, 30));

  ColorDialogScript cancel{200, 100, 50, IDCANCEL};
  g_script = &cancel;
  SetTimer(nullptr, 0, 50, PlayColorDialog);
  form->Backgroundcolor1->Click();
  ASSERT_TRUE(cancel.done);
  EXPECT_EQ(cancel.start_red, "10");
  EXPECT_EQ(form->Color(), RGBColor(10, 20, 30));
  g_script = nullptr;
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, EscMinimisesTheApplicationToItsTaskbarEntry) {
  ShowForm();
  PressKey(VK_ESCAPE);
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_TRUE(IsWindowVisible(Application.Handle()));
  EXPECT_TRUE(IsIconic(Application.Handle()));
  char title[64] = {};
  GetWindowTextA(Application.Handle(), title, sizeof title);
  EXPECT_STREQ(title, "Tessellite");

  // The taskbar entry brings it back.
  SendMessageA(Application.Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  Pump();
  EXPECT_FALSE(IsIconic(Application.Handle()));
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  ShowWindow(Application.Handle(), SW_HIDE);
  EXPECT_TRUE(boxes.empty());
}

// The seven lines of the program's text, then, after an empty line, what the
// system-wide grab key does (the test's window holds it).
const char kAboutText[] =
    "Tessellite (TSLT) V1.2\r\rA simple to use screen capture and\rimage processor.\r\r\r"
    "        https://tessellite.example.org\r\r"
    "Ctrl+Alt+PrintScreen grabs the screen below from any program.";

TEST_F(WindowTest, AboutShowsSevenLinesAndTheGrabKeyWithOkOnlyAndNoIcon) {
  form->About1->Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], kAboutText);
  EXPECT_EQ(captions[0], "Tessellite");
  EXPECT_EQ(box_flags[0], static_cast<UINT>(MB_OK));
}

struct BoxSeen {
  std::string text;
  RECT rect{};
  bool cancel_shown = true;
};
BoxSeen g_box;

void CALLBACK CloseAboutBox(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindWindowA("#32770", "Tessellite");
  if (!box) return;
  KillTimer(nullptr, id);
  char text[256] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  g_box.text = text;
  GetWindowRect(box, &g_box.rect);
  HWND cancel = GetDlgItem(box, IDCANCEL);
  g_box.cancel_shown = cancel && IsWindowVisible(cancel);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST_F(WindowTest, TheRealAboutBoxIsCentredOnTheScreen) {
  Application.MessageBoxHook = nullptr;
  ShowForm();
  SetWindowPos(form->Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // away from the middle
  g_box = BoxSeen{};
  SetTimer(nullptr, 0, 50, CloseAboutBox);
  form->About1->Click();
  EXPECT_EQ(g_box.text, kAboutText);
  EXPECT_FALSE(g_box.cancel_shown);
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_NEAR((g_box.rect.left + g_box.rect.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((g_box.rect.top + g_box.rect.bottom) / 2, (work.top + work.bottom) / 2, 1);
}

}  // namespace
