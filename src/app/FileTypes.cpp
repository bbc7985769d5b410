/*
 * Registers the 17 file types into one process-wide FileTypes held by theSet, and records a
 * table-order array of pointers into it. A file is matched against a type through its "known
 * name": its own name when any registered type has its extension, otherwise its name plus a suffix
 * that the shared MIME database gives its content. typesOf works out that name once and tests
 * every registered type against it.
 */
#include "app/FileTypes.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <memory>

namespace {
std::unique_ptr<FileTypes> theSet;
// Points into *theSet and is refilled each time _Initialize replaces the set.
std::array<const FileType*, 17> order{};

bool isCatchAll(const FileType& type)
{
    return type.Extensions.isEmpty() || type.Extensions == QLatin1String("????");
}

// The name must be longer than the extension. A file named just ".png" therefore does not match,
// while "Logo.PNG" matches ".png" in any case.
bool hasExtensionOf(const FileType& type, const QString& name)
{
    const auto exts = type.Extensions.split(u';', Qt::SkipEmptyParts);
    return std::any_of(exts.begin(), exts.end(), [&](const QString& ext) {
        return name.size() > ext.size() && name.endsWith(ext, Qt::CaseInsensitive);
    });
}

// Whether a registered type has the name's extension.
bool registeredName(const QString& name)
{
    const auto& types = FileTypes::registered();
    return std::any_of(types.begin(), types.end(),
                       [&](const FileType* t) { return !isCatchAll(*t) && hasExtensionOf(*t, name); });
}

// The name a file is known by: its own when a registered type has its extension;
// otherwise, as file managers know a file, by its content in the shared MIME database,
// with the extension of that type added ("Logo" holding a PNG is known as "Logo.png").
QString knownName(const QFileInfo& file)
{
    const QString name = file.fileName();
    if (file.isDir() || registeredName(name))
        return name;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchContent);
    // The suffixes are tried in the order the MIME database lists them, and the first one a
    // registered type has wins. Directories and already registered names never reach this lookup.
    for (const QString& suffix : type.suffixes())
        if (const QString typed = name + u'.' + suffix; registeredName(typed))
            return typed;
    return name;
}
} // namespace

// Works out the known name on each call; typesOf works it out once for all 17 types.
bool FileType::matches(const QString& path) const
{
    const QFileInfo info(path);
    return matches(info, knownName(info));
}

bool FileType::matches(const QFileInfo& file, const QString& knownName) const
{
    if (Name == QLatin1String("special/folder"))
        return file.isDir();
    if (Extensions == QLatin1String("????"))
        return !file.isDir();
    return !isCatchAll(*this) && !file.isDir() && hasExtensionOf(*this, knownName);
}

void FileTypes::_Initialize()
{
    theSet = std::make_unique<FileTypes>();
    FileTypes& s = *theSet;
    // A pointer-to-member lets each row fill its own named field, and its address is then recorded
    // in order.
    struct Row { FileType FileTypes::*property; const char *name, *extensions, *macType, *macCreator; };
    static const Row rows[17] = {
        {&FileTypes::pSpecialAny, "special/any", "????", "????", ""},
        {&FileTypes::pSpecialFolder, "special/folder", "", "fold", "MACS"},
        {&FileTypes::pJpeg, "image/jpeg", ".jpg;.jfif;.jpe;.jpeg", "JPEG", "prvw"},
        {&FileTypes::pPng, "image/png", ".png", "PNGf", "ogle"},
        {&FileTypes::pImageJpeg2000, "image/jpeg2000", ".jp2", "jp2 ", "ogle"},
        {&FileTypes::pImageJpeg2000Image, "image/jpeg2000-image", ".jp2", "jp2 ", "ogle"},
        {&FileTypes::pImagePict, "image/pict", ".pct;.pict;.pic", "PICT", "ttxt"},
        {&FileTypes::pImageTiff, "image/tiff", ".tif;.jfx;.tiff", "TIFF", "????"},
        {&FileTypes::pImageXBmp, "image/x-bmp", ".bmp;.dib", "BMPf", "ogle"},
        {&FileTypes::pImageXJpeg2000Image, "image/x-jpeg2000-image", ".jp2", "jp2 ", "ogle"},
        {&FileTypes::pImageXPict, "image/x-pict", ".pct;.mac;.pict;.pic", "PICT", "????"},
        {&FileTypes::pImageXPng, "image/x-png", ".png", "PNGf", "ogle"},
        {&FileTypes::pImageXTarga, "image/x-targa", ".tga;.targa", "TPIC", "ogle"},
        {&FileTypes::pImageXTiff, "image/x-tiff", ".tif;.tiff", "TIFF", "ogle"},
        {&FileTypes::pImagePSD, "image/psd", ".psd", "PSD", "ogle"},
        {&FileTypes::pImageGif, "image/gif", ".gif", "GIFf", "prvw"},
        {&FileTypes::pImagePDF, "image/pdf", ".pdf", "PDF", "ogle"},
    };
    // Several types share extensions. For example, "a.png" yields special/any, image/png and
    // image/x-png, a ".jp2" file yields three jpeg2000 names, and ".tif" yields image/tiff and
    // image/x-tiff.
    for (int i = 0; i < 17; ++i) {
        FileType& t = s.*rows[i].property;
        t.Name = QString::fromLatin1(rows[i].name);
        t.Extensions = QString::fromLatin1(rows[i].extensions);
        t.MacType = QString::fromLatin1(rows[i].macType);
        t.MacCreator = QString::fromLatin1(rows[i].macCreator);
        order[i] = &t;
    }
}

bool FileTypes::isInitialized()
{
    return theSet != nullptr;
}

// Registers on first use, so lookups work even before start-up calls _Initialize.
const std::array<const FileType*, 17>& FileTypes::registered()
{
    if (!theSet)
        _Initialize();
    return order;
}

QStringList FileTypes::typesOf(const QString& path)
{
    const QFileInfo file(path);
    const QString name = knownName(file);
    QStringList names;
    for (const FileType* t : registered())
        if (t->matches(file, name))
            names << t->Name;
    return names;
}

// True when any type the file belongs to is in the list. For example, "a.png" with
// imageDropTypes() matches on "image/png". "image/jp2" names no registered type, so it never
// matches.
bool FileTypes::accepts(const QStringList& acceptedNames, const QString& path)
{
    const QStringList types = typesOf(path);
    return std::any_of(types.begin(), types.end(), [&](const QString& type) { return acceptedNames.contains(type); });
}

const QStringList& imageDropTypes()
{
    static const QStringList names = {
        QStringLiteral("image/jpeg"), QStringLiteral("image/png"), QStringLiteral("image/jp2"),
        QStringLiteral("image/jpeg2000"), QStringLiteral("image/jpeg2000-image"),
        QStringLiteral("image/pict"), QStringLiteral("image/tiff"), QStringLiteral("image/x-bmp"),
        QStringLiteral("image/x-jpeg2000-image"), QStringLiteral("image/x-pict"),
        QStringLiteral("image/x-png"), QStringLiteral("image/x-targa"), QStringLiteral("image/x-tiff"),
        QStringLiteral("image/psd"), QStringLiteral("image/gif"), QStringLiteral("image/pdf")};
    return names;
}

const QStringList& tiffDropTypes()
{
    static const QStringList names = {QStringLiteral("image/tiff"), QStringLiteral("image/x-tiff")};
    return names;
}
