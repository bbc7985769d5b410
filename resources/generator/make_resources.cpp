// Draws the application's pictures and its bell sound into the folder named on the
// command line. Runs at build time; any file that cannot be written stops the build.
#include "Art.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>

#include <cstdio>

namespace {

// Writes files into one folder through QSaveFile, so a failed write leaves no partial file under
// the final name. Every method prints the cause and returns false on failure.
class Output {
public:
    explicit Output(const QString& folder) : folder_(folder) {}

    // The format string is chosen by the caller; a quality of -1 leaves the writer's default.
    bool image(const QString& name, const QImage& img, const char* format, int quality = -1)
    {
        QSaveFile file(folder_.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return fail(name, file.errorString());
        QImageWriter writer(&file, format);
        if (quality >= 0)
            writer.setQuality(quality);
        if (!writer.write(img)) {
            // Cancelling makes the later destruction discard the temporary file instead of
            // replacing the target.
            file.cancelWriting();
            return fail(name, writer.errorString());
        }
        // Commit moves the finished temporary file into place; it can still fail at this step.
        if (!file.commit())
            return fail(name, file.errorString());
        return true;
    }

    // "X.png" plus its companion "X_mask.jpg" drawn from the picture's alpha.
    bool masked(const QString& stem, const QImage& img)
    {
        // The && short-circuits, so the mask is written only after the png succeeds.
        return image(stem + QStringLiteral(".png"), img, "png")
               && image(stem + QStringLiteral("_mask.jpg"), art::maskOf(img), "jpeg", 95);
    }

    bool bytes(const QString& name, const QByteArray& data)
    {
        QSaveFile file(folder_.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return fail(name, file.errorString());
        // A short write counts as a failure.
        if (file.write(data) != data.size()) {
            file.cancelWriting();
            return fail(name, file.errorString());
        }
        if (!file.commit())
            return fail(name, file.errorString());
        return true;
    }

private:
    // Always returns false, so callers can return its result directly.
    bool fail(const QString& name, const QString& why)
    {
        std::fprintf(stderr, "make_resources: cannot write %s: %s\n",
                     qPrintable(folder_.filePath(name)), qPrintable(why));
        return false;
    }

    QDir folder_;
};

// Each write is chained with &&, so the first failure stops all later drawing and writing.
bool drawAll(Output& out)
{
    using art::lamp;
    // The corner order top-left, top-right, bottom-left, bottom-right lines up with cropNames and
    // with Position1 to Position4.
    const Qt::Corner corners[] = {Qt::TopLeftCorner, Qt::TopRightCorner,
                                  Qt::BottomLeftCorner, Qt::BottomRightCorner};
    const char* cropNames[] = {"CropTL.jpg", "CropTR.jpg", "CropBL.jpg", "CropBR.jpg"};

    bool ok = out.image(QStringLiteral("Background0.png"), art::welcomeBackdrop(), "png")
              && out.image(QStringLiteral("Background1.png"), art::toolsBackdrop(), "png")
              && out.image(QStringLiteral("Background3a.png"), art::stampViewerBackdrop(), "png")
              && out.masked(QStringLiteral("prefs"), art::gearIcon())
              && out.masked(QStringLiteral("ToolHome"), art::homeIcon())
              && out.masked(QStringLiteral("ToolInfo"), art::infoIcon())
              && out.masked(QStringLiteral("Stamp"), art::stampIcon())
              && out.masked(QStringLiteral("Icon_128"), art::appIcon())
              && out.masked(QStringLiteral("Drop1"), art::dropArea(true))
              && out.masked(QStringLiteral("Drop2"), art::dropArea(false))
              && out.masked(QStringLiteral("NotOkay"), art::warningMark())
              && out.image(QStringLiteral("LGreen.tif"),
                           lamp(QColor(34, 168, 52), QColor(6, 52, 14), QColor(86, 222, 86)), "tiff")
              && out.image(QStringLiteral("LRed.tif"),
                           lamp(QColor(214, 38, 28), QColor(70, 8, 6), QColor(255, 104, 80)), "tiff");
    // Both loops stop as soon as ok turns false.
    for (int i = 0; ok && i < 4; ++i)
        ok = out.image(QString::fromLatin1(cropNames[i]), art::cropPreview(corners[i]), "jpeg", 95);
    for (int i = 0; ok && i < 4; ++i)
        ok = out.image(QStringLiteral("Position%1.png").arg(i + 1), art::positionIcon(corners[i]), "png");
    return ok && out.bytes(QStringLiteral("KeenBell13.wav"), art::bellWave());
}

// Qt's own start-up chatter (the offscreen platform, missing runtime folders) would
// only clutter the build log; real failures are reported by drawAll().
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Only critical and fatal messages are printed; debug, info and warning messages are dropped.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "make_resources: %s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    // Installed before QGuiApplication, so messages from its start-up are filtered too.
    qInstallMessageHandler(quietMessages);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // arguments() includes the program name, so exactly one folder must follow it.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: make_resources <output folder>\n");
        // Exit code 2 marks wrong usage; 1 marks a folder or file failure.
        return 2;
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(args.at(1))) {
        std::fprintf(stderr, "make_resources: cannot create %s\n", qPrintable(args.at(1)));
        return 1;
    }
    Output out(args.at(1));
    return drawAll(out) ? 0 : 1;
}
