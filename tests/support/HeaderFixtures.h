#pragma once
// Files whose headers make a reader walk far: fill bytes before a JPEG marker, PNG chunks
// by the thousand or one that declares gigabytes, TIFF directories chained by the
// hundred thousand, a PDF whose cross-reference table is not where it says. And a
// counting readAt, to bound what a header walker asks for.
#include "platform/PictureData.h"
#include "support/PictureFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdint>
#include <string_view>

namespace testsupport {

// A small picture of one colour, as Qt writes it in `format`.
inline QByteArray plainPicture(int width, int height, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(&buffer, format);
    return bytes;
}

// A 2 x 2 PNG written by Qt, with `extra` (whole chunks, or a chunk's head that declares
// more than follows) before its pixels, or after them when `afterPixels`.
inline QByteArray pngWith(const QByteArray& extra, bool afterPixels = false)
{
    const QByteArray png = plainPicture(2, 2, "PNG");
    const qsizetype at = afterPixels ? png.indexOf("IEND") - 4 : png.indexOf("IDAT") - 4;
    return png.left(at) + extra + png.mid(at);
}

// A text chunk's head that declares `length` bytes, with a few of them.
inline QByteArray pngTextDeclaring(quint32 length, const QByteArray& type = "tEXt")
{
    return be32Bytes(length) + type + QByteArray("Comment\0some words", 18);
}

// `count` empty private chunks, 12 bytes each.
inline QByteArray tinyPngChunks(int count)
{
    const QByteArray one = pngChunk("prVt", {});
    return one.repeated(count);
}

// A JPEG written by Qt with `fill` bytes of 0xFF before its first marker after the
// start of the image; without `rest`, nothing but the start and the fill bytes.
inline QByteArray jpegWithFill(int fill, bool rest = true)
{
    const QByteArray jpeg = plainPicture(24, 16, "JPEG");
    return jpeg.left(2) + QByteArray(fill, char(0xff)) + (rest ? jpeg.mid(2) : QByteArray());
}

// A classic little-endian TIFF structure of `count` chained directories, each one entry
// (the width) and the next one's offset: 18 bytes a directory.
inline QByteArray chainedTiffDirectories(int count)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff.reserve(8 + 18 * qsizetype(count));
    const auto le = [&tiff](quint32 v, int size) {
        for (int i = 0; i < size; ++i)
            tiff += char(v >> 8 * i);
    };
    for (int i = 0; i < count; ++i) {
        le(1, 2);   // one entry: the width, one short, 1
        le(256, 2);
        le(3, 2);
        le(1, 4);
        le(1, 4);
        le(i + 1 < count ? quint32(8 + 18 * (i + 1)) : 0, 4);
    }
    return tiff;
}

// A one-page PDF of `page` points, as Qt writes it, with a stream that no object names
// (`padding` bytes of data) put before its cross-reference table, whose `startxref` now
// points into the stream, past the objects: as a download joined wrongly has it. poppler
// finds no table there and rebuilds it by reading the whole file.
inline QByteArray pdfWithWrongStartxref(qsizetype padding, QSizeF page = {120, 90})
{
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(page, QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 50, 50), Qt::red);
    }
    QByteArray data(padding, '\0');
    quint32 seed = 2024;
    for (char& byte : data) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    const QByteArray stream = "9999 0 obj\n<< /Length " + QByteArray::number(padding) + " >>\nstream\n" + data
        + "\nendstream\nendobj\n";
    const qsizetype table = pdf.lastIndexOf("\nxref\n") + 1;
    return pdf.left(table) + stream + pdf.mid(table);
}

// What a header walker asked of its readAt.
struct ReadsAsked {
    int reads = 0;
    std::uint64_t bytes = 0;
};

// memoryReader over `data`, counting into `asked`.
inline auto countingReader(std::string_view data, ReadsAsked& asked)
{
    return [reader = platform::formats::memoryReader(data), &asked](std::uint64_t offset, void* buffer,
                                                                    std::uint64_t size) {
        ++asked.reads;
        asked.bytes += size;
        return reader(offset, buffer, size);
    };
}

} // namespace testsupport
