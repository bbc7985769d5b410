// The sweep's driver (bench/sweep.sh): one app, started offscreen in a throwaway HOME,
// takes the cases of a manifest one by one. For each it sets the case's tool as a user
// would, drops the one source file on the tool's drop area, lets the batch run, and
// appends a line to the results:
//
//   id  written|refused|not-ready|timeout  outputs (relative to OUTROOT/id, ";"-joined)
//   reason (the messages shown, " | "-joined; "beep" for a silent beep)  milliseconds
//
//   bench_sweep run MANIFEST OUTROOT RESULTS [FIRST [SECONDS]]
//       from the manifest's line FIRST (0-based) on; a case that runs longer than
//       SECONDS (default 600) is recorded as timeout and ends the driver
//   bench_sweep generate-qt FOLDER SIDE
//       qt.png and qt-grey.png as Qt writes them, qt.pdf by QPdfWriter
//
// A manifest line: id, tool letter, options, source path, tab-separated. Options are
// "key=value" joined by ";": fmt (format menu), q (JPEG compression menu), w and h
// (Resize's or Crop's size), deg (angle), flip (flip menu), pos (crop corner menu),
// depth (crop depth menu), name (icon name or xTiff's folder). A menu's value is its
// item's text or its index. The letter Z is the stamp's batch window (fmt, suffix), with
// a stamp typed into the palette as a user would. It compiles against the older commits the sweep compares
// with: it uses only the tool table and the window's controls.
#include "app/App.h"
#include "app/Toolbar1.h"
#include "mainwindow/Tools.h"
#include "mainwindow/Window1.h"
#include "platform/Config.h"
#include "BenchApp.h"
#include "platform/Dialogs.h"
#include "preferences/WindowP.h"
#include "stamp/Window3a.h"
#include "stamp/Window3b.h"
#include "stamp/Window3c.h"
#include "support/Drops.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

namespace {

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1String(" | "));
}

// Appends whole lines to the results and flushes each, so that a crash loses none.
class Results {
public:
    explicit Results(const QString& path) : m_file(std::fopen(QFile::encodeName(path).constData(), "a")) {}
    ~Results()
    {
        if (m_file)
            std::fclose(m_file);
    }
    bool ok() const { return m_file != nullptr; }
    void write(const QString& id, const char* verdict, const QString& outputs, const QString& reason, qint64 ms)
    {
        const std::lock_guard lock(m_mutex);
        const QByteArray line = (QStringList{id, QString::fromLatin1(verdict), outputs, oneLine(reason),
                                             QString::number(ms)}.join(QLatin1Char('\t')) + u'\n').toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), m_file);
        std::fflush(m_file);
    }

private:
    std::FILE* m_file;
    std::mutex m_mutex;
};

// Ends the driver when a case runs past its time, after recording it: the case that holds
// the window is the finding, and the next driver goes on after it.
class Watchdog {
public:
    Watchdog(Results& results, int seconds) : m_results(results), m_limit(seconds), m_thread([this] { run(); }) {}
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void start(const QString& id)
    {
        const std::lock_guard lock(m_mutex);
        m_id = id;
        m_deadline = std::chrono::steady_clock::now() + m_limit;
        m_wake.notify_all();
    }
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_id.clear();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_id.isEmpty()) {
                m_wake.wait(lock);
                continue;
            }
            if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && !m_id.isEmpty()) {
                m_results.write(m_id, "timeout", QString(), QStringLiteral("no end after %1 s").arg(m_limit.count()),
                                qint64(m_limit.count()) * 1000);
                ::_exit(3);
            }
        }
    }
    Results& m_results;
    std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_id;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_stop = false;
    std::thread m_thread;
};

// Chooses a menu's item by its text, or by its index where the value is a number.
bool choose(QComboBox* menu, const QString& value)
{
    bool number = false;
    int index = value.toInt(&number);
    if (!number)
        index = menu->findText(value);
    if (index < 0 || index >= menu->count())
        return false;
    menu->setCurrentIndex(index);
    return true;
}

// Sets the tool's options from the case's; false for an option the tool does not have.
bool setOptions(Window1& w, char letter, const QMap<QString, QString>& o)
{
    const auto text = [&](QLineEdit* field, const QString& key, const QString& fallback = {}) {
        field->setText(o.value(key, fallback));
    };
    const auto menu = [&](QComboBox* m, const QString& key) { return !o.contains(key) || choose(m, o[key]); };
    switch (letter) {
    case 'A':
        text(w.SurfixFieldA1, QStringLiteral("suffix"));
        return menu(w.PopupMenuA1, QStringLiteral("fmt")) && menu(w.PopupMenuA2, QStringLiteral("q"));
    case 'B':
        text(w.SurfixFieldB1, QStringLiteral("suffix"));
        text(w.SizeFieldB1, QStringLiteral("w"));
        text(w.SizeFieldB2, QStringLiteral("h"));
        return menu(w.PopupMenuB1, QStringLiteral("fmt"));
    case 'C':
        text(w.SurfixFieldC1, QStringLiteral("suffix"));
        text(w.RotateFieldC1, QStringLiteral("deg"), QStringLiteral("0"));
        return menu(w.PopupMenuC1, QStringLiteral("fmt")) && menu(w.PopupMenuC2, QStringLiteral("flip"));
    case 'D':
        text(w.SurfixFieldD1, QStringLiteral("suffix"), QStringLiteral("_mask"));
        return true;
    case 'F':
        return menu(w.PopupMenuF1, QStringLiteral("fmt"));
    case 'G': text(w.IconFieldG1, QStringLiteral("name"), QStringLiteral("icon")); return true;
    case 'H': text(w.IconFieldH1, QStringLiteral("name"), QStringLiteral("icon")); return true;
    case 'K': text(w.IconFieldK1, QStringLiteral("name"), QStringLiteral("favicon")); return true;
    case 'J': text(w.FolderFieldJ1, QStringLiteral("name"), QStringLiteral("Pages")); return true;
    case 'E':
        text(w.SurfixFieldE1, QStringLiteral("suffix"));
        text(w.SizeFieldE1, QStringLiteral("w"));
        text(w.SizeFieldE2, QStringLiteral("h"));
        return menu(w.PopupMenuE1, QStringLiteral("fmt")) && menu(w.PopupMenuE2, QStringLiteral("pos"))
            && menu(w.PopupMenuE3, QStringLiteral("depth"));
    default:
        return false;
    }
}

// The stamp's batch window, opened as the palette's Export opens it once a stamp is typed
// in; null, with the reason, where it does not open.
Window3c* stampBatch(Window1& main, QString* why)
{
    if (!Window3c::exists()) {
        main.Toolbar1_Action(main.Toolbar1->ToolItemStamp);
        if (!Window3b::exists()) {
            *why = QStringLiteral("the stamp's palette did not open");
            return nullptr;
        }
        Window3b& palette = Window3b::instance();
        // sweep.py's STAMP says the same, to leave the stamp's box out of its comparison.
        palette.LabelField1->setText(QStringLiteral("Sweep 2026"));
        palette.MarginField1->setText(QStringLiteral("10"));
        palette.MarginField2->setText(QStringLiteral("10"));
        palette.SizeField1->setText(QStringLiteral("24"));
        const int font = palette.fontItem(QStringLiteral("DejaVu Sans"));
        palette.FontMenu1->setCurrentIndex(font > 0 ? font : 1);
        palette.PositionMenu1->setCurrentIndex(4);
        palette.ColorMenu1->setCurrentIndex(1);
        palette.Timer1_Action();
        palette.ExportButton1->click();
    }
    if (!Window3c::exists()) {
        *why = QStringLiteral("the stamp's batch window did not open");
        return nullptr;
    }
    return &Window3c::instance();
}

// Sets the case's tool as a user would, writing into `outputs` ("Else"); returns its drop
// area, or null with the reason where the tool is not ready.
DropCanvas* prepare(Window1& main, char letter, const QMap<QString, QString>& options, const QString& outputs,
                    QString* why)
{
    if (letter == 'Z') {
        Window3c* batch = stampBatch(main, why);
        if (!batch)
            return nullptr;
        batch->SurfixFieldZ1->setText(options.value(QStringLiteral("suffix")));
        if (options.contains(QStringLiteral("fmt")) && !choose(batch->PopupMenuZ1, options[QStringLiteral("fmt")])) {
            *why = QStringLiteral("no such format");
            return nullptr;
        }
        batch->RadioButtonZ1[2]->setChecked(true);
        batch->SaveItemZ = outputs;
        batch->DestFieldZ1->setText(outputs);
        batch->TimerZ1_Action();
        *why = QStringLiteral("the stamp's batch is not ready");
        return batch->ReadyFieldZ1->text() == QLatin1String("1") ? batch->CanvasZ1 : nullptr;
    }
    // The main window's tools: the stamp's windows closed, the pages shown.
    if (Window3c::exists() || Window3b::exists()) {
        Window3c::closeWindow();
        Window3a::closeWindow();
        Window3b::closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!main.pageShown())
        main.Toolbar1_Action(main.Toolbar1->ToolItemHome);
    const ToolRow& tool = Tools::byLetter(letter);
    (tool.onFirstPage() ? main.TabPanel1 : main.TabPanel2)->setCurrentIndex(tool.tab());
    if (!setOptions(main, letter, options)) {
        *why = QStringLiteral("an option the tool has not");
        return nullptr;
    }
    (main.*tool.radios)[2]->setChecked(true);
    main.*tool.saveItem = outputs;
    (main.*tool.destField)->setText(outputs);
    (main.*tool.onTimer)();
    *why = QStringLiteral("the tool is not ready");
    return (main.*tool.readyField)->text() == QLatin1String("1") ? main.*tool.canvas : nullptr;
}

// Every file under the folder, by its path within it.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

int run(const QString& manifest, const QString& outRoot, const QString& resultsPath, int first, int seconds,
        bench::QuietDialogs& dialogs)
{
    QFile list(manifest);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "bench_sweep: cannot read %s\n", qPrintable(manifest));
        return 1;
    }
    QStringList lines;
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    Results results(resultsPath);
    if (!results.ok()) {
        std::fprintf(stderr, "bench_sweep: cannot write %s\n", qPrintable(resultsPath));
        return 1;
    }

    platform::Config::setOverride(QStringLiteral("web/update"), QStringLiteral("http://127.0.0.1:9/"));
    Startup::_Startup();
    Startup::raiseOpenEvents();
    if (!Window1::exists()) {
        std::fprintf(stderr, "bench_sweep: the app did not start\n");
        return 1;
    }
    Window1& main = Window1::instance();
    // One file at a time in each app: several drivers run side by side.
    WindowP::instance().EditField2->setText(QStringLiteral("1"));
    main.MasterField1->setText(QStringLiteral("1"));

    Watchdog watchdog(results, seconds);
    for (int i = first; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        if (f.size() != 4 || f[1].size() != 1) {
            std::fprintf(stderr, "bench_sweep: line %d is not a case\n", i + 1);
            return 1;
        }
        const QString id = f[0];
        const char letter = f[1][0].toLatin1();
        QMap<QString, QString> options;
        for (const QString& pair : f[2].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            options.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        const QString outputs = QDir(outRoot).absoluteFilePath(id);
        QDir(outputs).removeRecursively();
        QDir().mkpath(outputs);

        QString why;
        DropCanvas* area = prepare(main, letter, options, outputs, &why);
        if (!area) {
            results.write(id, "not-ready", QString(), why + QStringLiteral(": ") + f[2], 0);
            continue;
        }

        dialogs.messages.clear();
        dialogs.beeps = 0;
        const auto data = testsupport::fileDrag({QFileInfo(f[3]).absoluteFilePath()});
        watchdog.start(id);
        QElapsedTimer clock;
        clock.start();
        testsupport::dropAndRun(area, *data);   // the batch runs within
        const qint64 ms = clock.elapsed();
        watchdog.stop();

        const QStringList written = filesUnder(outputs);
        QString reason = dialogs.messages.join(QLatin1String(" | "));
        if (reason.isEmpty())
            reason = dialogs.beeps > 0 ? QStringLiteral("beep") : written.isEmpty() ? QStringLiteral("nothing said") : QString();
        results.write(id, written.isEmpty() ? "refused" : "written", written.join(QLatin1Char(';')), reason, ms);
        std::fprintf(stderr, ".");
    }
    Startup::shutdownForTesting();
    return 0;
}

// Pictures as Qt writes them: PNG (colour and grey) and a PDF page by QPdfWriter.
int generateQt(const QString& folder, int side)
{
    QImage picture(side, side * 3 / 4, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / side, y * 255 / picture.height(), (x + y) % 256));
    QDir().mkpath(folder);
    const QDir dir(folder);
    if (!picture.save(dir.filePath(QStringLiteral("qt.png")), "PNG")
        || !picture.convertToFormat(QImage::Format_Grayscale8).save(dir.filePath(QStringLiteral("qt-grey.png")), "PNG"))
        return 1;
    QPdfWriter pdf(dir.filePath(QStringLiteral("qt.pdf")));
    pdf.setPageSize(QPageSize(QPageSize::A5));
    pdf.setResolution(150);
    QPainter painter(&pdf);
    painter.drawImage(QRect(0, 0, pdf.width(), pdf.width() * 3 / 4), picture);
    painter.fillRect(QRect(pdf.width() / 4, pdf.height() * 7 / 8, pdf.width() / 2, pdf.height() / 16), Qt::darkBlue);
    return painter.end() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (args.size() == 3 && args[0] == QLatin1String("generate-qt")) {
        QGuiApplication app(argc, argv);
        return generateQt(args[1], args[2].toInt());
    }
    if (args.size() < 4 || args.size() > 6 || args[0] != QLatin1String("run")) {
        std::fprintf(stderr, "usage: bench_sweep run MANIFEST OUTROOT RESULTS [FIRST [SECONDS]]\n"
                             "       bench_sweep generate-qt FOLDER SIDE\n");
        return 2;
    }

    const bench::ThrowawayHome home(QStringLiteral("tessarin-sweep-XXXXXX"));

    QApplication app(argc, argv);
    bench::QuietDialogs dialogs;
    platform::Dialogs::setInstance(&dialogs);
    const int result = run(args[1], args[2], args[3], args.size() > 4 ? args[4].toInt() : 0,
                           args.size() > 5 ? args[5].toInt() : 600, dialogs);
    platform::Dialogs::setInstance(nullptr);
    return result;
}
