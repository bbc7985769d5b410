// Links and folder buttons through the desktop's own opener: a stand-in xdg-open on PATH
// answers as the real one does where no browser or file manager is installed.
#include "support/PanelsSetup.h"

#include "app/AboutWindow.h"
#include "app/MenuBar1.h"
#include "preferences/WindowP.h"

#include <QTemporaryDir>

#include <csignal>

using namespace testsupport;
using namespace panelstest;

namespace {

// An xdg-open that notes how it was called (argument count, first argument, process id)
// and then ends as `end` says.
QString standIn(const char* end)
{
    return QStringLiteral("#!/bin/sh\n"
                          "printf '%s\\n' \"$#\" \"$1\" \"$$\" > \"$0.part\" && mv \"$0.part\" \"$0.called\"\n")
        + QLatin1String(end) + u'\n';
}

} // namespace

class TestDesktopOpener : public QObject {
    Q_OBJECT
private:
    QByteArray m_path;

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
    }

    // Where the opener says nothing opened the address, or could not be started, every
    // link and folder button says so; an opener that ends well or is still running (its
    // handler in the foreground) opened it.
    void eachLinkAndFolderButtonSaysWhatDidNotOpen_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("opened");
        const QString none = standIn("exit 3");   // xdg-open's "no method available"
        for (const char* control : {"developer link", "About's link", "Help page", "Show", "Open"})
            QTest::newRow(qPrintable(QString("%1, nothing opens it").arg(control)))
                << control << none << patienceMs << false;
        QTest::newRow("developer link, opened") << "developer link" << standIn("exit 0") << patienceMs << true;
        QTest::newRow("Open, opened") << "Open" << standIn("exit 0") << patienceMs << true;
        QTest::newRow("Help page, the opener cannot start")
            << "Help page" << QStringLiteral("#!/no/such/shell\nexit 0\n") << patienceMs << false;
        QTest::newRow("Show, the opener still running")
            << "Show" << standIn("exec sleep 600") << 100 << true;
    }
    void eachLinkAndFolderButtonSaysWhatDidNotOpen()
    {
        QFETCH(QString, control);
        QFETCH(QString, opener);
        QFETCH(int, limitMs);
        QFETCH(bool, opened);

        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString program = bin.filePath("xdg-open");
        writeAll(program, opener.toUtf8());
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + m_path);
        dialogs().openerPatienceMs = limitMs;

        const QString shown = folder("Shown");
        QString argument = shown;
        QString message = "The folder " + shown + " could not be opened.";
        if (control == "developer link" || control == "About's link") {
            argument = "https://maker.test/home";
            message = "The developer's website (https://maker.test/home) could not be opened.";
        } else if (control == "Help page") {
            argument = "https://site.test/tessarin/guide.html";
            message = "The User's Guide (https://site.test/tessarin/guide.html) could not be opened.";
        }

        if (control == "developer link") {
            Window1::instance().StaticText1_MouseDown();
        } else if (control == "About's link") {
            QVERIFY(AboutWindow::instance().StaticText3_MouseDown(4, 4));
        } else if (control == "Help page") {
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
        QCOMPARE(dialogs().messages, opened ? QStringList() : QStringList{message});

        // The address reached the opener whole, as its one argument.
        const QString called = program + ".called";
        if (opener.startsWith("#!/no/such/shell")) {
            QVERIFY(!QFile::exists(called));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(called), patienceMs);
        const QStringList lines = QString::fromUtf8(readAll(called)).split(u'\n');
        QCOMPARE(lines.mid(0, 2), (QStringList{"1", argument}));
        if (limitMs < patienceMs) {
            // The one left running is ended here.
            bool number = false;
            const int pid = lines.value(2).toInt(&number);
            QVERIFY(number && pid > 0);
            QCOMPARE(::kill(pid, SIGTERM), 0);
        }
    }
};

TESSARIN_TEST_MAIN(TestDesktopOpener)
#include "test_desktop_opener.moc"
