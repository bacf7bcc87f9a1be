// Arbitrary bytes as the palette file beside a small Dr. Halo picture: the
// decoder reads that file as carefully as the picture itself.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "codecs/decoders.h"
#include "platform/files.h"
#include "platform/sysutils.h"

namespace {

// A folder of this process for the picture's palette, removed at exit.
char folder[] = "/tmp/fuzz-cut-palette-XXXXXX";

std::string PaletteFile() { return std::string(folder) + "/picture.pal"; }

void RemoveFolder() {
  std::remove(PaletteFile().c_str());
  rmdir(folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!mkdtemp(folder)) std::abort();
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Four pixels of indices 0, 1, 2 and 255 in one line.
  static const std::vector<uint8_t> picture = {4, 0, 1, 0, 0, 0, 6, 0, 0x04, 0, 1, 2, 255, 0};
  WriteFileBytes(PaletteFile(), std::vector<uint8_t>(data, data + size));
  try {
    DecodeCut(picture.data(), picture.size(), std::string(folder) + "/picture.cut");
  } catch (const Exception&) {
  }
  return 0;
}
