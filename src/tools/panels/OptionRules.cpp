/*
 * Judges option texts by their characters alone, except existingDestination, which also asks the
 * file system whether the path exists, and leadingNumber, which hands the text on to the
 * preferences' lenient reading.
 */
#include "tools/panels/OptionRules.h"

#include "preferences/PreferenceValues.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace OptionRules {

namespace {
// Digits 0-9 only; other scripts' digits would read as numbers in some places and not
// in others.
bool asciiDigits(const QString& text, int minLength, int maxLength)
{
    if (text.size() < minLength || text.size() > maxLength)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
} // namespace

bool isSizeText(const QString& text)
{
    // The length test runs first, so toInt never sees more than four digits: "0009" reads 9 and
    // passes, while "0000" reads 0 and fails.
    return asciiDigits(text, 1, 4) && text.toInt() >= 1;
}

bool isAngleText(const QString& text)
{
    // "360" passes the digit test but reads 360 and fails, so the angles accepted run from 0 to
    // 359.
    return asciiDigits(text, 1, 3) && text.toInt() < 360;
}

bool isEmptySuffix(const QString& text)
{
    return text.trimmed().isEmpty();
}

bool suffixStaysInFolder(const QString& text)
{
    return !text.contains(u'/') && !text.contains(QChar(0));
}

bool isToolName(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Characters, not UTF-16 units: a letter outside the basic plane counts once.
    const qsizetype length = text.toUcs4().size();
    // For example, "ab" is 2 characters and fails, while a name of 99 characters passes.
    if (length < 3 || length >= 100)
        return false;
    static const QString refused = QStringLiteral("*.\"&()+<>/|?") + QChar(0);
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return refused.contains(c); }))
        return false;
    // Only a blank in front is refused; trailing blanks pass.
    return text.front() != u' ';
}

bool isPathText(const QString& fieldText)
{
    return !fieldText.isEmpty() && QDir::isAbsolutePath(fieldText);
}

QString existingDestination(const QString& fieldText)
{
    // Empty or relative text is refused before existence is asked, so a relative name is never
    // looked up against the working folder.
    if (!isPathText(fieldText) || !QFileInfo::exists(fieldText))
        return {};
    return fieldText;
}

double leadingNumber(const QString& text)
{
    return Preferences::leadingNumber(text);
}

} // namespace OptionRules
