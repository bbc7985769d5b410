#pragma once
#include <QImage>
#include <QSize>
#include <QString>

namespace platform {

// Reads a picture file: Qt's readers first, then Magick++ for the formats Qt lacks
// (JP2, PICT, PSD, SGI, compressed TGA, ...), then poppler for PDF (first page at
// 72 dpi, so an A4 page is 595x842). Multi-image files give their first image.
// Pixels are returned as stored; EXIF orientation is not applied.
// Returns a null QImage when the file is missing, holds no picture, or its header asks
// for more pixels than the budget (nothing is decoded then); `why` tells which.
QImage readPicture(const QString& path, QString* why = nullptr);

// The most pixels a picture decoded in the app may have, as many as our tools take.
inline constexpr qint64 PixelBudget = 128'000'000;
bool overPixelBudget(const QSize& size);

// Pixel size of the picture readPicture would return, from the file's header where the
// format allows (no pixel decoding for JPEG, PNG, TIFF, ...); invalid when unreadable.
QSize readPictureSize(const QString& path);

// Picture file formats of the graphics exporter.
enum class ExportFormat { Bmp, Jpeg, Png, Psd, Sgi, Tga };

// Writes `picture` to `path`: BMP/JPEG/PNG through Qt, PSD/SGI/TGA through Magick++.
// `quality` (0..1024) maps linearly onto the encoder's 0..100 and matters for JPEG only.
// JPEG and BMP carry no alpha: a transparent picture is flattened onto white for them.
// The file goes through a temporary file in the same folder and a rename, so a failed
// write leaves an existing file whole. Refuses when `path` is the same file as a
// non-empty `sourceToProtect`. Returns true only when the complete file is in place;
// `error`, when given, receives a one-line reason on failure.
bool exportPicture(const QImage& picture, ExportFormat format, const QString& path,
                   int quality = 1024, const QString& sourceToProtect = {},
                   QString* error = nullptr);

// The encoder quality (0..100) for a quality on the 0..1024 scale.
int encoderQuality(int quality);

// Initialises Magick++ for this process (once; later calls do nothing). The functions
// above call it themselves; code that uses Magick++ directly calls it first.
void ensureMagickReady();

} // namespace platform
