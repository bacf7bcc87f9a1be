// Runs the program's Copy or Paste for the X clipboard test:
//   clipboard_probe copy PICTURE STOPFILE
//       loads the picture file and copies it, then stays until STOPFILE
//       exists: Wine's clipboard manager serves X clients only while a
//       Windows program of the session runs.
//   clipboard_probe paste OUT.bmp
//       waits until Wine offers the X clipboard's picture as a bitmap, pastes
//       and writes the image as a 24-bit BMP.
// Exit code 0 on success; errors go to stderr.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/win/main_form.h"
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

void Paste(TForm1& form, const std::string& out) {
  if (!PumpUntil([] { return IsClipboardFormatAvailable(CF_BITMAP) != 0; }, 30000))
    throw Exception("no bitmap on the clipboard");
  form.Paste1Click(nullptr);
  if (form.ImageEmpty()) throw Exception("nothing was pasted");
  std::fprintf(stderr, "pasted %d x %d at %d bits per pixel\n", form.CurrentImage().Width(),
               form.CurrentImage().Height(), form.CurrentImage().BitsPerPixel());
  TBitmap image = form.CurrentImage();
  image.SetPixelFormat(TPixelFormat::pf24bit);
  WriteFileBytes(out, EncodeBmp(image));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (!((command == "copy" && argc == 4) || (command == "paste" && argc == 3))) {
    std::fprintf(stderr, "usage: clipboard_probe copy PICTURE STOPFILE | paste OUT.bmp\n");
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
      Paste(*form, argv[2]);
  } catch (...) {
    std::fprintf(stderr, "clipboard_probe %s: %s\n", command.c_str(), CurrentExceptionMessage().c_str());
    return 1;
  }
  return 0;
}
