// Program entry: the application object, its title, the main window, the loop.
#include <windows.h>

#include "app/win/main_form.h"
#include "codecs/register_formats.h"
#include "platform/win/application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    Application.SetTitle("Tessellite");
    Application.Initialize();
    RegisterPictureFormats(FileFormats());  // before the window exists
    TForm1 form;
    Application.SetMainForm(&form);
    Application.Run();
    Application.SetMainForm(nullptr);
  } catch (...) {
    Application.HandleException();
    return 1;
  }
  return 0;
}
