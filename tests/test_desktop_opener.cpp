// Links and folder buttons through the desktop's own opener: a stand-in xdg-open on PATH
// answers as the real one does where no browser or file manager is installed.
#include "support/PanelsSetup.h"

#include "app/AboutWindow.h"
#include "app/MenuBar1.h"
#include "preferences/WindowP.h"

#include <QPointer>
#include <QTemporaryDir>

#include <csignal>

using namespace testsupport;
using namespace panelstest;

namespace {

// An xdg-open that notes how it was called (argument count, first argument, process id)
// in a file of its own for each call, and then ends as `end` says.
QString standIn(const char* end)
{
    return QStringLiteral("#!/bin/sh\n"
                          "printf '%s\\n' \"$#\" \"$1\" \"$$\" > \"$0.part$$\" && mv \"$0.part$$\" \"$0.called$$\"\n")
        + QLatin1String(end) + u'\n';
}

// One that fails once its gate (a file beside it) is open.
QString gatedStandIn()
{
    return standIn("while [ ! -e \"$0.go\" ]; do sleep 0.05; done\nexit 3");
}

bool running(int pid)
{
    return ::kill(pid, 0) == 0;
}

} // namespace

class TestDesktopOpener : public QObject {
    Q_OBJECT
private:
    QByteArray m_path;
    std::unique_ptr<QTemporaryDir> m_bin;

    QString program() const { return m_bin->filePath("xdg-open"); }

    // Puts the stand-in on PATH, ahead of any real one.
    bool install(const QString& opener)
    {
        m_bin = std::make_unique<QTemporaryDir>();
        if (!m_bin->isValid())
            return false;
        writeAll(program(), opener.toUtf8());
        qputenv("PATH", QFile::encodeName(m_bin->path()) + ':' + m_path);
        dialogs().desktopOpener = true;
        return QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Each call the stand-in noted: its argument count, first argument and process id.
    QList<QStringList> calls() const
    {
        QList<QStringList> noted;
        for (const QFileInfo& file : QDir(m_bin->path()).entryInfoList({"xdg-open.called*"}, QDir::Files))
            noted << QString::fromUtf8(readAll(file.filePath())).split(u'\n').mid(0, 3);
        return noted;
    }

    void openGate() { writeAll(program() + ".go", ""); }

private slots:
    void init()
    {
        m_path = qgetenv("PATH");
        platform::Config::setOverride("web/maker", "https://maker.test/home");
        platform::Config::setOverride("web/site", "https://site.test");
        startPanels();
    }
    void cleanup()
    {
        MenuBar1::instance().setFrontmostForTesting(nullptr);
        stopPanels();
        dialogs().clear();
        platform::Config::clearOverrides();
        qputenv("PATH", m_path);
        m_bin.reset();
    }

    // Where the opener says nothing opened the address, or could not be started, every
    // link and folder button says so, however long the opener took to answer; one that
    // ends well opened it. An address without a scheme never reaches the opener.
    void eachLinkAndFolderButtonSaysWhatDidNotOpen_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("opened");
        const QString none = standIn("exit 3");   // xdg-open's "no method available"
        for (const char* control : {"developer link", "About's link", "Help page", "Show", "Open"})
            QTest::newRow(qPrintable(QString("%1, nothing opens it").arg(control))) << control << none << false;
        QTest::newRow("developer link, opened") << "developer link" << standIn("exit 0") << true;
        QTest::newRow("Open, opened") << "Open" << standIn("exit 0") << true;
        QTest::newRow("Help page, the opener cannot start")
            << "Help page" << QStringLiteral("#!/no/such/shell\nexit 0\n") << false;
        QTest::newRow("Show, the opener fails after 4 s") << "Show" << standIn("sleep 4\nexit 3") << false;
        QTest::newRow("Help page, an address without a scheme")
            << "Help page without a scheme" << standIn("exit 0") << false;
    }
    void eachLinkAndFolderButtonSaysWhatDidNotOpen()
    {
        QFETCH(QString, control);
        QFETCH(QString, opener);
        QFETCH(bool, opened);
        QVERIFY(install(opener));

        const QString shown = folder("Shown");
        QString argument = shown;
        QString message = "The folder " + shown + " could not be opened.";
        if (control == "developer link" || control == "About's link") {
            argument = "https://maker.test/home";
            message = "The developer's website (https://maker.test/home) could not be opened.";
        } else if (control == "Help page") {
            argument = "https://site.test/tessarin/guide.html";
            message = "The User's Guide (https://site.test/tessarin/guide.html) could not be opened.";
        } else if (control == "Help page without a scheme") {
            platform::Config::setOverride("web/site", "--help");
            message = "The User's Guide (--help/tessarin/guide.html) could not be opened.";
        }

        if (control == "developer link") {
            Window1::instance().StaticText1_MouseDown();
        } else if (control == "About's link") {
            QVERIFY(AboutWindow::instance().StaticText3_MouseDown(4, 4));
        } else if (control.startsWith("Help page")) {
            MenuBar1::instance().setFrontmostForTesting(&Window1::instance());
            QVERIFY(MenuBar1::instance().choose("HelpGuide"));
        } else if (control == "Show") {
            WindowP::instance().DefaultFieldA1->setText(shown);
            WindowP::instance().OpenButtonA1->push();
        } else {
            const Tool t = tool('C');
            t.destField->setText(shown);
            t.openButton->push();
        }

        if (opened) {
            // The opener has been reaped once its process is gone, and its answer taken.
            QTRY_COMPARE_WITH_TIMEOUT(calls().size(), 1, patienceMs);
            const int pid = calls().constFirst().value(2).toInt();
            QVERIFY(pid > 0);
            QTRY_VERIFY_WITH_TIMEOUT(!running(pid), patienceMs);
            QCoreApplication::sendPostedEvents();
            QCOMPARE(dialogs().messages, QStringList());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(dialogs().messages, QStringList{message}, 4000 + patienceMs);
        }

        // The address reached the opener whole, as its one argument, or not at all.
        if (opener.startsWith("#!/no/such/shell") || control.endsWith("without a scheme")) {
            QCOMPARE(calls(), QList<QStringList>());
            return;
        }
        QCOMPARE(calls().size(), 1);
        QCOMPARE(calls().constFirst().mid(0, 2), (QStringList{"1", argument}));
    }

    // Nothing waits for the opener: while it runs, the window that asked takes keys and
    // clicks, and each open started so is answered when its opener ends.
    void inputIsServedWhileAnOpenerRuns()
    {
        QVERIFY(install(gatedStandIn()));
        const QString shown = folder("Shown");
        WindowP& prefs = WindowP::instance();
        prefs.DefaultFieldA1->setText(shown);
        prefs.OpenButtonA1->push();
        QTRY_COMPARE_WITH_TIMEOUT(calls().size(), 1, patienceMs);
        const int pid = calls().constFirst().value(2).toInt();
        QVERIFY(running(pid));

        QTest::mouseClick(prefs.OpenButtonA1, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(calls().size(), 2, patienceMs);
        QVERIFY(running(pid));
        QCOMPARE(dialogs().messages, QStringList());

        openGate();
        const QString message = "The folder " + shown + " could not be opened.";
        QTRY_COMPARE_WITH_TIMEOUT(dialogs().messages, (QStringList{message, message}), patienceMs);
    }

    // About closed while its opener runs: the opener's answer still says what did not
    // open, from the application, and nothing of the window is read.
    void aboutClosedWhileItsOpenerRuns()
    {
        QVERIFY(install(gatedStandIn()));
        QPointer<AboutWindow> about = &AboutWindow::instance();
        QVERIFY(about->StaticText3_MouseDown(4, 4));
        QTRY_COMPARE_WITH_TIMEOUT(calls().size(), 1, patienceMs);

        AboutWindow::closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(about.isNull());
        QVERIFY(!AboutWindow::exists());

        openGate();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs().messages,
                                  QStringList{"The developer's website (https://maker.test/home) could not be opened."},
                                  patienceMs);
    }
};

TESSARIN_TEST_MAIN(TestDesktopOpener)
#include "test_desktop_opener.moc"
