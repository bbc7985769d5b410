// The format knowledge the app and sips share: signatures, suffixes and fixed headers,
// on hand-made first bytes.
#include "support/TestMain.h"
#include "platform/ImageFormats.h"

#include <QtEndian>

namespace formats = platform::formats;

namespace {

// Wraps the array's bytes without copying, so the view is good only while the QByteArray lives.
// Each call here passes the view straight into the function under test within one expression.
std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

// Takes an explicit length so that embedded zero bytes, as in the TIFF and ICO signatures, are
// kept. A QByteArray built from a plain C string would stop at the first zero.
QByteArray bytes(const char* text, int length)
{
    return QByteArray(text, length);
}

// `head` followed by zero bytes up to `size`.
QByteArray padded(const QByteArray& head, int size)
{
    // qMax keeps the padding at zero when head is already as long as size, so a longer head is
    // returned whole and never cut. For example, padded("BM", 26) gives "BM" followed by 24 zero
    // bytes.
    return head + QByteArray(qMax(0, size - int(head.size())), '\0');
}

// Writes the most significant byte first, the order the PSD and SGI headers below use.
QByteArray be16(quint16 v)
{
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// Writes the least significant byte first, the order the TGA header uses.
QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Builds a 26-byte header: signature, version, six zero bytes, channels, rows, columns, depth and
// a trailing 16-bit 3. Rows come before columns, so psdHeader(1, 3, 36, 60, 8) is 60 wide and 36
// high.
QByteArray psdHeader(int version, quint16 channels, quint32 rows, quint32 columns, quint16 depth)
{
    return bytes("8BPS", 4) + be16(quint16(version)) + QByteArray(6, '\0') + be16(channels) + be32(rows)
        + be32(columns) + be16(depth) + be16(3);
}

// Builds a 12-byte header: the two-byte signature, one byte each for storage and bytes per
// channel, then big-endian dimension, columns, rows and a trailing 3. Columns give the width.
QByteArray sgiHeader(quint8 storage, quint8 bytesPerChannel, quint16 dimension, quint16 columns, quint16 rows)
{
    return bytes("\x01\xda", 2) + char(storage) + char(bytesPerChannel) + be16(dimension) + be16(columns)
        + be16(rows) + be16(3);
}

// Builds an 18-byte header: a zero first byte, the colour map type, the image type, nine zero
// bytes, little-endian columns and rows, the bit depth and a zero last byte.
QByteArray tgaHeader(quint8 mapType, quint8 type, quint16 columns, quint16 rows, quint8 bits)
{
    return bytes("\0", 1) + char(mapType) + char(type) + QByteArray(9, '\0') + le16(columns) + le16(rows)
        + char(bits) + '\0';
}

} // namespace

// Each _data slot fills a table of named rows, and the slot of the same name without _data runs
// once per row, fetching the columns by name.
class TestImageFormats : public QObject {
    Q_OBJECT
private slots:
    void byContent_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("icon");   // ICO and CUR, whose signature is weak, on their own
        // An empty expected string means nothing should be recognised. byContent checks both the
        // format and icon columns on every row, so each row fixes both outcomes.
        QTest::newRow("png") << padded(bytes("\x89PNG\r\n\x1a\n", 8), 64) << "PNG" << "";
        // With only seven of the eight signature bytes present, no format may be reported.
        QTest::newRow("png, cut short") << bytes("\x89PNG\r\n\x1a", 7) << "" << "";
        QTest::newRow("jpeg") << padded(bytes("\xff\xd8\xff\xe0", 4), 64) << "JPEG" << "";
        QTest::newRow("gif 87a") << padded("GIF87a", 64) << "GIF" << "";
        QTest::newRow("gif 89a") << padded("GIF89a", 64) << "GIF" << "";
        QTest::newRow("GIF8 of no version") << padded("GIF8xa", 64) << "" << "";
        // 26 bytes is the shortest BMP head accepted; the next row shows that 25 is refused.
        QTest::newRow("bmp, the smallest header") << padded("BM", 26) << "BMP" << "";
        QTest::newRow("BM, too short for a header") << padded("BM", 25) << "" << "";
        QTest::newRow("tiff, Intel") << padded(bytes("II*\0", 4), 64) << "TIFF" << "";
        QTest::newRow("tiff, Motorola") << padded(bytes("MM\0*", 4), 64) << "TIFF" << "";
        QTest::newRow("BigTIFF, Intel") << padded(bytes("II+\0", 4), 64) << "TIFF" << "";
        QTest::newRow("BigTIFF, Motorola") << padded(bytes("MM\0+", 4), 64) << "TIFF" << "";
        QTest::newRow("webp") << padded(bytes("RIFF\x10\0\0\0WEBPVP8 ", 16), 64) << "WEBP" << "";
        QTest::newRow("RIFF of sound") << padded(bytes("RIFF\x10\0\0\0WAVEfmt ", 16), 64) << "" << "";
        QTest::newRow("psd") << psdHeader(1, 3, 36, 60, 8) << "PSD" << "";
        QTest::newRow("psb") << psdHeader(2, 3, 36, 60, 8) << "PSB" << "";
        QTest::newRow("8BPS of version 3") << psdHeader(3, 3, 36, 60, 8) << "" << "";
        QTest::newRow("sgi") << padded(sgiHeader(0, 1, 3, 60, 36), 512) << "SGI" << "";
        QTest::newRow("jp2") << padded(bytes("\0\0\0\x0cjP  \r\n\x87\n", 12), 64) << "JP2" << "";
        QTest::newRow("j2k") << padded(bytes("\xff\x4f\xff\x51", 4), 64) << "J2K" << "";
        // Places b at offset inside a 600-byte zero-filled head. The PICT rows then show that the
        // opcode counts at 522 but not two bytes earlier.
        const auto at = [](int offset, const QByteArray& b) {
            return padded(QByteArray(offset, '\0') + b, 600);
        };
        QTest::newRow("pict 2") << at(522, bytes("\0\x11\x02\xff", 4)) << "PICT" << "";
        QTest::newRow("pict 1") << at(522, bytes("\x11\x01", 2)) << "PICT" << "";
        QTest::newRow("pict opcode elsewhere") << at(520, bytes("\x11\x01", 2)) << "" << "";
        // Even a well-formed TGA header yields no format by content; TGA is reached by name or
        // footer instead.
        QTest::newRow("tga: no signature") << padded(tgaHeader(0, 2, 60, 36, 24), 600) << "" << "";
        QTest::newRow("ico") << padded(bytes("\0\0\1\0\1\0", 6), 64) << "" << "ICO";
        // 22 bytes is the shortest icon head accepted, as the 21-byte row below shows; a count of
        // zero images is refused too.
        QTest::newRow("cur") << padded(bytes("\0\0\2\0\2\0", 6), 22) << "" << "CUR";
        QTest::newRow("ico of no image") << padded(bytes("\0\0\1\0\0\0", 6), 22) << "" << "";
        QTest::newRow("ico, too short") << padded(bytes("\0\0\1\0\1\0", 6), 21) << "" << "";
        QTest::newRow("text") << QByteArray("This is plain text, not a picture.\n") << "" << "";
        QTest::newRow("nothing") << QByteArray() << "" << "";
    }
    void byContent()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, format);
        QFETCH(QString, icon);
        // The returned view is copied into a std::string and then a QString so QCOMPARE can print
        // both sides on failure. An empty result matches the empty column.
        QCOMPARE(QString::fromStdString(std::string(formats::formatFromContent(view(head)))), format);
        QCOMPARE(QString::fromStdString(std::string(formats::iconFormatFromContent(view(head)))), icon);
    }

    void pdf_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("pdf");
        QTest::newRow("at the start") << QByteArray("%PDF-1.4\n") << true;
        // 1019 spaces plus the five-byte marker end at byte 1024, so the marker is found. With
        // 1020 spaces it ends at byte 1025 and is not, so the whole marker must lie within the
        // first 1024 bytes.
        QTest::newRow("within the first kilobyte") << QByteArray(1019, ' ') + "%PDF-" << true;
        QTest::newRow("after it") << QByteArray(1020, ' ') + "%PDF-" << false;
        QTest::newRow("none") << QByteArray("%PS-Adobe-3.0\n") << false;
    }
    void pdf()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, pdf);
        QCOMPARE(formats::isPdf(view(head)), pdf);
    }

    void byName_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("format");
        QTest::newRow("png") << QByteArray("/a/b/photo.png") << "PNG";
        // Suffixes match without regard to case, and only the part after the last dot of the final
        // path component counts. A leading dot still names a suffix, while a dot only in a folder
        // or at the very end gives none.
        QTest::newRow("capitals") << QByteArray("/a/b/k.TGA") << "TGA";
        QTest::newRow("targa") << QByteArray("shot.Targa") << "TGA";
        QTest::newRow("last suffix counts") << QByteArray("/a/x.png.vst") << "TGA";
        QTest::newRow("hidden file") << QByteArray("/a/.tga") << "TGA";
        QTest::newRow("dot in the folder only") << QByteArray("/a.tga/file") << "";
        QTest::newRow("ends with a dot") << QByteArray("/a/file.") << "";
        QTest::newRow("no suffix") << QByteArray("file") << "";
        QTest::newRow("unknown suffix") << QByteArray("notes.txt") << "";
        // A suffix holding non-ASCII bytes matches nothing.
        QTest::newRow("non-ASCII") << QByteArray("/a/bild.t\xc3\xa4") << "";
    }
    void byName()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, format);
        QCOMPARE(QString::fromStdString(std::string(formats::formatFromName(view(path)))), format);
    }

    void tgaFooter()
    {
        // The footer must be exactly these 18 bytes ending in a zero; a wrong last byte, or a
        // missing first letter, is refused.
        QVERIFY(formats::hasTgaFooter(view(bytes("TRUEVISION-XFILE.\0", 18))));
        QVERIFY(!formats::hasTgaFooter(view(bytes("TRUEVISION-XFILE..", 18))));
        QVERIFY(!formats::hasTgaFooter(view(bytes("RUEVISION-XFILE.\0", 17))));
    }

    void fixedHeaders_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("fixed");
        // (existing comment) — no addition.
        QTest::addColumn<QSize>("size");   // invalid: the header fails the checks
        QTest::newRow("psd") << psdHeader(1, 3, 36, 60, 8) << "PSD" << true << QSize(60, 36);
        // Cut to 25 of its 26 bytes, the format still counts as having a fixed header, but the
        // checks fail.
        QTest::newRow("psd, cut short") << psdHeader(1, 3, 36, 60, 8).left(25) << "PSD" << true << QSize();
        QTest::newRow("psd, no channel") << psdHeader(1, 0, 36, 60, 8) << "PSD" << true << QSize();
        QTest::newRow("psd, 57 channels") << psdHeader(1, 57, 36, 60, 8) << "PSD" << true << QSize();
        QTest::newRow("psd, 7 bits") << psdHeader(1, 3, 36, 60, 7) << "PSD" << true << QSize();
        QTest::newRow("psd, no rows") << psdHeader(1, 3, 0, 60, 8) << "PSD" << true << QSize();
        // 30000 columns is the widest PSD accepted, while PSB takes 30001. PSB still refuses
        // 300001 rows.
        QTest::newRow("psd, 30000 wide") << psdHeader(1, 3, 1, 30000, 16) << "PSD" << true << QSize(30000, 1);
        QTest::newRow("psd, 30001 wide") << psdHeader(1, 3, 1, 30001, 16) << "PSD" << true << QSize();
        QTest::newRow("psb, 30001 wide") << psdHeader(2, 3, 1, 30001, 16) << "PSB" << true << QSize(30001, 1);
        QTest::newRow("psb, 300001 high") << psdHeader(2, 3, 300001, 1, 32) << "PSB" << true << QSize();
        QTest::newRow("sgi") << sgiHeader(1, 2, 3, 60, 36) << "SGI" << true << QSize(60, 36);
        // With 11 of its 12 bytes, the header fails.
        QTest::newRow("sgi, cut short") << sgiHeader(1, 2, 3, 60, 36).left(11) << "SGI" << true << QSize();
        QTest::newRow("sgi, storage 2") << sgiHeader(2, 1, 3, 60, 36) << "SGI" << true << QSize();
        QTest::newRow("sgi, 3 bytes a channel") << sgiHeader(0, 3, 3, 60, 36) << "SGI" << true << QSize();
        QTest::newRow("sgi, 4 dimensions") << sgiHeader(0, 1, 4, 60, 36) << "SGI" << true << QSize();
        QTest::newRow("sgi, no columns") << sgiHeader(0, 1, 2, 0, 36) << "SGI" << true << QSize();
        QTest::newRow("tga") << tgaHeader(0, 2, 60, 36, 24) << "TGA" << true << QSize(60, 36);
        QTest::newRow("tga, run-length grey") << tgaHeader(0, 11, 60, 36, 8) << "TGA" << true << QSize(60, 36);
        // With 17 of its 18 bytes, the header fails.
        QTest::newRow("tga, cut short") << tgaHeader(0, 2, 60, 36, 24).left(17) << "TGA" << true << QSize();
        QTest::newRow("tga, colour map type 2") << tgaHeader(2, 2, 60, 36, 24) << "TGA" << true << QSize();
        QTest::newRow("tga, type 4") << tgaHeader(0, 4, 60, 36, 24) << "TGA" << true << QSize();
        QTest::newRow("tga, 12 bits") << tgaHeader(0, 2, 60, 36, 12) << "TGA" << true << QSize();
        QTest::newRow("tga, no rows") << tgaHeader(0, 2, 60, 0, 24) << "TGA" << true << QSize();
        // PNG is recognised by content but has no fixed header, so no result is returned at all.
        QTest::newRow("png: no fixed header") << padded(bytes("\x89PNG\r\n\x1a\n", 8), 64) << "PNG" << false
                                              << QSize();
    }
    void fixedHeaders()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, format);
        QFETCH(bool, fixed);
        QFETCH(QSize, size);
        // An empty optional means the format has no fixed header at all. A present one with valid
        // false means the header failed its checks.
        const auto header = formats::fixedHeaderSize(view(head), format.toStdString());
        QCOMPARE(header.has_value(), fixed);
        if (!header)
            return;
        // Width and height are compared only for a valid header, since a failed header's fields
        // are left unchecked.
        QCOMPARE(header->valid, size.isValid());
        if (header->valid)
            QCOMPARE(QSize(int(header->width), int(header->height)), size);
    }
};

TESSARIN_TEST_MAIN(TestImageFormats)
#include "test_image_formats.moc"
