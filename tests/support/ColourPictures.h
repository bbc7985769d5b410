#pragma once
// Pictures of the kinds people drop whose colours depend on their profile or their
// channels: wide-gamut photos (Display P3, Adobe RGB), CMYK print files with a CMYK
// profile, CMYK and grey with alpha, 1-bit faxes. The profiles are made here with lcms;
// the files are written by ImageMagick from pixels made here. `viewed()` decodes a file as
// a colour-managed viewer shows it: through its profile to sRGB, alpha as stored.
#include "support/JpegMarkers.h"
#include "support/PictureCompare.h"
#include "support/PictureFiles.h"
#include "support/TiffFixtures.h"

#include "platform/Pictures.h"

#include <Magick++.h>
#include <lcms2.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>
#include <utility>
#include <vector>

namespace colourtest {

using testsupport::onWhite;

// ---- Profiles ------------------------------------------------------------------------------

inline QByteArray saved(cmsHPROFILE profile)
{
    QByteArray bytes;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

inline void describe(cmsHPROFILE profile, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsWriteTag(profile, cmsSigCopyrightTag, mlu);
    cmsMLUfree(mlu);
}

// An RGB profile of these primaries, this white (D65 unless given) and this tone curve.
inline QByteArray rgbProfile(const char* name, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                             const cmsCIExyY& white = {0.3127, 0.3290, 1.0})
{
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsSetProfileVersion(profile, 2.1);
    describe(profile, name);
    return saved(profile);
}

// Display P3: the primaries of cinema's P3 with sRGB's white and curve, as phones save.
inline const QByteArray& displayP3()
{
    static const QByteArray bytes = [] {
        const cmsCIExyYTRIPLE p3{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
        const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        return rgbProfile("Display P3 (test)", p3, cmsBuildParametricToneCurve(nullptr, 4, srgbCurve));
    }();
    return bytes;
}

// Adobe RGB (1998), as cameras save.
inline const QByteArray& adobeRgb()
{
    static const QByteArray bytes = [] {
        const cmsCIExyYTRIPLE adobe{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
        return rgbProfile("Adobe RGB (test)", adobe, cmsBuildGamma(nullptr, 563.0 / 256.0));
    }();
    return bytes;
}

// ProPhoto RGB (ROMM), as raw converters save: a D50 white and a gamma of 1.8.
inline const QByteArray& proPhoto()
{
    static const QByteArray bytes = [] {
        const cmsCIExyYTRIPLE romm{{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
        return rgbProfile("ProPhoto RGB (test)", romm, cmsBuildGamma(nullptr, 1.8), {0.3457, 0.3585, 1.0});
    }();
    return bytes;
}

// ProPhoto's colours with its tone curve as a table of 40000 points, as some colour tools
// store it: lcms builds no transform from a curve of 32768 points or more, Qt does.
inline const QByteArray& proPhotoOfLongTables()
{
    static const QByteArray bytes = [] {
        std::vector<cmsUInt16Number> values(40000);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = cmsUInt16Number(std::lround(std::pow(double(i) / double(values.size() - 1), 1.8) * 65535));
        const cmsCIExyYTRIPLE romm{{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
        return rgbProfile("ProPhoto RGB, long tables (test)", romm,
                          cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(values.size()), values.data()),
                          {0.3457, 0.3585, 1.0});
    }();
    return bytes;
}

// A profile of lookup tables, as colour tools build them: for each of `tables`, its tag
// (A2B0: from the pixels to the connection space `pcs`, B2A0: back) and the sampler and
// data that give its table of `gridPoints` a side, between flat curves.
struct ProfileTable {
    cmsTagSignature tag;
    cmsSAMPLER16 sampler;
    void* data;
};
// Writes `table` into `profile`, of `channels` device channels.
inline void writeTable(cmsHPROFILE profile, const ProfileTable& table, cmsUInt32Number channels, int gridPoints)
{
    const bool toPcs = table.tag == cmsSigAToB0Tag;
    const cmsUInt32Number in = toPcs ? channels : 3, out = toPcs ? 3 : channels;
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, in, out);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(gridPoints), in, out, nullptr);
    cmsStageSampleCLut16bit(clut, table.sampler, table.data, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, in, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, out, nullptr));
    cmsWriteTag(profile, table.tag, pipeline);
    cmsPipelineFree(pipeline);
}

inline QByteArray tablesProfile(cmsProfileClassSignature kind, cmsColorSpaceSignature space, cmsColorSpaceSignature pcs,
                                double version, const char* name, int gridPoints,
                                std::initializer_list<ProfileTable> tables)
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, version);
    cmsSetDeviceClass(profile, kind);
    cmsSetColorSpace(profile, space);
    cmsSetPCS(profile, pcs);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    describe(profile, name);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    for (const ProfileTable& table : tables)
        writeTable(profile, table, cmsChannelsOf(space), gridPoints);
    return saved(profile);
}

// A display profile as large as a JPEG's profile segments carry (16.5 MB): sRGB's matrix
// and curves, which Qt applies, beside a table from the pixels to Lab of 140 points a side,
// as tools that profile a display closely write one.
inline const QByteArray& largeDisplayProfile()
{
    static const QByteArray bytes = [] {
        constexpr cmsUInt32Number grid = 140;
        // Every node of the table in one transform: a call per node takes seconds.
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(lab);
        std::vector<cmsUInt16Number> nodes(std::size_t(grid) * grid * grid * 3), labs(nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const cmsUInt32Number node = cmsUInt32Number(i / 3), channel = cmsUInt32Number(i % 3);
            const cmsUInt32Number at = channel == 0   ? node / (grid * grid)
                                       : channel == 1 ? node / grid % grid
                                                      : node % grid;
            nodes[i] = cmsUInt16Number((at * 65535 + (grid - 1) / 2) / (grid - 1));
        }
        cmsDoTransform(toLab, nodes.data(), labs.data(), grid * grid * grid);
        cmsDeleteTransform(toLab);
        const auto sample = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* table) -> cmsInt32Number {
            const auto at = [](cmsUInt16Number level) { return (cmsUInt32Number(level) * (grid - 1) + 32767) / 65535; };
            const auto* lab = static_cast<const cmsUInt16Number*>(table);
            std::copy_n(lab + ((at(in[0]) * grid + at(in[1])) * grid + at(in[2])) * 3, 3, out);
            return TRUE;
        };
        cmsSetProfileVersion(srgb, 4.3);
        describe(srgb, "Large display profile (test)");
        writeTable(srgb, {cmsSigAToB0Tag, sample, labs.data()}, 3, int(grid));
        return saved(srgb);
    }();
    return bytes;
}

// A print profile: inks that print darker and warmer than the plain formula says, so a
// conversion without the profile shows plainly other colours.
inline int inkToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab)
{
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    const auto gain = [](double v) { return std::pow(v, 0.75); };   // dot gain
    const double rgb[3] = {(1 - gain(c)) * (1 - gain(k)) * 0.96, (1 - gain(m)) * (1 - gain(k)) * 0.93,
                           (1 - gain(y)) * (1 - gain(k)) * 0.85};
    cmsCIELab lab;
    cmsDoTransform(toLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// A print profile whose table has `gridPoints` a side: print profiles run from a few
// kilobytes to megabytes (17 points of 16 bits make about half a megabyte).
inline QByteArray cmykProfileOf(int gridPoints)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    const QByteArray bytes = tablesProfile(cmsSigOutputClass, cmsSigCmykData, cmsSigLabData, 4.3, "Print inks (test)",
                                           gridPoints, {{cmsSigAToB0Tag, inkToLab, toLab}});
    cmsDeleteTransform(toLab);
    return bytes;
}

inline const QByteArray& cmykProfile()
{
    static const QByteArray bytes = cmykProfileOf(9);
    return bytes;
}

// A grey profile of a straight tone curve, as scanners and astronomy cameras save: a viewer
// shows its dark greys far lighter than their values.
inline const QByteArray& linearGrey()
{
    static const QByteArray bytes = [] {
        cmsToneCurve* straight = cmsBuildGamma(nullptr, 1.0);
        cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), straight);
        cmsFreeToneCurve(straight);
        cmsSetProfileVersion(profile, 2.1);
        describe(profile, "Linear grey (test)");
        return saved(profile);
    }();
    return bytes;
}

// A profile Qt cannot use: the colours of the matrix profile `shaped` kept in lookup
// tables, A2B0 from the pixels to the connection space `pcs` (Lab or XYZ) and B2A0 back, as
// colour tools build them; `version` 2 gives 16-bit tables, 4 the newer kind.
inline QByteArray tableProfile(const QByteArray& shaped, cmsColorSpaceSignature pcs, double version, const char* name)
{
    cmsHPROFILE device = cmsOpenProfileFromMem(shaped.constData(), cmsUInt32Number(shaped.size()));
    cmsHPROFILE connection = pcs == cmsSigLabData ? cmsCreateLab4Profile(nullptr) : cmsCreateXYZProfile();
    const cmsUInt32Number pcsType = pcs == cmsSigLabData ? TYPE_Lab_16 : TYPE_XYZ_16;
    cmsHTRANSFORM toPcs = cmsCreateTransform(device, TYPE_RGB_16, connection, pcsType, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM fromPcs = cmsCreateTransform(connection, pcsType, device, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(device);
    cmsCloseProfile(connection);
    const auto sample = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* t) -> cmsInt32Number {
        cmsDoTransform(t, in, out, 1);
        return TRUE;
    };
    const QByteArray bytes = tablesProfile(cmsSigDisplayClass, cmsSigRgbData, pcs, version, name, 17,
                                           {{cmsSigAToB0Tag, sample, toPcs}, {cmsSigBToA0Tag, sample, fromPcs}});
    cmsDeleteTransform(toPcs);
    cmsDeleteTransform(fromPcs);
    return bytes;
}

// The colour space of an ICC profile's pixels as lcms reads it (cmsSigRgbData, ...); 0 when
// lcms cannot open the profile.
inline cmsColorSpaceSignature profileSpace(const QByteArray& icc)
{
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (!profile)
        return cmsColorSpaceSignature(0);
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    cmsCloseProfile(profile);
    return space;
}

// A colour space profile ('spac') whose data are Lab, as colour tools make one for Lab
// pixels: lcms reads it, and it describes no RGB samples.
inline const QByteArray& labDataProfile()
{
    static const QByteArray bytes = [] {
        cmsHPROFILE profile = cmsCreateLab4Profile(nullptr);
        cmsSetDeviceClass(profile, cmsSigColorSpaceClass);
        describe(profile, "Lab data (test)");
        return saved(profile);
    }();
    return bytes;
}

// ---- Pictures -------------------------------------------------------------------------------

// A PNG file's bytes with an sRGB chunk put after its header: the picture marked sRGB, as
// many programs mark it, without a profile embedded.
inline QByteArray withSrgbChunk(const QByteArray& png)
{
    return testsupport::withPngChunks(png, testsupport::pngChunk("sRGB", QByteArray(1, '\0')));   // perceptual
}

// A photo: flat patches of strong colours (where a profile left out shows most) on a
// smooth sky, `width` x `height`.
inline QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(60 + 80 * x / width, 120 + 60 * y / height, 220 - 40 * x / width));
    static const QRgb patches[] = {qRgb(210, 40, 30), qRgb(40, 180, 60), qRgb(30, 60, 200), qRgb(230, 200, 40),
                                   qRgb(120, 40, 160), qRgb(240, 240, 235)};
    const int side = std::min(width, height) / 4;
    for (int i = 0; i < 6; ++i) {
        const int x0 = (i % 3) * width / 3 + side / 4, y0 = (i / 3) * height / 2 + side / 4;
        for (int y = y0; y < y0 + side && y < height; ++y)
            for (int x = x0; x < x0 + side && x < width; ++x)
                image.setPixel(x, y, patches[i]);
    }
    return image;
}

// `picture`'s R, G, B (and A) samples as ImageMagick takes them.
inline Magick::Image magickOf(const QImage& picture, bool alpha)
{
    platform::ensureMagickReady();
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    Magick::Image image;
    image.read(Magick::Blob(rgba.constBits(), size_t(rgba.sizeInBytes())),
               Magick::Geometry(size_t(rgba.width()), size_t(rgba.height())), 8, "RGBA");
    image.matte(alpha);
    image.depth(8);
    return image;
}

inline void withProfile(Magick::Image& image, const QByteArray& icc)
{
    image.profile("ICC", Magick::Blob(icc.constData(), size_t(icc.size())));
}

inline bool writeMagick(Magick::Image image, const std::string& coder, const QString& path)
{
    try {
        image.magick(coder);
        image.write(path.toStdString());
        return true;
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
        return false;
    }
}

// Inks made from `picture`'s colours by the plain formula, with alpha when `alpha`.
inline Magick::Image inksOf(const QImage& picture, bool alpha)
{
    platform::ensureMagickReady();
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    std::vector<uint8_t> samples;
    samples.reserve(size_t(argb.width()) * argb.height() * 5);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            const int k = 255 - std::max({qRed(p), qGreen(p), qBlue(p)});
            const auto ink = [k](int v) { return k == 255 ? 0 : (255 - v - k) * 255 / (255 - k); };
            samples.insert(samples.end(), {uint8_t(ink(qRed(p))), uint8_t(ink(qGreen(p))), uint8_t(ink(qBlue(p))),
                                           uint8_t(k)});
            if (alpha)
                samples.push_back(uint8_t(qAlpha(p)));
        }
    Magick::Image image;
    image.read(Magick::Blob(samples.data(), samples.size()),
               Magick::Geometry(size_t(argb.width()), size_t(argb.height())), 8, alpha ? "CMYKA" : "CMYK");
    image.depth(8);
    return image;
}

// ---- The viewer -----------------------------------------------------------------------------

// The first picture of a file as ImageMagick reads it (a PSD's merged picture); throws when
// it does not read.
inline Magick::Image magickFirstImage(const QString& path)
{
    platform::ensureMagickReady();
    Magick::Image image;
    image.quiet(true);
    image.subRange(1);
    image.read(path.toStdString());
    return image;
}

// The first picture of a file ImageMagick reads (a PSD's merged picture), as a
// colour-managed viewer shows it: through its profile to sRGB (CMYK without one by the
// plain formula), its alpha as stored, turned as its orientation says; without
// `throughProfile`, as a viewer that ignores profiles shows it. Null when it does not read.
inline QImage viewedByMagick(const QString& path, bool throughProfile = true)
{
    try {
        Magick::Image image = magickFirstImage(path);
        // The TGA files read here are ours (stored from the top, and saying so) or written
        // by ImageMagick 6, whose rows run from the top under a header that says from the
        // bottom.
        if (image.magick() != "TGA")
            image.autoOrient();
        const size_t width = image.columns(), height = image.rows();
        const bool alpha = image.matte();
        const Magick::Blob icc = image.iccColorProfile();
        const bool cmyk = image.colorSpace() == Magick::CMYKColorspace;
        const bool grey = image.colorSpace() == Magick::GRAYColorspace;
        const int colours = cmyk ? 4 : grey ? 1 : 3;
        std::vector<uint16_t> samples(width * height * size_t(colours));
        image.write(0, 0, width, height, cmyk ? "CMYK" : grey ? "R" : "RGB", Magick::ShortPixel, samples.data());
        std::vector<uint16_t> alphas(width * height, 65535);
        if (alpha)
            image.write(0, 0, width, height, "A", Magick::ShortPixel, alphas.data());
        std::vector<uint8_t> rgb(width * height * 3);
        cmsHTRANSFORM transform = nullptr;
        if (icc.length() > 0 && throughProfile) {
            cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.length()));
            cmsHPROFILE out = cmsCreate_sRGBProfile();
            if (in)
                transform = cmsCreateTransform(in, cmyk ? TYPE_CMYK_16 : grey ? TYPE_GRAY_16 : TYPE_RGB_16, out,
                                               TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
            if (in)
                cmsCloseProfile(in);
            cmsCloseProfile(out);
        }
        if (transform) {
            cmsDoTransform(transform, samples.data(), rgb.data(), cmsUInt32Number(width * height));
            cmsDeleteTransform(transform);
        } else {
            for (size_t i = 0; i < width * height; ++i) {
                const uint16_t* s = samples.data() + i * size_t(colours);
                for (int c = 0; c < 3; ++c) {
                    const double v = cmyk ? (65535.0 - s[c]) * (65535.0 - s[3]) / 65535.0 : grey ? s[0] : s[c];
                    rgb[i * 3 + size_t(c)] = uint8_t(std::lround(v / 257.0));
                }
            }
        }
        QImage out(int(width), int(height), QImage::Format_ARGB32);
        for (size_t i = 0; i < width * height; ++i)
            out.setPixel(int(i % width), int(i / width),
                         qRgba(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], int(std::lround(alphas[i] / 257.0))));
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

// The colour profile ImageMagick reads from a file (empty: none), and the colour space of
// the file's pixels as lcms names it (cmsSigRgbData, cmsSigGrayData, cmsSigCmykData).
inline std::pair<QByteArray, cmsColorSpaceSignature> embeddedProfile(const QString& path)
{
    try {
        const Magick::Image image = magickFirstImage(path);
        const Magick::Blob icc = image.iccColorProfile();
        const auto space = image.colorSpace();
        return {QByteArray(static_cast<const char*>(icc.data()), qsizetype(icc.length())),
                space == Magick::GRAYColorspace ? cmsSigGrayData
                    : space == Magick::CMYKColorspace ? cmsSigCmykData : cmsSigRgbData};
    } catch (const std::exception&) {
        return {};
    }
}

// The kinds writeWithForeignProfile makes.
inline const QStringList& foreignProfileKinds()
{
    static const QStringList kinds = {"rgb jpeg, cmyk profile", "rgb jpeg, lab profile", "rgb tiff, grey profile",
                                      "grey tiff, rgb profile", "rgb png, grey profile", "grey png, rgb profile",
                                      "rgb png, lab profile"};
    return kinds;
}

// A picture file beside a colour profile of other samples than its own, of `kind` (one of
// foreignProfileKinds(): "rgb jpeg, cmyk profile" is as `cjpeg -rgb -icc` writes it), made
// of `picture` at `path`. Its samples as they are stored, which no profile describes; null
// when it could not be written.
inline QImage writeWithForeignProfile(const QString& kind, const QImage& picture, const QString& path)
{
    const bool grey = kind.startsWith("grey");
    const QByteArray& other = grey ? adobeRgb() : kind.endsWith("lab profile") ? labDataProfile() : linearGrey();
    const QImage samples = grey ? picture.convertToFormat(QImage::Format_Grayscale8) : picture;
    if (kind.section(' ', 1, 1) == "png,") {
        // An iCCP chunk: the profile's name, compression method 0, the zlib stream.
        const QByteArray chunk = testsupport::pngChunk("iCCP", QByteArray("foreign\0\0", 9) + qCompress(other).mid(4));
        QFile file(path);
        const QByteArray bytes = testsupport::withPngChunks(testsupport::plainPng(samples), chunk);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return samples.convertToFormat(QImage::Format_ARGB32);
    }
    if (kind.startsWith("rgb jpeg")) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "JPEG", 95))
            return {};
        const QByteArray& icc = kind.endsWith("cmyk profile") ? cmykProfile() : labDataProfile();
        QFile file(path);
        const QByteArray bytes = testsupport::withSegments(jpeg, testsupport::iccSegments(icc));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_ARGB32);
    }
    testsupport::TiffPage page{picture, grey ? testsupport::TiffPage::Grey : testsupport::TiffPage::Rgb};
    page.icc = other;
    if (!testsupport::writeTiff(path, {page}))
        return {};
    return samples.convertToFormat(QImage::Format_ARGB32);
}

// The pictures of an icon file by their sides, as Qt reads them (icon files carry no
// profile).
inline QList<QImage> qtIconPictures(const QString& path)
{
    QList<QImage> pictures;
    QImageReader reader(path);
    for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (!image.isNull())
            pictures << image.convertToFormat(QImage::Format_ARGB32);
    }
    return pictures;
}

// ---- ImageMagick's own result, to measure against ------------------------------------------

// What ImageMagick writes for the same export: `coder` the output's encoder, its pixels
// converted to sRGB through the source's profile where the output cannot carry it (as
// `convert -profile sRGB.icc` does), resampled to `size` when valid, turned by 90 degrees
// and mirrored when `turn`, cut to `crop` when valid, and put on white for a crop and for
// formats without alpha.
inline bool magickReference(const QString& source, const QString& output, const std::string& coder, QSize size,
                            bool turn, QRect crop)
{
    platform::ensureMagickReady();
    try {
        Magick::Image image;
        image.quiet(true);
        image.subRange(1);
        image.read(source.toStdString());
        image.autoOrient();
        const bool keepsProfile =
            coder == "PNG" || coder == "JPEG" || coder == "TIFF" || coder == "PSD" || coder == "PICT";
        const bool keepsCmyk = coder == "JPEG" || coder == "TIFF" || coder == "PSD";
        const bool cmyk = image.colorSpace() == Magick::CMYKColorspace;
        if ((cmyk && !keepsCmyk) || (image.iccColorProfile().length() > 0 && !keepsProfile)) {
            cmsHPROFILE srgb = cmsCreate_sRGBProfile();
            const QByteArray bytes = saved(srgb);
            withProfile(image, bytes);
            if (image.colorSpace() == Magick::CMYKColorspace)
                image.colorSpace(Magick::sRGBColorspace);
            if (!keepsProfile)
                image.strip();
        }
        if (crop.isValid()) {
            image.crop(Magick::Geometry(size_t(crop.width()), size_t(crop.height()), crop.x(), crop.y()));
            image.repage();
        } else if (size.isValid()) {
            Magick::Geometry geometry(size_t(size.width()), size_t(size.height()));
            geometry.aspect(true);
            image.resize(geometry);
        }
        if (crop.isValid() || coder == "JPEG" || coder == "BMP" || coder == "PICT") {
            image.backgroundColor(Magick::Color("white"));
            std::vector<Magick::Image> layers{image};
            Magick::flattenImages(&image, layers.begin(), layers.end());
        }
        if (turn) {
            image.rotate(90);
            image.flop();
        }
        return writeMagick(image, coder, output);
    } catch (const std::exception&) {
        return false;
    }
}

// ---- Comparing ------------------------------------------------------------------------------

// The root mean square difference of the two pictures on white (and of their alpha when
// `alpha`), 0 .. 1; 1 for pictures of other sizes.
inline double rmse(const QImage& a, const QImage& b, bool alpha)
{
    if (a.size() != b.size() || a.isNull())
        return 1;
    double sum = 0;
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const QRgb pw = onWhite(p), qw = onWhite(q);
            const int d[4] = {qRed(pw) - qRed(qw), qGreen(pw) - qGreen(qw), qBlue(pw) - qBlue(qw),
                              qAlpha(p) - qAlpha(q)};
            for (int c = 0; c < channels; ++c)
                sum += double(d[c]) * d[c];
        }
    return std::sqrt(sum / (double(a.width()) * a.height() * channels)) / 255.0;
}

} // namespace colourtest
