#pragma once
#include <QString>
#include <QStringList>
#include <array>

class QFileInfo;

// One registered kind of file: the drop areas name the kinds they accept by Name and a
// file belongs to a kind by its extension; a file whose extension no registered kind has
// belongs to the kind its content shows. The Mac codes are kept as text only.
struct FileType {
    QString Name;
    QString Extensions;   // ".jpg;.jpeg", "" for none, "????" for any file
    QString MacType;
    QString MacCreator;

    bool matches(const QString& path) const;
    // The same for `file`, known by `knownName` (its name, or the name its content gives it).
    bool matches(const QFileInfo& file, const QString& knownName) const;
};

// The application's 17 file types, registered once at start-up in table order.
class FileTypes {
public:
    static void _Initialize();
    static bool isInitialized();
    // Registration order, as handed to the platform.
    static const std::array<const FileType*, 17>& registered();

    // The registered type names a file belongs to: by extension, any case; by content
    // (the shared MIME database) when no registered type has its extension.
    static QStringList typesOf(const QString& path);
    // Whether a file belongs to one of `acceptedNames` (unregistered names match nothing).
    static bool accepts(const QStringList& acceptedNames, const QString& path);

    FileType pSpecialAny, pSpecialFolder, pJpeg, pPng, pImageJpeg2000, pImageJpeg2000Image,
        pImagePict, pImageTiff, pImageXBmp, pImageXJpeg2000Image, pImageXPict, pImageXPng,
        pImageXTarga, pImageXTiff, pImagePSD, pImageGif, pImagePDF;
};

// The 16 type names that the image drop areas accept ("image/jp2" is not registered).
const QStringList& imageDropTypes();
// The two names of the TIFF-only drop area.
const QStringList& tiffDropTypes();
