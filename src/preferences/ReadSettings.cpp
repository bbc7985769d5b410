#include "app/App.h"
#include "app/Module1.h"
#include "mainwindow/Placement.h"
#include "mainwindow/Window1.h"
#include "preferences/PreferenceValues.h"
#include "preferences/WindowP.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

namespace {
// The screens' available areas, the primary's first.
QList<QRect> availableAreas()
{
    QList<QRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            areas << screen->availableGeometry();
    return areas;
}
} // namespace

// Reads "Preferences.txt" into the Preferences window and places both windows. A file
// that is missing or can't be read leaves everything as it is, and the preferences then
// count as unread, so they are never written back over the user's file.
void App::ReadSettings()
{
    if (!QFile::exists(dFdr2))
        return;
    const auto lines = Preferences::readLines(dFdr2, [] { QCoreApplication::processEvents(); });
    if (!lines)
        return;
    MyText01 = (*lines)[0];
    MyText02 = (*lines)[1];
    MyText03 = (*lines)[2];
    MyText04 = (*lines)[3];
    MyText05 = (*lines)[4];
    MyText06 = (*lines)[5];
    MyText07 = (*lines)[6];
    MyText08 = (*lines)[7];

    WindowP& prefs = WindowP::instance();
    const QString exportFolder = Preferences::exportFolderFor(MyText04);
    prefs.DefaultFieldA1->setText(exportFolder);
    prefs.DefaultFieldA1->setToolTip(exportFolder);

    prefs.EditField2->setText(QStringLiteral("1"));
    setPreferencesRead();

    // Judged against the screens as they are now; the window has no place of its own yet.
    Window1& main = Window1::instance();
    const std::optional<QPoint> stored = Preferences::storedPosition(MyText01, MyText02);
    const QPoint place =
        openingPosition(availableAreas(), stored, QSize(main.Width(), main.Height()), main.openedSize());
    placeWindow(&main, place.x(), place.y());
    placeWindow(&prefs, place.x(), place.y());
    const bool asStored = stored && *stored == place;
    prefs.ExFieldA1->setText(asStored ? MyText01 : QString::number(place.x()));
    prefs.ExFieldA2->setText(asStored ? MyText02 : QString::number(place.y()));
    Module1::WindowLeft = place.x();
    Module1::WindowTop = place.y();

    // A box set to the state it already has runs no Action and leaves its mirror field "".
    prefs.CheckBoxA1->setChecked(Preferences::readsAsOne(MyText03));
    prefs.CheckBoxA2->setChecked(Preferences::readsAsOne(MyText05));
    prefs.DefaultFieldA2->setText(MyText06.isEmpty() || MyText06 == QLatin1String("0") ? QString() : MyText06);
    prefs.CheckBoxA3->setChecked(Preferences::readsAsOne(MyText07));
    prefs.CheckBoxA4->setChecked(Preferences::readsAsOne(MyText08));
}
