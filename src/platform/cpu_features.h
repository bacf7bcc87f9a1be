// The vector instructions beyond SSE2 that the processor offers, asked once.
// Pixel loops with wider forms pick one by this; every form gives the same
// bits, so which one runs changes only the time taken.
#pragma once

// kAvx512: AVX-512 F and BW on 512-bit registers.
enum class VectorLevel { kSse2, kSsse3, kAvx2, kAvx512 };

// The widest level the processor (and, for AVX2 and AVX-512, the system)
// supports, no higher than the limit below.
VectorLevel UsableVectorLevel();

// For tests and benchmarks: use no level above `most`, to try each form on
// the same machine. kAvx512 lifts the limit.
void LimitVectorLevel(VectorLevel most);
