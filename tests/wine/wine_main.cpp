// The window tests run inside a real application object, as the program does.
#include <gtest/gtest.h>

#include "codecs/register_formats.h"
#include "platform/win/application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Application.SetTitle("Tessellite");
  Application.Initialize();
  RegisterPictureFormats(FileFormats());
  return RUN_ALL_TESTS();
}
