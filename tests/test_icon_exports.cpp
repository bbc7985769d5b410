// The work-folder exports on the real main window: Sqr512's five sizes, Icon128's and
// Icon512's icon files, FavIcon's ICO and xTiff's pages. Each work folder's exact list of
// files, each file's format (by its bytes) and pixel size, the icon files as libicns and
// Qt read them, the command lines, and what happens when a step fails or cannot run.
#include "support/ClearGifs.h"
#include "support/Drops.h"
#include "support/HeaderFixtures.h"
#include "support/PictureCompare.h"
#include "support/PictureFiles.h"
#include "support/IconFiles.h"
#include "support/PanelsFixture.h"
#include "support/PanelsSetup.h"
#include "support/StartupFixture.h"
#include "support/TestMain.h"
#include "support/TiffFixtures.h"

#include "platform/FileBytes.h"
#include "platform/Paths.h"
#include "platform/PictureData.h"
#include "platform/Pictures.h"
#include "preferences/WindowP.h"
#include "tools/convert/ConvertCommands.h"
#include "tools/convert/OutputNames.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>

using namespace testsupport;
using namespace panelstest;

namespace {

// Returns every entry of the folder, hidden and system ones included but not . and .., sorted by
// name, so an exact comparison also catches stray hidden files; a folder that does not exist gives
// an empty list.
QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Collects the commands' texts in job order, so a whole job can be matched against the expected
// command lines in one QCOMPARE.
QStringList texts(const std::vector<Conversions::Command>& commands)
{
    QStringList list;
    for (const Conversions::Command& c : commands)
        list << c.text;
    return list;
}

// Width of each page in the order tiffPages returns them; because there is one entry per page, a
// comparison checks the page count as well as the sizes.
QList<int> pageWidths(const QString& tiff)
{
    QList<int> list;
    for (const QImage& page : tiffPages(tiff))
        list << page.width();
    return list;
}

} // namespace

// Each test slot runs between init and cleanup on the one main window that initTestCase starts,
// inside a fresh work folder and an open batch.
class TestIconExports : public QObject {
    Q_OBJECT
private:
    // Started once by startPanels and shared by every test; stopPanels ends it after the last
    // test.
    Window1* main = nullptr;
    QString dir;   // a fresh folder per test, holding the sources
    // Counts the calls to init, so each test gets a new folder (work1, work2, ...); the link test
    // also uses it to name its outside folder.
    int serial = 0;

    // Writes the image to dir/name and returns the full path; qFatal aborts the whole run if the
    // file cannot be opened or encoded. The format does not depend on the name, so "pic.0" or
    // "Logo" still holds PNG bytes.
    QString picture(const QString& name, const QImage& image, const char* format = "PNG")
    {
        const QString path = dir + QLatin1Char('/') + name;
        QFile out(path);
        // The save is only attempted once the open has succeeded, because || stops at the first
        // true operand.
        if (!out.open(QIODevice::WriteOnly) || !image.save(&out, format))
            qFatal("cannot write a fixture");
        return path;
    }

    // One push of the tool's export on `file`, as its drop area makes it, and the end of
    // its job.
    void exportFile(QChar letter, const QString& file)
    {
        const Tool t = tool(letter);
        *t.fileInHand = file;
        main->p.open(file);
        t.exportButton->push();
        // Blocks until the job's steps are done, so the checks that follow see the final files and
        // the failures list.
        Jobs::waitForAll();
    }

    // The failures gathered by the batch that init began; tests compare whole lists, so each
    // reason's text is pinned exactly.
    QStringList failures() { return Batch::failures(); }

    // The suffix appended to the work folder's name; as the sqr512Names rows show, " set" on
    // pic.PNG gives the folder "pic set".
    void folderSuffix(const QString& text) { WindowP::instance().DefaultFieldA2->setText(text); }

    // The tool ready for real drops: preferences read, the sound on, no batch running.
    void readyForDrops(QChar letter)
    {
        makeReady(letter);
        WindowP::instance().EditField2->setText(QStringLiteral("1"));
        WindowP::instance().EditFieldA4->setText(QStringLiteral("1"));
        main->Timer1_Action();
        // Closes the batch init opened, so the drop starts and ends its own batch as a file
        // manager's drop would.
        Batch::end();
        // Cleared after the setup above, so only the drop's messages, sounds and beeps are
        // counted.
        dialogs().clear();
        QVERIFY(tool(letter).ready());
    }

private slots:
    // The window is started once for all tests, because closing the last main window ends the app
    // (see the final test).
    void initTestCase() { main = startPanels(); }
    void cleanupTestCase() { stopPanels(); }
    void init()
    {
        // Each test gets a folder no other test has used, so listings start from only what the
        // test itself wrote.
        dir = folder(QStringLiteral("work%1").arg(++serial));
        // Every test runs inside a batch, so its failures collect where failures() reads them.
        QVERIFY(Batch::begin());
        // Resets each of the five tools the tests use. Under radio 1 the work folder goes beside
        // the source, as every listing of dir shows; radio 2 takes the folder in saveItem instead
        // (see refusedBeforeAnythingIsMade).
        for (const QChar letter : QStringLiteral("FGHKJ")) {
            *tool(letter).complete = false;
            *tool(letter).saveItem = QString();
            tool(letter).destField->clear();
            tool(letter).radios[1]->setChecked(true);
        }
        // An empty suffix, so the default work folder is the source's base name, e.g. "pic" for
        // pic.png.
        folderSuffix(QString());
        dialogs().clear();
    }
    void cleanup()
    {
        // Some tests end the batch themselves (the drops, aFailedStepStopsTheIcon), so one is
        // begun here if none is running, which keeps the following end balanced and leaves no
        // batch open for the next init.
        if (!Batch::running())
            QVERIFY(Batch::begin());
        Batch::end();
        // Undoes the resource folder that missingIconBuilder points elsewhere, so later tests are
        // not affected by it.
        platform::Paths::setResourceFolder(QString());
    }

    // ---- The names.

    void workFolderNames_data()
    {
        // The rows fix the rule case by case: only the last extension goes (photo.tar.gz keeps
        // .tar); a name ending in a full stop or in .0 keeps it; a name that is only an extension
        // leaves just the suffix; and the suffix is appended exactly as typed, blanks included.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "/p/photo.jpg" << " set" << "photo set";
        QTest::newRow("two full stops") << "/p/photo.tar.gz" << " set" << "photo.tar set";
        QTest::newRow("no extension") << "/p/photo" << " set" << "photo set";
        QTest::newRow("ends in a full stop") << "/p/photo." << " set" << "photo. set";
        QTest::newRow("extension 0") << "/p/scan.0" << " set" << "scan.0 set";
        QTest::newRow("only an extension") << "/p/.png" << " set" << " set";
        QTest::newRow("no suffix") << "/p/photo.jpg" << "" << "photo";
        QTest::newRow("blanks kept") << "/p/photo.jpg" << "  _x  " << "photo  _x  ";
    }
    void workFolderNames()
    {
        QFETCH(QString, file);
        QFETCH(QString, suffix);
        QFETCH(QString, folder);
        QCOMPARE(OutputNames::workFolderName(file, suffix), folder);
    }

    void fieldNames_data()
    {
        // The rows show the extension appended as given even when the text already ends in it,
        // trailing blanks kept inside the name, and the default used for empty or blank-only text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "site" << "site.ico";
        QTest::newRow("blanks at the end stay inside") << "site  " << "site  .ico";
        QTest::newRow("extension twice") << "site.ico" << "site.ico.ico";
        QTest::newRow("empty") << "" << "favicon.ico";
        QTest::newRow("blanks only") << "   " << "favicon.ico";
    }
    void fieldNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(OutputNames::fieldName(text, QStringLiteral(".ico"), QStringLiteral("favicon.ico")), name);
    }

    // ---- Sqr512.

    void sqr512EveryFormat_data()
    {
        // Indices 1 to 10 cover the format rows; each row is named after its menu item, so a
        // failing row names its format.
        QTest::addColumn<int>("index");
        for (int i = 1; i <= 10; ++i)
            QTest::newRow(qPrintable(Conversions::formatRow(i)->item)) << i;
    }
    void sqr512EveryFormat()
    {
        QFETCH(int, index);
        // The row gives the format word passed to sips and the extension of the written files.
        const auto row = *Conversions::formatRow(index);
        const QString source = picture(QStringLiteral("pic.png"), iconPicture(512, 1));
        // Selects the format at this index in the tool's format menu.
        choose("PopupMenuF1", index);
        exportFile('F', source);

        // On failure the message lists every reason, one per line.
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QVERIFY(main->CompleteF);
        // No suffix was set, so pic.png gives the work folder "pic".
        const QString work = dir + QStringLiteral("/pic");
        QStringList expected;
        QStringList commands;
        // Sides in the order the job runs them, largest first; the expected commands are built in
        // the same order, so the order is checked too.
        for (const int side : {256, 128, 48, 32, 16}) {
            const QString name = QStringLiteral("pic_%1").arg(side) + row.extension;
            expected << name;
            // Each command resizes the source itself (-z side side on it), never an earlier copy.
            commands << QStringLiteral("sips -s format %1 -z %2 %2 %3 --out %4")
                            .arg(row.word)
                            .arg(side)
                            .arg(source, work + QLatin1Char('/') + name);
            // hasFormat reads the file's bytes, so the content must match the format, not just the
            // name's extension.
            QVERIFY2(hasFormat(work + QLatin1Char('/') + name, row.word), qPrintable(name));
            QCOMPARE(platform::readPictureSize(work + QLatin1Char('/') + name), QSize(side, side));
        }
        QCOMPARE(texts(Conversions::lastJob()), commands);
        // Sorted to match listing's name order: pic_128, pic_16, pic_256, pic_32, pic_48.
        expected.sort();
        QCOMPARE(listing(work), expected);
        // Beside the source only the work folder appears; nothing is written next to it.
        QCOMPARE(listing(dir), (QStringList{"pic", "pic.png"}));
    }

    // The work folder and the names for the rule's cases, on one tool for all.
    void sqr512Names_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("files");
        // Row 10 writes .tif, row 3 writes .jpg after an upper-case .PNG source, and row 6's
        // format adds no extension; the .0 row keeps ".0" in both the folder and the file names.
        QTest::newRow("tiff ends in .tif") << "pic.png" << "" << 10 << "pic"
                                           << QStringList{"pic_128.tif", "pic_16.tif", "pic_256.tif", "pic_32.tif", "pic_48.tif"};
        QTest::newRow("upper case, jpeg") << "pic.PNG" << " set" << 3 << "pic set"
                                          << QStringList{"pic_128.jpg", "pic_16.jpg", "pic_256.jpg", "pic_32.jpg", "pic_48.jpg"};
        QTest::newRow("no extension") << "pic" << "_x" << 6 << "pic_x"
                                      << QStringList{"pic_128", "pic_16", "pic_256", "pic_32", "pic_48"};
        QTest::newRow("extension 0") << "pic.0" << "_x" << 6 << "pic.0_x"
                                     << QStringList{"pic.0_128", "pic.0_16", "pic.0_256", "pic.0_32", "pic.0_48"};
    }
    void sqr512Names()
    {
        QFETCH(QString, source);
        QFETCH(QString, suffix);
        QFETCH(int, index);
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        const QString file = picture(source, iconPicture(512, 2));
        folderSuffix(suffix);
        choose("PopupMenuF1", index);
        exportFile('F', file);
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        // In name order files[2] is the 256 copy; the check below relies on that index.
        QCOMPARE(listing(dir + QLatin1Char('/') + folder), files);
        // Each is a copy of the source, never of a smaller copy.
        QCOMPARE(platform::readPictureSize(dir + QLatin1Char('/') + folder + QLatin1Char('/') + files[2]), QSize(256, 256));
    }

    // "- Choose one -" (the menu taken back during a batch): nothing at all, not even a
    // work folder.
    void sqr512WithoutAFormatMakesNothing()
    {
        // Index 0 is the "- Choose one -" entry.
        const QString source = picture(QStringLiteral("pic.png"), iconPicture(512, 3));
        choose("PopupMenuF1", 0);
        exportFile('F', source);
        // The job is neither complete nor reported as failed: without a format nothing is run at
        // all.
        QVERIFY(!main->CompleteF);
        QVERIFY(failures().isEmpty());
        QCOMPARE(listing(dir), QStringList{"pic.png"});
    }

    // ---- Icon128 and Icon512.

    void icon128()
    {
        // A 128 source with the suffix "_icons" and the icon name AppIcon, so the work folder is
        // Logo_icons and the icon AppIcon.icns.
        const QString source = picture(QStringLiteral("Logo.png"), iconPicture(128, 4));
        folderSuffix(QStringLiteral("_icons"));
        setText("IconFieldG1", QStringLiteral("AppIcon"));
        exportFile('G', source);

        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QVERIFY(main->CompleteG);
        const QString work = dir + QStringLiteral("/Logo_icons");
        // The four sized copies, the joined output.tif and the icon; nothing else is left in the
        // folder.
        QCOMPARE(listing(work), (QStringList{"AppIcon.icns", "Logo_128.tif", "Logo_16.tif", "Logo_32.tif", "Logo_48.tif",
                                             "output.tif"}));
        // Each copy is a one-page TIFF of its own side.
        for (const int side : {128, 48, 32, 16}) {
            const QString copy = work + QStringLiteral("/Logo_%1.tif").arg(side);
            QVERIFY(hasFormat(copy, QStringLiteral("tiff")));
            QCOMPARE(pageWidths(copy), QList<int>{side});
        }
        // The copies joined smallest first.
        QVERIFY(hasFormat(work + QStringLiteral("/output.tif"), QStringLiteral("tiff")));
        QCOMPARE(pageWidths(work + QStringLiteral("/output.tif")), (QList<int>{16, 32, 48, 128}));
        const QList<QImage> pages = tiffPages(work + QStringLiteral("/output.tif"));
        // Each joined page equals the copy of its width, so joining leaves pixels as they were;
        // value(0) gives a null image for an unreadable copy, so the comparison fails instead of
        // crashing.
        for (const QImage& page : pages)
            QCOMPARE(page, tiffPages(work + QStringLiteral("/Logo_%1.tif").arg(page.width())).value(0));

        const QString icon = work + QStringLiteral("/AppIcon.icns");
        const IcnsContents contents = readIcns(icon);
        // The eight element types in file order, as libicns reads them.
        QCOMPARE(contents.types, (QStringList{"is32", "s8mk", "il32", "l8mk", "ih32", "h8mk", "it32", "t8mk"}));
        // images are in ascending size, so index 3 is the 128 picture; it must match the source's
        // own pixels, rebuilt here from the same arguments.
        QVERIFY(sameIcon(contents.images.value(3), iconPicture(128, 4)));
        // Qt's reader finds the same four sizes.
        QCOMPARE(widths(qtIcons(icon)), (QList<int>{16, 32, 48, 128}));

        const QString t = work + QStringLiteral("/Logo_");
        // Six steps: four sips copies largest first, tiffutil joining them smallest first into
        // output.tif, then tiff2icns turning output.tif into the icon.
        QCOMPARE(texts(Conversions::lastJob()),
                 (QStringList{"sips -s format tiff -z 128 128 " + source + " --out " + t + "128.tif",
                              "sips -s format tiff -z 48 48 " + source + " --out " + t + "48.tif",
                              "sips -s format tiff -z 32 32 " + source + " --out " + t + "32.tif",
                              "sips -s format tiff -z 16 16 " + source + " --out " + t + "16.tif",
                              "tiffutil -cat " + t + "16.tif " + t + "32.tif " + t + "48.tif " + t + "128.tif -out " + work
                                  + "/output.tif",
                              "tiff2icns " + work + "/output.tif " + icon}));
    }

    void icon512()
    {
        // Same names as icon128, but from a 512 source with two more sizes.
        const QString source = picture(QStringLiteral("Logo.png"), iconPicture(512, 5));
        folderSuffix(QStringLiteral("_icons"));
        setText("IconFieldH1", QStringLiteral("AppIcon"));
        exportFile('H', source);

        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QVERIFY(main->CompleteH);
        const QString work = dir + QStringLiteral("/Logo_icons");
        // No output.tif here: the 512 icon is built straight from the copies.
        QCOMPARE(listing(work), (QStringList{"AppIcon.icns", "Logo_128.tif", "Logo_16.tif", "Logo_256.tif", "Logo_32.tif",
                                             "Logo_48.tif", "Logo_512.tif"}));
        for (const int side : {512, 256, 128, 48, 32, 16}) {
            const QString copy = work + QStringLiteral("/Logo_%1.tif").arg(side);
            QVERIFY(hasFormat(copy, QStringLiteral("tiff")));
            QCOMPARE(pageWidths(copy), QList<int>{side});
        }
        const QString icon = work + QStringLiteral("/AppIcon.icns");
        const IcnsContents contents = readIcns(icon);
        // Ten types: the eight of the 128 icon, then ic08 and ic09.
        QCOMPARE(contents.types,
                 (QStringList{"is32", "s8mk", "il32", "l8mk", "ih32", "h8mk", "it32", "t8mk", "ic08", "ic09"}));
        // Index 5 of the ascending images is the 512 picture.
        QVERIFY(sameIcon(contents.images.value(5), iconPicture(512, 5)));
        const QList<QImage> qt = qtIcons(icon);
        QCOMPARE(widths(qt), (QList<int>{16, 32, 48, 128, 256, 512}));

        // The builder is makeicns in the resource folder; missingIconBuilder empties that folder
        // to make the job fail.
        const QString builder = platform::Paths::resourceFolder() + QStringLiteral("/makeicns");
        const QString t = work + QStringLiteral("/Logo_");
        const QStringList commands = texts(Conversions::lastJob());
        // Six sips copies plus the one builder call.
        QCOMPARE(commands.size(), 7);
        QCOMPARE(commands.first(), "sips -s format tiff -z 512 512 " + source + " --out " + t + "512.tif");
        // The builder gets each copy after a flag naming its size, largest first, then -out and
        // the icon path.
        QCOMPARE(commands.last(), builder + " -512 " + t + "512.tif -256 " + t + "256.tif -128 " + t + "128.tif -48 " + t
                                      + "48.tif -32 " + t + "32.tif -16 " + t + "16.tif -out " + icon);
    }

    // The icon's name: the field, or the default when it is empty or blanks only.
    void iconNames_data()
    {
        // Icon128's default name is MyIcon.icns and FavIcon's is favicon.ico; the FavIcon rows
        // repeat the fieldNames rules on the real tool.
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::newRow("icon128, empty") << QChar('G') << "" << "MyIcon.icns";
        QTest::newRow("icon128, blanks only") << QChar('G') << "   " << "MyIcon.icns";
        QTest::newRow("favicon, empty") << QChar('K') << "" << "favicon.ico";
        QTest::newRow("favicon, blanks only") << QChar('K') << "  " << "favicon.ico";
        QTest::newRow("favicon, two blanks at the end") << QChar('K') << "site  " << "site  .ico";
        QTest::newRow("favicon, extension given") << QChar('K') << "site.ico" << "site.ico.ico";
    }
    void iconNames()
    {
        QFETCH(QChar, letter);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        const QString source = picture(QStringLiteral("Logo.png"), iconPicture(128, 6));
        // The tool's own icon name field, picked by its letter.
        control<QLineEdit>(tool(letter).name("IconField"))->setText(text);
        exportFile(letter, source);
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        // No suffix, so the folder is "Logo"; only the icon's presence is checked, not the whole
        // listing.
        QVERIFY(listing(dir + QStringLiteral("/Logo")).contains(icon));
        QVERIFY(*tool(letter).complete);
    }

    // ---- FavIcon.

    void favIconIsARealIco()
    {
        // A 64 source, with the suffix "_web" and the name "site", gives Logo_web/site.ico.
        const QString source = picture(QStringLiteral("Logo.png"), iconPicture(64, 7));
        folderSuffix(QStringLiteral("_web"));
        setText("IconFieldK1", QStringLiteral("site"));
        exportFile('K', source);
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QVERIFY(main->CompleteK);
        const QString icon = dir + QStringLiteral("/Logo_web/site.ico");
        // The ICO is the only file; no intermediate copy is left behind.
        QCOMPARE(listing(dir + QStringLiteral("/Logo_web")), QStringList{"site.ico"});
        QVERIFY(hasFormat(icon, QStringLiteral("ico")));
        // In the ICO format, offsets 6 and 7 hold the first directory entry's width and height
        // bytes.
        QCOMPARE(bytesOf(icon).mid(6, 2), QByteArray("\x10\x10"));   // 16 x 16
        QImageReader reader(icon, "ico");
        // Exactly one picture in the file.
        QCOMPARE(reader.imageCount(), 1);
        QCOMPARE(reader.read().size(), QSize(16, 16));
        // A single sips command makes the whole job.
        QCOMPARE(Conversions::lastCommand().text, "sips -s format ico -z 16 16 " + source + " --out " + icon);
    }

    // ---- xTiff.

    // Every page of a 25-page scan, each on its own file, its pixels as they were.
    void xTiffWritesEveryPage()
    {
        std::vector<TiffPage> pages;
        // i % 5 picks the compression and, at 2, a 16-bit grey page; sizes run from 20 x 30 down
        // to 44 x 6. With the tile rule below, the tiled pages are 5 (LZW), 13 (PackBits) and 17
        // (Deflate, grey): pages 1, 9 and 21 also have i % 4 == 1 but are uncompressed or JPEG.
        const uint16_t compressions[] = {COMPRESSION_LZW, COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS,
                                         COMPRESSION_JPEG};
        // Tiles only where Qt reads them back: compressed, and not in JPEG.
        for (int i = 0; i < 25; ++i)
            pages.push_back({patterned(20 + i, 30 - i, i), i % 5 == 2 ? TiffPage::Grey16 : TiffPage::Rgb, compressions[i % 5],
                             i % 4 == 1 && i % 5 != 1 && i % 5 != 4});
        const QString source = dir + QStringLiteral("/scan.tif");
        QVERIFY(writeTiff(source, pages));
        // The trailing blank is trimmed: the folder below is "Pages".
        setText("FolderFieldJ1", QStringLiteral("Pages "));
        exportFile('J', source);

        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QVERIFY(main->CompleteJ);
        const QString work = dir + QStringLiteral("/Pages");
        QStringList expected;
        // Pages are numbered from 0; sorted by name, scan_10 comes before scan_2.
        for (int i = 0; i < 25; ++i)
            expected << QStringLiteral("scan_%1.tif").arg(i);
        expected.sort();
        QCOMPARE(listing(work), expected);
        // The source's pages as read before the comparison; each written file must hold exactly
        // one page equal to its original.
        const QList<QImage> originals = tiffPages(source);
        QCOMPARE(originals.size(), 25);
        for (int i = 0; i < 25; ++i) {
            const QList<QImage> written = tiffPages(work + QStringLiteral("/scan_%1.tif").arg(i));
            QCOMPARE(written.size(), 1);
            QVERIFY(!originals[i].isNull());
            QVERIFY2(written[0] == originals[i], qPrintable(QString::number(i)));
        }
        const std::vector<Conversions::Command> job = Conversions::lastJob();
        // One tiffutil -extract per page, with the page index given from 0.
        QCOMPARE(job.size(), size_t(25));
        QCOMPARE(job[0].text, "tiffutil -extract 0 " + source + " -out " + work + "/scan_0.tif");
        QCOMPARE(job[24].text, "tiffutil -extract 24 " + source + " -out " + work + "/scan_24.tif");
    }

    // The names, and the pages found in each byte order and in BigTIFF.
    void xTiffNames_data()
    {
        // mode goes to writeTiff as a libtiff open mode: "w" writes little-endian, "wb"
        // big-endian, "w8" BigTIFF.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QStringList>("files");
        const QStringList scan{"scan_0.tif", "scan_1.tif", "scan_2.tif"};
        // The source's extension goes from the names whether it is .tif or .tiff, a name without
        // one is used whole, and ".0" is kept; the written files end in .tif.
        QTest::newRow("tiff") << "scan.tiff" << QByteArray("w") << scan;
        QTest::newRow("big-endian") << "scan.tif" << QByteArray("wb") << scan;
        QTest::newRow("BigTIFF") << "scan.tif" << QByteArray("w8") << scan;
        QTest::newRow("no extension") << "scan" << QByteArray("w") << scan;
        QTest::newRow("extension 0") << "scan.0" << QByteArray("w")
                                     << QStringList{"scan.0_0.tif", "scan.0_1.tif", "scan.0_2.tif"};
    }
    void xTiffNames()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, mode);
        QFETCH(QStringList, files);
        const QString file = dir + QLatin1Char('/') + source;
        // Three pages of 5, 6 and 7 pixels square, so each file's page can be told apart.
        QVERIFY(writeTiff(file, {{patterned(5, 5, 1)}, {patterned(6, 6, 2)}, {patterned(7, 7, 3)}}, mode.constData()));
        setText("FolderFieldJ1", QStringLiteral("Pages"));
        exportFile('J', file);
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join('\n')));
        QCOMPARE(listing(dir + QStringLiteral("/Pages")), files);
        // mid(2) is the one-page list holding the third original, matched against the third
        // written file.
        QCOMPARE(tiffPages(dir + QStringLiteral("/Pages/") + files[2]), tiffPages(file).mid(2));
    }

    // A page that cannot be read fails alone, with its own reason; the others are
    // extracted.
    void xTiffDamagedPageFailsAlone()
    {
        const QString source = dir + QStringLiteral("/scan.tif");
        // Five pages of distinct sizes; page 2 is damaged below.
        QVERIFY(writeTiff(source, {{patterned(5, 5, 1)}, {patterned(6, 6, 2)}, {patterned(7, 7, 3)},
                                   {patterned(8, 8, 4)}, {patterned(9, 9, 5)}}));
        const QList<QImage> original = tiffPages(source);
        // Page 2 loses its width: its tag (256, the first) becomes 255.
        QByteArray bytes = readAll(source);
        // Reads from the in-memory copy for tiffPageOffsets; a read past the end copies only what
        // exists and returns false.
        const auto readAt = [&bytes](std::uint64_t offset, void* buffer, size_t size) {
            const QByteArray part = bytes.mid(qsizetype(offset), qsizetype(size));
            std::copy(part.begin(), part.end(), static_cast<char*>(buffer));
            return part.size() == qsizetype(size);
        };
        // The byte offset of each page's directory.
        const std::vector<std::uint64_t> pages = platform::formats::tiffPageOffsets(readAt, std::uint64_t(bytes.size()));
        QCOMPARE(pages.size(), size_t(5));
        // A directory starts with its two-byte entry count, so offset + 2 is the first entry's
        // tag; in this little-endian file 256 is stored as bytes 00 01.
        QCOMPARE(bytes.mid(qsizetype(pages[2]) + 2, 2), QByteArray("\x00\x01", 2));
        // Bytes ff 00 make the tag 255 in little-endian order.
        bytes[qsizetype(pages[2]) + 2] = char(0xff);
        bytes[qsizetype(pages[2]) + 3] = char(0x00);
        writeAll(source, bytes);
        setText("FolderFieldJ1", QStringLiteral("Pages"));
        exportFile('J', source);

        // Only scan_2 is missing; the pages after the damaged one are still extracted.
        QCOMPARE(listing(dir + QStringLiteral("/Pages")),
                 (QStringList{"scan_0.tif", "scan_1.tif", "scan_3.tif", "scan_4.tif"}));
        // The last page is extracted with its pixels unchanged.
        QCOMPARE(tiffPages(dir + QStringLiteral("/Pages/scan_4.tif")), original.mid(4));
        QCOMPARE(failures().size(), 1);
        const QString prefix = "scan.tif: the picture could not be read: page 2: ";
        // A reason must follow the prefix, but its exact words are not pinned.
        QVERIFY2(failures().first().startsWith(prefix) && failures().first().size() > prefix.size(),
                 qPrintable(failures().first()));
        // One failed page leaves the job incomplete.
        QVERIFY(!main->CompleteJ);
    }

    // A file that is no TIFF: it is refused in the words every row uses, and the folder made for it goes again.
    void xTiffOfNoTiff()
    {
        const QString source = dir + QStringLiteral("/scan.tif");
        // Text bytes under a .tif name.
        writeAll(source, "not a picture at all");
        setText("FolderFieldJ1", QStringLiteral("Pages"));
        exportFile('J', source);
        QVERIFY(!main->CompleteJ);
        QCOMPARE(failures(), QStringList{"scan.tif: the picture could not be read: not a TIFF file"});
        // The Pages folder made for the job is not left behind.
        QCOMPARE(listing(dir), QStringList{"scan.tif"});
    }

    // A small file that chains more directories than any scan has pages (116508 in 2 MB)
    // is refused at once with the most named: no page is queued, no folder made.
    void xTiffOfTooManyPages()
    {
        const QString source = dir + QStringLiteral("/scan.tif");
        writeAll(source, testsupport::chainedTiffDirectories(116508));
        setText("FolderFieldJ1", QStringLiteral("Pages"));
        exportFile('J', source);
        QVERIFY(!main->CompleteJ);
        // The limit is named in the reason.
        QCOMPARE(failures(), QStringList{"scan.tif: more than 10000 pages, the most xTiff extracts from one file"});
        QCOMPARE(listing(dir), QStringList{"scan.tif"});
    }

    // A file shortened by another program while xTiff counts its pages fails alone with
    // that reason: no page is queued, no folder made. Cut to 100 bytes once opened for the
    // count, before any of its bytes is read.
    void xTiffOfAFileCutWhileCounted()
    {
        const QString source = dir + QStringLiteral("/scan.tif");
        QVERIFY(writeTiff(source, {{patterned(50, 40, 1)}, {patterned(60, 50, 2)}}));
        setText("FolderFieldJ1", QStringLiteral("Pages"));
        // exportFile is done by hand so the hook is installed after the window opens the file and
        // before the push, so the open above is not cut.
        const Tool t = tool('J');
        *t.fileInHand = source;
        main->p.open(source);
        // Runs when the file's bytes are opened for counting and shrinks the file on disk to 100
        // bytes.
        platform::setFileBytesOpenedHookForTesting([](const QString& opened) { QFile::resize(opened, 100); });
        // Removes the hook however the test ends, including an early return from a failed check,
        // so later tests read files unchanged.
        const auto noHook = qScopeGuard([] { platform::setFileBytesOpenedHookForTesting(nullptr); });
        t.exportButton->push();
        Jobs::waitForAll();
        QVERIFY(!main->CompleteJ);
        QCOMPARE(failures(), QStringList{"scan.tif: the file changed while it was read"});
        QCOMPARE(listing(dir), QStringList{"scan.tif"});
    }

    // ---- Failures.

    // A step that fails stops the file's job: no later step runs on what it did not
    // write, so the icon is never made from missing or stale copies.
    void aFailedStepStopsTheIcon_data()
    {
        // A folder created at this output's path makes that step fail.
        QTest::addColumn<QString>("blocked");   // a folder in the way of this output
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("tool");
        QTest::newRow("the 16-pixel copy") << "Logo_16.tif"
                                           << QStringList{"Logo_128.tif", "Logo_16.tif", "Logo_32.tif", "Logo_48.tif"} << "sips";
        // All four copies are written; tiffutil fails on the folder, so tiff2icns never runs.
        QTest::newRow("the joined file") << "output.tif"
                                         << QStringList{"Logo_128.tif", "Logo_16.tif", "Logo_32.tif", "Logo_48.tif", "output.tif"}
                                         << "tiffutil";
    }
    void aFailedStepStopsTheIcon()
    {
        QFETCH(QString, blocked);
        QFETCH(QStringList, files);
        QFETCH(QString, tool);
        const QString source = picture(QStringLiteral("Logo.png"), iconPicture(128, 8));
        const QString work = dir + QStringLiteral("/Logo");
        // mkpath also makes the work folder Logo itself.
        QVERIFY(QDir().mkpath(work + QLatin1Char('/') + blocked));
        setText("IconFieldG1", QStringLiteral("AppIcon"));
        exportFile('G', source);

        QVERIFY(!main->CompleteG);
        QCOMPARE(listing(work), files);
        QCOMPARE(failures().size(), 1);
        // The reason starts with the file and the tool that failed, e.g. "Logo.png: tiffutil: ".
        QVERIFY2(failures().first().startsWith("Logo.png: " + tool + ": "), qPrintable(failures().first()));
        // Ending the batch shows its one message naming the file; the batch is begun again
        // afterwards for the tests that follow.
        Batch::end();
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY(dialogs().messages.first().contains(QStringLiteral("Logo.png: ")));
        QVERIFY(Batch::begin());
    }

    // Without the icon builder nothing is made and the file is reported.
    void missingIconBuilder()
    {
        // A resource folder with no makeicns in it.
        const QString empty = folder(QStringLiteral("no-resources"));
        platform::Paths::setResourceFolder(empty);
        const QString source = picture(QStringLiteral("Logo.png"), iconPicture(512, 9));
        setText("IconFieldH1", QStringLiteral("AppIcon"));
        exportFile('H', source);
        QVERIFY(!main->CompleteH);
        // The reason names the folder where the builder was looked for.
        QCOMPARE(failures(), QStringList{"Logo.png: the icon builder makeicns is missing from " + empty});
        // Nothing is written, not even the work folder: the check comes first.
        QCOMPARE(listing(dir), QStringList{"Logo.png"});
    }

    // A work folder this run made and left empty goes again; one that was there stays.
    void anEmptyWorkFolderGoes_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::newRow("made for the job") << false;
        QTest::newRow("there before") << true;
    }
    void anEmptyWorkFolderGoes()
    {
        QFETCH(bool, existed);
        const QString source = dir + QStringLiteral("/bad.png");
        // Text bytes under a .png name, so the picture cannot be read.
        writeAll(source, "not a picture at all");
        if (existed)
            QVERIFY(QDir().mkpath(dir + QStringLiteral("/bad")));
        setText("IconFieldK1", QStringLiteral("site"));
        exportFile('K', source);
        QVERIFY(!main->CompleteK);
        QCOMPARE(failures().size(), 1);
        QCOMPARE(failures().first(), QStringLiteral("bad.png: the picture could not be read"));
        // The "bad" folder remains only when it was there before the export.
        QCOMPARE(listing(dir), existed ? (QStringList{"bad", "bad.png"}) : QStringList{"bad.png"});
    }

    // What can be known before anything is written is checked first: no folder is made.
    void refusedBeforeAnythingIsMade_data()
    {
        // what picks the setup done below; any other value leaves the tool as makeReady sets it.
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no destination") << QChar('K') << "else" << "Logo.png: no destination folder is chosen";
        QTest::newRow("destination gone") << QChar('G') << "gone" << "Logo.png: the destination folder does not exist";
        QTest::newRow("icon name with a slash") << QChar('K') << "slash"
                                                << "Logo.png: the icon name would place the icon outside its folder";
        QTest::newRow("folder name with a slash") << QChar('J') << "slash"
                                                  << "Logo.png: the work folder's name would place it outside the destination folder";
        QTest::newRow("folder suffix with a slash") << QChar('F') << "suffix"
                                                    << "Logo.png: the work folder's name would place it outside the destination folder";
        QTest::newRow("folder name of blanks") << QChar('J') << "blanks" << "Logo.png: no folder name is given";
        QTest::newRow("work folder is a file") << QChar('K') << "file" << "Logo: a file has the name of the work folder \"Logo\"";
    }
    void refusedBeforeAnythingIsMade()
    {
        QFETCH(QChar, letter);
        QFETCH(QString, what);
        QFETCH(QString, failure);
        // For "file" the source is named "Logo" without an extension, so the work folder's name is
        // the source file itself.
        const QString source = picture(what == "file" ? QStringLiteral("Logo") : QStringLiteral("Logo.png"), iconPicture(64, 1));
        makeReady(letter);
        const Tool t = tool(letter);
        if (what == "else") {
            // Radio 2 with saveItem left empty by init: no destination folder is chosen.
            t.radios[2]->setChecked(true);
        } else if (what == "gone") {
            *t.saveItem = dir + QStringLiteral("/gone");
            t.destField->setText(*t.saveItem);
            t.radios[2]->setChecked(true);
        } else if (what == "slash") {
            // xTiff's folder name field, or the tool's icon name field, given a relative path that
            // climbs out.
            control<QLineEdit>(letter == 'J' ? t.name("FolderField") : t.name("IconField"))->setText("../x");
        } else if (what == "suffix") {
            // The suffix goes after the base name, giving "Logo/../x".
            folderSuffix(QStringLiteral("/../x"));
        } else if (what == "blanks") {
            setText("FolderFieldJ1", QStringLiteral("   "));
        }
        // Taken after the setup, so any entry created by the export shows up as a difference.
        const QStringList before = listing(dir);
        exportFile(letter, source);
        QVERIFY(!*t.complete);
        QCOMPARE(failures(), QStringList{failure});
        QCOMPARE(listing(dir), before);
        // A missing folder lists empty, so this holds only if no x was created under home().
        QCOMPARE(listing(home() + QStringLiteral("/x")), QStringList());
    }

    // A link at the work folder's name is never followed: its target may be any folder
    // (the source's own among them), and nothing there is written or replaced.
    void aLinkAtTheWorkFolderNameIsRefused_data()
    {
        // Each tool in turn; xTiff's work folder takes its name from the folder field, the others
        // from the source.
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("link");
        QTest::newRow("Sqr512") << QChar('F') << "Logo.png" << "Logo";
        QTest::newRow("Icon128") << QChar('G') << "Logo.png" << "Logo";
        QTest::newRow("Icon512") << QChar('H') << "Logo.png" << "Logo";
        QTest::newRow("FavIcon") << QChar('K') << "Logo.png" << "Logo";
        QTest::newRow("xTiff") << QChar('J') << "scan.tif" << "Pages";
    }
    void aLinkAtTheWorkFolderNameIsRefused()
    {
        QFETCH(QChar, letter);
        QFETCH(QString, source);
        QFETCH(QString, link);
        const QString file = dir + QLatin1Char('/') + source;
        if (letter == 'J')
            QVERIFY(writeTiff(file, {{patterned(5, 5, 1)}, {patterned(6, 6, 2)}}));
        else
            picture(source, iconPicture(64, 1));
        // A separate folder, unique to this test, that the link points to.
        const QString outside = folder(QStringLiteral("outside%1").arg(serial));
        // Names the exports could write there, each holding "keep", so any write or replacement is
        // detected.
        const QStringList names{"Logo_256.png", "output.tif", "scan_0.tif", "scan_1.tif", "Abc.icns", "favicon.ico"};
        for (const QString& name : names)
            writeAll(outside + QLatin1Char('/') + name, "keep");
        // A symbolic link at the work folder's name.
        QVERIFY(QFile::link(outside, dir + QLatin1Char('/') + link));
        makeReady(letter);
        // xTiff's folder field is set to the link's name; the other tools reach "Logo" from
        // Logo.png with no suffix.
        if (letter == 'J')
            setText("FolderFieldJ1", link);
        exportFile(letter, file);
        QVERIFY(!*tool(letter).complete);
        QCOMPARE(failures(), QStringList{source + ": a link has the work folder's name \"" + link + "\""});
        QStringList sorted = names;
        sorted.sort();
        // No entry is added or removed in the target, and every file still holds "keep".
        QCOMPARE(listing(outside), sorted);
        for (const QString& name : names)
            QCOMPARE(readAll(outside + QLatin1Char('/') + name), QByteArray("keep"));
    }

    // ---- Real drops.

    // Drops as a file manager makes them, through the gates and the batch's end.
    void dropOnIcon512()
    {
        // A name with a blank; the work folder "App Logo" keeps it.
        const QString source = picture(QStringLiteral("App Logo.png"), iconPicture(512, 10));
        readyForDrops('H');
        QVERIFY(dropFiles(main->CanvasH1, {source}));
        QVERIFY(main->CompleteH);
        QVERIFY(dialogs().messages.isEmpty());
        // One sound for the whole batch.
        QCOMPARE(dialogs().sounds.size(), 1);
        QCOMPARE(widths(qtIcons(dir + QStringLiteral("/App Logo/Abc.icns"))), (QList<int>{16, 32, 48, 128, 256, 512}));
    }

    // The squares are written; a picture that is not square, or too small, beeps and is
    // named in the batch's message, and makes no folder.
    void dropOnFavIcon()
    {
        // The squares are 32 PNG, 48 JPEG and 16 BMP; wide.png is 48 x 32 and tiny.png is 12 x 12.
        const QStringList files{picture(QStringLiteral("a.png"), iconPicture(32, 1)),
                                picture(QStringLiteral("wide.png"), patterned(48, 32, 4)),
                                picture(QStringLiteral("b.jpg"), iconPicture(48, 2), "JPEG"),
                                picture(QStringLiteral("tiny.png"), iconPicture(12, 5)),
                                picture(QStringLiteral("c.bmp"), iconPicture(16, 3), "BMP")};
        folderSuffix(QStringLiteral("_web"));
        readyForDrops('K');
        setText("IconFieldK1", QStringLiteral("site"));
        QVERIFY(dropFiles(main->CanvasK1, files));
        QVERIFY(main->CompleteK);
        // One closing message listing the two refused pictures in drop order, built by the batch's
        // own function so the expected text comes from the same place.
        QCOMPARE(dialogs().messages, QStringList{Batch::closingMessage(
                                         {}, {"wide.png: not square", "tiny.png: smaller than 16 x 16"})});
        // One beep per refused picture.
        QCOMPARE(dialogs().beeps, 2);
        QCOMPARE(dialogs().sounds.size(), 1);
        // Each square gets its own work folder with the suffix, holding only the icon.
        for (const char* name : {"/a_web", "/b_web", "/c_web"}) {
            QCOMPARE(listing(dir + name), QStringList{"site.ico"});
            QVERIFY(hasFormat(dir + name + "/site.ico", QStringLiteral("ico")));
        }
        QVERIFY(!QFileInfo::exists(dir + "/wide_web") && !QFileInfo::exists(dir + "/tiny_web"));
    }

    // A transparent GIF dropped on Icon128 or Icon512, at the icon's largest size: every
    // picture of the icon is clear where the logo is, the largest one is the logo pixel for
    // pixel. Its copy of that size is not resampled, and ImageMagick keeps a GIF's palette
    // there: its TIFF must still be one the icon builders read with its alpha, whether
    // its logo has one colour, a few or many.
    void dropTransparentGifOnIcons_data()
    {
        // Two tools times three colour counts make six rows.
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("colours");
        for (const auto& [letter, side] : {std::pair{QChar('G'), 128}, std::pair{QChar('H'), 512}})
            for (const auto& [colours, name] : {std::pair{1, "one colour"}, std::pair{3, "three colours"},
                                                std::pair{200, "many colours"}})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(letter == 'G' ? "icon128" : "icon512", name)))
                    << letter << side << colours;
    }
    void dropTransparentGifOnIcons()
    {
        QFETCH(QChar, letter);
        QFETCH(int, side);
        QFETCH(int, colours);
        // The logo is drawn at the icon's largest side, so that copy is not resized.
        const QImage logo = clearLogo(side, colours);
        const QString source = dir + QStringLiteral("/Logo.gif");
        QVERIFY(writeGif(logo, source));
        readyForDrops(letter);
        QVERIFY(dropFiles(tool(letter).canvas, {source}));
        QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join(u'\n')));
        QVERIFY(*tool(letter).complete);

        const QString icon = dir + QStringLiteral("/Logo/Abc.icns");
        // The sizes each icon is expected to hold, ascending.
        const QList<int> sides = letter == 'G' ? QList<int>{16, 32, 48, 128} : QList<int>{16, 32, 48, 128, 256, 512};
        const QList<QImage> pictures = readIcns(icon).images;
        QCOMPARE(widths(pictures), sides);
        for (const QImage& picture : pictures) {
            const QString size = QString::number(picture.width());
            // At the logo's own size the picture must equal the logo.
            if (picture.width() == side) {
                QVERIFY2(sameIcon(picture, logo), qPrintable(size));
                continue;
            }
            // Resampled: clear in the corners, and the logo where it is flat.
            for (const QPoint corner : {QPoint(0, 0), QPoint(picture.width() - 1, picture.height() - 1)})
                QVERIFY2(qAlpha(picture.pixel(corner)) == 0, qPrintable(size));
            // Qt's smooth scaling of the logo is the reference for the resampled sizes.
            const QImage want = logo.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // mismatch returns an empty string when the pictures agree within its bounds,
            // otherwise a reason, which is printed with the size.
            const QString why = mismatch(picture, want, 8, true, {.radius = 2, .enough = false});
            QVERIFY2(why.isEmpty(), qPrintable(size + u' ' + why));
        }
        // Qt's reader must find the same sizes and the exact logo at its size.
        const QList<QImage> qt = qtIcons(icon);
        QCOMPARE(widths(qt), sides);
        for (const QImage& picture : qt)
            if (picture.width() == side)
                QVERIFY(sameIcon(picture, logo));
    }

    // A failing file is named in the batch's one message, and no sound plays.
    void dropOnIcon128ThatFails()
    {
        const QString source = picture(QStringLiteral("Logo.png"), iconPicture(128, 11));
        // A folder at output.tif makes the join fail.
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/Logo/output.tif")));
        readyForDrops('G');
        QVERIFY(dropFiles(main->CanvasG1, {source}));
        QVERIFY(!main->CompleteG);
        QCOMPARE(dialogs().messages.size(), 1);
        // The message starts with the count of failed files, then each file and its tool.
        QVERIFY(dialogs().messages.first().startsWith(QStringLiteral("1 file could not be written:\n\nLogo.png: tiffutil: ")));
        // No success sound plays when a file fails.
        QVERIFY(dialogs().sounds.isEmpty());
        // No icon is built from the copies.
        QVERIFY(!listing(dir + QStringLiteral("/Logo")).contains(QStringLiteral("Abc.icns")));
    }

    // Closing the main window stops xTiff: no page is started after the stop, though each
    // page stands alone. Closing the last main window ends the app: this test comes last.
    void closingTheWindowStopsXTiff()
    {
        std::vector<TiffPage> pages;
        // Forty pages, each from its own pattern.
        for (int i = 0; i < 40; ++i)
            pages.push_back({patterned(200, 150, i)});
        const QString source = dir + QStringLiteral("/scan.tif");
        QVERIFY(writeTiff(source, pages));
        readyForDrops('J');
        setText("FolderFieldJ1", QStringLiteral("Pages"));
        int started = 0;
        // Counts the steps as they start; at the second it queues close, so the close runs once
        // the event loop returns rather than inside the step.
        Jobs::setStepWatcher([this, &started](qint64) {
            if (++started == 2)
                QMetaObject::invokeMethod(main, "close", Qt::QueuedConnection);
        });
        QVERIFY(dropFiles(main->CanvasJ1, {source}));
        Jobs::setStepWatcher(nullptr);
        // The window is closed and the batch is over.
        QVERIFY(!main->isVisible());
        QVERIFY(!Batch::running());
        // No step started after the close.
        QCOMPARE(started, 2);
        // At most the two started pages reached the folder.
        QVERIFY(listing(dir + QStringLiteral("/Pages")).size() <= 2);
    }
};

// The moc include after it is needed because this .cpp declares a Q_OBJECT class.
TESSARIN_TEST_MAIN(TestIconExports)
#include "test_icon_exports.moc"
