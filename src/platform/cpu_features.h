// The vector instructions beyond SSE2 that the processor offers, asked once.
// Pixel loops with wider forms pick one by this; every form gives the same
// bits, so which one runs changes only the time taken.
#pragma once

enum class TVectorLevel { Sse2, Ssse3, Avx2 };

// The widest level the processor (and, for AVX2, the system) supports, no
// higher than the limit below.
TVectorLevel VectorLevel();

// For tests and benchmarks: use no level above `most`, to try each form on
// the same machine. Avx2 lifts the limit.
void LimitVectorLevel(TVectorLevel most);
