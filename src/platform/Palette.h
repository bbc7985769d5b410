#pragma once
#include <QImage>

namespace platform {

// An opaque picture reduced to at most `colours` colours of its own (an adaptive palette)
// with error diffusion, as an 8-bit indexed picture keeping the picture's colour profile
// and resolution. A picture of no more colours keeps them exactly. Null when memory runs
// short.
QImage withAdaptivePalette(const QImage& opaque, int colours);

} // namespace platform
