#pragma once
#include "platform/JobMemory.h"

#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>

#include <functional>

namespace platform {

// Reads a picture file: JPEG with libjpeg as Qt's reader did (every libjpeg warning judged
// by a walk over the file first), Qt's readers for the other formats Qt has, our sips (in
// its own process) for the rest (JP2, PICT, PSD, SGI, TGA, files these give up on, and
// those Qt would show in other colours: CMYK JPEG with a profile, TIFF of inks, PNG with
// a gamma other than sRGB's),
// poppler for PDF (first page at 72 dpi, so an A4 page is 595x842). Multi-image files
// give their first image. The EXIF orientation is applied: pixels come as a viewer shows
// them. A JPEG that ends before its picture does is not read. The picture has a colour
// space only where its file embeds an RGB profile Qt applies; otherwise its pixels come in
// sRGB as a colour-managed viewer shows them (through a grey profile, one of lookup tables,
// a PNG's gamma where it has no sRGB chunk and its gamma is not sRGB's), so that no output
// gains a profile its source never had.
// Returns a null QImage when the file is missing, holds no picture, or its header asks
// for more than the picture limits (nothing is decoded then); `why` tells which (it is
// never left empty).
QImage readPicture(const QString& path, QString* why = nullptr);

// Why our sips could not read `source`, from its line "sips: '<source>': unreadable
// picture: <reason>" (served, the line about the job's own file leaves "'<source>': "
// out: `source` empty), in the words the app's own decoding uses, so that a row that runs
// sips and one that draws say the same: a file cut short or damaged as it says so, any
// other reason after "the picture could not be read", as for a JPEG libjpeg refuses, the
// library's names for its functions and files left out; a file sips finds no picture in,
// or a page tiffutil cannot read, likewise. Empty for other lines (a run that failed, an
// output that could not be written).
QString toolReadingReason(const QString& line, const QString& source = {});

// The picture limits of the app's own decoding, the same as our tools' (JobMemory.h): at
// most 65535 pixels a side, and a job that reads and writes the picture within the share
// of this machine's memory one picture may take.
inline constexpr int MaxPictureSide = int(memory::MaxSide);
// What a job holds at least for a picture of this size: the picture read, the one made of
// it and one copy (JobMemory.h's figures for a format such as PNG).
qint64 pictureMemory(const QSize& size);
// The most pictureMemory() may be: memory::machineShare(), unless set (tests; 0: the
// machine's). Set it before the first picture is read.
qint64 pictureMemoryLimit();
void setPictureMemoryLimit(qint64 bytes);
// Why a picture of this size is beyond the limits, naming the limit ("too large: 70000 x
// 10 pixels, the most is 65535 a side"); empty within them.
QString whyTooLarge(const QSize& size);

// Pixel size of the picture readPicture would return (turned as its orientation says),
// read from the file's header alone by the app's own walks (no decoder, no walk over the
// whole file: it serves a drop on the window's thread); invalid where the header tells
// none. A GIF's by the frames in its first 64 KiB: readPicture holds the others to the
// limits. `why`, when given, gets the damage that the header already shows (empty when it
// shows none). The file is read in its first 64 KiB and FileBytes::WindowReads reads more
// at most: a header past them, and a PDF's page (poppler may read the whole file), are left
// to findPictureSize on another thread; then the size is invalid, `why` empty, and `left`,
// when given, is set.
QSize readPictureSize(const QString& path, QString* why = nullptr, bool* left = nullptr);
// The size readPictureSize gives, or leaves: the same walk with no limit on its reads, and
// poppler for a PDF. For a thread other than the window's; its reads end with the job of
// its thread (CommandRunner.h's thread limits).
QSize findPictureSize(const QString& path, QString* why = nullptr);

// Tests: the JPEG file at `path` as readPicture's own decoder gives it, before its EXIF
// orientation (given in `turn`) is applied and its colours made usable; null where that
// decoder does not decode it.
QImage decodeJpegForTesting(const QString& path, QImageIOHandler::Transformations* turn);

// Picture file formats of the graphics exporter.
enum class ExportFormat { Bmp, Jpeg, Png, Psd, Sgi, Tga };

// Writes `picture` to `path`: BMP/JPEG/PNG through Qt and libjpeg, TGA by the tools' own
// TGA writer, PSD/SGI through Magick++ (which decodes nothing here). JPEG, PNG and PSD
// carry the picture's colour profile where it describes RGB pixels; otherwise (a grey
// profile), and for BMP, SGI and TGA, its pixels are converted to sRGB through it. PSD is
// run-length coded. `quality` (0..1024) matters for JPEG only: the compression menu's
// values 1024, 1023, 768, 512, 256 and 0 write qualities 99, 95, 86, 73, 38 and 32, the
// top two without chroma subsampling. A JPEG keeps the picture's
// resolution and colour profile and carries `exif` (an EXIF block, as ImageInfo.h's
// readExif gives it).
// JPEG and BMP carry no alpha: a transparent picture is flattened onto white for them.
// The file goes through a temporary file in the same folder and a rename, so a failed
// write leaves an existing file whole. Refuses when `path` is the same file as a
// non-empty `sourceToProtect`. A job stopped before the file is in place (this thread's
// stop, CommandRunner.h) writes nothing: the temporary file's writes fail once it is
// stopped, so every encoder ends at its next write (ImageMagick's at its next row too, the
// JPEG encoder between rows), and the file is removed. Whatever is left under a temporary
// name (where the file system refuses files without one) when the process ends at once
// (PixelThreads.h) is removed as it ends, and so are the files ImageMagick holds for the
// pixels it encodes (a large picture's).
// Returns true only when the complete file is in place;
// `error`, when given, receives a one-line reason on failure (never an empty one; the
// stop's line, stoppedLine(), for a stopped job).
bool exportPicture(const QImage& picture, ExportFormat format, const QString& path,
                   int quality = 1024, const QString& sourceToProtect = {},
                   QString* error = nullptr, const QByteArray& exif = {});

// Tests: called by the JPEG encoder before each row it compresses, with the row's number
// (nullptr: none).
void setEncodeRowHookForTesting(std::function<void(int)> hook);
// Tests: called, on the writing thread, before each write to an output's temporary file
// (nullptr: none).
void setOutputWriteHookForTesting(std::function<void()> hook);

// The JPEG quality written for a value of the compression menu's 0..1024 scale.
int encoderQuality(int quality);

// Initialises Magick++ for this process (once; later calls do nothing). The functions
// above call it themselves; code that uses Magick++ directly calls it first.
void ensureMagickReady();

} // namespace platform
