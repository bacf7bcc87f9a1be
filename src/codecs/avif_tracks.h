// Image sequences ('avis'): the first sample of an ISO base media file's
// colour track (ISO/IEC 14496-12), and of the track of its alpha.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/avif_boxes.h"
#include "codecs/avif_container.h"

// The first frame of the sequence in the movie box, when it has a colour
// track; false when it has none.
bool ReadSequence(const uint8_t* data, size_t size, const Box& moov, AvifPicture& picture);
