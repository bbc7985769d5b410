#pragma once
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

// One HTTP GET at a time, with a time limit and a cap on the body, for the update check.
// Every get() ends in exactly one of pageReceived() or error(), always delivered from the
// event loop, unless abort() or another get() comes first.
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // Starts a GET of `url`; a running request is aborted first. Gives up after
    // `timeoutMs` with error(ErrorTimeout). Follows no more than 5 redirects (same-scheme or
    // https only). Reads at most maxBytes of body; more gives error(ErrorTooLarge).
    void get(const QUrl& url, int timeoutMs = 15000, qint64 maxBytes = 64 * 1024);
    // Drops the running request; no signal follows for it.
    void abort();
    bool isBusy() const;

    // Codes of our own; any other code is a QNetworkReply::NetworkError value.
    enum Error { ErrorTimeout = -1, ErrorTooLarge = -2, ErrorInvalidUrl = -3 };

    static constexpr int maxRedirects = 5;

signals:
    // Any HTTP answer, whatever its status (2xx or not): the final url, status code,
    // header pairs, body text (UTF-8).
    void pageReceived(const QString& url, int status,
                      const QList<QPair<QString, QString>>& headers, const QString& content);
    // No HTTP answer (connection refused, DNS, timeout, too large, invalid URL, a refused
    // or endless redirect).
    void error(int code);

private:
    void onReadyRead();
    void onFinished();
    void onTimeout();
    void fail(int code);          // ends the request with error(code)
    void dropReply();

    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    QByteArray m_body;
    qint64 m_maxBytes = 0;
    bool m_busy = false;
    // Counts get() and abort() calls, so a queued emission for an earlier request is dropped.
    quint64 m_generation = 0;
};

} // namespace platform
