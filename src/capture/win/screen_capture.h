// Copying screen pixels into bitmaps.
#pragma once

#include "platform/graphics.h"

// Replaces the bitmap's content with a 24-bit copy of the screen rectangle
// (right and bottom exclusive), pixel for pixel, from the desktop window's
// device context. The bitmap always has the rectangle's size; its parts that
// no monitor shows are white.
void CopyScreenRect(const TRect& screen_rect, TBitmap& bitmap);
