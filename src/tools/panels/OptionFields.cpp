// The option fields' own handlers. They only restrict and correct what is typed; whether
// a value is usable is the readiness check's decision.
#include "mainwindow/Window1.h"

#include "tools/panels/OptionRules.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// Digits only, at most `digits` of them, from the first time the user is in the field.
// Text that code writes is not restricted, so a loaded setting shows as stored.
void digitsOnly(QLineEdit* field, int digits)
{
    if (field->validator())
        return;
    const QRegularExpression pattern(QStringLiteral("[0-9]{0,%1}").arg(digits));
    field->setValidator(new QRegularExpressionValidator(pattern, field));
}

} // namespace

// The quality menu is usable only while the format is JPEG; it keeps its choice when
// greyed out.
void Window1::PopupMenuA1_Change()
{
    PopupMenuA2->setEnabled(PopupMenuA1->currentIndex() == 3);
}

void Window1::SizeFieldB1_SelChange()
{
    digitsOnly(SizeFieldB1, 4);
}

void Window1::SizeFieldB2_SelChange()
{
    digitsOnly(SizeFieldB2, 4);
}

void Window1::SizeFieldE1_SelChange()
{
    digitsOnly(SizeFieldE1, 4);
}

void Window1::SizeFieldE2_SelChange()
{
    digitsOnly(SizeFieldE2, 4);
}

// An angle below 0 or above 360 starts again at 0; writing "0" comes back here and
// changes nothing more.
void Window1::RotateFieldC1_SelChange()
{
    digitsOnly(RotateFieldC1, 3);
    if (OptionRules::leadingNumber(RotateFieldC1->text()) < 0)
        RotateFieldC1->setText(QStringLiteral("0"));
    if (OptionRules::leadingNumber(RotateFieldC1->text()) > 360)
        RotateFieldC1->setText(QStringLiteral("0"));
}
