// Where, and how large, the image control draws its picture: the control's own
// drawing rule, which the program reads as the display rectangle.
#pragma once

#include "platform/graphics.h"
#include "platform/types.h"

struct TViewOptions {
  bool Stretch = false;
  bool Proportional = false;
  bool Center = false;
};

// The display rectangle of a width x height picture in a client_width x
// client_height control. The proportional scaling forms its quotient and
// product in 80-bit extended precision, which decides many sizes by a pixel.
TRect ComputeDisplayRect(int width, int height, int client_width, int client_height, const TViewOptions& options);

// True when the graphic is wider or higher than the rectangle shows it.
bool IsNotFullSize(const TRect& rect, const TGraphic& graphic);

// The picture's pixels that a width x height picture drawn into display_rect
// shows, wholly or in part, inside area (both in the control's coordinates,
// corners in order): the drawing's scale undone and rounded outward, so that no
// pixel seen inside the area is left out, and cut to the picture. Empty when
// the area misses the picture or the picture is drawn without width or height.
TRect PicturePixelsUnder(const TRect& area, const TRect& display_rect, int width, int height);
