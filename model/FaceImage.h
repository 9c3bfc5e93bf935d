// The face picture embedded in the model library, run-length coded: pairs of
// {run length, pixel}, the pixel as 0xAARRGGBB (stored little-endian, so its
// bytes in memory are B, G, R, A). Rows are top-down. The data is generated at
// build time by the face drawing program (model/facegen).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessmodel {

extern const int32_t kFaceImageWidth;
extern const int32_t kFaceImageHeight;
extern const uint32_t kFaceImageRle[];
extern const size_t kFaceImageRleCount; // number of uint32 values (2 per run)

} // namespace tessmodel
