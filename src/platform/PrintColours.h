#pragma once
// Which pictures Qt's readers would show in other colours than a colour-managed viewer:
// CMYK JPEG with its own (print) profile, which Qt turns to RGB without it, and TIFF
// files of inks ("separated"), whose profile and alpha Qt drops, and PNG files whose
// gamma and primaries make other colours than sRGB's, which Qt applies in its own way,
// and BMP files with a profile embedded, which Qt leaves unread. Our sips decodes those.
#include <QString>

#include <string>

namespace platform {

class FileBytes;

// `format`: the file's format by content ("JPEG", "TIFF", ...). A file whose read fails
// says so in its failure().
bool needsColourManagedDecoding(FileBytes& file, const std::string& format);
bool needsColourManagedDecoding(const QString& path, const std::string& format);

} // namespace platform
