#include "platform/HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace platform {

namespace {

bool isSupportedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Qt reports 4xx and 5xx answers as errors too; those still are HTTP answers.
bool isHttpStatusError(QNetworkReply::NetworkError code)
{
    const int value = int(code);
    return (value >= 200 && value < 300)    // content errors: 4xx
        || (value >= 400 && value < 500)    // server errors: 5xx
        || code == QNetworkReply::ProtocolInvalidOperationError
        || code == QNetworkReply::ProxyAuthenticationRequiredError;
}

} // namespace

HttpClient::HttpClient(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpClient::onTimeout);
}

HttpClient::~HttpClient()
{
    dropReply();
}

void HttpClient::get(const QUrl& url, int timeoutMs, qint64 maxBytes)
{
    abort();
    m_busy = true;
    const quint64 generation = m_generation;

    if (!isSupportedUrl(url)) {
        // Never from inside get(): callers connect and set up state after calling it.
        QMetaObject::invokeMethod(this, [this, generation] {
            if (generation == m_generation && m_busy)
                fail(ErrorInvalidUrl);
        }, Qt::QueuedConnection);
        return;
    }

    m_maxBytes = std::max<qint64>(maxBytes, 0);
    m_body.clear();

    QNetworkRequest request(url);
    // Qt's rule refuses https -> http and other schemes; ours adds the small count.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    m_reply = m_manager->get(request);
    // Without a limit the network thread takes in all it is sent, however much that is,
    // before we read any of it; one byte past the cap is enough to know.
    m_reply->setReadBufferSize(m_maxBytes + 1);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpClient::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &HttpClient::onFinished);
    m_timer.start(std::max(timeoutMs, 0));
}

void HttpClient::abort()
{
    ++m_generation;
    m_timer.stop();
    dropReply();
    m_body.clear();
    m_busy = false;
}

bool HttpClient::isBusy() const
{
    return m_busy;
}

void HttpClient::onReadyRead()
{
    if (!m_reply)
        return;
    // Read one byte past the cap, so "exactly the cap" and "more" can be told apart.
    m_body += m_reply->read(m_maxBytes + 1 - m_body.size());
    if (m_body.size() > m_maxBytes)
        fail(ErrorTooLarge);
}

void HttpClient::onFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_body += reply->read(m_maxBytes + 1 - m_body.size());
    if (m_body.size() > m_maxBytes || reply->bytesAvailable() > 0) {
        fail(ErrorTooLarge);
        return;
    }

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError code = reply->error();
    const bool answered = statusAttribute.isValid()
        && (code == QNetworkReply::NoError || isHttpStatusError(code));
    if (!answered) {
        fail(code == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : int(code));
        return;
    }

    const QString url = reply->url().toString();
    const int status = statusAttribute.toInt();
    QList<QPair<QString, QString>> headers;
    for (const auto& [name, value] : reply->rawHeaderPairs())
        headers.append({QString::fromLatin1(name), QString::fromUtf8(value)});
    const QString content = QString::fromUtf8(m_body);

    // Settle first: a receiver may start the next get() at once.
    abort();
    emit pageReceived(url, status, headers, content);
}

void HttpClient::onTimeout()
{
    if (m_busy)
        fail(ErrorTimeout);
}

void HttpClient::fail(int code)
{
    abort();
    emit error(code);
}

void HttpClient::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // Aborting emits finished() at once; nobody here listens any more.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

} // namespace platform
