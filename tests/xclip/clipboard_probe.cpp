// Runs the program's Copy or Paste for the X clipboard test:
//   clipboard_probe copy PICTURE STOPFILE
//       loads the picture file and copies it, then stays until STOPFILE
//       exists: Wine's clipboard manager serves X clients only while a
//       Windows program of the session runs.
//   clipboard_probe paste|watch BEFORE OUT.bmp READYFILE
//       loads BEFORE as the image and creates READYFILE; then, once the
//       clipboard has changed, pastes with Ctrl+V (paste) or lets "Watch
//       clipboard", switched on before READYFILE, paste by itself (watch), and
//       writes the image as a 24-bit BMP. Error boxes are printed on stdout.
// Exit code 0 on success; errors go to stderr.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/win/main_form.h"
#include "clipboard_files/win/clipboard.h"
#include "codecs/bmp.h"
#include "codecs/register_formats.h"
#include "image/bitmapstuff.h"
#include "platform/files.h"
#include "platform/sysutils.h"
#include "platform/win/application.h"

namespace {

// Dispatches messages until done() holds; false when it did not within the limit.
bool PumpUntil(const std::function<bool()>& done, DWORD limit_ms) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > limit_ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    Application.ProcessMessages();
  }
  return true;
}

void Copy(TForm1& form, const std::string& picture, const std::string& stop_file) {
  form.CurrentImage().Assign(*LoadBitmapFromFile(picture));
  form.Copy1Click(nullptr);
  std::fprintf(stderr, "copied %d x %d\n", form.CurrentImage().Width(), form.CurrentImage().Height());
  if (!PumpUntil([&] { return GetFileAttributesA(stop_file.c_str()) != INVALID_FILE_ATTRIBUTES; }, 120000))
    throw Exception("no stop file");
}

// Ctrl+V as the window receives it from the keyboard.
void PressCtrlV(TForm1& form) {
  BYTE keys[256] = {};
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  SendMessageA(form.Handle(), WM_KEYDOWN, 'V', 1);
  SendMessageA(form.Handle(), WM_KEYUP, 'V', 0xC0000001);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
}

void Paste(TForm1& form, bool watching, const std::string& before, const std::string& out,
           const std::string& ready_file) {
  int boxes = 0;
  Application.MessageBoxHook = [&](const std::string& text, const std::string&, UINT) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    ++boxes;
    return IDOK;
  };
  form.CurrentImage().Assign(*LoadBitmapFromFile(before));
  if (watching) form.Watchclipboard1->Click();
  const DWORD sequence = GetClipboardSequenceNumber();
  WriteFileBytes(ready_file, {});
  if (watching) {
    // The automatic paste stores the image first and pastes within the same notice.
    if (!PumpUntil([&] { return form.backlist.Count() > 0 || boxes > 0; }, 30000))
      throw Exception("nothing was pasted automatically");
  } else {
    if (!PumpUntil(
            [&] {
              return GetClipboardSequenceNumber() != sequence && ClipboardOffersPicture() && !GetOpenClipboardWindow();
            },
            30000))
      throw Exception("no picture arrived on the clipboard");
    PressCtrlV(form);
  }
  std::fprintf(stderr, "pasted %d x %d at %d bits per pixel\n", form.CurrentImage().Width(),
               form.CurrentImage().Height(), form.CurrentImage().BitsPerPixel());
  TBitmap image = form.CurrentImage();
  image.SetPixelFormat(TPixelFormat::pf24bit);
  WriteFileBytes(out, EncodeBmp(image));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (!((command == "copy" && argc == 4) || ((command == "paste" || command == "watch") && argc == 5))) {
    std::fprintf(stderr, "usage: clipboard_probe copy PICTURE STOPFILE | paste|watch BEFORE OUT.bmp READYFILE\n");
    return 2;
  }
  try {
    Application.SetTitle("Tessellite");
    Application.Initialize();
    RegisterPictureFormats(FileFormats());
    auto form = std::make_unique<TForm1>();
    if (command == "copy")
      Copy(*form, argv[2], argv[3]);
    else
      Paste(*form, command == "watch", argv[2], argv[3], argv[4]);
  } catch (...) {
    std::fprintf(stderr, "clipboard_probe %s: %s\n", command.c_str(), CurrentExceptionMessage().c_str());
    return 1;
  }
  return 0;
}
