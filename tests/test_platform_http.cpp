#include "support/TestMain.h"
#include "platform/HttpClient.h"
#include "support/EndlessServer.h"

#include <QHash>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using platform::HttpClient;
using Headers = QList<QPair<QString, QString>>;

namespace {

// The default byte limit that fetch() passes as maxBytes. /exact sends exactly 65536 bytes and
// must be accepted; /big sends 65537 and must fail with ErrorTooLarge.
constexpr qint64 cap = 64 * 1024;
// In milliseconds. It is both the default time limit of a request and the longest waitForOutcome
// waits for a signal.
constexpr int patience = 20000;   // generous: a slow machine must not fail these

// A small HTTP/1.1 server on 127.0.0.1 that answers each path from a fixed table.
class LocalServer : public QObject {
public:
    // A single newConnection signal can stand for several queued connections, so the handler
    // drains them all in a loop.
    LocalServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Parented to this object, each socket lives as long as the LocalServer, and so
                // does its entry in m_buffers.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            }
        });
    }
    // Port 0 lets the system pick any free port. This returns false if binding fails, and
    // initTestCase checks that.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }
    // Entries are only ever appended. Tests that compare this list clear it first.
    QStringList requests;   // paths in the order they were asked for

private:
    // Collects bytes per socket until the blank line that ends the headers, then answers from the
    // request line alone; any body is ignored. "GET /hop/9 HTTP/1.1" splits into three fields, and
    // the path is the second.
    void onData(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        // Headers are still incomplete, so wait for the next readyRead with the partial buffer
        // kept.
        if (end < 0)
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // Cleared after one request: each connection is answered once and then closed.
        buffer.clear();
        // A request line without a second field gives an empty path. No table entry matches it, so
        // it is answered 400.
        const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
        requests << path;
        answer(socket, path);
    }

    // Content-Length is always the real body size; for "1.0.5" it is 5, which headersArePassedOn
    // checks. Each extraHeaders entry must end in CRLF itself.
    static QByteArray response(int status, const QByteArray& reason, const QByteArray& body,
                               const QByteArray& extraHeaders = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n"
             + "Content-Type: text/plain; charset=utf-8\r\n"
             + "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
             + extraHeaders
             + "Connection: close\r\n\r\n" + body;
    }

    // Closing after every answer matches the Connection: close header and ends bodies sent without
    // a length.
    void send(QTcpSocket* socket, const QByteArray& data)
    {
        socket->write(data);
        socket->disconnectFromHost();
    }

    void answer(QTcpSocket* socket, const QString& path)
    {
        if (path == "/version")
            return send(socket, response(200, "OK", "1.0.5", "X-Tessarin-Test: yes\r\n"));
        if (path == "/words")
            return send(socket, response(200, "OK", QStringLiteral("Grüße, 東京").toUtf8()));
        if (path == "/empty")
            return send(socket, response(204, "No Content", {}));
        if (path == "/missing")
            return send(socket, response(404, "Not Found", "no such page"));
        if (path == "/teapot")
            return send(socket, response(418, "I'm a teapot", "short and stout"));
        if (path == "/broken")
            return send(socket, response(500, "Internal Server Error", {}));
        if (path == "/busy")
            return send(socket, response(503, "Service Unavailable", "later"));
        if (path == "/moved")
            return send(socket, response(302, "Found", "go away", "Location: /version\r\n"));
        if (path == "/moved-absolute")
            return send(socket, response(301, "Moved Permanently", {},
                                         "Location: " + url("/words").toEncoded() + "\r\n"));
        // Points to the same host and port under another scheme. The client must refuse this
        // redirect rather than follow it.
        if (path == "/moved-to-ftp")
            return send(socket, response(302, "Found", {},
                                         "Location: ftp://127.0.0.1:" + QByteArray::number(port())
                                             + "/version\r\n"));
        // Redirects to itself without end, so only the client's redirect limit stops it.
        if (path == "/loop")
            return send(socket, response(302, "Found", {}, "Location: /loop\r\n"));
        // /hop/N redirects to /hop/N-1 until it reaches 0. /hop/5 therefore takes five redirects
        // and /hop/6 six. A tail that is not a number gives 0 and answers at once.
        if (path.startsWith("/hop/")) {
            const int left = path.mid(5).toInt();
            if (left <= 0)
                return send(socket, response(200, "OK", "arrived"));
            return send(socket, response(307, "Temporary Redirect", {},
                                         "Location: /hop/" + QByteArray::number(left - 1) + "\r\n"));
        }
        if (path == "/exact")
            return send(socket, response(200, "OK", QByteArray(cap, 'x')));
        if (path == "/big")
            return send(socket, response(200, "OK", QByteArray(cap + 1, 'x')));
        if (path == "/huge")
            return send(socket, response(200, "OK", QByteArray(4 * 1024 * 1024, 'x')));
        if (path == "/big-unsized") {
            // No length: the body ends when the connection closes.
            return send(socket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"
                                    + QByteArray(cap * 2, 'y'));
        }
        // The socket stays open with 50 of the 100 promised bytes, so only the client's time limit
        // can end the request.
        if (path == "/stall") {
            // Headers and half the promised body, then nothing.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"
                          + QByteArray(50, 'z'));
            return;
        }
        if (path == "/silent")
            return;   // accepted, read, never answered
        // Any other path gets 400.
        send(socket, response(400, "Bad Request", "unknown path"));
    }

    QTcpServer m_server;
    // Keyed by socket, so a request split over several reads is joined before it is parsed.
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// Counts of each signal seen, plus the arguments of the first of each kind. Fields stay zero or
// empty when that signal never came.
struct Outcome {
    int pages = 0;
    int errors = 0;
    QString url;
    int status = 0;
    Headers headers;
    QString content;
    int code = 0;
};

// Waits for the one signal a get() ends in, then a little longer to catch a second one.
// The callers' comparisons of the counts catch a signal that never came.
Outcome waitForOutcome(QSignalSpy& pages, QSignalSpy& errors)
{
    Outcome o;
    // If nothing arrives within patience, the all-zero Outcome is returned, and the callers' count
    // comparisons fail.
    if (!QTest::qWaitFor([&] { return pages.count() + errors.count() > 0; }, patience))
        return o;
    QTest::qWait(100);
    o.pages = int(pages.count());
    o.errors = int(errors.count());
    if (o.pages > 0) {
        // Arguments in pageReceived's order: final URL, status, headers, content.
        const QList<QVariant> args = pages.first();
        o.url = args[0].toString();
        o.status = args[1].toInt();
        o.headers = args[2].value<Headers>();
        o.content = args[3].toString();
    }
    if (o.errors > 0)
        o.code = errors.first()[0].toInt();
    return o;
}

// The spies exist before get() is called, so no signal from this request can be missed.
Outcome fetch(HttpClient& client, const QUrl& url, int timeoutMs = patience, qint64 maxBytes = cap)
{
    QSignalSpy pages(&client, &HttpClient::pageReceived);
    QSignalSpy errors(&client, &HttpClient::error);
    client.get(url, timeoutMs, maxBytes);
    return waitForOutcome(pages, errors);
}

// The first header whose name matches without regard to case, since servers may write header names
// in any case. Returns an empty string if none matches.
QString header(const Headers& headers, const QString& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace

// m_server is started once in initTestCase and shared by every test function.
class TestPlatformHttp : public QObject {
    Q_OBJECT
    LocalServer m_server;

private slots:
    void initTestCase()
    {
        // Straight to 127.0.0.1, whatever proxy the environment names.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // Every later test needs the port, so a failed listen stops the whole run here.
        QVERIFY(m_server.listen());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("content");
        // The path the client ends on after redirects, compared with the URL that pageReceived
        // reports.
        QTest::addColumn<QString>("finalPath");

        QTest::newRow("200") << "/version" << 200 << "1.0.5" << "/version";
        QTest::newRow("utf-8 body") << "/words" << 200 << QStringLiteral("Grüße, 東京") << "/words";
        QTest::newRow("204 no body") << "/empty" << 204 << "" << "/empty";
        QTest::newRow("404 with body") << "/missing" << 404 << "no such page" << "/missing";
        QTest::newRow("418") << "/teapot" << 418 << "short and stout" << "/teapot";
        QTest::newRow("500 no body") << "/broken" << 500 << "" << "/broken";
        QTest::newRow("503") << "/busy" << 503 << "later" << "/busy";
        // /moved answers 302 with a body, yet the page reported is the target's.
        QTest::newRow("redirect to a path") << "/moved" << 200 << "1.0.5" << "/version";
        QTest::newRow("redirect to a full url") << "/moved-absolute" << 200
                                                << QStringLiteral("Grüße, 東京") << "/words";
        // Five redirects, /hop/5 down to /hop/0: the most the client follows.
        QTest::newRow("five redirects") << "/hop/5" << 200 << "arrived" << "/hop/0";
        QTest::newRow("exactly the cap") << "/exact" << 200 << QString(cap, 'x') << "/exact";
    }
    void answers()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, content);
        QFETCH(QString, finalPath);

        HttpClient client;
        const Outcome o = fetch(client, m_server.url(path));
        QCOMPARE(o.errors, 0);
        QCOMPARE(o.pages, 1);
        QCOMPARE(o.status, status);
        QCOMPARE(o.content, content);
        QCOMPARE(o.url, m_server.url(finalPath).toString());
        // The client is no longer busy once its result is delivered.
        QVERIFY(!client.isBusy());
    }

    void headersArePassedOn()
    {
        HttpClient client;
        const Outcome o = fetch(client, m_server.url("/version"));
        QCOMPARE(o.pages, 1);
        QCOMPARE(header(o.headers, "X-Tessarin-Test"), QString("yes"));
        QCOMPARE(header(o.headers, "Content-Type"), QString("text/plain; charset=utf-8"));
        QCOMPARE(header(o.headers, "Content-Length"), QString("5"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("code");

        // A 300 ms limit keeps these cases short. /silent sends nothing, and /stall sends part of
        // a body and stops.
        QTest::newRow("never answers") << "/silent" << 300 << int(HttpClient::ErrorTimeout);
        QTest::newRow("stops mid-body") << "/stall" << 300 << int(HttpClient::ErrorTimeout);
        QTest::newRow("one byte too many") << "/big" << patience << int(HttpClient::ErrorTooLarge);
        QTest::newRow("far too large") << "/huge" << patience << int(HttpClient::ErrorTooLarge);
        // No Content-Length, so the client must count bytes as they arrive to find the excess.
        QTest::newRow("too large, no length") << "/big-unsized" << patience
                                              << int(HttpClient::ErrorTooLarge);
        // One redirect more than /hop/5 needs, so the limit is hit.
        QTest::newRow("six redirects") << "/hop/6" << patience
                                       << int(QNetworkReply::TooManyRedirectsError);
        QTest::newRow("redirect loop") << "/loop" << patience
                                       << int(QNetworkReply::TooManyRedirectsError);
    }
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(int, timeoutMs);
        QFETCH(int, code);

        HttpClient client;
        const Outcome o = fetch(client, m_server.url(path), timeoutMs);
        QCOMPARE(o.pages, 0);
        QCOMPARE(o.errors, 1);
        QCOMPARE(o.code, code);
        QVERIFY(!client.isBusy());
    }

    // An answer that never ends: the client stops taking it in at the cap, not only
    // stops reading it, and drops the connection at once.
    void anEndlessAnswerIsCutOffAtTheCap()
    {
        testsupport::EndlessServer server;
        HttpClient client;
        const Outcome o = fetch(client, server.url());
        QCOMPARE(o.pages, 0);
        QCOMPARE(o.errors, 1);
        QCOMPARE(o.code, int(HttpClient::ErrorTooLarge));
        // Waits until the server sees its connection closed, not just until the client gives up.
        QTRY_VERIFY_WITH_TIMEOUT(server.closed, patience);
        // The sockets' own buffers aside, hardly anything past the cap.
        QVERIFY2(server.sent < 16 * 1024 * 1024, qPrintable(QString::number(server.sent)));
    }

    void anAnswerThatStopsIsDroppedAtTheTimeLimit()
    {
        testsupport::EndlessServer server(true);
        HttpClient client;
        const Outcome o = fetch(client, server.url(), 300);
        QCOMPARE(o.errors, 1);
        QCOMPARE(o.code, int(HttpClient::ErrorTimeout));
        QTRY_VERIFY_WITH_TIMEOUT(server.closed, patience);
    }

    // /hop/9 leads to the first request and five followed redirects, six requests down to /hop/4.
    // The redirect that /hop/4 answers with is never requested.
    void redirectsStopAfterFive()
    {
        m_server.requests.clear();
        HttpClient client;
        const Outcome o = fetch(client, m_server.url("/hop/9"));
        QCOMPARE(o.errors, 1);
        QCOMPARE(m_server.requests,
                 (QStringList{"/hop/9", "/hop/8", "/hop/7", "/hop/6", "/hop/5", "/hop/4"}));
    }

    void redirectToAnotherSchemeIsRefused()
    {
        m_server.requests.clear();
        HttpClient client;
        const Outcome o = fetch(client, m_server.url("/moved-to-ftp"));
        QCOMPARE(o.pages, 0);
        QCOMPARE(o.errors, 1);
        // The exact code is not fixed here; only that an error came, with no second request made.
        QVERIFY(o.code > 0);
        QCOMPARE(m_server.requests, QStringList{"/moved-to-ftp"});
    }

    // /version's body is 5 bytes, so a cap of 4 fails and a cap of 5 succeeds. One client is
    // reused, which shows the cap is taken per get().
    void smallerCapApplies()
    {
        HttpClient client;
        Outcome o = fetch(client, m_server.url("/version"), patience, 4);
        QCOMPARE(o.errors, 1);
        QCOMPARE(o.code, int(HttpClient::ErrorTooLarge));
        o = fetch(client, m_server.url("/version"), patience, 5);
        QCOMPARE(o.pages, 1);
        QCOMPARE(o.content, QString("1.0.5"));
    }

    void closedPortIsAnError()
    {
        // Binding port 0 and then closing it yields a port that was free just now, so the
        // connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();

        HttpClient client;
        const Outcome o = fetch(client, QUrl(QStringLiteral("http://127.0.0.1:%1/version").arg(port)));
        QCOMPARE(o.pages, 0);
        QCOMPARE(o.errors, 1);
        QCOMPARE(o.code, int(QNetworkReply::ConnectionRefusedError));
    }

    void invalidUrls_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("no scheme") << QUrl("127.0.0.1/version");
        QTest::newRow("no host") << QUrl("http://");
        QTest::newRow("other scheme") << QUrl("ftp://127.0.0.1/version");
        QTest::newRow("local file") << QUrl("file:///etc/hostname");
        QTest::newRow("malformed") << QUrl("http://exa mple.com/");
    }
    // Even a URL that can be rejected at once must fail asynchronously. The client stays busy
    // until the event loop delivers ErrorInvalidUrl.
    void invalidUrls()
    {
        QFETCH(QUrl, url);
        HttpClient client;
        QSignalSpy pages(&client, &HttpClient::pageReceived);
        QSignalSpy errors(&client, &HttpClient::error);
        client.get(url);
        // Not from inside get(): only once the event loop runs.
        QCOMPARE(errors.count(), 0);
        QVERIFY(client.isBusy());
        const Outcome o = waitForOutcome(pages, errors);
        QCOMPARE(o.pages, 0);
        QCOMPARE(o.errors, 1);
        QCOMPARE(o.code, int(HttpClient::ErrorInvalidUrl));
        QVERIFY(!client.isBusy());
    }

    void abortSilencesTheRequest_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("running") << m_server.url("/silent");
        QTest::newRow("answered soon") << m_server.url("/version");
        QTest::newRow("invalid url") << QUrl("ftp://127.0.0.1/");
    }
    void abortSilencesTheRequest()
    {
        QFETCH(QUrl, url);
        HttpClient client;
        QSignalSpy pages(&client, &HttpClient::pageReceived);
        QSignalSpy errors(&client, &HttpClient::error);
        client.get(url, 300);
        // Busy right after get(), even for the invalid URL, whose error is still queued.
        QVERIFY(client.isBusy());
        client.abort();
        QVERIFY(!client.isBusy());
        // Longer than the time limit, so a stray time-out would show too.
        QTest::qWait(800);
        QCOMPARE(pages.count(), 0);
        QCOMPARE(errors.count(), 0);
    }

    // Three get() calls in a row: the first two, one silent and one invalid, must never report.
    // Only /version's page arrives.
    void newGetReplacesTheRunningOne()
    {
        HttpClient client;
        QSignalSpy pages(&client, &HttpClient::pageReceived);
        QSignalSpy errors(&client, &HttpClient::error);
        client.get(m_server.url("/silent"), 300);
        client.get(QUrl("not a url at all"));
        client.get(m_server.url("/version"));
        const Outcome o = waitForOutcome(pages, errors);
        QTest::qWait(500);   // past the first request's time limit
        QCOMPARE(errors.count(), 0);
        QCOMPARE(pages.count(), 1);
        QCOMPARE(o.content, QString("1.0.5"));
    }

    // Calling get() from inside the pageReceived handler must work. The client already reports not
    // busy there, and the second request's page arrives too.
    void receiverMayStartTheNextRequest()
    {
        HttpClient client;
        QStringList contents;
        connect(&client, &HttpClient::pageReceived, this,
                [&](const QString&, int, const Headers&, const QString& content) {
                    contents << content;
                    if (contents.size() == 1) {
                        QVERIFY(!client.isBusy());
                        client.get(m_server.url("/missing"));
                    }
                });
        client.get(m_server.url("/version"));
        QTRY_COMPARE_WITH_TIMEOUT(contents.size(), 2, patience);
        QCOMPARE(contents, (QStringList{"1.0.5", "no such page"}));
    }

    // The 500 ms wait passes the 300 ms limit, so a timer or reply left behind by the deleted
    // client would fire here.
    void clientCanBeDestroyedWhileBusy()
    {
        QPointer<HttpClient> client = new HttpClient;
        client->get(m_server.url("/silent"), 300);
        delete client;
        QTest::qWait(500);
        QVERIFY(client.isNull());
    }
};

TESSARIN_TEST_MAIN(TestPlatformHttp)
#include "test_platform_http.moc"
