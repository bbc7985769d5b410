// The Format tool's drop path, timed: start the app offscreen in a throwaway HOME, set
// Format to PNG into a given folder, drop every picture of a folder on its drop area as
// the window system would, and report how long the batch took, the processor time it
// used (the app's and its tool runs') and the memory the app process peaked at. (A tool
// run's own peak can't be told from here: a child's figure includes the app's memory it
// was forked with.)
//
//   bench_convert generate FOLDER COUNT WIDTH HEIGHT   writes photo-like JPEG files
//   bench_convert drop SOURCES OUTPUTS                 runs one Format batch to PNG
#include "app/App.h"
#include "app/Toolbar1.h"
#include "mainwindow/Window1.h"
#include "platform/Config.h"
#include "platform/Dialogs.h"
#include "preferences/WindowP.h"
#include "support/Drops.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Nothing to show in a timed run; messages are counted and printed at the end.
class QuietDialogs : public platform::Dialogs {
public:
    void messageBox(const QString& text) override { messages << text; }
    void beep() override { ++beeps; }
    void playSound(const QString&) override {}
    bool openUrl(const QUrl&) override { return true; }
    bool revealFolder(const QString&) override { return true; }
    std::optional<QString> chooseFolder(const platform::FolderRequest&) override { return std::nullopt; }
    QStringList messages;
    int beeps = 0;
};

// Smooth light, a few soft shapes and sensor-like noise: compresses like a photograph
// rather than like a flat drawing.
QImage photoLike(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, width * 0.3, height);
    sky.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 90, 230));
    sky.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 160, 90));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        QRadialGradient blob(random.bounded(width), random.bounded(height), 50 + random.bounded(width / 3));
        QColor c = QColor::fromHsv(int(random.bounded(360)), 60 + int(random.bounded(180)), 40 + int(random.bounded(200)));
        blob.setColorAt(0, c);
        c.setAlpha(0);
        blob.setColorAt(1, c);
        painter.setBrush(blob);
        painter.drawRect(image.rect());
    }
    painter.end();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(random.bounded(13)) - 6;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

int generate(const QString& folder, int count, int width, int height)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')));
        if (!photoLike(width, height, quint32(1000 + i)).save(path, "JPEG", 90)) {
            std::fprintf(stderr, "bench_convert: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

long peakKb(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// User plus system time, in milliseconds.
long cpuMs(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return long(t.tv_sec) * 1000 + long(t.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

int drop(const QString& sources, const QString& outputs, QuietDialogs& dialogs)
{
    platform::Config::setOverride(QStringLiteral("web/update"), QStringLiteral("http://127.0.0.1:9/"));
    Startup::_Startup();
    Startup::raiseOpenEvents();
    if (!Window1::exists()) {
        std::fprintf(stderr, "bench_convert: the app did not start\n");
        return 1;
    }
    Window1& main = Window1::instance();
    main.Toolbar1_Action(main.Toolbar1->ToolItemHome);   // show the pages
    main.TabPanel1->setCurrentIndex(0);
    QDir().mkpath(outputs);

    main.PopupMenuA1->setCurrentIndex(6);   // PNG
    main.SurfixFieldA1->setText(QString());
    main.RadioButtonA1[2]->setChecked(true);
    main.SaveItemA = QDir(outputs).absolutePath();
    main.DestFieldA1->setText(main.SaveItemA);
    WindowP::instance().EditField2->setText(QStringLiteral("1"));
    main.MasterField1->setText(QStringLiteral("1"));
    main.TimerA1_Action();
    if (main.ReadyFieldA1->text() != QLatin1String("1")) {
        std::fprintf(stderr, "bench_convert: the Format tool is not ready\n");
        return 1;
    }

    QStringList files;
    const QDir in(sources);
    for (const QString& name : in.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        files << in.absoluteFilePath(name);
    const auto data = testsupport::fileDrag(files);

    const long appCpuBefore = cpuMs(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    testsupport::dropAndRun(main.CanvasA1, *data);   // the batch runs within
    const qint64 elapsed = clock.elapsed();
    const long appCpu = cpuMs(RUSAGE_SELF) - appCpuBefore;

    const int written = int(QDir(outputs).entryList({QStringLiteral("*.png")}, QDir::Files).size());
    std::printf("files %lld\nwritten %d\nbatch_ms %lld\nbatch_app_cpu_ms %ld\nbatch_tool_cpu_ms %ld\n"
                "app_peak_rss_kb %ld\nmessages %lld\n",
                static_cast<long long>(files.size()), written, static_cast<long long>(elapsed), appCpu,
                cpuMs(RUSAGE_CHILDREN), peakKb(RUSAGE_SELF),
                static_cast<long long>(dialogs.messages.size()));
    for (const QString& m : dialogs.messages)
        std::printf("message %s\n", qPrintable(QString(m).replace(QLatin1Char('\n'), QLatin1String(" | "))));
    Startup::shutdownForTesting();
    return written == files.size() && dialogs.messages.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (args.size() == 5 && args[0] == QLatin1String("generate")) {
        QGuiApplication app(argc, argv);
        return generate(args[1], args[2].toInt(), args[3].toInt(), args[4].toInt());
    }
    if (args.size() != 3 || args[0] != QLatin1String("drop")) {
        std::fprintf(stderr, "usage: bench_convert generate FOLDER COUNT WIDTH HEIGHT\n"
                             "       bench_convert drop SOURCES OUTPUTS\n");
        return 2;
    }

    // A throwaway HOME: the app's first start creates its data there, not in the user's.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tessarin-bench-XXXXXX"));
    const QByteArray h = QFile::encodeName(home.path());
    qputenv("HOME", h);
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_DESKTOP_DIR", h + "/Desktop");
    QDir(home.path()).mkpath(QStringLiteral(".local/share"));
    QDir(home.path()).mkpath(QStringLiteral("Desktop"));

    QApplication app(argc, argv);
    QuietDialogs dialogs;
    platform::Dialogs::setInstance(&dialogs);
    const int result = drop(args[1], args[2], dialogs);
    platform::Dialogs::setInstance(nullptr);
    return result;
}
