/*
 * Keeps one slot per picture file and loads each picture from the resource folder on its first
 * request, converting it to ARGB32 and, where its slot names a mask, turning the mask's darkness
 * into transparency. Every public picture accessor is a one-line call to picture() with its slot
 * id, and a picture that loaded stays in its slot until resetForTesting empties every slot. The
 * sound is tried only once per run, whether or not it opens. The reads table counts file opens by
 * name so tests can check caching.
 */
#include "app/Resources.h"

#include "platform/Paths.h"

#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <optional>

namespace {

// None leaves the picture as loaded, Companion takes the mask from the slot at maskSlot, and Self
// uses the picture as its own mask.
enum class Mask { None, Companion, Self };

struct Slot {
    const char* file;
    Mask mask;
    // Is -1 on every row whose mask is not Companion.
    int maskSlot;                 // index of the companion mask's slot
    std::optional<QImage> picture;
};

// Pictures first, then their companion masks (which are loaded only through them).
enum Id {
    // Ids index resourceSlots directly, so this order must match the table's rows, and kSlotCount
    // sizes the table.
    kBackground0, kBackground1, kBackground3a, kPrefs, kToolHome, kToolInfo, kStamp,
    kIcon128, kDrop1, kDrop2, kNotOkay, kLGreen, kLRed, kCropTL, kCropTR, kCropBL, kCropBR,
    kPosition1, kPosition2, kPosition3, kPosition4,
    kPrefsMask, kToolHomeMask, kToolInfoMask, kStampMask, kIcon128Mask, kDrop1Mask,
    kDrop2Mask, kNotOkayMask, kSlotCount
};

// A row's position is its Id, so the mask slots pointed to by maskSlot are the rows after
// kPosition4.
Slot resourceSlots[kSlotCount] = {
    {"Background0.png", Mask::None, -1, {}},
    {"Background1.png", Mask::None, -1, {}},
    {"Background3a.png", Mask::None, -1, {}},
    {"prefs.png", Mask::Companion, kPrefsMask, {}},
    {"ToolHome.png", Mask::Companion, kToolHomeMask, {}},
    {"ToolInfo.png", Mask::Companion, kToolInfoMask, {}},
    {"Stamp.png", Mask::Companion, kStampMask, {}},
    {"Icon_128.png", Mask::Companion, kIcon128Mask, {}},
    {"Drop1.png", Mask::Companion, kDrop1Mask, {}},
    {"Drop2.png", Mask::Companion, kDrop2Mask, {}},
    {"NotOkay.png", Mask::Companion, kNotOkayMask, {}},
    {"LGreen.tif", Mask::Self, -1, {}},
    {"LRed.tif", Mask::Self, -1, {}},
    {"CropTL.jpg", Mask::None, -1, {}},
    {"CropTR.jpg", Mask::None, -1, {}},
    {"CropBL.jpg", Mask::None, -1, {}},
    {"CropBR.jpg", Mask::None, -1, {}},
    {"Position1.png", Mask::None, -1, {}},
    {"Position2.png", Mask::None, -1, {}},
    {"Position3.png", Mask::None, -1, {}},
    {"Position4.png", Mask::None, -1, {}},
    {"prefs_mask.jpg", Mask::None, -1, {}},
    {"ToolHome_mask.jpg", Mask::None, -1, {}},
    {"ToolInfo_mask.jpg", Mask::None, -1, {}},
    {"Stamp_mask.jpg", Mask::None, -1, {}},
    {"Icon_128_mask.jpg", Mask::None, -1, {}},
    {"Drop1_mask.jpg", Mask::None, -1, {}},
    {"Drop2_mask.jpg", Mask::None, -1, {}},
    {"NotOkay_mask.jpg", Mask::None, -1, {}},
};

// Counts attempts, not successes: a missing or unreadable picture is opened again, and counted
// again, on every request.
QHash<QString, int> reads;
// Set before the sound is opened, so a failed open leaves the sound null for the rest of the run.
bool soundTried = false;
std::shared_ptr<platform::Sound> sound;

// The mask's darkness is the picture's opacity: black keeps a pixel, white clears it.
// Parts of the picture the mask source doesn't cover stay opaque.
void applyMask(QImage& picture, const QImage& source)
{
    QImage mask(picture.size(), QImage::Format_RGB32);
    mask.fill(Qt::black);
    {
        QPainter painter(&mask);
        // The source is drawn at the top left onto a canvas of the picture's size, so any part of
        // a larger mask is cropped away.
        painter.drawImage(QPoint(0, 0), source);
    }
    const QImage gray = mask.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const uchar* g = gray.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            // Scales the existing alpha rather than replacing it: with alpha 255, a gray of 64
            // gives 255*191/255 = 191, and white (255) gives 0, while a pixel that was already
            // transparent stays transparent.
            const int alpha = qAlpha(line[x]) * (255 - g[x]) / 255;
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
}

const QImage* picture(int id)
{
    Slot& slot = resourceSlots[id];
    // A held null image counts as not loaded, so the file is read again. The returned pointer
    // stays valid because the slot lives in a static array.
    if (slot.picture && !slot.picture->isNull())
        return &*slot.picture;

    const QDir folder(platform::Paths::resourceFolder());
    // Returns without counting a read when there is no folder.
    if (!folder.exists())
        return nullptr;
    const QString file = QString::fromLatin1(slot.file);
    ++reads[file];
    QImageReader reader(folder.filePath(file));
    // Stored even when null, which is what lets the next request retry.
    slot.picture = reader.read();
    if (slot.picture->isNull())
        return nullptr;
    *slot.picture = slot.picture->convertToFormat(QImage::Format_ARGB32);

    // The picture is already in its slot, so a picture that masks itself gets itself back.
    const QImage* source = slot.mask == Mask::Companion ? picture(slot.maskSlot)
                         : slot.mask == Mask::Self      ? picture(id)
                                                        : nullptr;
    // Null when the slot has no mask or its companion mask did not load, and then the picture
    // keeps its file's own alpha.
    if (source) {
        const QImage copy = *source;   // a self-mask reads the picture while it changes
        applyMask(*slot.picture, copy);
    }
    return &*slot.picture;
}

} // namespace

// Mask slots have no accessor of their own and are loaded only through their pictures.
const QImage* Resources::Background0() { return picture(kBackground0); }
const QImage* Resources::Background1() { return picture(kBackground1); }
const QImage* Resources::Background3a() { return picture(kBackground3a); }
const QImage* Resources::prefs() { return picture(kPrefs); }
const QImage* Resources::ToolHome() { return picture(kToolHome); }
const QImage* Resources::ToolInfo() { return picture(kToolInfo); }
const QImage* Resources::Stamp() { return picture(kStamp); }
const QImage* Resources::Icon_128() { return picture(kIcon128); }
const QImage* Resources::Drop1() { return picture(kDrop1); }
const QImage* Resources::Drop2() { return picture(kDrop2); }
const QImage* Resources::NotOkay() { return picture(kNotOkay); }
const QImage* Resources::LGreen() { return picture(kLGreen); }
const QImage* Resources::LRed() { return picture(kLRed); }
const QImage* Resources::CropTL() { return picture(kCropTL); }
const QImage* Resources::CropTR() { return picture(kCropTR); }
const QImage* Resources::CropBL() { return picture(kCropBL); }
const QImage* Resources::CropBR() { return picture(kCropBR); }
const QImage* Resources::Position1() { return picture(kPosition1); }
const QImage* Resources::Position2() { return picture(kPosition2); }
const QImage* Resources::Position3() { return picture(kPosition3); }
const QImage* Resources::Position4() { return picture(kPosition4); }

// Returns the same shared sound, or the same null, after the first call.
std::shared_ptr<platform::Sound> Resources::KeenBell13()
{
    if (soundTried)
        return sound;
    soundTried = true;
    const QDir folder(platform::Paths::resourceFolder());
    if (folder.exists()) {
        ++reads[QStringLiteral("KeenBell13.wav")];
        sound = platform::Sound::open(folder.filePath(QStringLiteral("KeenBell13.wav")));
    }
    return sound;
}

int Resources::readsOf(const QString& fileName)
{
    // Gives 0 for a name that was never opened.
    return reads.value(fileName);
}

void Resources::resetForTesting()
{
    // Emptying every slot and clearing the sound attempt makes the next request of each resource
    // open its file again.
    for (Slot& slot : resourceSlots)
        slot.picture.reset();
    reads.clear();
    soundTried = false;
    sound.reset();
}
