// The batch stamp window on the real windows: its layout and placement on the palette,
// the readiness check, the destination, the drop loop and its gates, and the export:
// pixel for pixel the preview, six formats read back, its output names, the source never
// written over, failures reported, and the window closed during a batch. Pictures are
// generated here, files dropped as a file manager drops them.
#include "support/HeaderFixtures.h"
#include "support/HeldReads.h"
#include "support/JpegMarkers.h"
#include "support/PanelsFixture.h"
#include "support/PictureFiles.h"
#include "support/RawNames.h"
#include "support/StampSetup.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/AuxiliaryWindows.h"
#include "app/FileTypes.h"
#include "app/Window2.h"
#include "app/MenuBar1.h"
#include "app/Resources.h"
#include "mainwindow/Placement.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "preferences/WindowP.h"
#include "stamp/StampDrawing.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QRadioButton>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <optional>

using namespace testsupport;
using namespace stamptest;

namespace {

Window3c& batch()
{
    return Window3c::instance();
}

// Colour in every pixel, different along both sides: any shift or scaling shows.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 3) % 256, (y * 5) % 256, ((x + y) * 7) % 256));
    return image;
}

// The warning marks that stand shown, by their number ("3 1").
QString shownMarks()
{
    QStringList shown;
    const std::pair<const char*, BackdropWidget*> marks[] = {
        {"3", batch().ValidCanvasZ3}, {"4", batch().ValidCanvasZ4}, {"1", batch().ValidCanvasZ1}};
    for (const auto& [number, mark] : marks)
        if (!mark->isHidden())
            shown << number;
    return shown.join(u' ');
}

// Closes every message box by Return once it shows, as a user does, and keeps the app
// from ending, noting whether anything asked it to.
class MessageCloser : public QObject {
public:
    QStringList texts;
    bool quitAsked = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Quit) {
            quitAsked = true;
            return true;
        }
        if (auto* box = qobject_cast<QMessageBox*>(watched); box && event->type() == QEvent::Show) {
            texts << box->text();
            QMetaObject::invokeMethod(box, [box] { QTest::keyClick(box, Qt::Key_Return); }, Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

class TestStampBatch : public QObject {
    Q_OBJECT
private:
    QString dir;   // this test's pictures
    int tests = 0;

    QString picture(const QString& name, const QImage& image, const char* format = "PNG")
    {
        const QString path = dir + u'/' + name;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !image.save(&out, format))
            qFatal("cannot write a fixture");
        return path;
    }

    QString out(const QString& name) const { return dir + u'/' + name; }

    QString folder(const QString& name) const
    {
        const QString path = QDir(home()).filePath(QStringLiteral("folders%1/").arg(tests) + name);
        QDir().mkpath(path);
        return path;
    }

    // The batch window's own options (format index, suffix, destination), then a tick of
    // its check.
    void choose(int format, const QString& suffix, int destination = 1)
    {
        Window3c& b = batch();
        b.RadioButtonZ1[size_t(destination)]->setChecked(true);
        b.SurfixFieldZ1->setText(suffix);
        b.PopupMenuZ1->setCurrentIndex(format);
        b.TimerZ1_Action();
    }

    // The export of one file pushed alone, in a batch of its own; the failures it listed.
    QStringList pushAlone(const QString& file)
    {
        if (!Batch::begin())
            return {QStringLiteral("a batch was running")};
        Window3c& b = batch();
        b.MyPictFileZ = file;
        b.p.open(file);
        b.ExportButtonZ1->push();
        Jobs::waitForAll();
        const QStringList failed = Batch::failures();
        Batch::cancel();   // quietly: the failures are the answer
        Batch::end();
        return failed;
    }

    // The stamp the tests draw unless they say otherwise.
    void stampForm(const Form& form = {})
    {
        fill(Window3b::instance(), form);
    }

private slots:
    void initTestCase()
    {
        startApplicationWithTimersHeld();
        placeWindow(&Window1::instance(), 100, 200);
        Window1::instance().Timer1_Action();
        QCOMPARE(Window1::instance().MasterField1->text(), QString("1"));
        // The completion sound is on: the batch window still plays none.
        WindowP::instance().EditFieldA4->setText(QStringLiteral("1"));
    }
    void cleanupTestCase() { stopApplication(); }
    void init()
    {
        dialogs().clear();
        dir = QDir(home()).filePath(QStringLiteral("pictures%1").arg(++tests));
        QDir().mkpath(dir);
        openStampTool();
        stampForm();
        openBatchWindow();
        QVERIFY(Window3c::exists());
    }
    void cleanup()
    {
        MenuBar1::instance().setFrontmostForTesting(nullptr);
        closeStampTool();
        QVERIFY(!Window3c::exists() && !Window3b::exists() && !Window3a::exists());
        QCOMPARE(Window1::instance().WinField3c->text(), QString("0"));
        QVERIFY(!Batch::running());
        QCOMPARE(dialogs().sounds, QStringList());
        if (!Window1::instance().isVisible())
            Window1::instance().show();
    }

    // ---- The window.

    void theWindowStandsOnThePalette()
    {
        Window3c& b = batch();
        Window3b& palette = Window3b::instance();
        QVERIFY(b.isVisible());
        QCOMPARE(b.windowTitle(), QString());
        QCOMPARE(b.centralWidget()->size(), QSize(532, 325));
        QCOMPARE(b.minimumSize(), b.maximumSize());
        const Qt::WindowFlags flags = b.windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(b.menuBar());
        // 74 pixels right of the palette's left edge, from the widths 680 and 532.
        QCOMPARE(palette.width(), 680);
        QCOMPARE(QPoint(b.Left(), b.Top()), QPoint(palette.Left() + 74, palette.Top()));
        QCOMPARE(Window1::instance().WinField3c->text(), QString("1"));
        // The palette stays usable beside it.
        QCOMPARE(b.windowModality(), Qt::NonModal);
    }

    // Right after opening, with nothing saved: the layout's values and no verdict yet.
    void everyControlStandsAsTheLayoutSays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("help");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        const auto row = [](const char* name, QRect place, const char* text, const char* help, bool visible,
                            bool enabled) {
            QTest::newRow(name) << QString(name) << place << QString(text) << QString(help) << visible << enabled;
        };
        row("CanvasZ1", {20, 20, 144, 144}, "", "Drag and drop one or more image files", true, true);
        row("CancelButton1", {228, 285, 76, 20}, "Close", "", true, true);
        row("GroupBox1", {185, 20, 327, 245}, "Settings", "", true, true);
        row("PopupMenuZ1", {215, 230, 140, 22}, "", "", true, true);
        row("StaticTextZ3", {200, 200, 85, 22}, "Format:", "", true, true);
        row("SurfixFieldZ1", {215, 165, 85, 22}, "", "Enter an affix to be placed after the original file name",
            true, true);
        row("StaticTextZ2", {200, 135, 140, 22}, "Name suffix:", "", true, true);
        row("DropButtonZ1", {454, 130, 50, 20}, "Drop", "", true, false);
        row("SetButtonZ1", {330, 130, 50, 20}, "Set", "Click to set an export destination folder", true, false);
        row("DestFieldZ1", {330, 100, 130, 22}, "", "", true, false);
        row("RadioButtonZ1[1]", {215, 100, 100, 20}, "Same as file", "", true, true);
        row("RadioButtonZ1[2]", {330, 75, 100, 20}, "Else", "", true, true);
        row("RadioButtonZ1[0]", {215, 75, 100, 20}, "Desktop", "", true, true);
        row("StaticTextZ1", {200, 45, 85, 22}, "Destination:", "", true, true);
        row("ValidCanvasZ3", {470, 165, 22, 22}, "", "", true, true);
        row("ValidCanvasZ4", {470, 100, 22, 22}, "", "", true, true);
        row("ValidCanvasZ1", {470, 230, 22, 22}, "", "", true, true);
        row("OpenButtonZ1", {392, 130, 50, 20}, "Open", "", true, false);
        row("ReadyFieldZ1", {140, 175, 22, 22}, "", "", false, true);
        row("ReadyTextZ1", {42, 175, 100, 20}, "Ready", "", false, true);
        row("ExportButtonZ1", {20, 283, 76, 20}, "ExportZ", "", false, true);
        row("LoadButton3c", {94, -30, 76, 20}, "Load", "", false, true);
        row("SaveButton3c", {6, -30, 76, 20}, "Save", "Click to save settings", true, true);
        row("CanvasZ2", {555, 35, 100, 100}, "", "", true, true);
        row("ReadyCanvasZ1", {20, 175, 22, 22}, "", "", true, true);
    }
    void everyControlStandsAsTheLayoutSays()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QFETCH(QString, help);
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        Window3c& b = batch();
        QWidget* content = b.centralWidget();
        auto* w = content->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(QRect(w->mapTo(content, QPoint(0, 0)), w->size()), place);
        QCOMPARE(textOf(w), text);
        QCOMPARE(w->toolTip(), help);
        QCOMPARE(w->isVisibleTo(&b), visible);
        QCOMPARE(w->isEnabled(), enabled);
        if (!qobject_cast<BackdropWidget*>(w)) {
            QCOMPARE(w->font().pixelSize(), 12);
            QVERIFY(w->focusPolicy() != Qt::StrongFocus && w->focusPolicy() != Qt::TabFocus);
        }
        if (auto* label = qobject_cast<QLabel*>(w); label && name.startsWith("StaticText"))
            QVERIFY(label->font().underline());
        if (auto* button = qobject_cast<QPushButton*>(w))
            QVERIFY(!button->isDefault() && !button->autoDefault());
    }

    void theLayoutStartsWithNothingChosen()
    {
        Window3c& b = batch();
        const auto table = Window3c::layoutTable();
        QCOMPARE(int(table.size()), 27);
        // The radio buttons are made in the order 1, 2, 0.
        QCOMPARE(table[10].index, 1);
        QCOMPARE(table[11].index, 2);
        QCOMPARE(table[12].index, 0);
        QVERIFY(b.RadioButtonZ1[1]->isChecked() && !b.RadioButtonZ1[0]->isChecked() && !b.RadioButtonZ1[2]->isChecked());
        QCOMPARE(b.PopupMenuZ1->count(), 7);
        const QStringList items{"- Choose one -", "BMP", "JPEG", "PNG", "PSD", "SGI", "TGA"};
        for (int i = 0; i < 7; ++i)
            QCOMPARE(b.PopupMenuZ1->itemText(i), items.at(i));
        QCOMPARE(b.PopupMenuZ1->currentIndex(), 0);
        QCOMPARE(b.SurfixFieldZ1->placeholderText(), QString("favicon"));
        QCOMPARE(b.CanvasZ1->backdrop(), Resources::Drop1());
        QCOMPARE(b.ValidCanvasZ3->backdrop(), Resources::NotOkay());
        QVERIFY(!b.ReadyCanvasZ1->backdrop());
        QCOMPARE(b.ReadyFieldZ1->text(), QString());
        QCOMPARE(b.SaveItemZ, platform::Paths::desktop());
        QCOMPARE(b.ReadyTextZ1->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0xFF));
        for (QTimer* timer : {b.TimerZ1, b.DropTimerZ1}) {
            QVERIFY(timer->isActive());
            QCOMPARE(timer->interval(), 500);
        }
        // Its drop area takes the sixteen image types and pictures.
        QCOMPARE(b.CanvasZ1->acceptedFileTypes(), imageDropTypes());
        QVERIFY(b.CanvasZ1->acceptsPictures());
    }

    // ---- Readiness.

    void theCheckJudgesTheOptions_data()
    {
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("field");   // "", "folder", "missing"
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("marks");
        QTest::newRow("same as file, suffix, format") << 1 << "" << "_st" << 3 << "";
        QTest::newRow("same as file without suffix") << 1 << "" << "" << 3 << "3";
        QTest::newRow("same as file, suffix of blanks") << 1 << "" << "   " << 3 << "3";
        QTest::newRow("Desktop without suffix") << 0 << "" << "" << 1 << "";
        QTest::newRow("else, a folder, no suffix") << 2 << "folder" << "" << 6 << "";
        QTest::newRow("else, no folder") << 2 << "" << "_st" << 2 << "4";
        QTest::newRow("else, a missing folder") << 2 << "missing" << "_st" << 2 << "4";
        QTest::newRow("no format") << 1 << "" << "_st" << 0 << "1";
        QTest::newRow("a suffix that leaves the folder") << 0 << "" << "a/b" << 4 << "3";
        QTest::newRow("nothing right") << 2 << "" << "" << 0 << "4 1";
    }
    void theCheckJudgesTheOptions()
    {
        QFETCH(int, destination);
        QFETCH(QString, field);
        QFETCH(QString, suffix);
        QFETCH(int, format);
        QFETCH(QString, marks);
        Window3c& b = batch();
        b.DestFieldZ1->setText(field == "folder"    ? folder("dest")
                               : field == "missing" ? QDir(home()).filePath("no-such-folder")
                                                    : QString());
        choose(format, suffix, destination);
        QCOMPARE(shownMarks(), marks);
        const bool ready = marks.isEmpty();
        QCOMPARE(b.ReadyFieldZ1->text(), QString(ready ? "1" : "0"));
        QCOMPARE(b.CanvasZ1->isEnabled(), ready);
        QCOMPARE(b.ReadyTextZ1->isVisibleTo(&b), ready);
        QCOMPARE(b.ReadyCanvasZ1->backdrop(), ready ? Resources::LGreen() : Resources::LRed());
        QCOMPARE(b.ReadyCanvasZ1->toolTip(), QString(ready ? "Ready" : "Not ready"));
    }

    // ---- The destination.

    void elseAloneEnablesSet()
    {
        Window3c& b = batch();
        b.RadioButtonZ1[2]->setChecked(true);
        QVERIFY(b.SetButtonZ1->isEnabled());
        b.DestFieldZ1->setText("/somewhere");
        b.RadioButtonZ1[0]->setChecked(true);
        QVERIFY(!b.SetButtonZ1->isEnabled());
        QCOMPARE(b.DestFieldZ1->text(), QString("/somewhere"));
        b.RadioButtonZ1[1]->setChecked(true);
        QVERIFY(!b.SetButtonZ1->isEnabled());
    }

    void setChoosesTheElseFolder()
    {
        Window3c& b = batch();
        const QString chosen = folder("chosen");
        const QString preferred = folder("preferred");
        choose(3, "_st", 2);
        // Empty field: the default export folder, when it exists.
        WindowP::instance().DefaultFieldA1->setText(preferred);
        dialogs().folderAnswers.push_back(chosen);
        b.SetButtonZ1->click();
        QCOMPARE(dialogs().folderRequests.size(), size_t(1));
        const platform::FolderRequest& asked = dialogs().folderRequests.front();
        QCOMPARE(asked.title, QString("Seleting a destination folder..."));
        QCOMPARE(asked.actionCaption, QString("Select"));
        QCOMPARE(asked.prompt, QString());
        QCOMPARE(asked.initialFolder, preferred);
        QCOMPARE(b.DestFieldZ1->text(), chosen);
        QCOMPARE(b.DestFieldZ1->toolTip(), chosen);
        QCOMPARE(b.SaveItemZ, chosen);
        b.TimerZ1_Action();
        QCOMPARE(shownMarks(), QString());
        // Cancelled: nothing changes; the dialog started in the field's folder.
        b.SetButtonZ1->click();
        QCOMPARE(dialogs().folderRequests.back().initialFolder, chosen);
        QCOMPARE(b.DestFieldZ1->text(), chosen);
        QCOMPARE(b.SaveItemZ, chosen);
        WindowP::instance().DefaultFieldA1->setText(QString());
    }

    void openAndDropFollowTheField()
    {
        Window3c& b = batch();
        const QString dest = folder("dest");
        b.DropTimerZ1_Action();
        QVERIFY(!b.OpenButtonZ1->isEnabled() && !b.DropButtonZ1->isEnabled());
        b.OpenButtonZ1->push();
        QCOMPARE(dialogs().messages, QStringList{"The path to the selected destination is invalid"});
        b.DestFieldZ1->setText(dest);
        b.DestFieldZ1->setToolTip(dest);
        b.SaveItemZ = dest;
        b.DropTimerZ1_Action();
        QVERIFY(b.OpenButtonZ1->isEnabled() && b.DropButtonZ1->isEnabled());
        b.OpenButtonZ1->click();
        QCOMPARE(dialogs().revealed, QStringList{dest});
        // The folder goes: Open and Drop with it, and Else is not ready.
        QDir(dest).removeRecursively();
        b.DropTimerZ1_Action();
        QVERIFY(!b.OpenButtonZ1->isEnabled() && !b.DropButtonZ1->isEnabled());
        b.OpenButtonZ1->push();
        QCOMPARE(dialogs().messages.last(), QString("The selected destination folder does not exist"));
        choose(3, "_st", 2);
        QCOMPARE(shownMarks(), QString("4"));
        // "Drop" empties the field, leaving the help tag and the folder.
        QDir().mkpath(dest);
        b.DropButtonZ1->push();
        QCOMPARE(b.DestFieldZ1->text(), QString());
        QCOMPARE(b.DestFieldZ1->toolTip(), dest);
        QCOMPARE(b.SaveItemZ, dest);
        dialogs().clear();
    }

    // ---- The drop loop.

    void everyDroppedFileIsStampedInOrder()
    {
        Window3c& b = batch();
        const QStringList files{picture("one.png", pattern(40, 30)), picture("two.jpg", pattern(50, 20), "JPEG"),
                                picture("three.bmp", pattern(20, 60), "BMP")};
        choose(3, "_st");
        QStringList pushed;
        QList<QSize> canvases;
        connect(b.ExportButtonZ1, &QAbstractButton::clicked, this, [&] {
            pushed << QFileInfo(b.MyPictFileZ).fileName();
            canvases << b.CanvasZ2->size();
        });
        QVERIFY(dropFiles(b.CanvasZ1, files));
        QCOMPARE(pushed, (QStringList{"one.png", "two.jpg", "three.bmp"}));
        QCOMPARE(canvases, (QList<QSize>{{40, 30}, {50, 20}, {20, 60}}));
        QCOMPARE(platform::readPictureSize(out("one_st.png")), QSize(40, 30));
        QCOMPARE(platform::readPictureSize(out("two_st.png")), QSize(50, 20));
        QCOMPARE(platform::readPictureSize(out("three_st.png")), QSize(20, 60));
        QVERIFY(b.CompleteZ);
        QVERIFY(dialogs().messages.isEmpty());
        QCOMPARE(dialogs().beeps, 0);
        // The work canvas keeps the last picture, stamped, at its size.
        QVERIFY(b.CanvasZ2->backdrop());
        QVERIFY(samePixels(*b.CanvasZ2->backdrop(), platform::readPicture(out("three_st.png"))));
    }

    // Refused with a beep; where the window shows itself ready but stamps nothing, with a
    // message that says why.
    void aDropIsRefused_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("message");
        QTest::newRow("preferences not read") << "preferences" << "";
        QTest::newRow("not ready") << "not ready" << "";
        QTest::newRow("the palette is closed")
            << "palette"
            << "The Properties palette is closed: nothing was stamped. Open it with Stamp, then drop the files again.";
        QTest::newRow("another batch runs")
            << "batch" << "This file was not taken, because another batch is still running:\n\nphoto.png";
    }
    void aDropIsRefused()
    {
        QFETCH(QString, why);
        QFETCH(QString, message);
        Window3c& b = batch();
        const QString file = picture("photo.png", pattern(40, 30));
        choose(3, "_st");
        QVERIFY(b.CanvasZ1->isEnabled());
        Window1& main = Window1::instance();
        if (why == "preferences")
            main.MasterField1->setText("0");
        else if (why == "not ready")
            b.SurfixFieldZ1->setText(QString());   // after the last tick
        else if (why == "palette")
            Window3a::closeWindow();                // the viewer takes the palette along
        else
            QVERIFY(Batch::begin());
        b.CompleteZ = true;
        QVERIFY(dropFiles(b.CanvasZ1, {file}));
        QCOMPARE(dialogs().beeps, message.isEmpty() || why == "batch" ? 1 : 0);
        QCOMPARE(dialogs().messages, message.isEmpty() ? QStringList() : QStringList{message});
        if (why == "palette")
            QCOMPARE(b.ReadyFieldZ1->text(), QString("1"));
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"photo.png"});
        QVERIFY(b.CompleteZ);
        if (why == "batch") {
            Batch::cancel();
            Batch::end();
        }
        main.MasterField1->setText("1");
    }

    // A drop while the batch is held, on a tool's drop area or on this window, is refused
    // with a message that names its files, and the running batch still writes its own.
    void aDropDuringAHeldBatchNamesItsFiles_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("a tool's drop area") << "tool";
        QTest::newRow("the stamp's batch window") << "stamp";
    }
    void aDropDuringAHeldBatchNamesItsFiles()
    {
        QFETCH(QString, target);
        Window3c& b = batch();
        const QStringList files{picture("one.png", pattern(40, 30)), picture("two.png", pattern(40, 30))};
        const QStringList late{picture("late one.png", pattern(20, 20)), picture("late two.png", pattern(20, 20))};
        choose(3, "_st");
        panelstest::makeReady('A');
        QWidget* area = target == "tool" ? static_cast<QWidget*>(panelstest::tool('A').canvas) : b.CanvasZ1;
        // The first file's job is held as it opens its picture until the drop has come.
        HeldReads held;
        bool dropped = false;
        connect(b.ExportButtonZ1, &QAbstractButton::clicked, this, [&] {
            if (!std::exchange(dropped, true))
                QMetaObject::invokeMethod(this, [&] {
                    QVERIFY(Batch::running());
                    QVERIFY(dropFiles(area, late));
                    held.letGo();
                }, Qt::QueuedConnection);
        });
        QVERIFY(dropFiles(b.CanvasZ1, files));
        QVERIFY(dropped);
        const QStringList refused{
            "These files were not taken, because another batch is still running:\n\nlate one.png\nlate two.png"};
        QCOMPARE(dialogs().notices, refused);
        QCOMPARE(dialogs().messages, refused);
        // It stays above the window the drop was on, whichever was active.
        QWidget* dropWindow = area->window();
        QCOMPARE(dropWindow, target == "tool" ? static_cast<QWidget*>(&Window1::instance()) : &b);
        QCOMPARE(dialogs().noticeWindows, QList<QWidget*>{dropWindow});
        QCOMPARE(dialogs().beeps, 1);
        QVERIFY(!Batch::running());
        QCOMPARE(QDir(dir).entryList(QDir::Files),
                 (QStringList{"late one.png", "late two.png", "one.png", "one_st.png", "two.png", "two_st.png"}));
        QVERIFY(panelstest::tool('A').ready());
        QCOMPARE(b.ReadyFieldZ1->text(), QString("1"));
    }

    void aPictureWithoutAFileDoesNothing()
    {
        Window3c& b = batch();
        choose(3, "_st");
        QMimeData picture;
        picture.setImageData(pattern(20, 20));
        QVERIFY(dropAndRun(b.CanvasZ1, picture));
        QCOMPARE(dialogs().beeps, 0);
        QVERIFY(dialogs().messages.isEmpty());
        QVERIFY(!b.CompleteZ);
    }

    // A file whose name on disk is not UTF-8 is stamped, the output beside it and named
    // after it with the byte Qt cannot read replaced; the file itself is untouched.
    void aFileNamedInOtherBytesIsStamped()
    {
        const QByteArray source = QFile::encodeName(dir) + "/phot\xFF.png";
        QVERIFY(writeRawPicture(source, pattern(40, 30)));
        const auto removed = qScopeGuard([&source] { removeRaw(source); });
        const QByteArray before = readRaw(source);
        choose(3, "_st");
        QVERIFY(dropAndRun(batch().CanvasZ1, *rawFileDrag({source})));
        const QString output = out(QStringLiteral("phot\uFFFD_st.png"));
        QCOMPARE(platform::readPictureSize(output), QSize(40, 30));
        QCOMPARE(readRaw(source), before);
        QCOMPARE(rawNamesIn(QFile::encodeName(dir)), (QList<QByteArray>{QFile::encodeName(output).mid(dir.size() + 1), "phot\xFF.png"}));
        QVERIFY(dialogs().messages.isEmpty());
    }

    void anUnreadableFileIsReportedAndTheOthersStamped()
    {
        Window3c& b = batch();
        const QString broken = out("broken.png");
        writeAll(broken, "not a picture at all");
        const QStringList files{picture("one.png", pattern(40, 30)), broken, picture("two.png", pattern(30, 40))};
        choose(3, "_st");
        QVERIFY(dropFiles(b.CanvasZ1, files));
        QVERIFY(QFileInfo::exists(out("one_st.png")));
        QVERIFY(QFileInfo::exists(out("two_st.png")));
        QVERIFY(!QFileInfo::exists(out("broken_st.png")));
        QCOMPARE(dialogs().messages,
                 QStringList{Batch::failureMessage({"broken.png: no picture that can be read in it"})});
        QVERIFY(b.CompleteZ);
        dialogs().clear();
    }

    // A JPEG libjpeg cannot decode whole is not stamped with garbled blocks in it: its
    // reason names libjpeg's warning, and the others are stamped.
    void aJpegLibjpegCannotDecodeWholeIsReported()
    {
        Window3c& b = batch();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && pattern(40, 30).save(&buffer, "JPEG", 90));
        const QString damaged = out("photo.jpg");
        writeAll(damaged, withBadHuffmanCode(jpeg));
        choose(3, "_st");
        QVERIFY(dropFiles(b.CanvasZ1, {picture("one.png", pattern(40, 30)), damaged}));
        QVERIFY(QFileInfo::exists(out("one_st.png")));
        QVERIFY(!QFileInfo::exists(out("photo_st.png")));
        QCOMPARE(dialogs().messages, QStringList{Batch::failureMessage(
                                         {"photo.jpg: the picture is damaged: Corrupt JPEG data: bad Huffman code"})});
        dialogs().clear();
    }

    // ---- The export.

    // What the batch writes is what the viewer showed for the same picture at its size.
    void theExportIsThePreview_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("color");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<int>("format");
        QTest::newRow("top-left, PNG") << 1 << 1 << false << false << false << 3;
        QTest::newRow("top-right, bold, PNG") << 2 << 3 << true << false << false << 3;
        QTest::newRow("bottom-left, italic, underlined, BMP") << 3 << 2 << false << true << true << 1;
        QTest::newRow("bottom-right, every style, PNG") << 4 << 21 << true << true << true << 3;
    }
    void theExportIsThePreview()
    {
        QFETCH(int, corner);
        QFETCH(int, color);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QFETCH(int, format);
        stampForm({.text = "Stamp 42", .margin1 = "13", .margin2 = "7", .size = "27", .corner = corner,
                   .color = color, .bold = bold, .italic = italic, .underline = underline});
        const QString sample = picture("sample.png", pattern(300, 200));
        QVERIFY(dropSample({sample}));
        Window3a& viewer = Window3a::instance();
        QCOMPARE(QSize(viewer.Width(), viewer.Height()), QSize(300, 200));
        const QImage preview = viewer.shownPicture();
        QVERIFY(!samePixels(preview, pattern(300, 200)));   // a stamp is there

        choose(format, "_st");
        QVERIFY(dropFiles(batch().CanvasZ1, {sample}));
        const QImage written = platform::readPicture(out(format == 1 ? "sample_st.bmp" : "sample_st.png"));
        QVERIFY(samePixels(written, preview));
        QVERIFY(dialogs().messages.isEmpty());
    }

    void everyFormatReadsBackWithItsSize_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("extension");
        QTest::newRow("BMP") << 1 << "bmp" << ".bmp";
        QTest::newRow("JPEG") << 2 << "jpeg" << ".jpeg";
        QTest::newRow("PNG") << 3 << "png" << ".png";
        QTest::newRow("PSD") << 4 << "psd" << ".psd";
        QTest::newRow("SGI") << 5 << "sgi" << ".sgi";
        QTest::newRow("TGA") << 6 << "tga" << ".tga";
    }
    void everyFormatReadsBackWithItsSize()
    {
        QFETCH(int, format);
        QFETCH(QString, word);
        QFETCH(QString, extension);
        stampForm({.text = "Big", .margin1 = "4", .margin2 = "4", .size = "40", .corner = 4, .color = 5});
        const QString source = picture("scan.tiff", pattern(160, 120), "TIFF");
        choose(format, " _st ");
        QVERIFY(dropFiles(batch().CanvasZ1, {source}));
        QVERIFY(dialogs().messages.isEmpty());
        const QString output = out("scan_st" + extension);
        QVERIFY2(hasFormat(output, word), qPrintable(QDir(dir).entryList(QDir::Files).join(", ")));
        QCOMPARE(platform::readPictureSize(output), QSize(160, 120));
        // Stamped at full size, as the palette says.
        QImage expected = platform::readPicture(source);
        Stamp::draw(expected, Window3b::instance().stampSettings());
        QVERIFY(!samePixels(expected, pattern(160, 120)));
        const QImage written = platform::readPicture(output);
        if (word == "jpeg") {
            QCOMPARE(readJpegMarkers(output).quality, 99);
            const QColor a = written.pixelColor(20, 20), e = expected.pixelColor(20, 20);
            QVERIFY(qAbs(a.red() - e.red()) < 12 && qAbs(a.green() - e.green()) < 12 && qAbs(a.blue() - e.blue()) < 12);
        } else {
            QVERIFY(samePixels(written, expected));
        }
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
    }

    void theOutputNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("word");
        QTest::newRow("JPEG beside a PNG") << "photo.png" << 2 << " _st " << "photo_st.jpeg" << "jpeg";
        QTest::newRow("only the last extension goes") << "a.b.tif" << 1 << "_st" << "a.b_st.bmp" << "bmp";
        QTest::newRow("no full stop") << "photo" << 3 << "_st" << "photo_st" << "png";
        QTest::newRow("extension 0") << "scan.0" << 6 << "_st" << "scan.0_st" << "tga";
        QTest::newRow("ending in a full stop") << "photo." << 4 << "_st" << "photo._st" << "psd";
        QTest::newRow("a hidden name") << ".hidden" << 3 << "_st" << "_st.png" << "png";
        QTest::newRow("no suffix") << "photo.png" << 2 << "" << "photo.jpeg" << "jpeg";
        QTest::newRow("SGI") << "photo.jpg" << 5 << "-x" << "photo-x.sgi" << "sgi";
    }
    void theOutputNames()
    {
        QFETCH(QString, source);
        QFETCH(int, format);
        QFETCH(QString, suffix);
        QFETCH(QString, output);
        QFETCH(QString, word);
        const QString file = picture(source, pattern(30, 20), source.endsWith(".tif") ? "TIFF" : "PNG");
        choose(format, suffix);
        batch().CompleteZ = false;
        QCOMPARE(pushAlone(file), QStringList());
        QVERIFY(batch().CompleteZ);
        QVERIFY2(hasFormat(out(output), word), qPrintable(QDir(dir).entryList(QDir::Files | QDir::Hidden).join(", ")));
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void theExtensionOfAName()
    {
        const std::pair<const char*, const char*> names[] = {
            {"photo.png", "png"}, {"a.b.tif", "tif"}, {"photo.", ""}, {".hidden", "hidden"},
            {"photo", ""},        {"", ""},           {"/a.b/photo", ""}, {"/a/scan.0", "0"}};
        for (const auto& [name, extension] : names)
            QCOMPARE(Window3c::GetExtension(name), QString(extension));
    }

    // A corner taken back on the palette leaves the stamp incomplete: the file is named.
    // A format taken back on this window during a batch passes the file over, as the
    // main window's tools do.
    void noCornerOrNoFormatWritesNothing_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("failed");
        QTest::newRow("no corner") << 0 << 3 << QStringList{"photo.png: the stamp is not complete"};
        QTest::newRow("no format") << 1 << 0 << QStringList();
    }
    void noCornerOrNoFormatWritesNothing()
    {
        QFETCH(int, corner);
        QFETCH(int, format);
        QFETCH(QStringList, failed);
        const QString file = picture("photo.png", pattern(30, 20));
        choose(format, "_st");
        // Taken back while the window is open.
        Window3b::instance().PositionMenu1->setCurrentIndex(corner);
        batch().CompleteZ = false;
        QCOMPARE(pushAlone(file), failed);
        QVERIFY(!batch().CompleteZ);
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"photo.png"});
    }

    // The window shows itself ready while the palette's corner is taken back: a drop is
    // not passed over in silence.
    void aDropWithoutACornerNamesItsFiles()
    {
        Window3c& b = batch();
        const QStringList files{picture("one.png", pattern(40, 30)), picture("two.png", pattern(40, 30))};
        choose(3, "_st");
        Window3b::instance().PositionMenu1->setCurrentIndex(0);
        b.TimerZ1_Action();
        QCOMPARE(b.ReadyFieldZ1->text(), QString("1"));
        QVERIFY(dropFiles(b.CanvasZ1, files));
        QCOMPARE(dialogs().messages, QStringList{Batch::failureMessage(
                                         {"one.png: the stamp is not complete", "two.png: the stamp is not complete"})});
        QVERIFY(!b.CompleteZ);
        QCOMPARE(QDir(dir).entryList(QDir::Files), (QStringList{"one.png", "two.png"}));
    }

    // No suffix, the same format, the folder it is in: the file is listed, never replaced.
    void theSourceIsNeverWrittenOver_data()
    {
        QTest::addColumn<int>("destination");
        QTest::newRow("else, its own folder") << 2;
        QTest::newRow("the Desktop, where it lies") << 0;
    }
    void theSourceIsNeverWrittenOver()
    {
        QFETCH(int, destination);
        Window3c& b = batch();
        const QString folderOfSource = destination == 0 ? platform::Paths::desktop() : dir;
        QDir().mkpath(folderOfSource);
        const QString source = folderOfSource + "/photo.png";
        QVERIFY(pattern(40, 30).save(source, "PNG"));
        const QByteArray before = bytesOf(source);
        b.DestFieldZ1->setText(dir);
        b.SaveItemZ = dir;
        choose(3, QString(), destination);
        QCOMPARE(b.ReadyFieldZ1->text(), QString("1"));
        QVERIFY(dropFiles(b.CanvasZ1, {source}));
        QCOMPARE(bytesOf(source), before);
        QCOMPARE(dialogs().messages, QStringList{Batch::failureMessage({"photo.png: would overwrite the original"})});
        QVERIFY(!b.CompleteZ);
        // With "Same as file" a suffix of blanks is no suffix: typed since the last tick,
        // the drop finds the window not ready and beeps.
        dialogs().clear();
        choose(3, "_x", 1);
        b.SurfixFieldZ1->setText("  ");
        QVERIFY(dropFiles(b.CanvasZ1, {source}));
        QCOMPARE(dialogs().beeps, 1);
        QCOMPARE(shownMarks(), QString("3"));
        QCOMPARE(bytesOf(source), before);
        if (destination == 0)
            QFile::remove(source);
        dialogs().clear();
    }

    // A stored folder that was missing leaves the Desktop in its place; "Else" writes only
    // into the folder its field shows, once that is there, and never to the Desktop.
    void elseWritesOnlyIntoTheFolderItsFieldShows()
    {
        Window3c& b = batch();
        const QString later = QDir(home()).filePath(QStringLiteral("later%1").arg(tests));
        b.DestFieldZ1->setText(later);
        b.SaveItemZ = platform::Paths::desktop();
        choose(3, "_st", 2);
        QCOMPARE(shownMarks(), QString("4"));
        QDir().mkpath(later);
        b.TimerZ1_Action();
        QCOMPARE(shownMarks(), QString());
        const QString file = picture("photo.png", pattern(40, 30));
        QVERIFY(dropFiles(b.CanvasZ1, {file}));
        QCOMPARE(platform::readPictureSize(later + "/photo_st.png"), QSize(40, 30));
        QVERIFY(!QFileInfo::exists(platform::Paths::desktop() + "/photo_st.png"));
        // Gone again during a batch: reported, written nowhere.
        QDir(later).removeRecursively();
        QCOMPARE(pushAlone(file), QStringList{"photo.png: the destination folder does not exist"});
        QVERIFY(!QFileInfo::exists(platform::Paths::desktop() + "/photo_st.png"));
        QVERIFY(!QFileInfo::exists(later));
    }

    // Real message boxes, over the stamp windows alone after a drop from another program
    // (no window of the app is active): closing one leaves the app and the windows running.
    void closingAMessageNeverEndsTheApp_data()
    {
        QTest::addColumn<bool>("onTheViewer");
        QTest::addColumn<QString>("message");
        QTest::newRow("a sample too small") << true << "A sample image must have at least 128 pixels in width.";
        QTest::newRow("a failed file") << false << "photo.png: the output path is a folder";
    }
    void closingAMessageNeverEndsTheApp()
    {
        QFETCH(bool, onTheViewer);
        QFETCH(QString, message);
        QVERIFY(!Window1::instance().isVisible());
        choose(3, "_st");
        const QString file = picture("photo.png", pattern(100, 100));
        QDir().mkpath(out("photo_st.png"));   // the batch fails on it
        MessageCloser closer;
        qApp->installEventFilter(&closer);
        platform::Dialogs::setInstance(nullptr);
        QTimer::singleShot(0, this, [&] {
            QApplication::setActiveWindow(nullptr);   // the drop comes from another program
            dropFiles(onTheViewer ? static_cast<QWidget*>(Window3a::instance().Canvas1) : batch().CanvasZ1, {file});
            // After whatever the box's closing posted.
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        });
        QTimer::singleShot(patienceMs, this, [] { QCoreApplication::exit(1); });
        const int ended = QCoreApplication::exec();
        platform::Dialogs::setInstance(&dialogs());
        qApp->removeEventFilter(&closer);
        QCOMPARE(ended, 0);
        QCOMPARE(closer.texts.size(), 1);
        QVERIFY2(closer.texts.first().contains(message), qPrintable(closer.texts.first()));
        QVERIFY(!closer.quitAsked);
        QVERIFY(Window3a::exists() && Window3b::exists() && Window3c::exists());
    }

    void aFailedWriteIsReportedAndNotComplete()
    {
        Window3c& b = batch();
        const QString file = picture("photo.png", pattern(40, 30));
        QDir().mkpath(out("photo_st.png"));   // a folder where the output would go
        choose(3, "_st");
        QVERIFY(dropFiles(b.CanvasZ1, {file}));
        QVERIFY(!b.CompleteZ);
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages.first().contains("photo.png: the output path is a folder"),
                 qPrintable(dialogs().messages.first()));
        QVERIFY(QFileInfo(out("photo_st.png")).isDir());
        dialogs().clear();
    }

    // A stamp that is no longer complete (its text or size cleared or changed after the
    // batch window opened) fails each file: no unstamped copy is written.
    void anIncompleteStampFailsEachFile_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("text cleared") << "LabelField1" << "";
        QTest::newRow("size cleared") << "SizeField1" << "";
        QTest::newRow("size 4") << "SizeField1" << "4";
        QTest::newRow("size 1000") << "SizeField1" << "1000";
    }
    void anIncompleteStampFailsEachFile()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        batch();
        choose(3, "_st");
        Window3b& palette = Window3b::instance();
        QLineEdit* edited = field == "LabelField1" ? palette.LabelField1 : palette.SizeField1;
        const QString before = edited->text();
        QVERIFY(palette.stampComplete());
        edited->setText(value);
        const QString file = picture("photo.png", pattern(40, 30));
        const QStringList failed = pushAlone(file);
        edited->setText(before);
        QCOMPARE(failed, QStringList{"photo.png: the stamp is not complete"});
        QVERIFY(!QFileInfo::exists(out("photo_st.png")));
    }

    // The stamp comes from the palette at each file; with the palette gone the rest of
    // the batch is listed, and no palette is made for it.
    void aPaletteClosedDuringABatchStopsTheStamping()
    {
        Window3c& b = batch();
        const QStringList files{picture("one.png", pattern(40, 30)), picture("two.png", pattern(40, 30)),
                                picture("three.png", pattern(40, 30))};
        choose(3, "_st");
        connect(b.ExportButtonZ1, &QAbstractButton::clicked, this, [] { Window3a::closeWindow(); });
        QVERIFY(dropFiles(b.CanvasZ1, files));
        QVERIFY(!Window3b::exists() && !Window3a::exists());
        QVERIFY(QFileInfo::exists(out("one_st.png")));
        QVERIFY(!QFileInfo::exists(out("two_st.png")) && !QFileInfo::exists(out("three_st.png")));
        QCOMPARE(dialogs().messages, QStringList{Batch::failureMessage(
                                         {"two.png: the Properties palette is closed",
                                          "three.png: the Properties palette is closed"})});
        dialogs().clear();
    }

    // The window closes while the batch yields after its first file, whose job is held
    // until then: as it opens its picture, or as the JPEG encoder begins a row. Stopped
    // with its batch, it writes nothing; the encoder goes no further than that row.
    void closingTheWindowDuringABatchEndsIt_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("encoding");
        QTest::newRow("held as it reads") << 3 << ".png" << false;
        QTest::newRow("held as it encodes") << 2 << ".jpeg" << true;
    }
    void closingTheWindowDuringABatchEndsIt()
    {
        QFETCH(int, format);
        QFETCH(QString, extension);
        QFETCH(bool, encoding);
        QPointer<Window3c> b = &batch();
        const QStringList files{picture("one.png", pattern(40, 30)), picture("two.png", pattern(40, 30)),
                                picture("three.png", pattern(40, 30))};
        choose(format, "_st");
        std::optional<HeldReads> held;
        if (!encoding)
            held.emplace();
        constexpr int stopAt = 10;
        QSemaphore reached, encoderHeld;
        std::atomic<int> lastRow{-1};
        if (encoding)
            platform::setEncodeRowHookForTesting([&](int row) {
                lastRow = row;
                if (row == stopAt) {
                    reached.release();
                    encoderHeld.acquire();
                }
            });
        const auto noRowHook = qScopeGuard([] { platform::setEncodeRowHookForTesting(nullptr); });
        bool closed = false, encoderReached = false;
        connect(b->ExportButtonZ1, &QAbstractButton::clicked, this, [&] {
            if (!std::exchange(closed, true))
                QMetaObject::invokeMethod(b, [&] {
                    encoderReached = encoding && reached.tryAcquire(1, patienceMs);
                    b->close();
                    if (held)
                        held->letGo();
                    encoderHeld.release();
                }, Qt::QueuedConnection);
        });
        QVERIFY(dropFiles(b->CanvasZ1, files));
        QVERIFY(!Window3c::exists());
        QVERIFY(!Batch::running());
        QCOMPARE(Window1::instance().WinField3c->text(), QString("0"));
        QVERIFY(Jobs::waitForDrawing(patienceMs));
        QVERIFY(!QFileInfo::exists(out("one_st" + extension)));
        QVERIFY(!QFileInfo::exists(out("two_st" + extension)) && !QFileInfo::exists(out("three_st" + extension)));
        QVERIFY(QDir(dir).entryList({".tessarin-*"}, QDir::Files | QDir::Hidden).isEmpty());
        if (encoding) {
            QVERIFY(encoderReached);
            QCOMPARE(lastRow.load(), stopAt);
        }
        QVERIFY(dialogs().messages.isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(b.isNull());
        // A new window opens afresh and takes drops again.
        platform::setEncodeRowHookForTesting(nullptr);
        openBatchWindow();
        choose(format, "_st");
        QVERIFY(dropFiles(batch().CanvasZ1, {files.at(1)}));
        QVERIFY(QFileInfo::exists(out("two_st" + extension)));
    }

    // A drop on Get Info while the batch waits for a size found off the window's thread (a
    // PDF's, that read held): Get Info's own read, held from its start, keeps nothing
    // waiting. Closed meanwhile, the window ends the batch at once; left open, the batch
    // writes its file while Get Info's read is still held. Get Info shows the facts once
    // its read is let go. A file Get Info cannot read, told while the batch waits, is told
    // in a real box that does not wait for its OK: the batch writes its file meanwhile.
    void getInfoDuringTheWaitForASize_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("the window closed") << true << false;
        QTest::newRow("the batch going on") << false << false;
        QTest::newRow("an unreadable file told meanwhile") << false << true;
    }
    void getInfoDuringTheWaitForASize()
    {
        QFETCH(bool, closed);
        QFETCH(bool, unreadable);
        QPointer<Window3c> b = &batch();
        const QString page = out("page.pdf"), info = out("info.pdf");
        writeAll(page, pdfWithWrongStartxref(1024));
        writeAll(info, unreadable ? QByteArray("%PDF-1.4\n% cut short\n") : pdfWithWrongStartxref(2048, {200, 100}));
        choose(3, "_st");
        Window2& getInfo = Window2::instance();
        const auto closeGetInfo = qScopeGuard([] {
            Window2::closeWindow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        // The real boxes; one that would hold the batch is closed once the test has waited
        // its patience, and then is no longer found.
        const QString told = "'info.pdf' is not a picture that can be read.";
        const auto toldBox = [&]() -> QMessageBox* {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible() && box->text() == told)
                    return box;
            return nullptr;
        };
        if (unreadable)
            platform::Dialogs::setInstance(nullptr);
        const auto recorded = qScopeGuard([] { platform::Dialogs::setInstance(&dialogs()); });
        QTimer patience;
        patience.setSingleShot(true);
        connect(&patience, &QTimer::timeout, this, [&] {
            if (QMessageBox* box = toldBox())
                box->done(QMessageBox::Ok);
        });
        bool answered = false;
        HeldFactsReads infoHeld({info});
        // The read of the page's size is held as it opens the file, and the drop on Get Info
        // comes from the batch's wait for it.
        QSemaphore sizeHeld;
        std::atomic<bool> sizeReached = false;
        bool waited = false, taken = false, reading = false;
        platform::setFileBytesOpenedHookForTesting([&](const QString& path) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread()
                || QFileInfo(path).fileName() != QStringLiteral("page.pdf") || sizeReached.exchange(true))
                return;
            QMetaObject::invokeMethod(b, [&] {
                waited = Batch::running();
                taken = sendDrop(getInfo.Canvas1, *fileDrag({info}));
                reading = infoHeld.reached(patienceMs) && getInfo.isReading();
                if (closed)
                    b->close();
                // Get Info's answer comes while the batch waits.
                if (unreadable) {
                    patience.start(patienceMs);
                    infoHeld.letGo();
                    answered = platform::waitForImageFactsReadsForTesting(patienceMs);
                    QCoreApplication::sendPostedEvents();
                    answered = answered && !getInfo.isReading();
                }
                sizeHeld.release();
            }, Qt::QueuedConnection);
            sizeHeld.tryAcquire(1, patienceMs);
        });
        const auto noOpenHook = qScopeGuard([] { platform::setFileBytesOpenedHookForTesting(nullptr); });
        QVERIFY(dropFiles(b->CanvasZ1, {page}));
        QVERIFY(waited);
        QVERIFY(taken);
        QVERIFY(reading);
        QVERIFY(!Batch::running());
        if (unreadable) {
            // The batch is done, its file written, and the box still stands, above Get Info.
            QVERIFY(answered);
            QVERIFY(b->CompleteZ);
            QCOMPARE(platform::readPictureSize(out("page_st.png")), QSize(120, 90));
            QMessageBox* box = toldBox();
            QVERIFY(box);
            QCOMPARE(box->windowModality(), Qt::NonModal);
            QCOMPARE(box->parentWidget(), &getInfo);
            QCOMPARE(getInfo.TextField3->text(), QString());
            box->done(QMessageBox::Ok);
            QVERIFY(dialogs().messages.isEmpty());
            return;
        }
        // Get Info's read is held still.
        QVERIFY(getInfo.isReading());
        QCOMPARE(getInfo.TextField3->text(), QString());
        if (closed) {
            QVERIFY(!Window3c::exists());
            QVERIFY(Jobs::waitForDrawing(patienceMs));
            QVERIFY(!QFileInfo::exists(out("page_st.png")));
        } else {
            QVERIFY(b->CompleteZ);
            QCOMPARE(platform::readPictureSize(out("page_st.png")), QSize(120, 90));
        }
        infoHeld.letGo();
        QTRY_VERIFY_WITH_TIMEOUT(!getInfo.isReading(), patienceMs);
        QCOMPARE(getInfo.TextField3->text(), QString("200 x 100"));
        QCOMPARE(getInfo.TextField4->text(), QString("PDF"));
        QVERIFY(dialogs().messages.isEmpty());
        QCOMPARE(dialogs().beeps, 0);
    }

    // ---- Menus and closing.

    void menusWhileTheWindowIsFrontmost()
    {
        Window3c& b = batch();
        MenuBar1& bar = MenuBar1::instance();
        bar.setFrontmostForTesting(&b);
        bar.updateEnabledStates();
        for (const char* name : {"HelpMenu", "HelpPrefs", "FileNew", "FileQuit"})
            QVERIFY2(!bar.item(name)->Enabled, name);
        QVERIFY(bar.item("FileSave")->Enabled);
        QVERIFY(bar.item("FileClose")->Enabled);
        QSignalSpy saves(b.SaveButton3c, &QAbstractButton::clicked);
        QVERIFY(bar.choose("FileSave"));
        QCOMPARE(saves.count(), 1);
        QVERIFY(dialogs().messages.isEmpty());
        QVERIFY(bar.choose("FileClose"));
        bar.setFrontmostForTesting(nullptr);
        QVERIFY(!Window3c::exists());
        QCOMPARE(Window1::instance().WinField3c->text(), QString("0"));
        // The rest of the stamp tool stays.
        QVERIFY(Window3b::exists() && Window3a::exists());
    }

    void closeAndEscapeCloseTheWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close") << "close";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Escape in the suffix field") << "field";
        QTest::newRow("the close box") << "box";
        QTest::newRow("the main window's commands") << "commands";
    }
    void closeAndEscapeCloseTheWindow()
    {
        QFETCH(QString, how);
        QPointer<Window3c> b = &batch();
        if (how == "close")
            b->CancelButton1->click();
        else if (how == "escape")
            QTest::keyClick(b, Qt::Key_Escape);
        else if (how == "field")
            QTest::keyClick(b->SurfixFieldZ1, Qt::Key_Escape);
        else if (how == "box")
            b->close();
        else
            AuxiliaryWindows::closeOpenWindows(false);
        QVERIFY(!Window3c::exists());
        QCOMPARE(Window1::instance().WinField3c->text(), QString("0"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(b.isNull());
        // Other keys do nothing of the kind.
        if (!Window3b::exists())
            openStampTool();
        stampForm();
        Window3c& again = openBatchWindow();
        QTest::keyClick(&again, Qt::Key_A);
        QVERIFY(Window3c::exists());
    }
};

TESSARIN_TEST_MAIN(TestStampBatch)
#include "test_stamp_batch.moc"
