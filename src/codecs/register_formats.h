// The picture formats the codecs read, for the platform's registry.
#pragma once

#include "platform/picture.h"

// Appends every format in the program's registration order. Whatever loads
// files (the program, tslt, tests, benchmarks) calls it once at start:
// RegisterPictureFormats(FileFormats()).
void RegisterPictureFormats(TFileFormatsList& list);
