#pragma once
// The rules the tool table names: how each tool judges its options, and what each
// makes of a dropped picture's size.
#include <QString>

class BackdropWidget;
class QLineEdit;
class Window1;

// What a tool makes of the picture in hand.
enum class Verdict {
    Export,      // push the export
    Skip,        // leave this file out; the batch goes on
    Beep,        // leave it out with a beep; the batch goes on
    WrongSize,   // tell the user the picture is not the square the tool needs; stop
};

// A verdict, and for a file left out by its size or shape, why: the batch's closing
// message names it so (a beep alone says nothing where there is no sound).
struct SizeVerdict {
    SizeVerdict(Verdict v, QString reason = {}) : verdict(v), why(std::move(reason)) {}
    Verdict verdict;
    QString why;
};

namespace ToolRules {

// Each judges the tool's options on the controls as they are now, shows or hides their
// warning marks, and says whether all pass.
bool formatOptions(Window1& w);
bool resizeOptions(Window1& w);
bool flipRotateOptions(Window1& w);
bool maskOptions(Window1& w);
bool sqr512Options(Window1& w);
bool cropOptions(Window1& w);
// The name tools: the name field by the name rule (as typed, not trimmed), on mark 3.
bool nameOptions(const QLineEdit* name, BackdropWidget* mark);
template <QLineEdit* Window1::*Name, BackdropWidget* Window1::*Mark>
bool nameOptions(Window1& w)
{
    return nameOptions(w.*Name, w.*Mark);
}

SizeVerdict anySize(const Window1& w);
// Resize makes pictures smaller only: both sides at least the sizes asked for; a smaller
// picture is left out and named with the sizes.
SizeVerdict atLeastResizeFields(const Window1& w);
SizeVerdict exactSquare512(const Window1& w);
SizeVerdict exactSquare128(const Window1& w);
// A favourite icon needs a square of at least 16 pixels; each other picture beeps, and is
// named with why.
SizeVerdict favIconSquare(const Window1& w);
// xTiff reads the file itself, whatever its first picture.
SizeVerdict noRule(const Window1& w);
// Crop takes pictures at least as large as the crop size.
SizeVerdict cropSize(const Window1& w);

} // namespace ToolRules
