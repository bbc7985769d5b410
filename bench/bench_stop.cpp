// How soon an export of the app's own encoders ends once its job is stopped: a picture of
// SIDE x SIDE (4000: 16 MP) exported as FORMAT on a thread of its own, stopped at points
// spread over its whole run; for each, the time from the stop to the export's return.
//
//   bench_stop time FORMAT ALPHA [SIDE [p3]]
//       FORMAT: psd or sgi; ALPHA 0 or 1; p3: the picture carries Display P3
//   bench_stop write FORMAT ALPHA SIDE FILE [p3]
//       the same picture written whole to FILE (to compare outputs between builds)
#include "platform/CommandRunner.h"
#include "platform/Pictures.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

QImage pattern(int side, bool alpha, bool p3)
{
    QImage image(side, side, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            row[x] = qRgba((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255, alpha ? (x + 2 * y) & 255 : 255);
    }
    if (p3)
        image.setColorSpace(QColorSpace::DisplayP3);
    return image;
}

platform::ExportFormat formatOf(const QByteArray& word)
{
    return word == "sgi" ? platform::ExportFormat::Sgi : platform::ExportFormat::Psd;
}

// Runs the export on a thread; stops it after `stopAfterMs` (< 0: never). Returns the
// milliseconds from the stop to its return (or the whole run's when never stopped).
double run(const QImage& picture, platform::ExportFormat format, const QString& path, int stopAfterMs)
{
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    QElapsedTimer clock;
    clock.start();
    std::thread work([&] {
        const platform::ThreadRunLimits limits(platform::RunLimits(platform::DefaultTimeLimitMs, &stop));
        QString why;
        platform::exportPicture(picture, format, path, 1024, {}, &why);
        ended = true;
    });
    qint64 stoppedAt = 0;
    if (stopAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
        stoppedAt = clock.nsecsElapsed();
        stop = true;
    }
    work.join();
    return double(clock.nsecsElapsed() - stoppedAt) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const bool alpha = args.at(3) == "1";
    const int side = args.size() > 4 ? args.at(4).toInt() : 4000;
    const platform::ExportFormat format = formatOf(args.at(2).toLatin1());
    if (args.at(1) == "write") {
        const QImage picture = pattern(side, alpha, args.size() > 6 && args.at(6) == "p3");
        QString why;
        const bool written = platform::exportPicture(picture, format, args.at(5), 1024, {}, &why);
        if (!written)
            std::fprintf(stderr, "%s\n", qPrintable(why));
        return written ? 0 : 1;
    }
    const QImage picture = pattern(side, alpha, args.size() > 5 && args.at(5) == "p3");
    const QString path = QStringLiteral("%1/bench_stop.%2").arg(QDir::tempPath(), args.at(2));
    const double whole = run(picture, format, path, -1);
    std::vector<double> ends;
    for (int tenth = 0; tenth < 10; ++tenth) {
        const int at = int(whole * (tenth + 0.5) / 10);
        ends.push_back(run(picture, format, path, at));
    }
    QFile::remove(path);
    std::printf("%s alpha=%d side=%d: whole %.0f ms; stop to end:", qPrintable(args.at(2)), int(alpha), side, whole);
    for (const double end : ends)
        std::printf(" %.0f", end);
    std::printf(" ms; most %.0f ms\n", *std::max_element(ends.begin(), ends.end()));
    return 0;
}
