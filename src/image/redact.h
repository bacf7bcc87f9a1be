// Redaction: a rectangle of the image covered by pixels computed only from
// outside it, so that nothing of what it hid can be read back from the result
// (a mosaic or a blur is an average of the hidden pixels, and can be undone).
#pragma once

#include "platform/graphics.h"

// Covers the part of rect that lies on the bitmap (Right and Bottom exclusive,
// past Left and Top) with one plain colour taken from the pixels just outside
// it, edge to edge. The bitmap becomes 24-bit without a palette, so no alpha
// byte or palette index of the hidden pixels stays behind; every pixel of the
// part is replaced and every other keeps its colour. Returns the part; when it
// is empty (rect misses the bitmap) the bitmap is left as it was, format and all.
TRect RedactBitmap(TBitmap* bitmap, const TRect& rect);
