// The unit tests load files as the program does, so the picture formats are
// registered first, as at the program's start.
#include <gtest/gtest.h>

#include "codecs/register_formats.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  RegisterPictureFormats(FileFormats());
  return RUN_ALL_TESTS();
}
