#pragma once
#include "platform/Pictures.h"
#include "tools/convert/ExportTargets.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <optional>

// The picture work of the Mask and Crop tools, apart from the window: what their exports
// draw on the batch's worker threads.
namespace MaskAndCrop {

// A colour map: the new value of each red, green and blue value 0..255.
using ColourMap = std::array<int, 256>;
// The mask's map: every entry 0, so every colour becomes black.
ColourMap blackMap();
// The picture at 32 bits with the red, green and blue of every pixel replaced by the
// map's entries; alpha is kept. Null when there is no memory for it.
QImage applyColourMap(const QImage& picture, const ColourMap& map);
// The mask of a picture: black wherever the picture is opaque, white where it is
// transparent (grey between), at 32 bits without alpha. `blackened`, when given,
// receives the blackened picture with its alpha. Null when there is no memory for it.
QImage maskOf(const QImage& picture, QImage* blackened = nullptr);

// A row of the Crop tool's format menu, and the row of its index 1 "BMP" .. 6 "TGA"; none
// for "- Choose one -" or another.
using CropFormat = ExportTargets::DrawnFormat;
inline std::optional<CropFormat> cropFormat(int index)
{
    return ExportTargets::drawnFormat(index);
}
// Bits per pixel of colour depth menu index 1 "4 bits" .. 4 "32 bits"; none otherwise.
std::optional<int> depthBits(int index);
// The part of a picture of size `source` that a crop of size `crop` takes at crop
// position menu index 1 "Top-left", 2 "Top-right", 3 "Bottom-left", 4 "Bottom-right";
// a null rectangle for another index.
QRect cropRectangle(const QSize& source, const QSize& crop, int position);
// The crop of `picture`: its rectangle `from`, on white where the picture is
// transparent, at `bits` per pixel: at most 16 colours at 4 bits and 256 at 8 (their
// own colours when they have no more, else an adaptive palette with error diffusion),
// 5 bits per channel at 16, 32 bits as they are; with the picture's colour profile and
// resolution. Null when there is no memory for it.
QImage cropOf(const QImage& picture, const QRect& from, int bits);

} // namespace MaskAndCrop
