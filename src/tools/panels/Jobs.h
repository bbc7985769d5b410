#pragma once
#include "platform/CommandRunner.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The work of a batch: each export push forms its file's job and hands it over; up to one
// job per core runs at once, fewer when the pictures' sizes would pass a memory budget.
// A job's steps run in order, each one of our tools kept running as a server by its
// worker for the batch; a job that draws runs on a worker thread instead. Waiting here
// serves the event loop, so the window stays live.
namespace Jobs {

// One run of one of our tools (by its name in the tool folder: "sips").
struct Step {
    QString tool;
    QStringList arguments;
    QString output;            // must be in place, not empty, when the step ends well
    int timeLimitMs = 0;       // from the step's start; 0: as the job's size asks (timeLimit)
};

// A step's time limit: two minutes, and more for a larger job, about two seconds for each
// million pixels of its estimate, so that a large photo turned in a busy batch is not cut
// off; but what a file declares never buys more than ten minutes, so that a tool that
// hangs on a small hostile file still ends. No step, nor a decode of a job that draws,
// runs longer than the most.
constexpr int BaseTimeLimitMs = platform::DefaultTimeLimitMs;
constexpr int MostTimeLimitMs = 10 * 60 * 1000;
int timeLimit(qint64 memoryBytes);

struct Job {
    QString source;                  // the file the job was pushed for
    std::vector<Step> steps;         // run in order; the first that fails ends the job,
    bool stepsStandAlone = false;    // unless each step fails alone (listed, and the next runs)
    // Or: runs on a worker thread; returns why it failed, empty when it wrote its output.
    // Its decodes (Qt's readers, and our sips) run within the job's time limit and end
    // when the batch is stopped; a stopped job writes nothing.
    std::function<QString()> draw;
    qint64 memoryBytes = 0;          // what the job may hold at once
    std::function<void()> done;      // on the event loop's thread, when every step worked
    std::function<void()> ended;     // after that or the failure, or when it never started
};

// What a job holds at once at its largest (platform/JobMemory.h) that makes the picture of
// `source` into `format` (our tools' word: "png"; empty: not known yet), resampled to
// `resample` where it is given, then turned by `degrees`: the job's estimate, which is
// what the batch reserves and waits for. Its tool may use well more (a safety net, within
// the share of one picture). A picture whose size is not known (empty) is given the whole
// share one picture may take: it runs alone.
qint64 jobMemory(QSize source, const QString& format = {}, QSize resample = {}, int degrees = 0);
// Why a job of this estimate for a picture of `source` is never run: more than one picture
// may take on this computer ("too large for this computer: ..."). Empty when it may run.
QString whyTooLarge(QSize source, qint64 memoryBytes);

// Serves the event loop until a worker is free for a job of this size (or the batch was
// cancelled).
void waitForRoom(qint64 memoryBytes);
// For a drop loop about to push the job of `source` (a picture of `size`) estimated at
// `memoryBytes`: lists the file as failed when it is too large for this computer (false:
// push nothing), else serves the event loop until there is room for it.
bool admit(const QString& source, QSize size, qint64 memoryBytes);
// For a drop loop: the size of the picture of `source` that the window's thread left
// (Pictures.h's readPictureSize), found on a worker thread while this one serves the event
// loop (findPictureSize, within the time limit of a job of unknown size); `why` gets the
// damage its header shows. Nothing when the batch was cancelled first (the read ends at
// its next read) or the application ends.
std::optional<QSize> findSize(const QString& source, QString* why);
// Starts the job once there is room; a failure goes into the batch's failure list, in
// the place of the file in hand when it was pushed.
void push(Job job);
// Serves the event loop until every job pushed has ended.
void waitForAll();
// Ends the running jobs now (their tools asked to end, then forced; what they leave is
// removed) and the batch's servers.
void stopAll();
// Lets the batch's servers go once its jobs have ended.
void release();
// Waits, serving no event, until no job draws on its thread (tests whose event loop has
// ended); false when the time ran out.
bool waitForDrawing(int timeoutMs);

// How many jobs run at once: the machine's cores unless set (tests).
void setWorkerLimit(int workers);
int workerLimit();
// The memory all running jobs may hold together (tests; 0: the machine's default).
void setMemoryBudget(qint64 bytes);
qint64 memoryBudget();
// Jobs running now.
int running();
// Called with the server's process each time a step has been handed to it (tests end
// one from outside); none when empty.
void setStepWatcher(std::function<void(qint64 serverProcess)> watcher);

} // namespace Jobs
