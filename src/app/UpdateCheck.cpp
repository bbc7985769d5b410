#include "app/UpdateCheck.h"

#include "app/App.h"
#include "platform/Config.h"
#include "platform/Dialogs.h"
#include "platform/HttpClient.h"

#include <QRegularExpression>
#include <QUrl>

namespace UpdateCheck {

namespace {

// The one line end of this platform, doubled between the two sentences of a message.
const QString TwoLineEnds = QStringLiteral("\n\n");

QString appTitle()
{
    return App::instance() ? App::instance()->AppTitle : QString();
}

// A version as the page must hold it: numbers joined by full stops ("1.0.5").
bool isVersion(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9]+(\\.[0-9]+)+$"));
    return shape.match(text).hasMatch();
}

} // namespace

double leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - from;
    };
    qsizetype count = digits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        count += digits();
    }
    if (count == 0)
        return 0;
    // An exponent counts only when digits follow it.
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        if (j < text.size() && text[j] >= u'0' && text[j] <= u'9') {
            i = j;
            digits();
        }
    }
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0;
}

bool wanted(const QString& preferenceLine3)
{
    return leadingNumber(preferenceLine3) == 1;
}

void start(platform::HttpClient& client, int timeLimitMs)
{
    client.get(QUrl(platform::Config::updateAddress()), timeLimitMs, MaxPageBytes);
}

QString failureMessage()
{
    return QStringLiteral("An error occured") + TwoLineEnds + QStringLiteral("Failed to check for new updates.");
}

QString messageFor(int status, const QString& content, const QString& runningVersion, const QString& title)
{
    if (runningVersion.size() != 5)
        return QStringLiteral("An error has occured.") + TwoLineEnds
            + QStringLiteral("Failed to check for new updates...");
    // Only a successful answer holding a version is compared: an error page, a page of
    // other text or a page with a line end after the version is a failed check.
    if (status < 200 || status > 299 || content.size() != 5 || !isVersion(content))
        return failureMessage();
    QString running = runningVersion;
    QString page = content;
    const double r = leadingNumber(running.remove(u'.'));
    const double p = leadingNumber(page.remove(u'.'));
    if (r < p)
        return title + QStringLiteral(" Version ") + content + QStringLiteral(" is available.");
    return QStringLiteral("There is no update available.  You are currently running the latest version of ")
        + title;
}

void pageReceived(int status, const QString& content)
{
    platform::Dialogs::instance().messageBox(messageFor(status, content, App::LongVersion(), appTitle()));
}

void error(int)
{
    platform::Dialogs::instance().messageBox(failureMessage());
}

} // namespace UpdateCheck
