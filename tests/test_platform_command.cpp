/*
 * Checks how platform::runCommand, platform::ToolServer, platform::commandLineText and
 * platform::tookTooLong run tools and report on them, using data-driven Qt Test slots. Each run is
 * judged by the CommandResult fields started, timedOut, crashed, exitCode and errorLine, and by
 * ok(). The cases cover plain outcomes, arguments passed without a shell or a PATH search, killing
 * and reaping on a timeout or a stop, how time limits are worded, and display text that a POSIX
 * shell reads back into the same words. Scripts, markers and outputs live in temporary folders
 * under testsupport::home(). ToolServer results arrive through its finished signal, and a second
 * run may be handed over from inside that handler.
 */
#include "support/HangingTool.h"
#include "support/TestMain.h"
#include "platform/CommandRunner.h"
#include "platform/Paths.h"
#include "platform/ToolServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <limits>
#include <csignal>
#include <sys/types.h>
#include <thread>

using platform::CommandResult;

class TestPlatformCommand : public QObject {
    Q_OBJECT
private slots:
    // The shell writes the variable to stderr and exits 1, so the run fails and errorLine carries
    // that text. The check passes only if runCommand put the tunable into the child's environment.
    void toolsRunWithHugePagesForMalloc()
    {
        const auto result = platform::runCommand("/bin/sh", {"-c", "echo \"$GLIBC_TUNABLES\" >&2; exit 1"});
        QVERIFY(result.errorLine.contains("glibc.malloc.hugetlb=1"));
    }

    // Each row gives a program, its arguments and a limit in milliseconds, then the expected
    // fields. "<ours>" marks rows whose wording belongs to runCommand, so only a non-empty
    // errorLine is demanded.
    void outcomes_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("errorLine");

        const QString ours = QStringLiteral("<ours>");   // any non-empty reason of ours
        QTest::newRow("true") << "/bin/true" << QStringList() << 10000
                              << true << false << false << 0 << true << QString();
        // /bin/false exits 1 and writes nothing, so the reason must come from runCommand itself.
        QTest::newRow("false") << "/bin/false" << QStringList() << 10000
                               << true << false << false << 1 << false << ours;
        // Stdout "out" is ignored, and stderr holds "", "  bad thing  " and "more". The expected
        // "bad thing" means the blank line is skipped, the first non-blank line is taken and
        // trimmed, and the later line is dropped.
        QTest::newRow("stderr and exit code")
            << "/bin/sh" << QStringList{"-c", "echo out; echo >&2; echo '  bad thing  ' >&2; echo more >&2; exit 3"}
            << 10000 << true << false << false << 3 << false << "bad thing";
        // Stderr text on exit 0 still leaves ok() true, so ok() does not depend on errorLine being
        // empty.
        QTest::newRow("warning on success")
            << "/bin/sh" << QStringList{"-c", "echo note >&2"} << 10000
            << true << false << false << 0 << true << "note";
        // With stdin closed, read hits end of input and fails, so "exit 4" is skipped and the
        // shell exits 0. Stdin that stayed open would leave read waiting.
        QTest::newRow("stdin is closed")
            << "/bin/sh" << QStringList{"-c", "read line && exit 4; exit 0"} << 10000
            << true << false << false << 0 << true << QString();
        // A five-second sleep outlasts the 200 ms limit, which gives timedOut, no crash and
        // exitCode -1.
        QTest::newRow("timeout") << "/bin/sleep" << QStringList{"5"} << 200
                                 << true << true << false << -1 << false << ours;
        // The shell sends SIGKILL to itself: crashed is set, exitCode is -1, and since stderr is
        // empty the reason is runCommand's own.
        QTest::newRow("killed by a signal")
            << "/bin/sh" << QStringList{"-c", "kill -KILL $$"} << 10000
            << true << false << true << -1 << false << ours;
        // Stderr written before the SIGTERM still becomes errorLine even though the run counts as
        // crashed.
        QTest::newRow("terminated, with a last word")
            << "/bin/sh" << QStringList{"-c", "echo dying >&2; kill -TERM $$"} << 10000
            << true << false << true << -1 << false << "dying";
        // The message splits the path: "/nonexistent/tessarin-tool" gives the tool "tessarin-tool"
        // and the folder "/nonexistent".
        QTest::newRow("missing program")
            << "/nonexistent/tessarin-tool" << QStringList() << 10000
            << false << false << false << -1 << false << "the tool tessarin-tool is missing from /nonexistent";
        // This row and the next three expect runCommand to refuse, without starting anything, a
        // folder, a name with no slash, a relative path and an empty string.
        QTest::newRow("folder as program") << "/bin" << QStringList() << 10000
                                           << false << false << false << -1 << false << ours;
        QTest::newRow("bare name") << "true" << QStringList() << 10000
                                   << false << false << false << -1 << false << ours;
        QTest::newRow("relative path") << "./true" << QStringList() << 10000
                                       << false << false << false << -1 << false << ours;
        QTest::newRow("empty program") << "" << QStringList() << 10000
                                       << false << false << false << -1 << false << ours;
    }
    void outcomes()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, timeoutMs);
        QFETCH(bool, started);
        QFETCH(bool, timedOut);
        QFETCH(bool, crashed);
        QFETCH(int, exitCode);
        QFETCH(bool, ok);
        QFETCH(QString, errorLine);

        // The third argument is the limit in milliseconds.
        const CommandResult r = platform::runCommand(program, arguments, timeoutMs);
        QCOMPARE(r.started, started);
        QCOMPARE(r.timedOut, timedOut);
        QCOMPARE(r.crashed, crashed);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.ok(), ok);
        // The "<ours>" sentinel relaxes the check to any non-empty reason; every other row needs
        // the exact text.
        if (errorLine == QLatin1String("<ours>"))
            QVERIFY2(!r.errorLine.isEmpty(), "a failure always says why");
        else
            QCOMPARE(r.errorLine, errorLine);
    }

    // A tool server whose tool is not there names it as missing.
    void aMissingToolIsNamed()
    {
        // The path names a file that is not there. The result arrives only through the finished
        // signal, so the spy records it.
        platform::ToolServer server("/nonexistent/sips");
        QSignalSpy finished(&server, &platform::ToolServer::finished);
        server.run({"-s", "format", "png", "a.png", "--out", "b.png"}, 10000);
        // Polls the event loop for up to ten seconds so that the queued signal can be delivered.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        // The first emission's first argument is the CommandResult, carried in a QVariant.
        const auto result = finished.first().first().value<platform::CommandResult>();
        QVERIFY(!result.ok());
        QCOMPARE(result.errorLine, QString("the tool sips is missing from /nonexistent"));
    }

    // A server that refuses a request (a memory word past any computer's memory) ends with
    // the usage error; the step handed to it right after its answer gets a fresh server.
    void aRefusedRequestCostsNoOtherStep()
    {
        QTemporaryDir dir(testsupport::home() + "/refusedXXXXXX");
        QVERIFY(dir.isValid());
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(dir.filePath("a.png")));
        platform::ToolServer server(QDir(platform::Paths::toolFolder()).filePath("sips"));
        QList<CommandResult> results;
        // The first answer triggers a second run from inside the handler, passing 0 for the
        // argument that the first run pushed to its maximum. This shows the server takes new work
        // right after a refusal.
        connect(&server, &platform::ToolServer::finished, this, [&](const CommandResult& r) {
            results << r;
            if (results.size() == 1)
                server.run({"-s", "format", "bmp", dir.filePath("a.png"), "--out", dir.filePath("b.bmp")}, 60000, 0,
                           dir.path());
        });
        // Asks for the largest qint64 as the memory word, which the tool is expected to refuse.
        server.run({"-s", "format", "bmp", dir.filePath("a.png"), "--out", dir.filePath("c.bmp")}, 60000,
                   std::numeric_limits<qint64>::max(), dir.path());
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 60000);
        // Exit code 2 is the usage error. The second step must succeed and write b.bmp, and the
        // refused step must never write c.bmp.
        QCOMPARE(results[0].exitCode, 2);
        QVERIFY2(results[1].ok(), qPrintable(results[1].errorLine));
        QVERIFY(QFileInfo(dir.filePath("b.bmp")).size() > 0);
        QVERIFY(!QFile::exists(dir.filePath("c.bmp")));
    }

    // A bare name must not be found through PATH, even when PATH holds a match.
    void bareNameIsNotLookedUpInPath()
    {
        QTemporaryDir dir(testsupport::home() + "/pathXXXXXX");
        QVERIFY(dir.isValid());
        const QString marker = dir.filePath("ran");
        QFile script(dir.filePath("tessarin-probe"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script leaves a marker file if it ever runs, so a PATH lookup would show up on disk.
        script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
        script.close();
        // Owner-executable, so only the refusal of bare names, not the file's permissions, can
        // keep it from running.
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        const QByteArray oldPath = qgetenv("PATH");
        // The temporary folder goes to the front of PATH, so any PATH search would find the probe
        // first.
        qputenv("PATH", dir.path().toLocal8Bit() + ':' + oldPath);
        const CommandResult r = platform::runCommand("tessarin-probe", {});
        // PATH is restored before the checks because a failing QVERIFY returns at once and would
        // leave PATH changed for later tests.
        qputenv("PATH", oldPath);

        QVERIFY(!r.started);
        QVERIFY(!QFile::exists(marker));
        // The same script by its absolute path does run.
        QVERIFY(platform::runCommand(script.fileName(), {}).ok());
        QVERIFY(QFile::exists(marker));
    }

    void timedOutProcessIsGone()
    {
        QTemporaryDir dir(testsupport::home() + "/pidXXXXXX");
        QVERIFY(dir.isValid());
        const QString pidFile = dir.filePath("pid");
        // Time enough for a loaded machine to start the shell and write its pid; the sleep
        // outlasts it by far.
        const CommandResult r = platform::runCommand(
            "/bin/sh", {"-c", "echo $$ > \"$1\"; exec /bin/sleep 30", "sh", pidFile}, 3000);
        QVERIFY(r.started);
        QVERIFY(r.timedOut);
        QVERIFY(!r.ok());

        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        bool numeric = false;
        // The file holds the pid as decimal text with a newline, which trimmed() removes before
        // parsing.
        const pid_t pid = f.readAll().trimmed().toInt(&numeric);
        QVERIFY(numeric && pid > 0);
        // Killed and reaped: not even a zombie is left.
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
    }

    // A run that takes longer than its limit says so, naming the limit, whether it runs
    // alone or as a step handed to a tool server.
    void aRunPastItsLimitSaysItTookTooLong_data()
    {
        // The same check runs once through runCommand and once through a ToolServer step.
        QTest::addColumn<bool>("server");
        QTest::newRow("single run") << false;
        QTest::newRow("step of a tool server") << true;
    }
    void aRunPastItsLimitSaysItTookTooLong()
    {
        QFETCH(bool, server);
        QTemporaryDir dir(testsupport::home() + "/hangXXXXXX");
        QVERIFY(dir.isValid());
        // Creates a tool named sips in the folder that does not finish; an empty path means it
        // could not be made.
        const QString tool = testsupport::hangingTool(dir.path(), "sips");
        QVERIFY(!tool.isEmpty());
        CommandResult result;
        if (server) {
            platform::ToolServer steps(tool);
            QSignalSpy finished(&steps, &platform::ToolServer::finished);
            steps.run({"-s", "format", "png", "a.png", "--out", "b.png"}, 300);
            // Waits at most patienceMs for the server's single result.
            QVERIFY(finished.wait(testsupport::patienceMs));
            result = finished.first().first().value<CommandResult>();
        } else {
            result = platform::runCommand(tool, {}, 300);
        }
        QVERIFY(result.timedOut);
        QVERIFY(!result.ok());
        // This is the same wording that timeLimitsAreNamed expects from tookTooLong(300).
        QCOMPARE(result.errorLine, QString("the conversion took longer than 300 milliseconds, the most it may take"));
    }

    // The limit as the failure names it: whole units, what is left over dropped.
    void timeLimitsAreNamed_data()
    {
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("named");
        QTest::newRow("under a second") << 100 << "100 milliseconds";
        // Exactly one unit takes the singular "second".
        QTest::newRow("one second") << 1000 << "1 second";
        // 2500 ms gives 2 whole seconds; the leftover 500 ms is dropped.
        QTest::newRow("seconds") << 2500 << "2 seconds";
        QTest::newRow("one minute") << 60000 << "1 minute";
        // 130500 ms gives 2 minutes with 10500 ms left over, which becomes 10 seconds; the final
        // 500 ms is dropped.
        QTest::newRow("minutes and seconds") << 130500 << "2 minutes 10 seconds";
        QTest::newRow("the most a step may take") << 600000 << "10 minutes";
    }
    void timeLimitsAreNamed()
    {
        QFETCH(int, limitMs);
        QFETCH(QString, named);
        QCOMPARE(platform::tookTooLong(limitMs), "the conversion took longer than " + named + ", the most it may take");
    }

    // A run stopped from another thread ends well before its limit: its tool is ended and
    // reaped, and the failure says it was stopped.
    void aStoppedRunEndsItsTool()
    {
        QTemporaryDir dir(testsupport::home() + "/stopXXXXXX");
        QVERIFY(dir.isValid());
        const QString tool = testsupport::hangingTool(dir.path(), "sips");
        QVERIFY(!tool.isEmpty());
        std::atomic<bool> stop{false};
        CommandResult result;
        // The run blocks on its own thread with the default limit and watches the stop flag. The
        // result is written there and read only after join.
        std::thread run([&] { result = platform::runCommand(tool, {}, platform::DefaultTimeLimitMs, &stop); });
        {
            // The guard sets stop and joins even when the QTRY below fails and returns early.
            // Otherwise a std::thread destroyed while still joinable would end the program.
            const auto stopped = qScopeGuard([&] {
                stop = true;
                run.join();
            });
            // Stop is sent only once the tool's process exists, so it lands while the tool is
            // running.
            QTRY_VERIFY_WITH_TIMEOUT(testsupport::hangingToolProcess(tool) > 0, testsupport::patienceMs);
        }
        QVERIFY(!result.ok());
        QVERIFY(!result.timedOut);
        QCOMPARE(result.errorLine, platform::stoppedLine());
        // The pid looked up earlier must be gone, which means the stop both ended and reaped the
        // tool.
        QVERIFY(testsupport::processGone(testsupport::hangingToolProcess(tool)));
    }

    // Shell syntax in an argument reaches the program as plain characters.
    void shellSyntaxStaysLiteral_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("semicolon") << "a; touch ";
        QTest::newRow("command substitution") << "$(touch ";
        QTest::newRow("backquotes") << "`touch ";
        QTest::newRow("pipe") << "a | touch ";
        QTest::newRow("and") << "a && touch ";
    }
    void shellSyntaxStaysLiteral()
    {
        QFETCH(QString, prefix);
        QTemporaryDir dir(testsupport::home() + "/litXXXXXX");
        QVERIFY(dir.isValid());
        const QString tmp = dir.path();
        // With tmp as "/t/d", the semicolon row gives "/t/d/a; touch /t/d/PWNED". A shell would
        // create PWNED, but run literally this is a path whose parent folder does not exist.
        const QString argument = tmp + "/" + prefix + tmp + "/PWNED";

        // Without the folder the literal path names, touch fails and nothing is made.
        CommandResult r = platform::runCommand("/usr/bin/touch", {argument});
        QVERIFY(r.started);
        QVERIFY(!r.ok());
        QVERIFY(!r.errorLine.isEmpty());
        QVERIFY(!QFile::exists(tmp + "/PWNED"));
        QVERIFY(!QFile::exists(tmp + "/a"));
        // The failed touch must leave the temporary folder completely empty.
        QCOMPARE(QDir(tmp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

        // With it, the one file touched is exactly the literal path.
        QVERIFY(QDir().mkpath(QFileInfo(argument).path()));
        r = platform::runCommand("/usr/bin/touch", {argument});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QVERIFY(QFileInfo(argument).isFile());
        QVERIFY(!QFile::exists(tmp + "/PWNED"));
        QVERIFY(!QFile::exists(tmp + "/a"));
        // The only entry is that prefix-named folder; no PWNED and no "a" appear beside it.
        QCOMPARE(QDir(tmp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QFileInfo(tmp + "/" + prefix).fileName()});
    }

    void argumentsArriveUnchanged()
    {
        QTemporaryDir dir(testsupport::home() + "/argsXXXXXX");
        QVERIFY(dir.isValid());
        const QString out = dir.filePath("args");
        // Includes an empty word, blank padding, quotes, a backslash, a dollar, a glob, a newline
        // and non-ASCII text, which a shell would otherwise split, expand or strip.
        const QStringList tricky{"", " two  blanks ", "it's", "\"q\"", "back\\slash", "$HOME",
                                 "*", "line\nbreak", "ünïcødé"};
        // printf repeats its format for every argument: one NUL-ended record each.
        QStringList args{"-c", "printf '%s\\0' \"$@\" > \"$0\"", out};
        // The output path becomes $0 for the script, and the tricky words become "$@".
        args += tricky;
        const CommandResult r = platform::runCommand("/bin/sh", args);
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray data = f.readAll();
        // Every record ends in NUL, so the last one is chopped before splitting. This keeps split
        // from adding an empty trailing entry while still keeping the leading empty word.
        QVERIFY(data.endsWith('\0'));
        data.chop(1);
        QStringList received;
        for (const QByteArray& part : data.split('\0'))
            received << QString::fromUtf8(part);
        QCOMPARE(received, tricky);
    }

    void commandLineText_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");

        // Words made only of safe characters are joined by single spaces without quotes.
        QTest::newRow("plain") << "/opt/t/tools/sips" << QStringList{"-s", "format", "png", "/a/b.tif"}
                               << "/opt/t/tools/sips -s format png /a/b.tif";
        QTest::newRow("no arguments") << "/bin/true" << QStringList() << "/bin/true";
        QTest::newRow("harmless punctuation") << "/t/x" << QStringList{"a-b_c.d,e:f=g+h%i@j/k{l}!"}
                                              << "/t/x a-b_c.d,e:f=g+h%i@j/k{l}!";
        // An empty argument must stay visible as ''.
        QTest::newRow("empty") << "/t/x" << QStringList{""} << "/t/x ''";
        QTest::newRow("blank") << "/t/x" << QStringList{"/my pics/a b.png"} << "/t/x '/my pics/a b.png'";
        QTest::newRow("tab") << "/t/x" << QStringList{"a\tb"} << "/t/x 'a\tb'";
        // A quote inside a word closes the quoting, adds an escaped quote, then reopens: it's
        // becomes 'it'\''s'.
        QTest::newRow("single quote") << "/t/x" << QStringList{"it's"} << "/t/x 'it'\\''s'";
        // A lone quote gives an empty quoted part on each side of the escaped quote.
        QTest::newRow("only a quote") << "/t/x" << QStringList{"'"} << "/t/x ''\\'''";
        QTest::newRow("double quote") << "/t/x" << QStringList{"say \"hi\""} << "/t/x 'say \"hi\"'";
        QTest::newRow("backslash") << "/t/x" << QStringList{"a\\b"} << "/t/x 'a\\b'";
        QTest::newRow("dollar") << "/t/x" << QStringList{"$HOME"} << "/t/x '$HOME'";
        QTest::newRow("backquote") << "/t/x" << QStringList{"`id`"} << "/t/x '`id`'";
        QTest::newRow("semicolon") << "/t/x" << QStringList{"a;b"} << "/t/x 'a;b'";
        QTest::newRow("ampersand") << "/t/x" << QStringList{"a&b"} << "/t/x 'a&b'";
        QTest::newRow("pipe") << "/t/x" << QStringList{"a|b"} << "/t/x 'a|b'";
        QTest::newRow("redirections") << "/t/x" << QStringList{"<a>"} << "/t/x '<a>'";
        QTest::newRow("parentheses") << "/t/x" << QStringList{"(a)"} << "/t/x '(a)'";
        QTest::newRow("glob star") << "/t/x" << QStringList{"*.png"} << "/t/x '*.png'";
        QTest::newRow("glob question") << "/t/x" << QStringList{"a?"} << "/t/x 'a?'";
        QTest::newRow("brackets") << "/t/x" << QStringList{"[ab]"} << "/t/x '[ab]'";
        QTest::newRow("hash") << "/t/x" << QStringList{"#1"} << "/t/x '#1'";
        QTest::newRow("tilde") << "/t/x" << QStringList{"~/a"} << "/t/x '~/a'";
        QTest::newRow("newline") << "/t/x" << QStringList{"a\nb"} << "/t/x 'a\nb'";
        // Each embedded quote is broken out the same way, so the whole text stays one word when a
        // shell reads it.
        QTest::newRow("injection") << "/t/x" << QStringList{"x'; rm -rf ~; echo '"}
                                   << "/t/x 'x'\\''; rm -rf ~; echo '\\'''";
        QTest::newRow("mixed") << "/t/x" << QStringList{"-r", "90", "", "/p q/r.png"}
                               << "/t/x -r 90 '' '/p q/r.png'";
        // The program path is quoted by the same rule as the arguments.
        QTest::newRow("program with a blank") << "/home/u/My Apps/tools/sips" << QStringList{"-z"}
                                              << "'/home/u/My Apps/tools/sips' -z";
    }
    void commandLineText()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(platform::commandLineText(program, arguments), expected);
    }

    // The display text, read back by a POSIX shell, gives the same words.
    void commandLineTextRoundTrips()
    {
        QTemporaryDir dir(testsupport::home() + "/rtXXXXXX");
        QVERIFY(dir.isValid());
        const QString out = dir.filePath("words");
        const QStringList words{"", "a b", "it's", "''", "$(id)", "`id`", "a\\b", "~", "#",
                                "x;y&z|w", "<>()", "*?[]", "\"", "line\nbreak", "plain"};
        // The format "%s\0" contains a backslash, so it is quoted as well; printf then writes each
        // word as a NUL-ended record.
        const QString line = platform::commandLineText("/usr/bin/printf", QStringList{"%s\\0"} + words);
        // The quoted line is run by a real shell, with output redirected to $0, the out path.
        const CommandResult r = platform::runCommand("/bin/sh", {"-c", line + " > \"$0\"", out});
        QVERIFY2(r.ok(), qPrintable(r.errorLine));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray data = f.readAll();
        // Drops the last NUL so that splitting returns exactly the words given.
        data.chop(1);
        QStringList received;
        for (const QByteArray& part : data.split('\0'))
            received << QString::fromUtf8(part);
        QCOMPARE(received, words);
    }
};

// Builds the test program's main around this class.
TESSARIN_TEST_MAIN(TestPlatformCommand)
#include "test_platform_command.moc"
