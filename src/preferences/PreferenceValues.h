#pragma once
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// "Preferences.txt" and the rules its values follow.
namespace Preferences {

constexpr int kLineCount = 8;
using Lines = std::array<QString, kLineCount>;

// Reads the file in blocks of eight lines, each trimmed; a line past the end reads as "",
// the last block wins and an empty file gives eight empty values. `afterBlock` runs after
// each block (the caller yields to the event loop there). nullopt when the file can't be
// opened.
std::optional<Lines> readLines(const QString& path, const std::function<void()>& afterBlock = {});

// Replaces the file with the eight values, trimmed, one per line. Written to a temporary
// file and renamed over the old one, so a failed write leaves the old file whole. On
// failure `error` (when given) says why.
bool writeLines(const QString& path, const Lines& values, QString* error = nullptr);

// Lenient reading: the number the text begins with (after blanks), else 0.
double leadingNumber(const QString& text);
// Whether the whole text (blanks around it aside) is one decimal number.
bool isNumeric(const QString& text);
// An on/off line: on when it reads as the number 1 ("1", "1.0", "01").
bool readsAsOne(const QString& text);
// The 32-bit integer for a position, dropping any fraction; nullopt when out of range.
std::optional<std::int32_t> toInt32(double value);

// The saved position of lines 1 and 2, or nullopt when there is none: either line is
// "" or "0", or its number does not fit a 32-bit integer.
std::optional<QPoint> storedPosition(const QString& line1, const QString& line2);

// The default export folder for line 4: its absolute path when it names an existing
// folder, otherwise the Desktop.
QString exportFolderFor(const QString& line4);

// The twelve characters a folder suffix may not hold.
const QString& refusedSuffixCharacters();
bool suffixRefused(const QString& suffix);

// A position field's value is accepted when it is a whole number without "." or ","
// between `minimum` and `maximum`, both included.
bool positionAccepted(const QString& text, double minimum, double maximum);
// The replacement for a refused value on one axis: 480 (left) or 360 (top) when the main
// window lies before the area's edge, else the area's start + (extent - window size) / 2.
std::int32_t repairedPosition(int areaStart, int areaExtent, int windowStart, int windowExtent,
                              std::int32_t outside);

} // namespace Preferences
