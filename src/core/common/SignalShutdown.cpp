/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main loop. Handler writes the number as
 * one byte into a non-blocking pipe, and the pipe's read notifier calls Read, which drains it and
 * emits requested. The pipe is file-scope, so a second instance finds it open and stays inactive.
 */
#include "core/common/SignalShutdown.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velmaro {

namespace {

int g_pipe[2] = {-1, -1};
constexpr int KSignals[] = {SIGTERM, SIGINT, SIGHUP};

void Handler(int iSignal)
{
    // Only what may be done in a signal handler: one write, errno kept.
    const int saved = errno;
    const unsigned char code = static_cast<unsigned char>(iSignal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &code, 1);
    errno = saved;
}

} // namespace

TSignalShutdown::TSignalShutdown(QObject *parent) : QObject(parent)
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (g_pipe[0] < 0)
            g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    FNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalShutdown::Read);
    struct sigaction action = {};
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : KSignals)
        ::sigaction(sig, &action, nullptr);
}

TSignalShutdown::~TSignalShutdown()
{
    if (!FNotifier)
        return;
    for (const int sig : KSignals)
        std::signal(sig, SIG_DFL);
    delete FNotifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TSignalShutdown::Read()
{
    unsigned char code = 0;
    // The read end is non-blocking, so this stops once the pipe is empty; several signals give one
    // emit carrying the last.
    while (::read(g_pipe[0], &code, 1) == 1)
        FLast = code;
    if (FLast != 0)
        emit requested(FLast);
}

} // namespace velmaro
