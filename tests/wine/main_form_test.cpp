/*
 * Tests of the main form, each run on the fixture's `form` and `Application`: the designed start
 * state, the popup menu's items and the rules that enable them, the caption after resizes and view
 * changes, the undo list, exceptions in handlers, closing, and painting. Each test acts through
 * the form's own members or real input, then checks the result with Win32 calls on its handle.
 * `boxes`, `captions` and `box_flags` collect the message boxes the program shows, so most tests
 * end by checking that none appeared. Pump() runs queued messages before checks that depend on
 * them.
 */
#include "form_fixture.h"

#include <functional>
#include <string>

#include "menu_design.h"

namespace {

TEST_F(FormTest, WindowStartsAsDesigned) {
  EXPECT_EQ(form->Caption(), "TSLT");
  EXPECT_EQ(form->Width(), 337);
  EXPECT_EQ(form->Height(), 266);
  // The form exists but stays hidden until Show() is called.
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  const LONG_PTR ex_style = GetWindowLongPtrA(form->Handle(), GWL_EXSTYLE);
  EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
  EXPECT_TRUE(ex_style & WS_EX_LAYERED);
  BYTE alpha = 0;
  DWORD flags = 0;
  // Layered with alpha 255 means fully opaque.
  ASSERT_TRUE(GetLayeredWindowAttributes(form->Handle(), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 255);
  EXPECT_TRUE(flags & LWA_ALPHA);
  const LONG_PTR style = GetWindowLongPtrA(form->Handle(), GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_TRUE(ex_style & WS_EX_ACCEPTFILES);
  EXPECT_EQ(form->Color(), clWhite);
  EXPECT_TRUE(form->TitleBarShown);
  EXPECT_TRUE(form->DoubleBuffered);
  EXPECT_EQ(GetWindow(form->Handle(), GW_OWNER), Application.Handle());
  EXPECT_TRUE(form->ImageEmpty());

  form->Show();
  Pump();
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  const TRect b = form->BoundsRect();
  // Centred on first show: on a 1024-pixel-wide screen, (1024 - 337) / 2 = 343.
  EXPECT_EQ(b.Left, (GetSystemMetrics(SM_CXSCREEN) - 337) / 2);
  EXPECT_EQ(b.Top, (GetSystemMetrics(SM_CYSCREEN) - 266) / 2);
  EXPECT_EQ(form->Caption(), "TSLT");  // showing is no resize
  // Hiding and showing again leaves the window where the user put it.
  SetWindowPos(form->Handle(), nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  form->Hide();
  form->Show();
  EXPECT_EQ(form->BoundsRect().Left, 10);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(FormTest, MenuHasTheDesignedItemsInTheirOrder) {
  const std::vector<DesignedMenuItem> items = MenuItems();
  // 28 is the 27 items of the design plus the one added after them.
  ASSERT_EQ(items.size(), 28u);
  ASSERT_EQ(form->PopupMenu1.Count(), 28);
  for (int i = 0; i < 28; ++i) {
    const TMenuItem& item = form->PopupMenu1.Items(i);
    EXPECT_EQ(item.Caption, items[i].caption) << i;
    EXPECT_EQ(ShortCutToText(item.ShortCut), items[i].keys) << i;
    EXPECT_EQ(item.Visible, items[i].visible) << i;
    EXPECT_EQ(item.AutoCheck, items[i].auto_check) << i;
    EXPECT_FALSE(item.Checked) << i;
    EXPECT_TRUE(item.Enabled) << i;
  }
  EXPECT_EQ(form->Undo1, &form->PopupMenu1.Items(17));
  // Index 27 is the first item past the 27 designed ones.
  EXPECT_EQ(form->Redact1, &form->PopupMenu1.Items(27));
  EXPECT_EQ(form->Grab1->ShortCut, 16455);
}

TEST_F(FormTest, EnablingRulesFollowImageUndoListAndClipboard) {
  ASSERT_TRUE(OpenClipboard(form->Handle()));
  EmptyClipboard();
  CloseClipboard();
  auto enabled = [&] {
    std::string flags;
    for (int i = 0; i < form->PopupMenu1.Count(); ++i) flags += form->PopupMenu1.Items(i).Enabled ? '1' : '0';
    return flags;
  };
  // Each character is one item's Enabled flag, in menu order. With no image only Grab (7), the
  // window settings (18-22), the separator (23), EXIT (25) and About (26) are on.
  form->PopupMenu1Popup(&form->PopupMenu1);
  //                    0123456789012345678901234567
  EXPECT_EQ(enabled(), "0000000100000000001111110110");
  SetImage(4, 4);
  form->PopupMenu1Popup(&form->PopupMenu1);
  // With a 4 x 4 image everything is on except Paste (5), since the clipboard is empty, and Undo
  // (17), since there is no history.
  EXPECT_EQ(enabled(), "1111101111111111101111111111");
  // One stored image, then an empty current image: the no-image pattern again, but with Undo (17)
  // now enabled.
  form->PushUndo();
  form->CurrentImage().Clear();
  form->PopupMenu1Popup(&form->PopupMenu1);
  EXPECT_EQ(enabled(), "0000000100000000011111110110");

  // A picture on the clipboard enables Paste whether there is an image or
  // not: a bitmap, a PNG or a file list; text does not.
  const struct {
    UINT format;
    bool enables;
  } offers[] = {{CF_BITMAP, true}, {RegisterClipboardFormatA("PNG"), true}, {CF_HDROP, true}, {CF_TEXT, false}};
  for (const auto& offer : offers) {
    ASSERT_TRUE(OpenClipboard(form->Handle()));
    EmptyClipboard();
    // Only the offered format matters, so each one gets a throwaway handle: a 2 x 2 bitmap for
    // CF_BITMAP and 32 zeroed bytes for the others.
    SetClipboardData(offer.format, offer.format == CF_BITMAP ? HANDLE(CreateBitmap(2, 2, 1, 32, nullptr))
                                                             : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 32));
    CloseClipboard();
    form->PopupMenu1Popup(&form->PopupMenu1);
    EXPECT_EQ(form->Paste1->Enabled, offer.enables) << offer.format;
  }
  // Leaves the clipboard empty so the last offer does not reach later tests.
  ASSERT_TRUE(OpenClipboard(form->Handle()));
  EmptyClipboard();
  CloseClipboard();
}

TEST_F(FormTest, ResizeShowsTheDisplaySizeInTheCaption) {
  SetWindowPos(form->Handle(), nullptr, 0, 0, 300, 250, SWP_NOMOVE | SWP_NOZORDER);
  // With no image the caption shows a 0 x 0 display size after a resize.
  EXPECT_EQ(form->Caption(), "0 x 0");
  form->Stretch1->Click();
  EXPECT_EQ(form->Caption(), Format("%d x %d", form->ClientWidth(), form->ClientHeight()));
  // A second click turns Stretch off again, so the 40 x 30 image below is shown at its own size
  // from the top left.
  form->Stretch1->Click();
  SetImage(40, 30);
  SetWindowPos(form->Handle(), nullptr, 0, 0, 310, 250, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(form->Caption(), "40 x 30");
  EXPECT_EQ(form->Image1.LastDisplayRect, Rect(0, 0, 40, 30));
}

TEST_F(FormTest, ViewOptionsRefreshTheCaptionExceptCentring) {
  SetImage(1000, 500);
  form->Proportionalview1->Click();
  EXPECT_TRUE(form->Image1.Proportional());
  const int cw = form->ClientWidth();
  // A 2:1 image fitted to the client width has half its height: a client width of 321 gives 321 x
  // 160.
  EXPECT_EQ(form->Caption(), Format("%d x %d", cw, cw / 2));
  form->SetCaption("unchanged");
  form->Centreimage1->Click();
  EXPECT_TRUE(form->Image1.Center());
  EXPECT_EQ(form->Caption(), "unchanged");
  form->Proportionalview1->Click();
  EXPECT_FALSE(form->Image1.Proportional());
  // Without Proportional or Stretch the image shows at its own size.
  EXPECT_EQ(form->Caption(), "1000 x 500");
}

TEST_F(FormTest, UndoRestoresNewestFirstAndCtrlZOnEmptyHistoryDoesNothing) {
  PressKey('Z', {VK_CONTROL});
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(form->ImageEmpty());

  // Because nothing is stored here, the history below holds exactly the 3 x 3 and 5 x 5 images.
  form->PushUndo();  // an empty image stores nothing
  EXPECT_EQ(form->backlist.Count(), 0);
  SetImage(3, 3, clRed);
  form->PushUndo();
  SetImage(5, 5, clBlack);
  form->PushUndo();
  form->CurrentImage().Clear();
  form->SetCaption("kept");

  // Undo takes the newest entry first: 5 x 5, then 3 x 3.
  PressKey('Z', {VK_CONTROL});
  EXPECT_EQ(form->CurrentImage().Width(), 5);
  EXPECT_EQ(form->Caption(), "kept");  // undo leaves the caption alone
  form->Undo1->Click();
  EXPECT_EQ(form->CurrentImage().Width(), 3);
  EXPECT_EQ(form->backlist.Count(), 0);
  PressKey('Z', {VK_CONTROL});  // disabled now: nothing happens
  EXPECT_EQ(form->CurrentImage().Width(), 3);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(FormTest, AnExceptionInAHandlerShowsTheErrorBoxAndTheProgramGoesOn) {
  form->Grab1->OnClick = [](TObject*) { throw Exception("Something failed"); };
  PressKey('G', {VK_CONTROL});
  form->Undo1->OnClick = [](TObject*) { throw std::bad_alloc(); };
  // The first push of an empty image stores nothing; the second stores the 2 x 2 image, so Undo is
  // enabled and Ctrl+Z reaches the throwing handler.
  form->PushUndo();
  SetImage(2, 2);
  form->PushUndo();
  PressKey('Z', {VK_CONTROL});
  ASSERT_EQ(boxes.size(), 2u);
  // The shown text ends with a full stop that the exception's message lacks.
  EXPECT_EQ(boxes[0], "Something failed.");
  EXPECT_EQ(boxes[1], "Out of memory.");
  EXPECT_EQ(captions[0], "Tessellite");
  // Only the icon and the button set are compared; other flags may vary.
  EXPECT_EQ(box_flags[0] & (MB_ICONMASK | MB_TYPEMASK), static_cast<UINT>(MB_ICONSTOP | MB_OK));
  // The window still answers.
  SetWindowPos(form->Handle(), nullptr, 0, 0, 320, 260, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(form->Caption(), "2 x 2");
}

// Closes the error box from inside its own modal loop and records its text.
std::string g_box_text;
// Runs as a thread timer inside the message box's modal loop and returns until the box titled
// "Tessellite" exists. The timer is killed before IDOK is posted so it does not fire again.
void CALLBACK CloseErrorBox(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindWindowA("#32770", "Tessellite");
  if (!box) return;
  char text[256] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  g_box_text = text;
  KillTimer(nullptr, id);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST_F(FormTest, TheRealErrorBoxIsShownCaptionedWithTheTitle) {
  Application.MessageBoxHook = nullptr;
  form->Show();
  form->Grab1->OnClick = [](TObject*) { throw Exception("List index out of bounds (27)"); };
  g_box_text.clear();
  // PressKey returns only after the modal box closes, so the timer must already be running.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseErrorBox);
  PressKey('G', {VK_CONTROL});
  // Also stops the timer if the box never appeared.
  KillTimer(nullptr, timer);
  EXPECT_EQ(g_box_text, "List index out of bounds (27)");
}

TEST_F(FormTest, ClosingEmptiesTheUndoListAndEndsTheApplication) {
  SetImage(2, 2);
  form->PushUndo();
  form->EXIT2->Click();
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_TRUE(Application.Terminated());
  MSG msg;
  // Removes any WM_QUIT left queued by the ending, so it cannot stop a later message loop.
  PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

TEST_F(FormTest, PaintsTheImageInItsDisplayRectangleOverTheBackground) {
  // A 2 x 1 picture, left red and right blue, stretched over the client area.
  PBitmap image = CreateBitmap24(2, 1, clRed);
  // Bytes 3-5 are the second pixel in blue, green, red order: the red fill leaves 0, 0, 255, and
  // these two writes turn it to 255, 0, 0, which is blue.
  image->ScanLine(0)[3] = 255;
  image->ScanLine(0)[5] = 0;
  form->CurrentImage().Assign(*image);
  form->Stretch1->Click();
  form->Show();
  // The pixels are read from the screen, so the form must be on top and painted first.
  form->BringToFront();
  Pump();
  UpdateWindow(form->Handle());
  auto screen_pixel = [&](int x, int y) {
    const TPoint p = form->ClientToScreen(TPoint{x, y});
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, p.X, p.Y);
    ReleaseDC(nullptr, screen);
    return static_cast<TColor>(c);
  };
  const int cw = form->ClientWidth(), ch = form->ClientHeight();
  // Points one pixel in from the corners fall clearly inside the stretched left (red) and right
  // (blue) halves.
  EXPECT_EQ(screen_pixel(1, 1), clRed);
  EXPECT_EQ(screen_pixel(cw - 2, ch - 2), RGBColor(0, 0, 255));

  // Unstretched, the rest of the client area shows the background colour.
  form->Stretch1->Click();
  form->SetColor(RGBColor(0, 128, 0));
  UpdateWindow(form->Handle());
  Pump();
  // Unstretched, the 2 x 1 image covers only (0,0) and (1,0); (10,10) shows the background.
  EXPECT_EQ(screen_pixel(0, 0), clRed);
  EXPECT_EQ(screen_pixel(1, 0), RGBColor(0, 0, 255));
  EXPECT_EQ(screen_pixel(10, 10), RGBColor(0, 128, 0));
}

// The image control repaints whenever its bitmap changes, edits that write its
// rows in place included.
TEST_F(FormTest, EditsOfTheImageInPlaceRepaintIt) {
  SetImage(60, 40);
  form->Show();
  Pump();
  const struct {
    const char* name;
    std::function<void(TBitmap&)> edit;
  } edits[] = {
      {"focus frame", [](TBitmap& b) { b.Canvas().DrawFocusRect(Rect(5, 5, 50, 30)); }},
      {"frame", [](TBitmap& b) { b.Canvas().FrameRect(Rect(0, 0, 60, 40)); }},
      {"smooth", [](TBitmap& b) { SmoothBitmap(&b); }},
  };
  for (const auto& e : edits) {
    // Clears any pending update region, so GetUpdateRect reports only what the edit invalidated.
    ValidateRect(form->Handle(), nullptr);
    e.edit(form->CurrentImage());
    EXPECT_TRUE(GetUpdateRect(form->Handle(), nullptr, FALSE)) << e.name;
  }
}

}  // namespace
