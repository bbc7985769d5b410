#pragma once
#include <QString>

// What a tool's option texts must look like before anything reaches a command line or
// a file name. The readiness checks judge the fields by these rules every tick, and an
// export can ask them again before it uses a value.
namespace OptionRules {

// A picture size: one to four digits (nothing else, no sign, no blanks) that do not
// read as 0 ("0", "00" and "0000" are refused).
bool isSizeText(const QString& text);

// An angle in degrees: one to three digits reading 0 to 359.
bool isAngleText(const QString& text);

// A name suffix counts as empty when it holds nothing but blanks.
bool isEmptySuffix(const QString& text);

// Whether an output name built with this suffix stays inside the destination folder:
// no "/" and no NUL (both would leave or cut the name).
bool suffixStaysInFolder(const QString& text);

// The rule for the names the name tools write (icon name, folder name): 3 to 99
// characters, none of * . " & ( ) + < > / | ? or NUL, and no blank in front.
bool isToolName(const QString& text);

// The folder a destination field names: its text, when that is an absolute path to an
// item that exists (only existence is asked); empty otherwise.
QString existingDestination(const QString& fieldText);

// Whether a destination field's text is a path at all (an absolute one).
bool isPathText(const QString& fieldText);

// The lenient reading of a number: the number the text begins with (after blanks),
// else 0.
double leadingNumber(const QString& text);

} // namespace OptionRules
