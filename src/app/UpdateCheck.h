#pragma once
#include <QString>

namespace platform { class HttpClient; }

// The update check: asks the maker's server for the latest version once at start-up and
// tells the user, in one message box, whether a newer one is out. Nothing is stored.
namespace UpdateCheck {

// Time allowed for the version page before the check counts as failed.
constexpr int TimeLimitMs = 15000;
// The page holds a version number: more than this is no version page, and is not taken in.
constexpr qint64 MaxPageBytes = 64 * 1024;

// Whether preference line 3 ("Run update notification") reads as the number 1.
bool wanted(const QString& preferenceLine3);

// Asks for the version page at the configured address (platform::Config::updateAddress());
// the client then raises exactly one of pageReceived or error.
void start(platform::HttpClient& client, int timeLimitMs = TimeLimitMs);

// The message for an answer: `status` and `content` as received, the running version
// and the application's title.
QString messageFor(int status, const QString& content, const QString& runningVersion,
                   const QString& appTitle);
// The message for a failure to get an answer.
QString failureMessage();

// The two outcomes, for the main window's handlers: each shows one message box.
void pageReceived(int status, const QString& content);
void error(int code);

// The leading number of a text, as the version comparison reads it; 0 when there is none.
double leadingNumber(const QString& text);

} // namespace UpdateCheck
