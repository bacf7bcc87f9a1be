// Loads one picture file as a dropped file is loaded, once, and prints what
// that cost: CPU milliseconds (user and system time, so page faults count),
// minor page faults, wall milliseconds, and the picture's size. Run afresh for each measurement,
// the load meets fresh memory as a user's first drop does, which a benchmark
// loop that reuses its buffers hides. scripts/compare.py decoders runs it
// beside libvips and Pillow, timed the same way inside their own processes.
//
//   tsl_load_once [--decode-only] FILE
//
// --decode-only stops after the decoder (file reading included), before the
// picture becomes the 24-bit image.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "codecs/register_formats.h"
#include "image/bitmapstuff.h"
#include "platform/picture.h"
#include "platform/sysutils.h"

namespace {

struct Usage {
  double cpu_ms;
  long faults;
};

Usage Now() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return {ms(r.ru_utime) + ms(r.ru_stime), r.ru_minflt};
}

}  // namespace

int main(int argc, char** argv) {
  const bool decode_only = argc == 3 && std::strcmp(argv[1], "--decode-only") == 0;
  if (argc != 2 && !decode_only) {
    std::fprintf(stderr, "usage: tsl_load_once [--decode-only] FILE\n");
    return 2;
  }
  const std::string file = argv[argc - 1];
  RegisterPictureFormats(FileFormats());  // before the clock starts, as a running program has it
  try {
    const Usage before = Now();
    const auto start = std::chrono::steady_clock::now();
    int width = 0, height = 0;
    if (decode_only) {
      TPicture picture;
      picture.LoadFromFile(file);
      width = picture.Width(), height = picture.Height();
    } else {
      const PBitmap image = LoadBitmapFromFile(file);
      width = image->Width(), height = image->Height();
    }
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const Usage after = Now();
    std::printf("%.2f %ld %.2f %dx%d\n", after.cpu_ms - before.cpu_ms, after.faults - before.faults, wall, width,
                height);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
