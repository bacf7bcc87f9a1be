// The benchmarks load files as the program does, so the picture formats are
// registered first, as at the program's start.
#include <benchmark/benchmark.h>

#include "codecs/register_formats.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterPictureFormats(FileFormats());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
