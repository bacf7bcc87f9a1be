// Separable resampling of 24-bit bitmaps with integer weights.
#pragma once

#include "image/resample_filter.h"
#include "platform/graphics.h"

// Converts source to 24 bits per pixel, resets target to 24 bits at
// new_width x new_height and fills it from source: each row filtered
// horizontally, then each column of that vertically. Radius 0 selects the
// filter's own radius. With a side of 0 on either bitmap only the reset happens.
// Whatever can fail (memory, sizes too large) fails before the first pixel of
// target is written, so a target of the new size may come unfilled.
void ResampleBitmap(int new_width, int new_height, ResampleFilter filter, float radius, TBitmap& source,
                    TBitmap& target);
