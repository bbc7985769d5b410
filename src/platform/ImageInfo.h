#pragma once
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace platform {

// What an image file says about itself, read from its own bytes (never from its name
// alone): the headers of PNG, JPEG, GIF, BMP, TIFF, PSD, SGI, TGA, JPEG 2000 and PICT files,
// poppler for PDF.
struct ImageFacts {
    QString fileType;     // "PNG", "JPEG", "GIF", "BMP", "TIFF", "psd", "SGI", "tga", "jpg2", "PICT", "PDF"
    QString colorSpace;   // "RGB", "CMYK", "Gray", "Lab", "XYZ", or "" when it names none of them
    int width = 0;
    int height = 0;
    int depth = 0;        // bits per pixel as stored: 24 for RGB, 32 for RGBA or CMYK, 8 for palette
    int dpiX = 72;        // whole pixels per inch; 72 where the file says nothing
    int dpiY = 72;

    bool operator==(const ImageFacts&) const = default;
};

// The facts of the file at `path`, or nothing when no known picture format is found in
// it or its header does not hold together. `why`, when given, gets why the file could not
// be read ("the file changed while it was read", a read error); empty otherwise. Read on
// the calling thread, which serves no event meanwhile; on a job's thread its reads end with
// the job (CommandRunner.h's thread limits). The window's thread uses startImageFactsRead.
std::optional<ImageFacts> readImageFacts(const QString& path, QString* why = nullptr);

// Get Info's read of the facts readImageFacts gives, for the window's thread, which never
// waits for them: it reads the file in its first bytes and a handful of reads more
// (FileBytes.h), and where they hold the answer `answered` gets it before this returns.
// Facts past those reads, and a PDF's (poppler may read the whole file), are read on
// another thread, and `answered` gets them later from the event loop, on the window's
// thread, unless the read was stopped first. One such read goes on at a time: a new one
// stops the one before, and the application's end stops it and does not wait for a read
// that never returns. Its second value is true where that read ran out of its time
// (platform::DefaultTimeLimitMs) before the facts were found: then nothing is known of the file.
void startImageFactsRead(const QString& path,
                         std::function<void(const std::optional<ImageFacts>&, bool late)> answered);
// Stops the read startImageFactsRead left to another thread, if one goes on: its reads end
// at the next, and its answer is not given.
void stopImageFactsRead();

// The EXIF block of a JPEG file, its orientation set to top-left (for pixels that were
// turned upright when read); empty when the file has none. `why` as for readImageFacts.
QByteArray readExif(const QString& path, QString* why = nullptr);

// Whether a JPEG, PNG or TIFF file embeds an ICC colour profile (in APP2 segments, an iCCP
// chunk, its first page's profile tag); false for other files, and for a JPEG or TIFF whose
// profile does not describe its samples (a CMYK one beside RGB, a grey one beside RGB, an
// RGB one beside grey). `why` as for readImageFacts.
bool embedsColourProfile(const QString& path, QString* why = nullptr);

// How many colour samples the pixels of a picture file have, as its header says: 1 for
// grey, 4 for inks (CMYK), 3 for the rest (RGB, a palette of colours, a format whose header
// is not read here: WEBP, ICO). Reads the header whole: not for the window's thread.
int pictureColourSamples(const QString& path);

// The two image-information answers. Each takes one text value, the file's absolute path,
// yields to the event loop once per value it is given, and returns a text holding the
// image's colour space (ImageInfoCS) or file type (ImageInfoFT); "" when the file can't
// be read or no path is given.
QString ImageInfoCS(const QVariantList& parameters);
QString ImageInfoFT(const QVariantList& parameters);

// What the Get Info window makes of those texts: the first word found, letter case
// ignored, or "Unknown".
QString colorSpaceScan(const QString& text);
QString fileTypeScan(const QString& text);
// "2 colors" .. "Millions of colors+" for the depths that have a name; "" otherwise.
QString colorCountName(int depth);

// Tests: called after each of the answers' yields to the event loop (nullptr: none).
void setImageInfoYieldHookForTesting(std::function<void()> hook);
// Tests: called on the other thread with the file's path before a read that
// startImageFactsRead left to it reads the file (nullptr: none; a read takes the hook set
// as it starts).
void setImageFactsReadHookForTesting(std::function<void(const QString&)> hook);
// Tests: the time limit of the reads startImageFactsRead leaves to another thread, for
// those that start from now on (0: the usual one).
void setImageFactsTimeLimitForTesting(int limitMs);
// Tests: waits, serving no event, until no read startImageFactsRead left to another thread
// runs; their answers are then posted to the event loop (false when the time ran out).
bool waitForImageFactsReadsForTesting(int timeoutMs);

} // namespace platform
