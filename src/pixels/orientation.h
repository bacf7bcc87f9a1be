// The eight ways a picture's stored rows and columns can be placed on the
// upright picture, and the turn that puts them there.
#pragma once

#include "platform/graphics.h"

// Each placement names what is done to the stored picture to stand it upright.
enum class Orientation {
  kAsStored,
  kMirroredLeftRight,
  kHalfTurned,
  kMirroredTopBottom,
  kMirroredOnDiagonal,      // about the diagonal from the top left
  kTurnedClockwise,         // a quarter turn
  kMirroredOnAntiDiagonal,  // about the diagonal from the top right
  kTurnedCounterClockwise,  // a quarter turn
};

// Turns the stored rows so that the picture stands upright; the quarter turns
// and the mirrors about a diagonal swap width and height. Works in the
// bitmap's own pixel format (1-bit and palette formats keep theirs and their
// palette), in one pass into a new bitmap. An empty bitmap gets its sides
// swapped all the same.
void ApplyOrientation(TBitmap& bitmap, Orientation orientation);
