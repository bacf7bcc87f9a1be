// The way a picture is meant to be seen, as EXIF and TIFF record it: values 1
// to 8 say where the stored rows and columns belong on the upright picture.
#pragma once

#include "platform/graphics.h"

// Turns the stored rows so that the picture stands upright: 2 mirrors left to
// right, 3 turns it half round, 4 mirrors top to bottom, 5 mirrors it about
// the diagonal from the top left, 6 turns it a quarter clockwise, 7 mirrors it
// about the other diagonal, 8 turns it a quarter counter-clockwise; 5 to 8
// swap width and height. Any other value leaves the bitmap as stored. Works in
// the bitmap's own pixel format (1-bit and palette formats keep theirs and
// their palette), in one pass into a new bitmap. An empty bitmap of a value
// from 5 to 8 gets its sides swapped.
void ApplyOrientation(TBitmap& bitmap, int orientation);

// The quarter turns among the values, which the rotate commands use too.
constexpr int kTurnedClockwise = 6, kTurnedCounterClockwise = 8;
