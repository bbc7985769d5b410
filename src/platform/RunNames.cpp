#include "platform/RunNames.h"

#include <cerrno>
#include <climits>

#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

RunNames::RunNames(const QString& prefix, const QString& rest)
    : m_prefix(prefix),
      m_pattern(QStringLiteral("^%1-(?:([A-Za-z0-9._~%-]{0,192})-)?(\\d{1,9})-(%2)$")
                    .arg(QRegularExpression::escape(prefix), rest))
{
}

QString RunNames::make(const QString& rest) const
{
    return make(m_prefix, hostInName(), ::getpid(), rest);
}

QString RunNames::make(const QString& prefix, const QString& host, qint64 process, const QString& rest)
{
    // One pass: a percent-encoded host ("%01") is no place for a later arg().
    return QStringLiteral("%1-%2-%3-%4").arg(prefix, host, QString::number(process), rest);
}

std::optional<RunNames::Parsed> RunNames::parse(const QString& name) const
{
    const QRegularExpressionMatch match = m_pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    Parsed parsed;
    if (match.hasCaptured(1))
        parsed.host = match.captured(1);
    parsed.process = match.captured(2).toLongLong();
    parsed.rest = match.captured(3);
    return parsed;
}

bool RunNames::leftByGoneRun(const QString& name) const
{
    const std::optional<Parsed> parsed = parse(name);
    if (!parsed || parsed->host.value_or(hostInName()) != hostInName())
        return false;
    const pid_t runner = pid_t(parsed->process);
    return runner > 0 && runner != ::getpid() && ::kill(runner, 0) != 0 && errno == ESRCH;
}

QString RunNames::hostInName(const QByteArray& host)
{
    return QString::fromLatin1(host.left(HOST_NAME_MAX).toPercentEncoding());
}

QString RunNames::hostInName()
{
    // The kernel's bytes, not QSysInfo's text: that reads the name as UTF-8, and a byte
    // that is not becomes U+FFFD, nine characters once encoded.
    static const QString host = [] {
        struct utsname names {};
        return ::uname(&names) == 0 ? hostInName(QByteArray(names.nodename)) : QString();
    }();
    return host;
}

} // namespace platform
