/*
 * Runs a program of the build as a child process whose standard output and error go to a log file,
 * and lets a test watch that log and collect the exit status. The constructor forks and execs, and
 * the wait methods re-read the whole log every 20 ms. Once WaitForExit reaps the child it sets
 * pid_ to -1, after which Stop, WaitForExit and the destructor do nothing.
 */
#include "e2e/kavrod_process.h"
#include "support/build_programs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

TKavrodProcess::TKavrodProcess(std::vector<std::string> arguments, std::string logFile,
                               const std::string& program)
    : logFile_(std::move(logFile)) {
  arguments.insert(arguments.begin(), BuildProgram(program));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The file is truncated, so a log path reused by several runs holds only the latest run;
  // close-on-exec keeps this descriptor out of the program, while the dup2 copies made in the
  // child stay open across execv.
  const int log = open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log < 0) throw std::runtime_error("cannot create " + logFile_);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    // The test program may block signals in its threads; kavrod starts clean.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv.data());
    // This is reached only when execv failed; _exit skips the copied parent's destructors and exit
    // handlers, and WaitForExit then reports 127.
    _exit(127);
  }
  close(log);
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

TKavrodProcess::~TKavrodProcess() {
  if (!Running()) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string TKavrodProcess::Output() const {
  std::ifstream in(logFile_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TKavrodProcess::WaitForOutput(const std::string& text,
                                   std::chrono::milliseconds limit) const {
  return WaitForOneOf({text}, limit).has_value();
}

std::optional<std::size_t> TKavrodProcess::WaitForOneOf(const std::vector<std::string>& texts,
                                                        std::chrono::milliseconds limit) const {
  const auto found = [&]() -> std::optional<std::size_t> {
    const std::string output = Output();
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (output.find(texts[i]) != std::string::npos) return i;
    return std::nullopt;
  };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto index = found()) return index;
    if (!Running()) return std::nullopt;
    // Ended? Look without reaping, so Stop still reads the status.
    siginfo_t info{};
    // One last look at the log catches the lines the program wrote just before it ended.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_)
      return found();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::optional<int> TKavrodProcess::Stop(int signal, std::chrono::milliseconds limit) {
  if (!Running()) return std::nullopt;
  kill(pid_, signal);
  // With a limit of 0 ms the deadline has already passed, so this returns nullopt without reaping
  // and pid_ stays set, which lets a later Stop signal again.
  return WaitForExit(limit);
}

std::optional<int> TKavrodProcess::WaitForExit(std::chrono::milliseconds limit) {
  if (!Running()) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Once the child is reaped, the object no longer owns a running child, whatever the status.
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}
