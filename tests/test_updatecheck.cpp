/*
 * Tests the update check end to end and in its pure helpers. A local VersionServer answers each
 * path with a fixed status and body. Each end-to-end test points the "web/update" config override
 * at a URL, then starts UpdateCheck through an HttpClient whose pageReceived and error signals are
 * forwarded to UpdateCheck, and waits for dialog messages. The remaining tests call messageFor,
 * wanted, failureMessage and leadingNumber directly. initTestCase must run first: it starts the
 * server and the application and confirms the running version 1.0.0 that every page is judged
 * against.
 */
#include "support/StartupFixture.h"
#include "support/TestMain.h"

#include "app/UpdateCheck.h"
#include "platform/HttpClient.h"
#include "support/EndlessServer.h"

#include <QHash>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace testsupport;

namespace {

// Bounds, in milliseconds, the wait for a message in check() and for an EndlessServer to see its
// connection closed; the check's own time limit is passed separately.
constexpr int patience = 20000;   // generous: a slow machine must not fail these

// Compared whole by QCOMPARE, so these must match the application's text character for character.
const QString NoUpdate =
    "There is no update available.  You are currently running the latest version of Tessarin";
const QString Failed = "An error occured\n\nFailed to check for new updates.";
const QString WrongRunningVersion = "An error has occured.\n\nFailed to check for new updates...";

// A version page server on 127.0.0.1: each path answers with a fixed status and body.
class VersionServer : public QObject {
public:
    // The lambda drains every pending connection in a loop, because one newConnection signal can
    // stand for several; parenting each socket to this object keeps it alive as long as the
    // server.
    VersionServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            }
        });
    }
    // Port 0 lets the system pick a free port, which url() reads back afterwards.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // Path and query of each request in arrival order; tests slice it from the count taken before
    // a check.
    QStringList requests;

private:
    void onData(QTcpSocket* socket)
    {
        // Bytes are kept per socket across readyRead signals until the blank line that ends the
        // headers arrives.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (buffer.indexOf("\r\n\r\n") < 0)
            return;
        // The request line "GET /same?from=settings HTTP/1.1" splits on spaces, and its second
        // token "/same?from=settings" becomes the path, query included.
        const QList<QByteArray> line = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // Cleared so that any further data on this socket starts a fresh request.
        buffer.clear();
        const QString path = line.size() >= 2 ? QString::fromLatin1(line[1]) : QString();
        requests << path;
        answer(socket, path);
    }

    // Content-Length lets the client find the end of the body, e.g. 5 for "1.0.1"; extra must end
    // with "\r\n" because it is placed straight before the Connection header.
    static QByteArray response(int status, const QByteArray& body, const QByteArray& extra = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n"
             + "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"
             + extra + "Connection: close\r\n\r\n" + body;
    }

    void answer(QTcpSocket* socket, const QString& path)
    {
        // Bodies cover version strings of various shapes, and statuses cover success,
        // redirect-free 2xx codes and errors; the expected message for each path is in
        // answers_data.
        static const QHash<QString, std::pair<int, QByteArray>> pages = {
            {"/same", {200, "1.0.0"}},
            {"/newer", {200, "1.0.1"}},
            {"/much-newer", {200, "2.3.4"}},
            {"/older", {200, "0.9.9"}},
            {"/two-numbers", {200, "10.15"}},
            {"/created", {201, "1.0.1"}},
            {"/line-end", {200, "1.0.1\n"}},
            {"/crlf", {200, "1.0\r\n"}},
            {"/empty", {200, ""}},
            {"/no-content", {204, ""}},
            {"/letters", {200, "abcde"}},
            {"/blank-led", {200, " 1.01"}},
            {"/two-stops", {200, "1..01"}},
            {"/no-stop", {200, "10001"}},
            {"/longer", {200, "1.0.10"}},
            {"/not-found", {404, "1.0.1"}},
            {"/server-error", {500, "1.0.1"}},
            {"/unavailable", {503, "2.0.0"}},
        };
        // The connection stays open with no reply, so only the check's time limit can end it.
        if (path == "/silent")
            return;   // read, never answered
        if (path == "/moved") {
            // The client follows this redirect and requests /newer as well, which is why answers()
            // compares only the first new request.
            socket->write(response(302, {}, "Location: /newer\r\n"));
            socket->disconnectFromHost();
            return;
        }
        // Unknown paths get a 400 reply, so a mistyped path still ends with an answer.
        const auto page = pages.value(path, {400, "unknown path"});
        socket->write(response(page.first, page.second));
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// A port on 127.0.0.1 with nobody listening.
quint16 closedPort()
{
    // The port is taken from a listener that is then closed, so at return nobody listens on it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// One VersionServer is shared by every test; requests accumulates across them.
class TestUpdateCheck : public QObject {
    Q_OBJECT
    VersionServer m_server;

    // Runs one check against `address` the way the main window does, and returns the
    // messages shown by the time it has ended.
    QStringList check(const QString& address, int timeLimitMs = UpdateCheck::TimeLimitMs)
    {
        // The override sets the address UpdateCheck asks; clearing the dialogs makes sure only
        // this check's messages are returned.
        platform::Config::setOverride("web/update", address);
        dialogs().clear();
        platform::HttpClient client;
        // The forwarding mirrors the main window: the URL and headers are dropped, and only the
        // status and content reach UpdateCheck.
        connect(&client, &platform::HttpClient::pageReceived, this,
                [](const QString&, int status, const QList<QPair<QString, QString>>&, const QString& content) {
                    UpdateCheck::pageReceived(status, content);
                });
        connect(&client, &platform::HttpClient::error, this, [](int code) { UpdateCheck::error(code); });
        UpdateCheck::start(client, timeLimitMs);
        // No message before the answer: the request runs in the background.
        if (!dialogs().messages.isEmpty())
            return {"shown before the answer"};
        // On timeout an empty list is returned, so the caller's QCOMPARE fails showing no message
        // at all.
        if (!QTest::qWaitFor([] { return !dialogs().messages.isEmpty(); }, patience))
            return {};
        // The check has ended: nothing more can follow.
        if (client.isBusy())
            return {"still busy"};
        return dialogs().messages;
    }

private slots:
    void initTestCase()
    {
        // Without this a system proxy could intercept the requests to 127.0.0.1.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(m_server.listen());
        QVERIFY(startApplication());
        // Every page is compared against 1.0.0, e.g. /older's 0.9.9 gives NoUpdate and /newer's
        // 1.0.1 an offer.
        QCOMPARE(App::LongVersion(), QString("1.0.0"));
    }
    void cleanupTestCase()
    {
        stopApplication();
        platform::Config::clearOverrides();
    }

    void answers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // Accepted bodies here are exactly five characters, such as "1.0.1" or "10.15", sent with
        // a 2xx status; a trailing line end, another length, letters, a leading blank, adjacent
        // stops or no stop at all give Failed, as does any non-2xx status.
        QTest::newRow("same version") << "/same" << NoUpdate;
        QTest::newRow("newer") << "/newer" << "Tessarin Version 1.0.1 is available.";
        QTest::newRow("much newer") << "/much-newer" << "Tessarin Version 2.3.4 is available.";
        QTest::newRow("older") << "/older" << NoUpdate;
        QTest::newRow("numbers of two digits") << "/two-numbers" << "Tessarin Version 10.15 is available.";
        QTest::newRow("other 2xx status") << "/created" << "Tessarin Version 1.0.1 is available.";
        QTest::newRow("after a redirect") << "/moved" << "Tessarin Version 1.0.1 is available.";
        QTest::newRow("line end after the version") << "/line-end" << Failed;
        QTest::newRow("five with CR LF") << "/crlf" << Failed;
        QTest::newRow("empty page") << "/empty" << Failed;
        QTest::newRow("no content") << "/no-content" << Failed;
        QTest::newRow("five letters") << "/letters" << Failed;
        QTest::newRow("blank before") << "/blank-led" << Failed;
        QTest::newRow("two stops together") << "/two-stops" << Failed;
        QTest::newRow("no stop") << "/no-stop" << Failed;
        QTest::newRow("six characters") << "/longer" << Failed;
        QTest::newRow("404 with a version") << "/not-found" << Failed;
        QTest::newRow("500 with a version") << "/server-error" << Failed;
        QTest::newRow("503 with a newer version") << "/unavailable" << Failed;
    }
    void answers()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        // Counting first makes the slice hold only this check's requests.
        const int asked = int(m_server.requests.size());
        QCOMPARE(check(m_server.url(path)), QStringList({message}));
        QCOMPARE(m_server.requests.mid(asked).first(), path);
    }

    void noAnswerWithinTheTimeLimit()
    {
        // A 300 ms limit with a page that is never answered must end in the failure message.
        QCOMPARE(check(m_server.url("/silent"), 300), QStringList({Failed}));
    }

    // An answer that never ends fails the check, and the transfer stops with it.
    void anAnswerThatNeverEnds()
    {
        EndlessServer server;
        QCOMPARE(check(server.url().toString()), QStringList({Failed}));
        QTRY_VERIFY_WITH_TIMEOUT(server.closed, patience);
        // The bytes sent must stay under 16 MiB, i.e. the transfer stopped when the check failed;
        // the actual count is printed on failure.
        QVERIFY2(server.sent < 16 * 1024 * 1024, qPrintable(QString::number(server.sent)));
    }

    void anAnswerThatStopsPastTheTimeLimit()
    {
        EndlessServer server(true);
        // With a 300 ms limit the check must fail, and the server must then see its connection
        // closed.
        QCOMPARE(check(server.url().toString(), 300), QStringList({Failed}));
        QTRY_VERIFY_WITH_TIMEOUT(server.closed, patience);
    }

    void noServer()
    {
        // A connection to the closed port fails, and that must surface as the failure message.
        QCOMPARE(check(QString("http://127.0.0.1:%1/version.txt").arg(closedPort())), QStringList({Failed}));
    }

    void noUsableAddress_data()
    {
        QTest::addColumn<QString>("address");
        // An empty address, a non-http scheme and a missing host all cannot be requested, and each
        // must produce Failed.
        QTest::newRow("empty") << "";
        QTest::newRow("not http") << "ftp://127.0.0.1/version.txt";
        QTest::newRow("no host") << "http:///version.txt";
    }
    void noUsableAddress()
    {
        QFETCH(QString, address);
        QCOMPARE(check(address), QStringList({Failed}));
    }

    void theConfiguredAddressIsAsked()
    {
        const int asked = int(m_server.requests.size());
        // The query string reaches the server unchanged, showing the configured address is used as
        // written.
        check(m_server.url("/same?from=settings"));
        QCOMPARE(m_server.requests.mid(asked), QStringList({"/same?from=settings"}));
    }

    void judging_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("message");
        QTest::newRow("equal") << "1.0.0" << 200 << "1.0.0" << NoUpdate;
        QTest::newRow("one higher") << "1.2.3" << 200 << "1.2.4" << "Tessarin Version 1.2.4 is available.";
        QTest::newRow("lower") << "1.2.3" << 200 << "1.2.2" << NoUpdate;
        // A running version of other than five characters fails every answered check first.
        QTest::newRow("running too long") << "1.0.10" << 200 << "1.0.1" << WrongRunningVersion;
        // Rows with 404 and 500 show that the running-version message wins even over an error
        // status.
        QTest::newRow("running too short") << "1.0" << 404 << "" << WrongRunningVersion;
        QTest::newRow("running too long, error page") << "10.0.0" << 500 << "oops" << WrongRunningVersion;
        // The accepted range is 200 through 299: 199 and 300 fail, while 299 still offers the
        // update.
        QTest::newRow("status 199") << "1.0.0" << 199 << "1.0.1" << Failed;
        QTest::newRow("status 299") << "1.0.0" << 299 << "1.0.1" << "Tessarin Version 1.0.1 is available.";
        QTest::newRow("status 300") << "1.0.0" << 300 << "1.0.1" << Failed;
        QTest::newRow("trailing stop") << "1.0.0" << 200 << "1.01." << Failed;
        QTest::newRow("leading stop") << "1.0.0" << 200 << ".1.01" << Failed;
        // Non-ASCII digit characters are not accepted as version digits.
        QTest::newRow("wide digits") << "1.0.0" << 200 << QString::fromUtf8("\u0661.\u0660.\u0661") << Failed;
    }
    void judging()
    {
        QFETCH(QString, running);
        QFETCH(int, status);
        QFETCH(QString, page);
        QFETCH(QString, message);
        // messageFor needs no network: it is given the status, the page, the running version and
        // the application name.
        QCOMPARE(UpdateCheck::messageFor(status, page, running, "Tessarin"), message);
    }

    void aFailureShowsOneMessage()
    {
        dialogs().clear();
        // One error call must show exactly one message, and failureMessage() must return that same
        // text.
        UpdateCheck::error(-1);
        QCOMPARE(dialogs().messages, QStringList({Failed}));
        QCOMPARE(UpdateCheck::failureMessage(), Failed);
    }

    void whetherTheCheckIsWanted_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("wanted");
        // A line is wanted when its leading number is exactly 1, so "1.0", "1abc" and " 1" count,
        // while "11", "2", "-1", "0", empty and plain text do not.
        QTest::newRow("1") << "1" << true;
        QTest::newRow("1.0") << "1.0" << true;
        QTest::newRow("1 and text") << "1abc" << true;
        QTest::newRow("blank before") << " 1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("11") << "11" << false;
        QTest::newRow("2") << "2" << false;
        QTest::newRow("text") << "yes" << false;
        QTest::newRow("-1") << "-1" << false;
    }
    void whetherTheCheckIsWanted()
    {
        QFETCH(QString, line);
        QFETCH(bool, wanted);
        QCOMPARE(UpdateCheck::wanted(line), wanted);
    }

    void leadingNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        // The longest numeric prefix is read: "1e" gives 1 because the exponent has no digits, and
        // "-" or "abcde" give 0.
        QTest::newRow("digits") << "105" << 105.0;
        QTest::newRow("none") << "abcde" << 0.0;
        QTest::newRow("fraction") << "-2.5x" << -2.5;
        QTest::newRow("point first") << ".5" << 0.5;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        QTest::newRow("bare exponent") << "1e" << 1.0;
        QTest::newRow("sign only") << "-" << 0.0;
    }
    void leadingNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, number);
        QCOMPARE(UpdateCheck::leadingNumber(text), number);
    }
};

TESSARIN_TEST_MAIN(TestUpdateCheck)
#include "test_updatecheck.moc"
