// A batch's jobs on the real tools: several at once give the same outputs and the same
// failure message as one at a time, a worker that dies costs its own file only, and a
// window closed mid-batch leaves no temporary file and no half-written output.
#include "support/PictureFiles.h"
#include "support/RawNames.h"
#include "support/Drops.h"
#include "support/HangingTool.h"
#include "support/HeaderFixtures.h"
#include "support/PanelsSetup.h"
#include "support/ColourPictures.h"
#include "support/JpegMarkers.h"
#include "support/SecondProcess.h"

#include "app/AboutWindow.h"
#include "app/Toolbar1.h"
#include "app/Window2.h"
#include "platform/CommandRunner.h"
#include "platform/DroppedFiles.h"
#include "platform/FileBytes.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "preferences/WindowP.h"
#include "stamp/Window3c.h"
#include "tools/panels/Batch.h"
#include "tools/panels/Jobs.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <semaphore>
#include <thread>

#include <unistd.h>

using namespace testsupport;
using namespace panelstest;
using namespace colourtest;

Q_DECLARE_METATYPE(platform::ExportFormat)

namespace {

QString picturesFolder()
{
    return QDir(home()).filePath(QStringLiteral("pictures"));
}

// A picture with a pattern that tells its sides and corners apart.
QString picture(const QString& name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 3, QColor(250, 200, 40));
    painter.fillRect(width / 3, height / 2, width / 4, height / 5, QColor(200, 30, 60));
    painter.end();
    const QString path = QDir(picturesFolder()).filePath(name);
    QDir().mkpath(picturesFolder());
    if (!image.save(path))
        qFatal("cannot write a fixture");
    return path;
}

// A picture whose header reads well and whose pixels are cut off: our tool refuses it.
QString truncated(const QString& name)
{
    const QString path = picture(name, 400, 300);
    writeAll(path, readAll(path).left(300));
    return path;
}

// The shape of the cursor the app shows over all its windows; -1 for none of its own.
int cursorShape()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? int(cursor->shape()) : -1;
}

// Every file in a folder, hidden ones too, by name.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A job of a batch that writes `picture` to `output` as `format`.
Jobs::Job exportJob(const QImage& picture, platform::ExportFormat format, const QString& output)
{
    Jobs::Job job;
    job.source = output;
    job.memoryBytes = Jobs::jobMemory(picture.size(), "png");
    job.draw = [picture, format, output] {
        QString why;
        return platform::exportPicture(picture, format, output, 1024, {}, &why) ? QString() : why;
    };
    return job;
}

// A part of a window that paints a large picture scaled down smoothly: Qt's raster
// painting splits that work over its global thread pool and waits for the parts.
class LargePicture : public QWidget {
public:
    explicit LargePicture(QWidget* parent) : QWidget(parent), m_picture(4000, 3000, QImage::Format_RGB32)
    {
        m_picture.fill(QColor(30, 90, 160));
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_picture);
        ++paints;
    }

private:
    QImage m_picture;
};

} // namespace

class TestBatchJobs : public QObject {
    Q_OBJECT
private:
    Window1* main = nullptr;

    // Format (or the tool `letter` with the same controls), to `format` (a menu index),
    // into `folder`.
    void formatInto(int format, const QString& folder, QChar letter = u'A')
    {
        makeReady(letter);
        const QByteArray menu = (QStringLiteral("PopupMenu") + letter + u'1').toLatin1();
        choose(menu.constData(), format);
        const Tool t = tool(letter);
        t.radios[2]->setChecked(true);
        t.destField->setText(folder);
        *t.saveItem = folder;
        t.tick();
        QVERIFY(t.ready());
    }

    // Pushes `job` and, once it says it is held (`reached`), stops its batch as closing its
    // window does, lets it go on (`stopped`) and waits for its end; false when it was never
    // held.
    static bool stopOnceHeld(Jobs::Job job, QSemaphore& reached, QSemaphore& stopped)
    {
        Jobs::push(std::move(job));
        if (!reached.tryAcquire(1, patienceMs))
            return false;
        Batch::cancel();
        Jobs::stopAll();
        stopped.release();
        Jobs::waitForAll();
        return true;
    }

    // Shows what `shown` names, as the user opens it: Preferences, the stamp tool (its
    // viewer and palette), its batch window too, About, Get Info; a box is opened later.
    void showForQuit(const QString& shown)
    {
        if (shown.contains("Preferences"))
            main->PrefButton1_Action();
        if (shown.contains("stamp")) {
            main->Toolbar1_Action(main->Toolbar1->ToolItemHome);
            main->Toolbar1_Action(main->Toolbar1->ToolItemStamp);
        }
        if (shown.contains("stamp batch"))
            Window3c::showWindow();
        if (shown == "About")
            main->_HelpAbout_Action();
        if (shown == "Get Info")
            main->_FileInfo_Action();
    }

    // Says which windows are shown, then sends the signal.
    static void signalAsShown(int number)
    {
        QStringList windows;
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                windows << window->metaObject()->className();
        windows.sort();
        std::printf("shown at the signal: %s\n", qPrintable(windows.join(u' ')));
        std::fflush(stdout);
        ::kill(::getpid(), number);
    }

private slots:
    void init()
    {
        main = startPanels();
        main->Timer1_Action();
        QCOMPARE(main->MasterField1->text(), QString("1"));
        WindowP::instance().EditFieldA4->setText("1");
    }
    void cleanup()
    {
        Jobs::setStepWatcher(nullptr);
        platform::Paths::setToolFolder(QString());
        Jobs::setWorkerLimit(0);
        Jobs::setMemoryBudget(0);
        platform::setPictureMemoryLimit(0);
        stopPanels();
        main = nullptr;
        QVERIFY(!Batch::running());
    }

    void severalAtOnceWriteWhatOneAtATimeWrites()
    {
        const QStringList files = {
            picture("a.png", 300, 200), truncated("b.png"),        picture("c.png", 40, 640),
            picture("d.png", 1200, 90), truncated("e.png"),        picture("f.png", 64, 64),
            picture("g.png", 500, 500),
        };
        QMap<QString, QImage> written[2];
        QStringList messages[2];
        const int limits[2] = {1, 4};
        for (int run = 0; run < 2; ++run) {
            Jobs::setWorkerLimit(limits[run]);
            int most = 0;
            Jobs::setStepWatcher([&most](qint64) { most = std::max(most, Jobs::running()); });
            const QString out = folder(QStringLiteral("out%1").arg(run));
            formatInto(10, out);   // TIFF
            dialogs().clear();
            QVERIFY(dropFiles(main->CanvasA1, files));
            QVERIFY(!Batch::running());
            QVERIFY(most <= limits[run]);
            messages[run] = dialogs().messages;
            QCOMPARE(dialogs().sounds.size(), 1);
            for (const QString& name : filesIn(out)) {
                QImage image(QDir(out).filePath(name));
                QVERIFY2(!image.isNull(), qPrintable(name));
                written[run].insert(name, image);
            }
        }
        QCOMPARE(written[0].keys(), (QStringList{"a_x.tif", "c_x.tif", "d_x.tif", "f_x.tif", "g_x.tif"}));
        QCOMPARE(written[1].keys(), written[0].keys());
        for (const QString& name : written[0].keys())
            QVERIFY2(written[1].value(name) == written[0].value(name), qPrintable(name));
        // The failures in drop order, whichever job ended first.
        QCOMPARE(messages[1], messages[0]);
        QCOMPARE(messages[0].size(), 1);
        const QStringList lines = messages[0].first().split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.first(), QString("2 files could not be written:"));
        QVERIFY(lines.at(2).startsWith("b.png: "));
        QVERIFY(lines.at(3).startsWith("e.png: "));
    }

    void theWindowAnswersWhileJobsRun()
    {
        const QString out = folder("live");
        formatInto(4, out);   // JPEG 2000
        // An event posted when the first job starts is handled while that job runs.
        bool handledDuringJob = false;
        bool posted = false;
        Jobs::setStepWatcher([&](qint64) {
            if (std::exchange(posted, true))
                return;
            QTimer::singleShot(0, main, [&] {
                handledDuringJob = Jobs::running() > 0 && Batch::running();
            });
        });
        QVERIFY(dropFiles(main->CanvasA1, {picture("big.png", 2400, 2400)}));
        QVERIFY(handledDuringJob);
        QCOMPARE(filesIn(out), QStringList{"big_x.jp2"});
    }

    // The busy cursor shows over the app while its jobs run, and the normal one is back
    // once the last has ended, however the batch ends (a closed window: the last test);
    // before its failure message too.
    void theBusyCursorShowsWhileABatchRuns_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("done") << "done";
        QTest::newRow("failures") << "failures";
    }
    void theBusyCursorShowsWhileABatchRuns()
    {
        QFETCH(QString, ending);
        QVERIFY(!QGuiApplication::overrideCursor());
        const QStringList files = {picture("one.png", 300, 200), ending == "failures" ? truncated("two.png")
                                                                                      : picture("two.png", 200, 300)};
        formatInto(10, folder("cursor"));   // TIFF
        QList<int> whileRunning, atMessages;
        Jobs::setStepWatcher([&](qint64) { whileRunning << cursorShape(); });
        dialogs().onMessage = [&] { atMessages << cursorShape(); };
        QVERIFY(dropFiles(main->CanvasA1, files));
        QVERIFY(!whileRunning.isEmpty());
        QCOMPARE(whileRunning, QList<int>(whileRunning.size(), int(Qt::BusyCursor)));
        QVERIFY(!Batch::running());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(atMessages, ending == "failures" ? QList<int>{-1} : QList<int>());
    }

    void aDropNeverWritesOverItsOwnFiles()
    {
        // "a.png" with the suffix "_s" would become "a_s.png", itself a file of the drop;
        // "photo.png" and "photo.tif" both become "photo_s.png".
        const QString a = picture("a.png", 20, 20), aS = picture("a_s.png", 30, 30);
        const QString photo = picture("photo.png", 40, 40), photoTif = picture("photo.tif", 50, 50);
        const QByteArray aSBefore = readAll(aS);
        makeReady('A');
        choose("PopupMenuA1", 6);   // PNG
        setText("SurfixFieldA1", "_s");
        tool('A').tick();
        QVERIFY(dropFiles(main->CanvasA1, {a, aS, photo, photoTif}));
        QCOMPARE(readAll(aS), aSBefore);
        QCOMPARE(QImage(QDir(picturesFolder()).filePath("a_s_s.png")).size(), QSize(30, 30));
        QCOMPARE(QImage(QDir(picturesFolder()).filePath("photo_s.png")).size(), QSize(40, 40));
        QCOMPARE(dialogs().messages,
                 QStringList{"2 files could not be written:\n\na.png: would overwrite another dropped file\n"
                             "photo.tif: another file of this batch has the same output name"});
        // Files from before the batch are replaced as ever.
        dialogs().clear();
        QVERIFY(dropFiles(main->CanvasA1, {photoTif}));
        QCOMPARE(QImage(QDir(picturesFolder()).filePath("photo_s.png")).size(), QSize(50, 50));
        QVERIFY(dialogs().messages.isEmpty());
    }

    void aJobPastItsTimeLimitEndsAndLeavesNothing()
    {
        const QString out = folder("late");
        const QString source = picture("slow.png", 2400, 2400);
        const QString output = QDir(out).filePath("slow.jp2");
        QVERIFY(Batch::begin());
        Batch::nextFile();
        Jobs::Job job;
        job.source = source;
        job.steps = {{"sips", {"-s", "format", "jp2", source, "--out", output}, output, 100}};
        job.memoryBytes = Jobs::jobMemory(QSize(2400, 2400), "jp2");
        bool done = false;
        job.done = [&done] { done = true; };
        Jobs::push(std::move(job));
        Jobs::waitForAll();
        QVERIFY(!done);
        QCOMPARE(Batch::failures(),
                 QStringList{"slow.png: the conversion took longer than 100 milliseconds, the most it may take"});
        Batch::end();
        QTRY_VERIFY_WITH_TIMEOUT(filesIn(out).isEmpty(), 60000);
    }

    // A step is given time by its job's estimate, ample for the slowest ordinary job, but
    // what a file declares never buys more than ten minutes.
    void aStepsTimeLimitHasACap_data()
    {
        QTest::addColumn<qint64>("memory");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        const int minute = 60000;
        QTest::newRow("small picture") << Jobs::jobMemory(QSize(640, 480), "png") << 2 * minute << 2 * minute + 5000;
        // It takes about a minute.
        QTest::newRow("48 MP photo turned 45 degrees to PICT")
            << Jobs::jobMemory(QSize(8000, 6000), "pict", {}, 45) << 5 * minute << 10 * minute;
        QTest::newRow("20000 x 20000 declared") << Jobs::jobMemory(QSize(20000, 20000), "png") << 10 * minute
                                                << 10 * minute;
        QTest::newRow("the most a number holds") << std::numeric_limits<qint64>::max() << 10 * minute << 10 * minute;
    }
    void aStepsTimeLimitHasACap()
    {
        QFETCH(qint64, memory);
        QFETCH(int, least);
        QFETCH(int, most);
        const int limit = Jobs::timeLimit(memory);
        QVERIFY2(limit >= least && limit <= most, qPrintable(QString::number(limit)));
        QCOMPARE(Jobs::MostTimeLimitMs, 10 * 60000);
    }

    // A repaint never waits for the jobs that draw, nor their pictures' conversions for
    // the threads painting uses, with a job on every core. First the jobs hold their
    // threads: a repaint that splits its scaling over Qt's global pool still comes back.
    // Then every other thread of that pool is taken, as a long paint would take them, and
    // each job converts a grey picture to RGB, which Qt splits over that pool unless it
    // runs whole in the job's own thread. A watchdog lets everything go after a minute,
    // which only a repaint or a conversion that waits lets come first.
    void aRepaintNeverWaitsForTheJobsThatDraw()
    {
        const int cores = std::max(1, QThread::idealThreadCount());
        Jobs::setWorkerLimit(cores);
        auto* large = new LargePicture(main);
        large->setGeometry(0, 0, 320, 240);
        large->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QThreadPool* pool = QThreadPool::globalInstance();
        QSemaphore started, gate, taken, letPaintingGo;
        std::binary_semaphore finished{0};
        std::atomic<bool> watchdogLetGo{false};
        std::thread watchdog([&] {
            if (!finished.try_acquire_for(std::chrono::seconds(60)))
                watchdogLetGo = true;
            gate.release(cores);
            letPaintingGo.release(1000);
        });
        QVERIFY(Batch::begin());
        const auto letGo = qScopeGuard([&] {
            finished.release();
            watchdog.join();
            Jobs::waitForAll();
            pool->waitForDone();
            Batch::end();
            delete large;
        });
        std::atomic<int> converted{0};
        for (int i = 0; i < cores; ++i) {
            Batch::nextFile();
            Jobs::Job job;
            job.source = QStringLiteral("job%1").arg(i);
            job.memoryBytes = 1;
            job.draw = [&started, &gate, &converted] {
                started.release();
                gate.acquire();
                QImage grey(2000, 2000, QImage::Format_Grayscale8);
                grey.fill(128);
                if (grey.convertToFormat(QImage::Format_RGB32).pixel(1999, 1999) == qRgb(128, 128, 128))
                    ++converted;
                return QString();
            };
            Jobs::push(std::move(job));
        }
        QVERIFY(started.tryAcquire(cores, patienceMs));
        QCOMPARE(Jobs::running(), cores);
        const int paints = large->paints;
        main->repaint();
        QVERIFY2(!watchdogLetGo, "the repaint waited for the jobs");
        QVERIFY(large->paints > paints);

        const int free = pool->maxThreadCount() - pool->activeThreadCount();
        QVERIFY(free > 0);
        for (int i = 0; i < free; ++i)
            pool->start([&taken, &letPaintingGo] {
                taken.release();
                letPaintingGo.acquire();
            });
        QVERIFY(taken.tryAcquire(free, patienceMs));
        gate.release(cores);
        Jobs::waitForAll();
        QVERIFY2(!watchdogLetGo, "a job's conversion waited for the threads painting uses");
        QCOMPARE(converted.load(), cores);
        letPaintingGo.release(free);
    }

    // The app's own decode through our sips (a PSD for a row the app draws) ends with its
    // job: when the batch is stopped, or past the time limit it runs within. The job fails
    // saying so, the tool is ended, and nothing is written.
    void theAppsOwnDecodeEndsWithItsJob_data()
    {
        QTest::addColumn<int>("limitMs");   // 0: the job's own
        QTest::addColumn<QString>("why");
        QTest::newRow("batch stopped") << 0 << "The conversion was stopped";
        QTest::newRow("past its time limit") << 300
                                             << "the conversion took longer than 300 milliseconds, the most it may take";
    }
    void theAppsOwnDecodeEndsWithItsJob()
    {
        QFETCH(int, limitMs);
        QFETCH(QString, why);
        QDir().mkpath(picturesFolder());
        const QString psd = QDir(picturesFolder()).filePath("hangs.psd");
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(platform::exportPicture(image, platform::ExportFormat::Psd, psd));
        const QString tools = folder("tools");
        const QString sips = hangingTool(tools, "sips");
        QVERIFY(!sips.isEmpty());
        platform::Paths::setToolFolder(tools);
        const QString out = folder("decoded");
        const QString output = QDir(out).filePath("hangs.png");
        QVERIFY(Batch::begin());
        Batch::nextFile();
        Jobs::Job job;
        job.source = psd;
        job.memoryBytes = Jobs::jobMemory(image.size(), "png");
        job.draw = [psd, output, limitMs] {
            std::optional<platform::ThreadRunLimits> within;
            if (limitMs > 0)
                within.emplace(platform::RunLimits{limitMs, platform::threadRunLimits().stop});
            QString why;
            const QImage picture = platform::readPicture(psd, &why);
            if (picture.isNull())
                return why;
            return platform::exportPicture(picture, platform::ExportFormat::Png, output) ? QString() : QString("?");
        };
        Jobs::push(std::move(job));
        if (limitMs == 0) {
            QTRY_VERIFY_WITH_TIMEOUT(hangingToolProcess(sips) > 0, patienceMs);
            Batch::cancel();
            Jobs::stopAll();
        }
        Jobs::waitForAll();
        QCOMPARE(Batch::failures(), QStringList{"hangs.psd: " + why});
        Batch::end();
        QVERIFY(filesIn(out).isEmpty());
        if (limitMs == 0)
            QVERIFY(processGone(hangingToolProcess(sips)));
    }

    // A job that draws and is stopped writes nothing: stopped as the app's own decoder
    // starts on the picture, its reads fail and the decode ends; stopped once it has
    // decoded, its output is not written; stopped while the JPEG encoder runs, the encoder
    // ends before its next row.
    void aStoppedDrawJobWritesNothing_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("while it decodes") << "decode";
        QTest::newRow("before it writes") << "write";
        QTest::newRow("while it encodes") << "encode";
    }
    void aStoppedDrawJobWritesNothing()
    {
        QFETCH(QString, when);
        QDir().mkpath(picturesFolder());
        const QString jpeg = QDir(picturesFolder()).filePath("stopped.jpg");
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::darkYellow);
        QVERIFY(image.save(jpeg, "JPEG"));
        const QString out = folder("stopped");
        const bool encode = when == "encode";
        const QString output = QDir(out).filePath(encode ? "stopped.jpg" : "stopped.png");
        QSemaphore reached, stopped;
        std::atomic<bool> once{false};
        const auto holdUntilStopped = [&reached, &stopped] {
            reached.release();
            stopped.acquire();
        };
        if (when == "decode")
            platform::setFileBytesOpenedHookForTesting([&](const QString& path) {
                if (path == jpeg && !once.exchange(true))
                    holdUntilStopped();
            });
        const auto noHook = qScopeGuard([] { platform::setFileBytesOpenedHookForTesting(nullptr); });
        // The rows the encoder began, the stop coming at the middle one.
        constexpr int stopAt = 100;
        std::atomic<int> lastRow{-1};
        if (encode)
            platform::setEncodeRowHookForTesting([&](int row) {
                lastRow = row;
                if (row == stopAt)
                    holdUntilStopped();
            });
        const auto noRowHook = qScopeGuard([] { platform::setEncodeRowHookForTesting(nullptr); });
        QVERIFY(Batch::begin());
        Batch::nextFile();
        Jobs::Job job;
        job.source = jpeg;
        job.memoryBytes = Jobs::jobMemory(image.size(), "png");
        job.draw = [&, when, encode]() -> QString {
            QString why;
            const QImage picture = platform::readPicture(jpeg, &why);
            if (picture.isNull())
                return why;
            if (when == "decode")
                return QStringLiteral("the decode went on after the stop");
            if (when == "write")
                holdUntilStopped();
            return platform::exportPicture(picture, encode ? platform::ExportFormat::Jpeg : platform::ExportFormat::Png,
                                           output, 1024, jpeg, &why) ? QString() : why;
        };
        QVERIFY(stopOnceHeld(std::move(job), reached, stopped));
        QCOMPARE(Batch::failures(), QStringList{"stopped.jpg: The conversion was stopped"});
        Batch::end();
        QVERIFY(filesIn(out).isEmpty());
        if (encode)
            QCOMPARE(lastRow.load(), stopAt);
    }

    // A job's reads share the job's one clock: a second file opened past the job's limit
    // fails at once, whether Qt's reader or our sips would read it, and names the job's
    // whole limit.
    void aJobsReadsShareOneClock_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("read by Qt") << "second.jpg";
        QTest::newRow("read by our sips") << "second.psd";
    }
    void aJobsReadsShareOneClock()
    {
        QFETCH(QString, second);
        constexpr int limitMs = 3000;
        QDir().mkpath(picturesFolder());
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString first = QDir(picturesFolder()).filePath("first.jpg");
        const QString next = QDir(picturesFolder()).filePath(second);
        QVERIFY(image.save(first, "JPEG"));
        QVERIFY(platform::exportPicture(image, second.endsWith(".psd") ? platform::ExportFormat::Psd
                                                                       : platform::ExportFormat::Jpeg, next));
        QVERIFY(Batch::begin());
        Batch::nextFile();
        Jobs::Job job;
        job.source = next;
        job.memoryBytes = Jobs::jobMemory(image.size(), "png");
        job.draw = [first, next] {
            // A shorter limit on the job's own clock, which started with the job.
            const platform::RunLimits own = platform::threadRunLimits();
            const platform::ThreadRunLimits within({limitMs, own.stop, own.started});
            // However long the first read takes on a busy machine, it counts on the same clock.
            QString why;
            platform::readPicture(first, &why);
            // What is left of the limit passes before the second file is opened.
            while (!platform::threadRunLimits().expired())
                QThread::msleep(unsigned(platform::threadRunLimits().remainingMs() + 1));
            return platform::readPicture(next, &why).isNull() ? why : QStringLiteral("the second read worked");
        };
        Jobs::push(std::move(job));
        Jobs::waitForAll();
        QCOMPARE(Batch::failures(),
                 QStringList{second + ": the conversion took longer than 3 seconds, the most it may take"});
        Batch::end();
    }

    // Quit while a job's read never returns (a network folder that stopped answering), the
    // read that finds a dropped PDF's size off the window's thread while the drop waits for
    // it, or Get Info's read of a dropped PDF's facts: the process still ends, having written nothing, and takes away the folder of
    // links it read a file named in other bytes through. Run in a process of its own
    // (quitWithAReadHeldInASecondProcess), whose end is what is watched.
    void quitEndsWithAReadThatNeverReturns_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("a job's read") << "job";
        QTest::newRow("the read of a drop's size") << "size";
        QTest::newRow("Get Info's read") << "info";
    }
    void quitEndsWithAReadThatNeverReturns()
    {
        QFETCH(QString, held);
        QDir().mkpath(picturesFolder());
        const bool size = held != "job";
        const QByteArray raw = QFile::encodeName(picturesFolder()) + (size ? "/held\xFF.pdf" : "/held\xFF.png");
        if (size)
            QVERIFY(writeRaw(raw, pdfWithWrongStartxref(1024)));
        else
            QVERIFY(writeRawPicture(raw, QImage(300, 200, QImage::Format_RGB32)));
        // Qt cannot name it to remove it with the test's folder.
        const auto removed = qScopeGuard([raw] { removeRaw(raw); });
        const QString out = folder("held");
        const QString temp = folder("held-temp");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSARIN_TEST_HELD_PICTURE", QString::fromLatin1(raw.toPercentEncoding("/")));
        environment.insert("TESSARIN_TEST_HELD_OUTPUT", out);
        environment.insert("TESSARIN_TEST_HELD_READ", held);
        // What the run leaves as it ends at once goes with this test's own folder.
        environment.insert("TMPDIR", temp);
        const SecondRun run = runInSecondProcess("quitWithAReadHeldInASecondProcess", environment, 4 * patienceMs);
        const QByteArray& said = run.said;
        QVERIFY2(run.ended, said.constData());
        QVERIFY2(said.contains("read held at quit\n"), said.constData());
        const qsizetype at = said.indexOf("link folder: ");
        QVERIFY2(at >= 0, said.constData());
        const QByteArray links = said.mid(at + 13, said.indexOf('\n', at) - at - 13);
        QVERIFY(links.startsWith(QFile::encodeName(temp) + "/tessarin"));
        QVERIFY2(!QFileInfo::exists(QFile::decodeName(links)), links.constData());
        QVERIFY2(said.contains("PASS   : TestBatchJobs::quitWithAReadHeldInASecondProcess()"), said.constData());
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(filesIn(out).isEmpty());
    }

    // For the test above: a job whose read never returns, and the application quitting as
    // the menu's Quit does while its batch runs; or a drop on Format that waits for a size
    // read off the window's thread that never returns, and Quit meanwhile; or such a read
    // of Get Info's.
    void quitWithAReadHeldInASecondProcess()
    {
        const QByteArray raw = qgetenv("TESSARIN_TEST_HELD_PICTURE");
        const QString out = qEnvironmentVariable("TESSARIN_TEST_HELD_OUTPUT");
        if (raw.isEmpty() || out.isEmpty())
            QSKIP("only run by the test that starts a process of its own");
        const QString read = qEnvironmentVariable("TESSARIN_TEST_HELD_READ");
        const bool size = read == "size", info = read == "info";
        // Reached through a link of this run, as a dropped file of that name is.
        const QString jpeg = platform::DroppedFiles::path(QUrl(QString::fromLatin1("file://" + raw)));
        // /proc/<pid>/fd/<folder>/<place>/<name>, the folder's descriptor a link to it.
        const QString reach = QFileInfo(QFileInfo(jpeg).path()).path();
        std::printf("link folder: %s\n", QFile::encodeName(QFileInfo(reach).symLinkTarget()).constData());
        static QSemaphore reached, never;
        // The drop reaches the file through a link of its own.
        platform::setFileBytesOpenedHookForTesting([jpeg, size, info](const QString& path) {
            if ((size || info ? QFileInfo(path).fileName() != QFileInfo(jpeg).fileName() : path != jpeg)
                || QThread::currentThread() == QCoreApplication::instance()->thread())
                return;
            reached.release();
            // Quit: the event loop ends, and with it the drop's wait.
            if (size)
                QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            never.acquire();
        });
        if (info) {
            // Get Info's drop: the window's thread leaves the PDF's facts to another and
            // goes on; the application quits while that read is held.
            Window2& getInfo = Window2::instance();
            QVERIFY(sendDrop(getInfo.Canvas1, *rawFileDrag({QByteArray::fromPercentEncoding(raw)})));
            QVERIFY(getInfo.isReading());
            QVERIFY(reached.tryAcquire(1, patienceMs));
            std::printf("read held at quit\n");
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            QVERIFY(!Batch::running());
            return;
        }
        if (size) {
            formatInto(6, out);
            QVERIFY(dropAndRun(main->CanvasA1, *rawFileDrag({QByteArray::fromPercentEncoding(raw)})));
            QVERIFY(reached.tryAcquire(1, 0));
            std::printf("read held at quit\n");
            std::fflush(stdout);
            QVERIFY(!Batch::running());
            QCOMPARE(Jobs::running(), 0);
            return;
        }
        QVERIFY(Batch::begin());
        Batch::nextFile();
        Jobs::Job job;
        job.source = jpeg;
        job.memoryBytes = Jobs::jobMemory(QSize(300, 200), "png");
        job.draw = [jpeg, out] {
            QString why;
            const QImage picture = platform::readPicture(jpeg, &why);
            return picture.isNull() ? why
                : platform::exportPicture(picture, platform::ExportFormat::Jpeg, QDir(out).filePath("held.jpg"), 1024,
                                          jpeg, &why) ? QString() : why;
        };
        Jobs::push(std::move(job));
        QVERIFY(reached.tryAcquire(1, patienceMs));
        std::printf("read held at quit\n");
        std::fflush(stdout);
        // Quit: the event loop ends, the batch is stopped and its window goes.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        Batch::cancel();
        Jobs::stopAll();
        Batch::end();
        QCOMPARE(Jobs::running(), 1);
    }

    // Quit while a job writes its output into a folder where files cannot be made without
    // a name (FAT, NFS: O_TMPFILE refused), so that it is written under a temporary name:
    // stopped, the write fails and the job ends within the application's wait for its
    // work; where the write never returns, the process ends without it. Either way no file
    // is left, not even the temporary one. The ending signals of a logout, a shutdown or
    // a terminal are that Quit, preferences saved, whatever window is shown (none of them
    // takes the quit's close for its own Close), and so is Qt's exit() when the display
    // goes, with the job's thread still held in its write. Run in a process of its own
    // (quitWithAWriteHeldInASecondProcess), which says how it ended.
    void quitLeavesNoUnfinishedOutput_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("quit");   // File > Quit, a signal, or exit()
        QTest::addColumn<QByteArray>("end");
        // What is in view as the signal comes (see showForQuit); the windows shown then.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("windows");
        // The first line at exit(), the second at std::quick_exit.
        const QByteArray done("ended with its work done\n"), atOnce("ended at once\n");
        QTest::newRow("the write ends with the stop") << "until stopped" << "png" << "Quit" << done << "" << QByteArray();
        QTest::newRow("the write never returns") << "forever" << "png" << "Quit" << atOnce << "" << QByteArray();
        // ImageMagick keeps the pixels it encodes in a file of its own (as it does a large
        // picture's): that goes too.
        QTest::newRow("ImageMagick's write never returns") << "forever" << "psd" << "Quit" << atOnce << ""
                                                           << QByteArray();
        QTest::newRow("SIGTERM, the write ends with the stop") << "until stopped" << "png" << "SIGTERM" << done << ""
                                                               << QByteArray("Window1");
        QTest::newRow("SIGHUP, the write ends with the stop") << "until stopped" << "png" << "SIGHUP" << done << ""
                                                              << QByteArray("Window1");
        QTest::newRow("SIGINT, ImageMagick's write never returns") << "forever" << "psd" << "SIGINT" << atOnce << ""
                                                                   << QByteArray("Window1");
        QTest::newRow("exit(), ImageMagick's write never returns") << "forever" << "psd" << "exit" << done << ""
                                                                   << QByteArray();
        QTest::newRow("SIGTERM, Preferences shown") << "until stopped" << "png" << "SIGTERM" << done << "Preferences"
                                                    << QByteArray("WindowP");
        QTest::newRow("SIGHUP, a message box open over Preferences")
            << "until stopped" << "png" << "SIGHUP" << done << "Preferences, box" << QByteArray("QMessageBox WindowP");
        QTest::newRow("SIGINT, the stamp tool shown") << "until stopped" << "png" << "SIGINT" << done << "stamp"
                                                      << QByteArray("Window3a Window3b");
        QTest::newRow("SIGTERM, the stamp's batch window shown")
            << "until stopped" << "png" << "SIGTERM" << done << "stamp batch" << QByteArray("Window3a Window3b Window3c");
        QTest::newRow("SIGHUP, About shown") << "until stopped" << "png" << "SIGHUP" << done << "About"
                                             << QByteArray("AboutWindow Window1");
        QTest::newRow("SIGINT, Get Info shown") << "until stopped" << "png" << "SIGINT" << done << "Get Info"
                                                << QByteArray("Window1 Window2");
        QTest::newRow("SIGTERM, a message box open") << "until stopped" << "png" << "SIGTERM" << done << "box"
                                                     << QByteArray("QMessageBox Window1");
    }
    void quitLeavesNoUnfinishedOutput()
    {
        QFETCH(QString, hold);
        QFETCH(QString, format);
        QFETCH(QString, quit);
        QFETCH(QByteArray, end);
        QFETCH(QString, shown);
        QFETCH(QByteArray, windows);
        const QString out = folder("held-write");
        const QString temp = folder("held-write-temp");
        const QString refused = QDir(home()).filePath("held-write.refused");
        QFile::remove(refused);
        QProcessEnvironment environment = shimEnvironment("tmpfile", refused);
        environment.insert("TESSARIN_TEST_HELD_OUTPUT", out);
        environment.insert("TESSARIN_TEST_HOLD", hold);
        environment.insert("TESSARIN_TEST_HELD_FORMAT", format);
        environment.insert("TESSARIN_TEST_QUIT", quit);
        environment.insert("TESSARIN_TEST_SHOWN", shown);
        environment.insert("MAGICK_MEMORY_LIMIT", "0");
        environment.insert("MAGICK_MAP_LIMIT", "0");
        environment.insert("TMPDIR", temp);
        const SecondRun run = runInSecondProcess("quitWithAWriteHeldInASecondProcess", environment, 4 * patienceMs);
        QVERIFY2(run.ended, run.said.constData());
        // Held in its write, the output was in the folder under its temporary name, and
        // ImageMagick's pixels in a file of theirs.
        QVERIFY2(run.said.contains("held with .tessarin-"), run.said.constData());
        QVERIFY2(format != "psd" || run.said.contains(" magick-"), run.said.constData());
        QVERIFY2(!quit.startsWith("SIG") || run.said.contains("quit on " + quit.toLatin1() + ", preferences saved\n"),
                 run.said.constData());
        QVERIFY2(!quit.startsWith("SIG") || run.said.contains("shown at the signal: " + windows + "\n"),
                 run.said.constData());
        if (quit != "exit")
            QVERIFY2(run.said.contains("PASS   : TestBatchJobs::quitWithAWriteHeldInASecondProcess()"),
                     run.said.constData());
        QVERIFY2(run.said.endsWith(end), run.said.constData());
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, quit == "exit" ? 1 : 0);
        QCOMPARE(filesIn(out), QStringList());
        QCOMPARE(filesIn(temp).filter(QRegularExpression("^magick-")), QStringList());
        QVERIFY(readAll(refused).contains("O_TMPFILE"));
    }

    // For the test above: a job held in its output's first write as the application quits
    // as the menu's Quit does while its batch runs, or is sent an ending signal, or ends
    // by exit() as Qt's display connection does when it breaks; the write goes on once the
    // batch is stopped, or never.
    void quitWithAWriteHeldInASecondProcess()
    {
        const QString out = qEnvironmentVariable("TESSARIN_TEST_HELD_OUTPUT");
        const QString hold = qEnvironmentVariable("TESSARIN_TEST_HOLD");
        const bool psd = qEnvironmentVariable("TESSARIN_TEST_HELD_FORMAT") == "psd";
        const QString quit = qEnvironmentVariable("TESSARIN_TEST_QUIT");
        if (out.isEmpty() || hold.isEmpty())
            QSKIP("only run by the test that starts a process of its own");
        // After its work, or at once without it (PixelThreads::waitAtEnd), after the ends
        // registered later have run.
        std::atexit([] {
            std::printf("ended with its work done\n");
            std::fflush(stdout);
        });
        std::at_quick_exit([] {
            std::printf("ended at once\n");
            std::fflush(stdout);
        });
        // Never destroyed: at exit() the job's thread still waits on them.
        static QSemaphore& reached = *new QSemaphore, &stopped = *new QSemaphore, &never = *new QSemaphore;
        static std::atomic<int> writes{0};
        platform::setOutputWriteHookForTesting([out] {
            // An encoder that wrote on after the stop would be held here for good.
            if (++writes > 1)
                never.acquire();
            std::printf("held with %s\n", qPrintable(filesIn(out).join(u' ')));
            std::printf("temporary files: %s\n", qPrintable(filesIn(QDir::tempPath()).join(u' ')));
            std::fflush(stdout);
            reached.release();
            stopped.acquire();
        });
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkMagenta);
        QVERIFY(Batch::begin());
        Batch::nextFile();
        Jobs::push(psd ? exportJob(picture, platform::ExportFormat::Psd, QDir(out).filePath("held.psd"))
                       : exportJob(picture, platform::ExportFormat::Png, QDir(out).filePath("held.png")));
        QVERIFY(reached.tryAcquire(1, patienceMs));
        if (quit == "exit")
            std::exit(1);
        if (quit.startsWith("SIG")) {
            const int number = quit == "SIGTERM" ? SIGTERM : quit == "SIGHUP" ? SIGHUP : SIGINT;
            const QString shown = qEnvironmentVariable("TESSARIN_TEST_SHOWN");
            QVERIFY(QFile::remove(preferencesFile()));
            showForQuit(shown);
            // The signal comes on the event loop, with a message box of the system's open
            // (its own loop) where asked.
            QMetaObject::invokeMethod(
                qApp,
                [number, box = shown.contains("box")] {
                    if (!box) {
                        signalAsShown(number);
                        return;
                    }
                    QMetaObject::invokeMethod(qApp, [number] { signalAsShown(number); }, Qt::QueuedConnection);
                    platform::Dialogs::setInstance(nullptr);
                    platform::Dialogs::instance().messageBox("Open as the run ends.");
                    platform::Dialogs::setInstance(&dialogs());
                },
                Qt::QueuedConnection);
            // Taken on the event loop as the menu's Quit: every window closes, none as its
            // own Close, which stops the batch, and the preferences are saved.
            QTRY_VERIFY_WITH_TIMEOUT(App::instance()->quitRequested(), patienceMs);
            for (const QWidget* window : QApplication::topLevelWidgets())
                QVERIFY2(!window->isVisible(), window->metaObject()->className());
            // The quit went through: the run's event loop has ended, and no loop runs now.
            QEventLoop loop;
            QMetaObject::invokeMethod(&loop, [&loop] { loop.exit(1); }, Qt::QueuedConnection);
            QCOMPARE(loop.exec(), -1);
            QVERIFY(QFileInfo::exists(preferencesFile()));
            std::printf("quit on %s, preferences saved\n", qPrintable(quit));
            std::fflush(stdout);
        } else {
            // Quit: the event loop ends, the batch is stopped and its window goes.
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            Batch::cancel();
            Jobs::stopAll();
        }
        if (hold == "until stopped")
            stopped.release();
        Batch::end();
    }

    // A job stopped while it writes its output, whatever the format: the write fails with
    // the stop and the encoder ends there (ImageMagick's after a few writes more, never one
    // a row: the picture is 2000 rows high), its unfinished file goes and the batch names
    // the stop.
    void aJobStoppedInItsWriteLeavesNothing_data()
    {
        QTest::addColumn<platform::ExportFormat>("format");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<int>("mostWritesAfter");
        QTest::newRow("bmp") << platform::ExportFormat::Bmp << false << 0;
        QTest::newRow("jpeg") << platform::ExportFormat::Jpeg << false << 0;
        QTest::newRow("png") << platform::ExportFormat::Png << false << 0;
        QTest::newRow("psd") << platform::ExportFormat::Psd << false << 16;
        QTest::newRow("psd with transparency") << platform::ExportFormat::Psd << true << 16;
        QTest::newRow("sgi") << platform::ExportFormat::Sgi << false << 16;
        QTest::newRow("tga") << platform::ExportFormat::Tga << false << 0;
    }
    void aJobStoppedInItsWriteLeavesNothing()
    {
        QFETCH(platform::ExportFormat, format);
        QFETCH(bool, alpha);
        QFETCH(int, mostWritesAfter);
        const QString out = folder("stopped-write");
        QSemaphore reached, stopped;
        std::atomic<int> writes{0};
        platform::setOutputWriteHookForTesting([&] {
            if (++writes > 1)
                return;
            reached.release();
            stopped.acquire();
        });
        const auto noHook = qScopeGuard([] { platform::setOutputWriteHookForTesting(nullptr); });
        QImage picture(64, 2000, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgba(x * 4, y % 256, (x + y) % 256, alpha ? (x * y) % 256 : 255));
        QVERIFY(Batch::begin());
        Batch::nextFile();
        QVERIFY(stopOnceHeld(exportJob(picture, format, QDir(out).filePath("stopped")), reached, stopped));
        QCOMPARE(Batch::failures(), QStringList{"stopped: The conversion was stopped"});
        Batch::end();
        QCOMPARE(filesIn(out), QStringList());
        QVERIFY2(writes - 1 <= mostWritesAfter, qPrintable(QString::number(writes - 1)));
    }

    void aTightMemoryBudgetRunsOneJobAtATime()
    {
        Jobs::setWorkerLimit(4);
        Jobs::setMemoryBudget(1);
        int most = 0;
        Jobs::setStepWatcher([&most](qint64) { most = std::max(most, Jobs::running()); });
        const QString out = folder("budget");
        formatInto(6, out);   // PNG
        QVERIFY(dropFiles(main->CanvasA1, {picture("a.png", 80, 60), picture("b.png", 80, 60), picture("c.png", 80, 60)}));
        QCOMPARE(most, 1);
        QCOMPARE(filesIn(out), (QStringList{"a_x.png", "b_x.png", "c_x.png"}));
        QVERIFY(dialogs().messages.isEmpty());
    }

    // A job that needs more than the batch's whole budget runs alone, given what it needs:
    // its picture is written, and so are the others. A GIF is reserved for by its largest
    // frame, which is what its decoder allocates: its tool would refuse a smaller share.
    void aJobLargerThanTheBudgetRunsAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << "big.png";
        QTest::newRow("gif, frame larger than its screen") << "big.gif";
    }
    void aJobLargerThanTheBudgetRunsAlone()
    {
        QFETCH(QString, name);
        Jobs::setWorkerLimit(3);
        Jobs::setMemoryBudget(qint64(100) << 20);
        QString big = picture("big.png", 4000, 4000);
        if (name.endsWith(".gif")) {
            // The same picture as a GIF whose logical screen says 16 x 16.
            const QString gif = QDir(picturesFolder()).filePath(name);
            const QString sips = QDir(platform::Paths::toolFolder()).filePath("sips");
            QCOMPARE(QProcess::execute(sips, {"-s", "format", "gif", big, "--out", gif}), 0);
            QByteArray bytes = readAll(gif);
            bytes.replace(6, 4, QByteArray("\x10\0\x10\0", 4));
            writeAll(gif, bytes);
            QFile::remove(big);
            big = gif;
        }
        // The small jobs fit the budget together, but none fits beside the big one.
        int most = 0;
        Jobs::setStepWatcher([&most](qint64) { most = std::max(most, Jobs::running()); });
        const QString out = folder("share");
        formatInto(6, out);   // PNG
        QVERIFY(dropFiles(main->CanvasA1, {picture("a.png", 80, 60), big, picture("c.png", 80, 60)}));
        QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
        QCOMPARE(filesIn(out), (QStringList{"a_x.png", "big_x.png", "c_x.png"}));
        QCOMPARE(platform::readPictureSize(QDir(out).filePath("big_x.png")), QSize(4000, 4000));
        QCOMPARE(most, 1);
    }

    // Ordinary pictures on the exports whose jobs hold more than the picture they read: a
    // turn by 45 degrees (onto a canvas of about 4950 x 4950), PICT (whose coders take
    // copies of their own), a phone photo held upright (its tool makes an upright copy), a
    // CMYK print file (converted to sRGB at full size). Each tool is held to its own
    // ceiling and writes the whole picture.
    void ordinaryPicturesAreWritten_data()
    {
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QSize>("size");
        QTest::newRow("turned 45 degrees, PNG") << QChar('C') << 6 << "45" << "photo" << "photo_x.png" << QSize(4952, 4952);
        QTest::newRow("turned 45 degrees, JPEG") << QChar('C') << 3 << "45" << "photo" << "photo_x.jpg" << QSize(4952, 4952);
        QTest::newRow("Format's PICT row") << QChar('A') << 5 << "" << "photo" << "photo_x.pct" << QSize(4000, 3000);
        QTest::newRow("turned 30 degrees, PICT") << QChar('C') << 5 << "30" << "photo" << "photo_x.pct" << QSize(4966, 4600);
        QTest::newRow("upright phone photo resized") << QChar('B') << 6 << "800x600" << "upright" << "photo_x.png"
                                                     << QSize(800, 600);
        QTest::newRow("upright phone photo turned 45 degrees")
            << QChar('C') << 6 << "45" << "upright" << "photo_x.png" << QSize(4952, 4952);
        QTest::newRow("CMYK TIFF resized to PNG") << QChar('B') << 6 << "1500x1000" << "cmyk" << "photo_x.png"
                                                  << QSize(1500, 1000);
        QTest::newRow("CMYK TIFF resized to BMP") << QChar('B') << 1 << "1500x1000" << "cmyk" << "photo_x.bmp"
                                                  << QSize(1500, 1000);
    }
    void ordinaryPicturesAreWritten()
    {
        QFETCH(QChar, letter);
        QFETCH(int, format);
        QFETCH(QString, option);
        QFETCH(QString, kind);
        QFETCH(QString, output);
        QFETCH(QSize, size);
        QDir().mkpath(picturesFolder());
        QString photo = QDir(picturesFolder()).filePath("photo.jpg");
        if (kind == "upright") {
            // Stored lying down, as a phone held upright writes it.
            QVERIFY(platform::exportPicture(photoLike(QSize(4000, 3000)), platform::ExportFormat::Jpeg, photo, 768, {},
                                            nullptr, exifBlock(6)));
        } else if (kind == "cmyk") {
            photo = QDir(picturesFolder()).filePath("photo.tif");
            Magick::Image inks = inksOf(photoLike(QSize(3000, 2000)), false);
            withProfile(inks, cmykProfile());
            QVERIFY(writeMagick(inks, "TIFF", photo));
        } else {
            QVERIFY(photoLike(QSize(4000, 3000)).save(photo, "JPEG", 92));
        }
        const QString out = folder("photos");
        formatInto(format, out, letter);
        if (letter == 'C')
            setText("RotateFieldC1", option);
        if (letter == 'B') {
            setText("SizeFieldB1", option.section('x', 0, 0));
            setText("SizeFieldB2", option.section('x', 1, 1));
        }
        tool(letter).tick();
        QVERIFY(tool(letter).ready());
        QVERIFY(dropFiles(tool(letter).canvas, {photo}));
        QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
        QCOMPARE(filesIn(out), QStringList{output});
        QCOMPARE(platform::readPictureSize(QDir(out).filePath(output)), size);
    }

    // A job that could never fit this computer is refused by the app in its tool's words,
    // and never sent to the tool: the next file of the drop is written.
    void aJobTooLargeForThisComputerIsRefusedAndTheNextRuns()
    {
        platform::setPictureMemoryLimit(qint64(8) << 30);
        const QString huge = QDir(picturesFolder()).filePath("huge.png");
        QDir().mkpath(picturesFolder());
        writeAll(huge, pngHeaderOnly(15000, 15000));
        int steps = 0;
        Jobs::setStepWatcher([&steps](qint64) { ++steps; });
        const QString out = folder("huge");
        formatInto(5, out, u'C');   // PICT
        setText("RotateFieldC1", "45");
        tool('C').tick();
        QVERIFY(dropFiles(main->CanvasC1, {huge, picture("next.png", 80, 60)}));
        QCOMPARE(steps, 1);
        QCOMPARE(filesIn(out), QStringList{"next_x.pct"});
        QCOMPARE(dialogs().messages.size(), 1);
        const QString why = dialogs().messages.first();
        QVERIFY2(why.startsWith("1 file could not be written:\n\nhuge.png: too large for this computer: 15000 x 15000 "
                                "pixels need "),
                 qPrintable(why));
        QVERIFY2(why.endsWith(" MB, the most is 8192 MB"), qPrintable(why));
    }

    // Pictures the app decodes itself (Format's JPEG row) that end before their header's
    // promise: one line each, and no output.
    void cutOffPicturesTheAppDecodesFailWithOneLineEach()
    {
        const QString out = folder("cut");
        main->PopupMenuA2->setCurrentIndex(1);
        formatInto(3, out);   // JPEG, drawn by the app
        const QString bmp = picture("b.bmp", 120, 80);
        writeAll(bmp, readAll(bmp).chopped(200));
        const QString gif = QDir(picturesFolder()).filePath("g.gif");
        writeAll(gif, gifWithFrame(10, 10).chopped(4));
        QVERIFY(dropFiles(main->CanvasA1, {picture("a.png", 80, 60), bmp, gif}));
        QCOMPARE(filesIn(out), QStringList{"a_x.jpg"});
        QCOMPARE(dialogs().messages, QStringList{Batch::failureMessage({"b.bmp: the file ends before the picture does",
                                                                        "g.gif: the file ends before the picture does"})});
    }

    void aWorkerThatDiesCostsItsFileOnly()
    {
        Jobs::setWorkerLimit(2);
        // Large enough that no job ends before its server is ended.
        const QStringList files = {picture("one.png", 2400, 2400), picture("two.png", 300, 300),
                                   picture("three.png", 300, 300)};
        bool killed = false;
        Jobs::setStepWatcher([&killed](qint64 server) {
            if (!std::exchange(killed, true))
                ::kill(pid_t(server), SIGKILL);
        });
        const QString out = folder("killed");
        formatInto(4, out);   // JPEG 2000
        QVERIFY(dropFiles(main->CanvasA1, files));
        QVERIFY(killed);
        QCOMPARE(filesIn(out), (QStringList{"three_x.jp2", "two_x.jp2"}));
        QCOMPARE(dialogs().messages, QStringList{"1 file could not be written:\n\none.png: The program crashed"});
        QCOMPARE(dialogs().sounds.size(), 1);
    }

    // A server killed from outside while writing (the out-of-memory killer) leaves its
    // temporary file: the worker removes it, and only it, once the server has ended.
    void whatAKilledServerLeftGoes()
    {
        Jobs::setWorkerLimit(1);
        const QString out = folder("leftovers");
        writeAll(out + "/.sips-1-abcdef", "another server's, still at work");
        bool killed = false;
        Jobs::setStepWatcher([&killed, out](qint64 server) {
            if (std::exchange(killed, true))
                return;
            writeAll(out + QStringLiteral("/.sips-%1-XyZ123").arg(server), "half written");
            ::kill(pid_t(server), SIGKILL);
        });
        formatInto(4, out);   // JPEG 2000
        QVERIFY(dropFiles(main->CanvasA1, {picture("one.png", 2400, 2400), picture("two.png", 30, 30)}));
        QVERIFY(killed);
        QCOMPARE(filesIn(out), (QStringList{".sips-1-abcdef", "two_x.jp2"}));
    }

    // Closing the last main window ends the app, and no event loop runs afterwards in
    // this process: this test comes last.
    void closingTheWindowMidBatchLeavesNothingHalfWritten()
    {
        Jobs::setWorkerLimit(2);
        QStringList files;
        for (const char* name : {"one.png", "two.png", "three.png", "four.png"})
            files << picture(QString::fromLatin1(name), 2400, 2400);
        const QString out = folder("closed");
        formatInto(4, out);   // JPEG 2000
        // The window closes once the second job has started.
        int started = 0;
        QList<int> cursors;
        Jobs::setStepWatcher([this, &started, &cursors](qint64) {
            cursors << cursorShape();
            if (++started == 2)
                QMetaObject::invokeMethod(main, "close", Qt::QueuedConnection);
        });
        QVERIFY(dropFiles(main->CanvasA1, files));
        QVERIFY(!main->isVisible());
        QVERIFY(!Batch::running());
        QCOMPARE(cursors, (QList<int>{Qt::BusyCursor, Qt::BusyCursor}));
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(started, 2);
        QVERIFY(dialogs().messages.isEmpty());
        QVERIFY(dialogs().sounds.isEmpty());
        // The stopped tools remove their temporary files as they end.
        QTRY_VERIFY_WITH_TIMEOUT(filesIn(out).filter(QRegularExpression("^\\.")).isEmpty(), 60000);
        QVERIFY(filesIn(out).isEmpty());
    }
};

TESSARIN_TEST_MAIN(TestBatchJobs)
#include "test_batch_jobs.moc"
