// A tool's drop path, timed: start the app in a throwaway HOME (offscreen, unless
// QT_QPA_PLATFORM names another platform, such as xcb on a real X server), set one tool to
// write into a given folder, drop every picture of a folder on its drop area as the
// window system would, and report how long the batch took, the processor time it used
// (the app's and its tool servers'), the peak memory of the app and all its worker
// processes together, how late the event loop ran while the batch went on,
// repainting at each tick the main window and the window the drop went to (the stamp's
// batch window; the main window is hidden while the stamp tool is open), and how many
// bytes the window's thread read from the drop to the batch's end, in how many read calls
// (its event loop's own count too). It drops the folder's JPEG, PNG, GIF, PSD,
// PDF and TIFF files.
//
//   bench_convert generate FOLDER COUNT WIDTH HEIGHT [photo [QUALITY [GRAIN]]|icon]
//       photo: photo-like JPEG files (the default) at QUALITY (default 90), their noise
//       GRAIN levels either way (default 6, a high ISO's 30); icon: icon-like PNG files
//       with transparency
//   bench_convert generate-gif FOLDER COUNT SIDE
//       35-byte GIF files: a 16 x 16 screen and one SIDE x SIDE frame of one pixel's data
//   bench_convert generate-animation FILE FRAMES WIDTH HEIGHT
//       a GIF file of FRAMES photo-like frames, its codes stored uncompressed, as some
//       encoders write them (about 9/8 of a byte a pixel)
//   bench_convert generate-comments FILE COUNT
//       a 640 x 480 photo-like JPEG file with COUNT empty comment segments before its frame
//   bench_convert generate-tiff FILE PAGES
//       a TIFF file of PAGES small grey pages
//   bench_convert generate-profiled FILE WIDTH HEIGHT
//       a photo-like JPEG file whose colour profile of 16.5 MB (sRGB's matrix beside a
//       table of 140 points a side) fills 255 segments before its frame
//   bench_convert generate-pdf FILE MEGABYTES
//       a PDF of one 800 x 600 point page, padded to MEGABYTES by a stream before its
//       cross-reference table, which its startxref no longer points at (poppler reads the
//       whole file to find the page)
//   bench_convert drop [WORKLOAD] SOURCES OUTPUTS
//       WORKLOAD: png (the default), tiff or jpeg (Format; JPEG at "Hight quality (86%)",
//       decoded and encoded by the app itself), resize (Resize to 1000 x 750, PNG), rotate
//       (Flip/Rotate by 90 degrees, no flipping, PNG), xtiff (every page of each TIFF file
//       into OUTPUTS/Pages), mask (Mask), crop (Crop: the top-left 640 x 480 pixels,
//       8 bits, PNG), stamp (the stamp tool's batch window: a line of text in the
//       bottom-right corner, JPEG)
#include "app/App.h"
#include "app/Toolbar1.h"
#include "mainwindow/Tools.h"
#include "mainwindow/Window1.h"
#include "platform/Config.h"
#include "BenchApp.h"
#include "platform/Dialogs.h"
#include "preferences/WindowP.h"
#include "stamp/Window3b.h"
#include "stamp/Window3c.h"
#include "support/ColourPictures.h"
#include "support/Drops.h"
#include "support/HeaderFixtures.h"
#include "support/JpegMarkers.h"
#include "support/PictureFiles.h"
#include "support/ThreadReads.h"
#include "tools/panels/Jobs.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QPolygonF>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

// Smooth light, a few soft shapes and sensor-like noise of `grain` levels either way:
// compresses like a photograph rather than like a flat drawing.
QImage photoLike(int width, int height, quint32 seed, int grain = 6)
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
            const int n = int(random.bounded(2 * grain + 1)) - grain;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

// A toolbar-icon-like picture: a soft-edged rounded tile on transparency, a gradient,
// an emblem and a shadow, so it compresses like the icons people convert in bulk.
QImage iconLike(int side, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawRoundedRect(QRectF(s * 0.10, s * 0.12, s * 0.82, s * 0.82), s * 0.18, s * 0.18);
    QLinearGradient tile(0, 0, 0, s);
    const int hue = int(random.bounded(360));
    tile.setColorAt(0, QColor::fromHsv(hue, 120, 250));
    tile.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 220, 160));
    painter.setBrush(tile);
    painter.setPen(QPen(QColor::fromHsv(hue, 230, 110), s / 32));
    painter.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.82, s * 0.82), s * 0.18, s * 0.18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 40, 255, 230));
    const qreal r = s * (0.16 + 0.12 * random.generateDouble());
    if (random.bounded(2))
        painter.drawEllipse(QPointF(s * 0.47, s * 0.47), r, r);
    else
        painter.drawPolygon(QPolygonF({QPointF(s * 0.47, s * 0.47 - r), QPointF(s * 0.47 + r, s * 0.47 + r),
                                       QPointF(s * 0.47 - r, s * 0.47 + r)}));
    return image;
}

int generate(const QString& folder, int count, int width, int height, bool icons, int quality, int grain)
{
    QDir().mkpath(folder);
    const int digits = std::max(2, int(QString::number(count).size()));
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1%2.%3")
                                 .arg(icons ? QStringLiteral("icon") : QStringLiteral("photo"))
                                 .arg(i + 1, digits, 10, QLatin1Char('0'))
                                 .arg(icons ? QStringLiteral("png") : QStringLiteral("jpg"));
        const QString path = QDir(folder).filePath(name);
        const bool saved = icons ? iconLike(std::min(width, height), quint32(5000 + i)).save(path, "PNG")
                                 : photoLike(width, height, quint32(1000 + i), grain).save(path, "JPEG", quality);
        if (!saved) {
            std::fprintf(stderr, "bench_convert: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

int writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "bench_convert: cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}

int generateGifs(const QString& folder, int count, int side)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i)
        if (writeFile(QDir(folder).filePath(QStringLiteral("bomb%1.gif").arg(i + 1)), testsupport::gifWithFrame(side, side)))
            return 1;
    return 0;
}

// A GIF of photo-like frames on a 6 x 7 x 6 colour cube. Each frame's codes are literals
// of 9 bits, with a clear code before the table would grow to 10 bits.
int generateAnimation(const QString& path, int frames, int width, int height)
{
    const auto le16 = [](int value) { return QByteArray(1, char(value & 0xff)) + char((value >> 8) & 0xff); };
    QByteArray gif = "GIF89a" + le16(width) + le16(height) + QByteArray("\xf7\x00\x00", 3);
    for (int i = 0; i < 256; ++i)
        gif += QByteArray(1, char(i < 252 ? i / 42 * 51 : 0)) + char(i < 252 ? i / 6 % 7 * 42 : 0)
            + char(i < 252 ? i % 6 * 51 : 0);
    constexpr int kClear = 256, kEnd = 257, kLiteralsPerClear = 250;
    for (int f = 0; f < frames; ++f) {
        const QImage frame = photoLike(width, height, quint32(3000 + f));
        QByteArray codes;
        quint32 bits = 0;
        int held = 0;
        const auto put = [&](int code) {
            bits |= quint32(code) << held;
            for (held += 9; held >= 8; held -= 8, bits >>= 8)
                codes += char(bits & 0xff);
        };
        put(kClear);
        for (int y = 0, n = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < width; ++x, ++n) {
                if (n == kLiteralsPerClear) {
                    put(kClear);
                    n = 0;
                }
                put(qRed(line[x]) * 6 / 256 * 42 + qGreen(line[x]) * 7 / 256 * 6 + qBlue(line[x]) * 6 / 256);
            }
        }
        put(kEnd);
        if (held > 0)
            codes += char(bits & 0xff);
        gif += QByteArray("\x21\xf9\x04\x04\x0a\x00\x00\x00", 8);   // a tenth of a second each
        gif += ',' + le16(0) + le16(0) + le16(width) + le16(height) + '\0' + '\x08';
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const qsizetype length = std::min<qsizetype>(255, codes.size() - at);
            gif += char(length) + codes.mid(at, length);
        }
        gif += '\0';
    }
    return writeFile(path, gif + ';');
}

// A photo-like JPEG of Qt's with `count` empty comment segments (FF FE 00 02) before its
// frame header, more than any writer makes.
int generateComments(const QString& path, int count)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!photoLike(640, 480, 4000).save(&buffer, "JPEG", 90))
        return 1;
    // SOF0 to SOF15, less DHT, JPG and DAC.
    const auto frameHeader = [](uchar code) {
        return code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
    };
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xff && !frameHeader(uchar(jpeg[at + 1])))
        at += 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]));
    if (at + 4 > jpeg.size() || uchar(jpeg[at]) != 0xff) {
        std::fprintf(stderr, "bench_convert: no frame header in Qt's JPEG\n");
        return 1;
    }
    QByteArray comments;
    comments.reserve(qsizetype(count) * 4);
    for (int i = 0; i < count; ++i)
        comments += QByteArray("\xff\xfe\x00\x02", 4);
    return writeFile(path, jpeg.insert(at, comments));
}

int generateProfiled(const QString& path, int width, int height)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!photoLike(width, height, 5000).save(&buffer, "JPEG", 90))
        return 1;
    const QByteArray profile = testsupport::iccSegments(colourtest::largeDisplayProfile(), 255);
    return writeFile(path, testsupport::withSegments(jpeg, profile));
}

// A little-endian TIFF file of `pages` 8 x 8 grey pages, uncompressed, one strip each.
int generateTiff(const QString& path, int pages)
{
    const auto le = [](quint64 value, int size) {
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes += char((value >> (8 * i)) & 0xff);
        return bytes;
    };
    constexpr int side = 8, entries = 9, pixels = side * side, ifdSize = 2 + entries * 12 + 4;
    QByteArray tiff = "II" + le(42, 2) + le(8, 4);
    for (int page = 0; page < pages; ++page) {
        const quint64 ifd = quint64(tiff.size()), data = ifd + ifdSize;
        const quint64 next = page + 1 < pages ? data + pixels : 0;
        const auto entry = [&](int tag, int type, quint64 value) {
            return le(tag, 2) + le(type, 2) + le(1, 4) + (type == 3 ? le(value, 2) + le(0, 2) : le(value, 4));
        };
        tiff += le(entries, 2);
        tiff += entry(256, 3, side) + entry(257, 3, side) + entry(258, 3, 8) + entry(259, 3, 1) + entry(262, 3, 1)
            + entry(273, 4, data) + entry(277, 3, 1) + entry(278, 3, side) + entry(279, 4, pixels);
        tiff += le(next, 4);
        tiff += QByteArray(pixels, char(page % 256));
    }
    return writeFile(path, tiff);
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

// A "Key:   123 kB" line of a /proc file, in kB; 0 when missing (the process has ended).
long procKb(const std::string& path, const char* key)
{
    std::ifstream in(path);
    std::string line;
    const size_t length = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, length, key) == 0)
            return std::atol(line.c_str() + length);
    return 0;
}

// The process and all its descendants: the tool servers and the child each one forks
// per job. A thread's children are listed under that thread.
void processTree(pid_t pid, std::vector<pid_t>& tree)
{
    tree.push_back(pid);
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir)
        return;
    std::vector<pid_t> children;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/children");
        long child = 0;
        while (in >> child)
            children.push_back(pid_t(child));
    }
    ::closedir(dir);
    for (pid_t child : children)
        processTree(child, tree);
}

// Samples the memory of the app and its workers every 50 ms on a thread of its own, so
// that a busy event loop does not hide a peak. The sum of VmRSS counts pages shared by a
// server and the job it forked once per process; the sum of PSS shares them out.
class MemorySampler {
public:
    MemorySampler() : m_thread([this] { run(); }) {}
    ~MemorySampler() { stop(); }
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    long peakRssKb = 0, peakPssKb = 0;
    int peakProcesses = 0;

private:
    void sample()
    {
        std::vector<pid_t> tree;
        processTree(::getpid(), tree);
        long rss = 0, pss = 0;
        for (pid_t pid : tree) {
            const std::string base = "/proc/" + std::to_string(pid);
            rss += procKb(base + "/status", "VmRSS:");
            pss += procKb(base + "/smaps_rollup", "Pss:");
        }
        peakRssKb = std::max(peakRssKb, rss);
        peakPssKb = std::max(peakPssKb, pss);
        peakProcesses = std::max(peakProcesses, int(tree.size()));
    }
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            sample();
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; });
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// A 10 ms timer on the event loop's thread that repaints the `painted` windows (a window
// is live only if it repaints; a hidden one paints nothing): how much later than asked
// each tick came,
// and for the latest tick how much of the wait the thread itself ran (near all of it:
// the app's own work held the loop; little: the thread waited, for the processor on a
// loaded machine or on a system call).
class LoopLateness : public QObject {
public:
    static constexpr int kIntervalMs = 10;
    explicit LoopLateness(const QList<QWidget*>& painted)
    {
        for (QWidget* window : painted)
            m_painted << window;
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (const QPointer<QWidget>& window : std::as_const(m_painted))
                if (window)
                    window->repaint();
            tick();
            ++ticks;
        });
        m_clock.start();
        m_lastCpu = threadCpuNs();
        m_timer.start();
    }
    void stop()
    {
        m_timer.stop();
        // The time since the last tick counts too: a loop blocked to the end never ticked.
        tick();
    }
    qint64 worstNs = 0;
    qint64 worstRanNs = 0;
    int over100 = 0;
    int ticks = 0;

private:
    static qint64 threadCpuNs()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed(), cpu = threadCpuNs();
        const qint64 late = now - m_last - qint64(kIntervalMs) * 1000000;
        if (late > worstNs) {
            worstNs = late;
            worstRanNs = cpu - m_lastCpu;
        }
        if (late > qint64(100) * 1000000)
            ++over100;
        m_last = now;
        m_lastCpu = cpu;
    }
    QList<QPointer<QWidget>> m_painted;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
};

enum class Workload { Png, Tiff, Jpeg, Resize, Rotate, XTiff, Mask, Crop, Stamp };

std::optional<Workload> workloadNamed(const QString& name)
{
    static constexpr std::pair<const char*, Workload> kNames[] = {
        {"png", Workload::Png},       {"tiff", Workload::Tiff},     {"jpeg", Workload::Jpeg},
        {"resize", Workload::Resize}, {"rotate", Workload::Rotate}, {"xtiff", Workload::XTiff},
        {"mask", Workload::Mask},     {"crop", Workload::Crop},     {"stamp", Workload::Stamp}};
    for (const auto& [text, workload] : kNames)
        if (name == QLatin1String(text))
            return workload;
    return std::nullopt;
}

// Sets the workload's tool as a user would: its page and tab, its own options, then
// "Else" with the outputs folder and no name suffix. Returns the tool.
const ToolRow& setUpTool(Window1& main, Workload workload, const QString& outputs)
{
    constexpr int kJpeg = 3, kPng = 6, kTiff = 10, kHighQuality = 3, kNoFlipping = 1;
    constexpr int kCropPng = 3, kTopLeft = 1, kEightBits = 2;
    const char letter = workload == Workload::Resize ? 'B' : workload == Workload::Rotate ? 'C'
                      : workload == Workload::XTiff ? 'J' : workload == Workload::Mask ? 'D'
                      : workload == Workload::Crop ? 'E' : 'A';
    const ToolRow& tool = Tools::byLetter(letter);
    if (!tool.onFirstPage())
        main.NextButton1_Action();
    (tool.onFirstPage() ? main.TabPanel1 : main.TabPanel2)->setCurrentIndex(tool.tab());
    switch (workload) {
    case Workload::Png:
    case Workload::Tiff:
    case Workload::Jpeg:
        main.PopupMenuA1->setCurrentIndex(workload == Workload::Png ? kPng : workload == Workload::Tiff ? kTiff : kJpeg);
        main.PopupMenuA2->setCurrentIndex(kHighQuality);
        main.SurfixFieldA1->setText(QString());
        break;
    case Workload::Resize:
        main.PopupMenuB1->setCurrentIndex(kPng);
        main.SurfixFieldB1->setText(QString());
        main.SizeFieldB1->setText(QStringLiteral("1000"));
        main.SizeFieldB2->setText(QStringLiteral("750"));
        break;
    case Workload::Rotate:
        main.PopupMenuC1->setCurrentIndex(kPng);
        main.PopupMenuC2->setCurrentIndex(kNoFlipping);
        main.SurfixFieldC1->setText(QString());
        main.RotateFieldC1->setText(QStringLiteral("90"));
        break;
    case Workload::XTiff:
        main.FolderFieldJ1->setText(QStringLiteral("Pages"));
        break;
    case Workload::Mask:
        main.SurfixFieldD1->setText(QString());
        break;
    case Workload::Crop:
        main.PopupMenuE1->setCurrentIndex(kCropPng);
        main.PopupMenuE2->setCurrentIndex(kTopLeft);
        main.PopupMenuE3->setCurrentIndex(kEightBits);
        main.SizeFieldE1->setText(QStringLiteral("640"));
        main.SizeFieldE2->setText(QStringLiteral("480"));
        main.SurfixFieldE1->setText(QString());
        break;
    case Workload::Stamp:
        break;
    }
    (main.*tool.radios)[2]->setChecked(true);
    main.*tool.saveItem = QDir(outputs).absolutePath();
    (main.*tool.destField)->setText(main.*tool.saveItem);
    (main.*tool.onTimer)();
    return tool;
}

// Opens the stamp tool as the toolbar does, types a complete stamp into its palette, opens
// the batch window with the palette's Export and sets it to JPEG into the outputs folder.
Window3c& setUpStamp(Window1& main, const QString& outputs)
{
    constexpr int kBottomRight = 4, kFirstColour = 1, kJpeg = 2;
    main.Toolbar1_Action(main.Toolbar1->ToolItemStamp);
    Window3b& palette = Window3b::instance();
    palette.LabelField1->setText(QStringLiteral("Tessarin"));
    palette.MarginField1->setText(QStringLiteral("40"));
    palette.MarginField2->setText(QStringLiteral("40"));
    palette.SizeField1->setText(QStringLiteral("96"));
    palette.FontMenu1->setCurrentIndex(std::max(1, palette.fontItem(QStringLiteral("DejaVu Sans"))));
    palette.PositionMenu1->setCurrentIndex(kBottomRight);
    palette.ColorMenu1->setCurrentIndex(kFirstColour);
    palette.Timer1_Action();
    palette.ExportButton1->click();
    Window3c& batch = Window3c::instance();
    batch.PopupMenuZ1->setCurrentIndex(kJpeg);
    batch.SurfixFieldZ1->setText(QString());
    batch.RadioButtonZ1[2]->setChecked(true);
    batch.SaveItemZ = QDir(outputs).absolutePath();
    batch.DestFieldZ1->setText(batch.SaveItemZ);
    batch.TimerZ1_Action();
    return batch;
}

// On a real window system a window draws only once the server has mapped it: the drop
// waits for that (5 s at most), so that the first ticks already repaint what is on screen.
void waitUntilExposed(QWidget* window)
{
    QElapsedTimer clock;
    clock.start();
    while (window->isVisible() && !(window->windowHandle() && window->windowHandle()->isExposed())
           && clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int drop(Workload workload, const QString& sources, const QString& outputs, bench::QuietDialogs& dialogs)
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
    QDir().mkpath(outputs);
    WindowP::instance().EditField2->setText(QStringLiteral("1"));
    main.MasterField1->setText(QStringLiteral("1"));
    DropCanvas* area = nullptr;
    bool ready = false;
    if (workload == Workload::Stamp) {
        Window3c& batch = setUpStamp(main, outputs);
        area = batch.CanvasZ1;
        ready = batch.ReadyFieldZ1->text() == QLatin1String("1");
    } else {
        const ToolRow& tool = setUpTool(main, workload, outputs);
        area = main.*tool.canvas;
        ready = (main.*tool.readyField)->text() == QLatin1String("1");
    }
    if (!ready) {
        std::fprintf(stderr, "bench_convert: the tool is not ready\n");
        return 1;
    }
    QList<QWidget*> painted{&main};
    if (area->window() != &main)
        painted << area->window();
    for (QWidget* window : std::as_const(painted))
        waitUntilExposed(window);

    QStringList files;
    const QDir in(sources);
    const QStringList kinds = workload == Workload::XTiff
        ? QStringList{QStringLiteral("*.tif"), QStringLiteral("*.tiff")}
        : QStringList{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                      QStringLiteral("*.gif"), QStringLiteral("*.psd"), QStringLiteral("*.pdf"),
                      QStringLiteral("*.tif"), QStringLiteral("*.tiff")};
    for (const QString& name : in.entryList(kinds, QDir::Files, QDir::Name))
        files << in.absoluteFilePath(name);
    const auto data = testsupport::fileDrag(files);

    MemorySampler memory;
    LoopLateness lateness(painted);
    const long appCpuBefore = cpuMs(RUSAGE_SELF);
    const testsupport::ThreadReads readBefore = testsupport::threadReads();
    QElapsedTimer clock;
    clock.start();
    testsupport::dropAndRun(area, *data);   // the batch runs within
    const qint64 elapsed = clock.elapsed();
    const testsupport::ThreadReads readAfter = testsupport::threadReads();
    const long appCpu = cpuMs(RUSAGE_SELF) - appCpuBefore;
    lateness.stop();
    memory.stop();

    const QString writtenIn = workload == Workload::XTiff ? QDir(outputs).filePath(QStringLiteral("Pages")) : outputs;
    const int written = int(QDir(writtenIn).entryList(QDir::Files).size());
    std::printf("budget_kb %lld\n", Jobs::memoryBudget() / 1024);
    std::printf("files %lld\nwritten %d\nbatch_ms %lld\nbatch_app_cpu_ms %ld\nbatch_tool_cpu_ms %ld\n"
                "peak_rss_kb %ld\npeak_pss_kb %ld\npeak_processes %d\napp_peak_rss_kb %ld\n"
                "loop_late_max_ms %.1f\nloop_late_max_ran_ms %.1f\nloop_late_over_100ms %d\nloop_ticks %d\n"
                "window_thread_read_bytes %lld\nwindow_thread_reads %lld\nmessages %lld\nbeeps %d\n",
                static_cast<long long>(files.size()), written, static_cast<long long>(elapsed), appCpu,
                cpuMs(RUSAGE_CHILDREN), memory.peakRssKb, memory.peakPssKb, memory.peakProcesses,
                peakKb(RUSAGE_SELF), double(lateness.worstNs) / 1e6, double(lateness.worstRanNs) / 1e6, lateness.over100, lateness.ticks,
                readBefore.bytes < 0 || readAfter.bytes < 0 ? -1LL : readAfter.bytes - readBefore.bytes,
                readBefore.calls < 0 || readAfter.calls < 0 ? -1LL : readAfter.calls - readBefore.calls,
                static_cast<long long>(dialogs.messages.size()), dialogs.beeps);
    for (const QString& m : dialogs.messages)
        std::printf("message %s\n", qPrintable(QString(m).replace(QLatin1Char('\n'), QLatin1String(" | "))));
    Startup::shutdownForTesting();
    return (workload == Workload::XTiff || written == files.size()) && dialogs.messages.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (args.size() >= 5 && args.size() <= 8 && args[0] == QLatin1String("generate")) {
        const QString kind = args.size() >= 6 ? args[5] : QStringLiteral("photo");
        const int quality = args.size() >= 7 ? args[6].toInt() : 90;
        const int grain = args.size() == 8 ? args[7].toInt() : 6;
        if (kind == QLatin1String("photo") || (kind == QLatin1String("icon") && args.size() == 6)) {
            QGuiApplication app(argc, argv);
            return generate(args[1], args[2].toInt(), args[3].toInt(), args[4].toInt(), kind == QLatin1String("icon"),
                            quality, grain);
        }
    }
    if (args.size() == 5 && args[0] == QLatin1String("generate-animation")) {
        QGuiApplication app(argc, argv);
        return generateAnimation(args[1], args[2].toInt(), args[3].toInt(), args[4].toInt());
    }
    if (args.size() == 3 && args[0] == QLatin1String("generate-comments")) {
        QGuiApplication app(argc, argv);
        return generateComments(args[1], args[2].toInt());
    }
    if (args.size() == 4 && args[0] == QLatin1String("generate-gif"))
        return generateGifs(args[1], args[2].toInt(), args[3].toInt());
    if (args.size() == 3 && args[0] == QLatin1String("generate-tiff"))
        return generateTiff(args[1], args[2].toInt());
    if (args.size() == 4 && args[0] == QLatin1String("generate-profiled")) {
        QGuiApplication app(argc, argv);
        return generateProfiled(args[1], args[2].toInt(), args[3].toInt());
    }
    if (args.size() == 3 && args[0] == QLatin1String("generate-pdf")) {
        QGuiApplication app(argc, argv);
        return writeFile(args[1], testsupport::pdfWithWrongStartxref(qsizetype(args[2].toInt()) << 20, {800, 600}));
    }
    if (args.size() == 3 && args[0] == QLatin1String("drop"))
        args.insert(1, QStringLiteral("png"));
    const auto workload = args.size() == 4 && args[0] == QLatin1String("drop") ? workloadNamed(args[1]) : std::nullopt;
    if (!workload) {
        std::fprintf(stderr, "usage: bench_convert generate FOLDER COUNT WIDTH HEIGHT [photo [QUALITY [GRAIN]]|icon]\n"
                             "       bench_convert generate-gif FOLDER COUNT SIDE\n"
                             "       bench_convert generate-animation FILE FRAMES WIDTH HEIGHT\n"
                             "       bench_convert generate-comments FILE COUNT\n"
                             "       bench_convert generate-tiff FILE PAGES\n"
                             "       bench_convert generate-profiled FILE WIDTH HEIGHT\n"
                             "       bench_convert generate-pdf FILE MEGABYTES\n"
                             "       bench_convert drop [png|tiff|jpeg|resize|rotate|xtiff|mask|crop|stamp]\n"
                             "           SOURCES OUTPUTS\n");
        return 2;
    }

    const bench::ThrowawayHome home(QStringLiteral("tessarin-bench-XXXXXX"));

    QApplication app(argc, argv);
    bench::QuietDialogs dialogs;
    platform::Dialogs::setInstance(&dialogs);
    const int result = drop(*workload, args[2], args[3], dialogs);
    platform::Dialogs::setInstance(nullptr);
    return result;
}
