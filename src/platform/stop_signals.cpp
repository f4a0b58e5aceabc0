/*
 * Turns SIGINT and SIGTERM into loop callbacks through a signalfd. The constructor blocks both
 * signals in the calling thread, opens a nonblocking signalfd for them and watches it on the loop;
 * OnReadable reads each queued signal and passes its name to the handler. If blocking fails, or
 * the signalfd cannot be opened (in which case the mask is restored first), it throws
 * EKavroException.
 */
#include "platform/stop_signals.h"

#include <errno.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <system_error>

#include "base/exceptions.h"

struct TStopSignals::TState {
  sigset_t stopSet{};
  sigset_t previousMask{};
  int fd = -1;

  ~TState() {
    if (fd >= 0) close(fd);
  }
};

namespace {

// Takes the number explicitly because pthread_sigmask returns its error instead of setting errno.
[[noreturn]] void ThrowErrno(int error) {
  throw EKavroException("TStopSignals.Create", std::system_category().message(error));
}

std::string SignalName(unsigned signo) {
  if (signo == SIGINT) return "SIGINT";
  if (signo == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signo);
}

}  // namespace

TStopSignals::TStopSignals(EventLoop& loop, THandler handler)
    : handler_(std::move(handler)), state_(std::make_unique<TState>()) {
  sigemptyset(&state_->stopSet);
  sigaddset(&state_->stopSet, SIGINT);
  sigaddset(&state_->stopSet, SIGTERM);
  const int blocked = pthread_sigmask(SIG_BLOCK, &state_->stopSet, &state_->previousMask);
  if (blocked != 0) ThrowErrno(blocked);
  state_->fd = signalfd(-1, &state_->stopSet, SFD_NONBLOCK | SFD_CLOEXEC);
  if (state_->fd < 0) {
    // Saved before pthread_sigmask runs, which could change errno.
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &state_->previousMask, nullptr);
    ThrowErrno(error);
  }
  watch_ = loop.Watch(state_->fd, ioRead, [this](unsigned) { OnReadable(); });
}

TStopSignals::~TStopSignals() {
  // The watch is removed before the drain, so OnReadable cannot run while it happens; TState
  // closes the descriptor after this body.
  watch_.Remove();
  // A signal that came during the shutdown was meant for this object: taken
  // here, it cannot end the program by its default action once unblocked.
  signalfd_siginfo info{};
  while (read(state_->fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
  }
  pthread_sigmask(SIG_SETMASK, &state_->previousMask, nullptr);
}

void TStopSignals::OnReadable() {
  signalfd_siginfo info{};
  for (;;) {
    const ssize_t got = read(state_->fd, &info, sizeof info);
    // A short read also ends the loop.
    if (got != static_cast<ssize_t>(sizeof info)) return;  // drained (EAGAIN) or interrupted
    if (handler_) handler_(SignalName(info.ssi_signo));
  }
}

bool StopSignalPending() {
  sigset_t pending;
  // A failing sigpending is reported as nothing pending.
  if (sigpending(&pending) != 0) return false;
  return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}
