#include "app/App.h"
#include "app/Module1.h"
#include "mainwindow/Window1.h"
#include "preferences/PreferenceValues.h"
#include "preferences/WindowP.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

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

    Window1& main = Window1::instance();
    if (const auto stored = Preferences::storedPosition(MyText01, MyText02)) {
        placeWindow(&main, stored->x(), stored->y());
        placeWindow(&prefs, stored->x(), stored->y());
        prefs.ExFieldA1->setText(MyText01);
        prefs.ExFieldA2->setText(MyText02);
        Module1::WindowLeft = stored->x();
        Module1::WindowTop = stored->y();
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const QPoint centre = Preferences::centredPosition(area, QPoint(main.Left(), main.Top()),
                                                           QSize(main.Width(), main.Height()));
        placeWindow(&main, centre.x(), centre.y());
        placeWindow(&prefs, centre.x(), centre.y());
        prefs.ExFieldA1->setText(QString::number(centre.x()));
        prefs.ExFieldA2->setText(QString::number(centre.y()));
        Module1::WindowLeft = centre.x();
        Module1::WindowTop = centre.y();
    }

    // A box set to the state it already has runs no Action and leaves its mirror field "".
    prefs.CheckBoxA1->setChecked(Preferences::readsAsOne(MyText03));
    prefs.CheckBoxA2->setChecked(Preferences::readsAsOne(MyText05));
    prefs.DefaultFieldA2->setText(MyText06.isEmpty() || MyText06 == QLatin1String("0") ? QString() : MyText06);
    prefs.CheckBoxA3->setChecked(Preferences::readsAsOne(MyText07));
    prefs.CheckBoxA4->setChecked(Preferences::readsAsOne(MyText08));
}
