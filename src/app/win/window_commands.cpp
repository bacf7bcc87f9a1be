// The window's look and place: title bar, opacity, fit, colour, minimise,
// exit and About.
#include <windows.h>

#include <iterator>
#include <string>

#include "app/win/main_form.h"
#include "platform/win/application.h"

namespace {

// Keeps the outer rectangle and the place in the window order; only the frame
// is worked out again, so the client area takes or gives up the caption's height.
constexpr UINT kFrameChangeOnly = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOSENDCHANGING;
static_assert(kFrameChangeOnly == 0x0427, "the frame change touches nothing else");

// Removes or adds the caption (border and dialog frame together); the sizing
// frame and the system-menu, minimise and maximise flags stay.
void SetCaptionStyle(HWND window, bool hide) {
  LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
  if (hide)
    style &= ~static_cast<LONG_PTR>(WS_CAPTION);
  else
    style |= WS_CAPTION;
  SetWindowLongPtrA(window, GWL_STYLE, style);
  SetWindowPos(window, nullptr, 0, 0, 1, 1, kFrameChangeOnly);
}

// The opacity moves in steps of 20 between 95 and 255.
constexpr int kOpacityStep = 20;

}  // namespace

void TForm1::HideShowtitlebar1Click(TObject*) {
  Hide();
  SetCaptionStyle(Handle(), TitleBarShown);
  TitleBarShown = !TitleBarShown;
  Show();
  BringToFront();
}

void TForm1::HandleNCHitTest(TMessage& Msg) {
  DefaultHandler(Msg);
  // Without a title bar the image is the handle to drag the window by; Shift
  // keeps the press for the image (cropping), the right button for the menu,
  // and Ctrl or the armed menu item for a redaction, when there is an image.
  if (!TitleBarShown && !KeyDown(VK_SHIFT) && !KeyDown(VK_RBUTTON) && !RedactionPressWanted() && Msg.Result == HTCLIENT)
    Msg.Result = HTCAPTION;
}

void TForm1::FormMouseWheelDown(TObject*, TShiftState, TPoint, bool& Handled) {
  if (!AlphaBlend()) return;
  const int value = AlphaBlendValue();
  if (value < 236) SetAlphaBlendValue(static_cast<uint8_t>(value + kOpacityStep));
  Handled = true;
}

void TForm1::FormMouseWheelUp(TObject*, TShiftState, TPoint, bool& Handled) {
  if (!AlphaBlend()) return;
  const int value = AlphaBlendValue();
  if (value > 100) SetAlphaBlendValue(static_cast<uint8_t>(value - kOpacityStep));
  Handled = true;
}

void TForm1::Image1DblClick(TObject*) {
  SetClientWidth(Image1.LastDisplayRect.Right - Image1.LastDisplayRect.Left);
  // The width change may have recorded a new rectangle: the height comes from that one.
  SetClientHeight(Image1.LastDisplayRect.Bottom - Image1.LastDisplayRect.Top);
}

void TForm1::Backgroundcolor1Click(TObject*) {
  CD1.Color = Color();
  if (CD1.Execute(Handle())) SetColor(CD1.Color);
}

void TForm1::EXIT1Click(TObject*) { Application.Minimize(); }

void TForm1::EXIT2Click(TObject*) { Close(); }

void TForm1::About1Click(TObject*) {
  const char* const lines[] = {"Tessellite (TSLT) V1.2",
                               "",
                               "A simple to use screen capture and",
                               "image processor.",
                               "",
                               "",
                               "        https://tessellite.example.org"};
  // Lines are parted by a lone carriage return.
  std::string text = lines[0];
  for (size_t i = 1; i < std::size(lines); ++i) text += std::string("\r") + lines[i];
  // After an empty line, whether the system-wide grab key is the program's.
  text += "\r\r" + GrabKeyStatus();
  Application.ShowBox(text, MB_OK);
}
