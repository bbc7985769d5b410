/*
 * Checks the registry of picture file types: the seventeen types that _Initialize puts in a fixed
 * order, how a path is matched to type names by its extension or, where no registered extension
 * matches, by what the file holds, and how a list of accepted type names decides whether a drop
 * area takes a file. Each file row expects special/any first, followed by the matching types in
 * registration order, while a folder gives special/folder alone. The tests make paths under
 * testsupport::home(), and only the content tests write the files they name.
 */
#include "support/TestMain.h"

#include "app/FileTypes.h"

#include <QDir>
#include <QFile>
#include <QImage>

class TestFileTypes : public QObject {
    Q_OBJECT
private slots:
    void registersSeventeenTypesInOrder()
    {
        // Each row is Name, Extensions (dotted, joined by semicolons), MacType and MacCreator, in
        // the order registered() must give them. A row's index is the position checked.
        const char* rows[17][4] = {
            {"special/any", "????", "????", ""},
            {"special/folder", "", "fold", "MACS"},
            {"image/jpeg", ".jpg;.jfif;.jpe;.jpeg", "JPEG", "prvw"},
            {"image/png", ".png", "PNGf", "ogle"},
            {"image/jpeg2000", ".jp2", "jp2 ", "ogle"},
            {"image/jpeg2000-image", ".jp2", "jp2 ", "ogle"},
            {"image/pict", ".pct;.pict;.pic", "PICT", "ttxt"},
            {"image/tiff", ".tif;.jfx;.tiff", "TIFF", "????"},
            {"image/x-bmp", ".bmp;.dib", "BMPf", "ogle"},
            {"image/x-jpeg2000-image", ".jp2", "jp2 ", "ogle"},
            {"image/x-pict", ".pct;.mac;.pict;.pic", "PICT", "????"},
            {"image/x-png", ".png", "PNGf", "ogle"},
            {"image/x-targa", ".tga;.targa", "TPIC", "ogle"},
            {"image/x-tiff", ".tif;.tiff", "TIFF", "ogle"},
            {"image/psd", ".psd", "PSD", "ogle"},
            {"image/gif", ".gif", "GIFf", "prvw"},
            {"image/pdf", ".pdf", "PDF", "ogle"},
        };
        // The loop reads only indexes 0 to 16. A type appended after them leaves this test
        // passing, but one inserted earlier moves every later row and fails it.
        FileTypes::_Initialize();
        const auto& types = FileTypes::registered();
        for (int i = 0; i < 17; ++i) {
            QCOMPARE(types[i]->Name, QString(rows[i][0]));
            QCOMPARE(types[i]->Extensions, QString(rows[i][1]));
            QCOMPARE(types[i]->MacType, QString(rows[i][2]));
            QCOMPARE(types[i]->MacCreator, QString(rows[i][3]));
        }
        // Index 4's MacType is "jp2 " with a trailing space. This check fails if the space is
        // trimmed, which would leave three characters.
        QCOMPARE(types[4]->MacType.size(), 4);
    }

    // These paths are never written, so only the name can decide. Case is ignored (PHOTO.JPG).
    // Only the last dot counts (a.b.tiff gives both TIFF types). A name that is all extension
    // (".png") or has none ("png") matches nothing but special/any. An extension that several
    // types list, such as .jp2, gives all of them in registration order.
    void filesBelongToTypesByExtension_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("types");
        const QString any = "special/any";
        QTest::newRow("jfx") << "a.jfx" << QStringList{any, "image/tiff"};
        QTest::newRow("dib") << "a.dib" << QStringList{any, "image/x-bmp"};
        QTest::newRow("mac") << "a.mac" << QStringList{any, "image/x-pict"};
        QTest::newRow("targa") << "a.targa" << QStringList{any, "image/x-targa"};
        QTest::newRow("jp2") << "a.jp2"
                             << QStringList{any, "image/jpeg2000", "image/jpeg2000-image", "image/x-jpeg2000-image"};
        QTest::newRow("upper case") << "PHOTO.JPG" << QStringList{any, "image/jpeg"};
        QTest::newRow("two dots") << "a.b.tiff" << QStringList{any, "image/tiff", "image/x-tiff"};
        QTest::newRow("pic") << "a.pic" << QStringList{any, "image/pict", "image/x-pict"};
        QTest::newRow("pdf") << "a.pdf" << QStringList{any, "image/pdf"};
        QTest::newRow("no extension") << "png" << QStringList{any};
        QTest::newRow("only an extension") << ".png" << QStringList{any};
        QTest::newRow("text") << "notes.txt" << QStringList{any};
    }
    void filesBelongToTypesByExtension()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, types);
        // The name is joined under home() so that typesOf gets an absolute path.
        QCOMPARE(FileTypes::typesOf(QDir(testsupport::home()).filePath(file)), types);
    }

    // Where no registered type has the extension, the content decides, through the shared
    // MIME database; a registered extension decides whatever the content.
    void filesBelongToTypesByContentWhereTheNameDoesNotTell_data()
    {
        // `format` names the Qt writer used for the file, and an empty format writes a line of
        // text instead. The extensions .0 and .txt belong to no registered type, so those rows
        // fall through to the content.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QStringList>("types");
        const QString any = "special/any";
        const QStringList png = {any, "image/png", "image/x-png"};
        QTest::newRow("no extension") << "Logo" << QByteArray("PNG") << png;
        QTest::newRow("extension 0") << "scan.0" << QByteArray("PNG") << png;
        QTest::newRow("text extension") << "picture.txt" << QByteArray("PNG") << png;
        QTest::newRow("jpeg") << "photo" << QByteArray("JPEG") << QStringList{any, "image/jpeg"};
        QTest::newRow("tiff") << "pages.0" << QByteArray("TIFF") << QStringList{any, "image/tiff", "image/x-tiff"};
        QTest::newRow("bmp") << "old" << QByteArray("BMP") << QStringList{any, "image/x-bmp"};
        QTest::newRow("text") << "notes" << QByteArray() << QStringList{any};
        QTest::newRow("registered extension") << "logo.jpg" << QByteArray("PNG") << QStringList{any, "image/jpeg"};
    }
    void filesBelongToTypesByContentWhereTheNameDoesNotTell()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, format);
        QFETCH(QStringList, types);
        // mkpath makes the content folder on the first row, and later rows find it already there.
        const QString path = QDir(testsupport::home()).filePath("content/" + file);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (format.isEmpty()) {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly) && text.write("a shopping list\n") > 0);
        } else {
            // An 8 x 8 red picture is enough for the format to be known from the file's leading
            // bytes.
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::red);
            QVERIFY(picture.save(path, format.constData()));
        }
        QCOMPARE(FileTypes::typesOf(path), types);
        // An image drop area takes the file just when some type beyond special/any matched, which
        // is why the expected list's size is compared with 1.
        QCOMPARE(FileTypes::accepts(imageDropTypes(), path), types.size() > 1);
    }

    void foldersAreTheirOwnKind()
    {
        QCOMPARE(FileTypes::typesOf(testsupport::home() + "/Desktop"), QStringList{"special/folder"});
        // A folder named album.png still gives special/folder, not the PNG types, so an image drop
        // area refuses it.
        QDir().mkpath(testsupport::home() + "/album.png");
        QVERIFY(!FileTypes::accepts(imageDropTypes(), testsupport::home() + "/album.png"));
    }

    // Acceptance goes by type name, not by extension. image/jp2 is no registered name, so a .jp2
    // file is refused under it, even though the registry knows the extension. The TIFF list takes
    // an upper-case .TIF and .jfx, which only image/tiff lists, but refuses .png.
    void dropAreasAcceptByTypeName_data()
    {
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("accepts");
        QTest::newRow("jpeg on images") << imageDropTypes() << "a.jpeg" << true;
        QTest::newRow("jp2 on images") << imageDropTypes() << "a.jp2" << true;
        QTest::newRow("pdf on images") << imageDropTypes() << "a.pdf" << true;
        QTest::newRow("text on images") << imageDropTypes() << "a.txt" << false;
        QTest::newRow("jp2 by the unregistered name") << QStringList{"image/jp2"} << "a.jp2" << false;
        QTest::newRow("tiff on tiff only") << tiffDropTypes() << "a.TIF" << true;
        QTest::newRow("jfx on tiff only") << tiffDropTypes() << "a.jfx" << true;
        QTest::newRow("png on tiff only") << tiffDropTypes() << "a.png" << false;
    }
    void dropAreasAcceptByTypeName()
    {
        QFETCH(QStringList, accepted);
        QFETCH(QString, file);
        QFETCH(bool, accepts);
        QCOMPARE(FileTypes::accepts(accepted, QDir(testsupport::home()).filePath(file)), accepts);
    }

    void imageDropTypesNameSixteenTypes()
    {
        // imageDropTypes holds sixteen names and leaves out special/any. tiffDropTypes is exactly
        // the two TIFF names, in registration order.
        QCOMPARE(imageDropTypes().size(), 16);
        QVERIFY(!imageDropTypes().contains("special/any"));
        QCOMPARE(tiffDropTypes(), (QStringList{"image/tiff", "image/x-tiff"}));
    }
};

TESSARIN_TEST_MAIN(TestFileTypes)
#include "test_filetypes.moc"
