/*
 * Reads and writes the eight-line preferences file and judges single values from it: numbers read
 * leniently from the start of a line, on/off lines, saved window positions, the export folder,
 * folder suffixes and position fields. Numbers pass through leadingNumber (numberAtStart) or
 * isNumeric (wholeNumber) before any range test, and toInt32 is the one place a double becomes a
 * 32-bit position. The file is kept as a fixed Lines array, always eight entries, so a caller can
 * rely on every index being present.
 */
#include "preferences/PreferenceValues.h"

#include "platform/FileWrites.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Preferences {

namespace {
const QRegularExpression& numberAtStart()
{
    // An optional sign, then digits with an optional point and fraction or a point with digits,
    // then an optional exponent; built once. "12abc" matches "12", while "abc" and "-" do not
    // match.
    static const QRegularExpression re(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"));
    return re;
}

const QRegularExpression& wholeNumber()
{
    // The same number, but blanks alone may follow it to the end, so "12 " passes and "12abc" does
    // not.
    static const QRegularExpression re(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    return re;
}

std::int32_t truncated(double value)
{
    // Non-finite or out-of-range values become 0.
    return toInt32(value).value_or(0);
}
} // namespace

std::optional<Lines> readLines(const QString& path, const std::function<void()>& afterBlock)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    Lines lines;
    while (!in.atEnd()) {
        for (QString& line : lines)
            line = in.atEnd() ? QString() : in.readLine().trimmed();
        if (afterBlock)
            afterBlock();
    }
    return lines;
}

bool writeLines(const QString& path, const Lines& values, QString* error)
{
    platform::UnbufferedSaveFile file(path);
    const auto failed = [&] {
        if (error)
            *error = file.failure();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return failed();
    QTextStream out(&file);
    for (const QString& value : values)
        out << value.trimmed() << '\n';
    out.flush();
    // On a stream error the reason is recorded, and cancelWriting comes before commit so the
    // temporary is not renamed over the old file.
    if (out.status() != QTextStream::Ok) {
        failed();
        file.cancelWriting();
        file.commit();
        return false;
    }
    // failed() records the reason and yields false, so a failed commit returns false with error
    // set.
    return file.commit() || failed();
}

double leadingNumber(const QString& text)
{
    const auto match = numberAtStart().match(text);
    return match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
}

bool isNumeric(const QString& text)
{
    return wholeNumber().match(text).hasMatch();
}

bool readsAsOne(const QString& text)
{
    // Any text whose leading number is 1 counts as on, so "1e0" and "1abc" do too.
    return leadingNumber(text) == 1.0;
}

std::optional<std::int32_t> toInt32(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // The range is checked after truncating toward zero, so -3.7 gives -3, and 2147483647.9 gives
    // 2147483647 rather than nullopt.
    const double whole = std::trunc(value);
    if (whole < double(std::numeric_limits<std::int32_t>::min())
        || whole > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(whole);
}

std::optional<QPoint> storedPosition(const QString& line1, const QString& line2)
{
    // Only the literal texts "" and "0" count as unset, and either one drops both axes; "0.0" is
    // not unset and yields a position of 0 on that axis.
    auto unset = [](const QString& line) { return line.isEmpty() || line == QLatin1String("0"); };
    if (unset(line1) || unset(line2))
        return std::nullopt;
    const auto left = toInt32(leadingNumber(line1));
    const auto top = toInt32(leadingNumber(line2));
    if (!left || !top)
        return std::nullopt;
    return QPoint(*left, *top);
}

QString exportFolderFor(const QString& line4)
{
    if (!line4.isEmpty() && line4 != QLatin1String("0")) {
        const QFileInfo info(line4);
        // A relative path, or one that is not an existing folder, falls back to the Desktop.
        if (info.isAbsolute() && info.isDir())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return QDir::cleanPath(platform::Paths::desktop());
}

const QString& refusedSuffixCharacters()
{
    // In the order they are tested.
    static const QString refused = QStringLiteral("*.\"&()+<>/|?");
    return refused;
}

bool suffixRefused(const QString& suffix)
{
    // The characters are tested in the string's order, and the first one found ends the search.
    for (const QChar c : refusedSuffixCharacters())
        if (suffix.contains(c))
            return true;
    return false;
}

bool positionAccepted(const QString& text, double minimum, double maximum)
{
    // "." and "," are refused before the number test, so "12.0" is rejected even though it is
    // numeric.
    if (text.isEmpty() || text.contains(u'.') || text.contains(u','))
        return false;
    if (!isNumeric(text))
        return false;
    const double value = leadingNumber(text);
    return value >= minimum && value <= maximum;
}

std::int32_t repairedPosition(int areaStart, int areaExtent, int windowStart, int windowExtent,
                              std::int32_t outside)
{
    // A window starting before the area's edge gets outside; otherwise it is centred, as with an
    // area from 0, 1441 wide, and a 780-wide window: (1441 - 780) / 2 = 330.5, truncated to 330.
    if (windowStart < areaStart)
        return outside;
    return truncated(areaStart + (areaExtent - windowExtent) / 2.0);
}

} // namespace Preferences
