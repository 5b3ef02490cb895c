#include "core/timetable/runner.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/timetable/console.h"
#include "core/timetable/files.h"
#include "lib/error.h"

extern char** environ;

namespace timetable {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How long a child has to end after SIGTERM (FET writes what it has) before SIGKILL.
constexpr auto kGrace = std::chrono::seconds(3);
// FET's own limit, a little after ours: it only matters should this process die mid-run.
constexpr int kFetLimitMargin = 30;

// The last few state lines are what the page shows while FET runs.
constexpr std::size_t kShownLines = 8;

class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0)
      throw lib::Error(fmt::format("cannot make a pipe: {}", std::strerror(errno)));
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  int Read() const { return fds_[0]; }
  int Write() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

std::string DescribeExit(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("signal {}", WTERMSIG(status));
  return "an unknown end";
}

// FET's own words for why it stopped: its first message that says what cannot be done (the
// ones after it say the same from other angles), else its last message, else its last state line.
std::string WhyFailed(const Console& console, int status) {
  for (const std::string& m : console.Messages())
    if (m.find("Cannot") != std::string::npos || m.find("impossible") != std::string::npos)
      return m;
  if (!console.Messages().empty()) return console.Messages().back();
  if (!console.Lines().empty()) return console.Lines().back() + ".";
  return "it ended with " + DescribeExit(status) + ".";
}

}  // namespace

std::string_view NameOf(RunState state) {
  switch (state) {
    case RunState::Idle:
      return "idle";
    case RunState::Running:
      return "running";
    case RunState::Done:
      return "done";
    case RunState::Failed:
      return "failed";
    case RunState::Cancelled:
      return "cancelled";
  }
  return "idle";
}

Runner::~Runner() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

std::optional<std::string> Runner::Start(Job job) {
  std::unique_lock lock(mutex_);
  if (status_.State == RunState::Running)
    return "A timetable is being generated already; wait for it to end or cancel it.";
  // The previous run's thread has ended (its state says so) or is about to return.
  if (thread_.joinable()) thread_.join();
  status_ = RunStatus{};
  status_.State = RunState::Running;
  status_.Limit = static_cast<int>(job.Limit.count());
  started_ = Clock::now();
  cancel_ = false;
  thread_ = std::thread([this, job = std::move(job)]() mutable { Run(std::move(job)); });
  return std::nullopt;
}

bool Runner::Cancel() {
  std::lock_guard lock(mutex_);
  if (status_.State != RunState::Running) return false;
  cancel_ = true;
  return true;
}

RunStatus Runner::Status() const {
  std::lock_guard lock(mutex_);
  RunStatus status = status_;
  if (status.State == RunState::Running)
    status.Elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
  return status;
}

void Runner::Wait() const {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return status_.State != RunState::Running; });
}

pid_t Runner::Child() const {
  std::lock_guard lock(mutex_);
  return child_;
}

void Runner::Ended(RunState state, std::string message, std::vector<std::string> details) {
  std::lock_guard lock(mutex_);
  status_.State = state;
  status_.Message = std::move(message);
  status_.Details = std::move(details);
  status_.Elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
  child_ = 0;
  ended_.notify_all();
}

void Runner::Run(Job job) {
  fs::path folder;
  RunState state = RunState::Failed;
  std::string message;
  std::vector<std::string> details;
  try {
    folder = MakeTempFolder();
    WriteFileWhole(folder / kInputName, job.FetText);
    fs::path out = folder / "out";

    std::vector<std::string> args = {
        job.Program,
        fmt::format("--inputfile={}", kInputName),
        fmt::format("--outputdir={}", out.string()),
        fmt::format("--timelimitseconds={}", job.Limit.count() + kFetLimitMargin),
        "--language=en_US",
        "--verbose=true"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    Pipe pipe;
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), pipe.Write(), 1);
    posix_spawn_file_actions_adddup2(actions.get(), pipe.Write(), 2);
    posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str());
    pid_t pid = 0;
    int spawned =
        posix_spawnp(&pid, job.Program.c_str(), actions.get(), nullptr, argv.data(), environ);
    pipe.CloseWrite();
    if (spawned != 0)
      throw lib::Error(fmt::format("{} cannot be started: {}. Is FET installed?", job.Program,
                                   std::strerror(spawned)));
    {
      std::lock_guard lock(mutex_);
      child_ = pid;
    }

    Console console;
    std::string pending;
    auto deadline = started_ + job.Limit;
    std::optional<Clock::time_point> termed;
    bool timed_out = false, cancelled = false;
    auto beaten = Clock::now();
    char buffer[65536];
    for (;;) {
      pollfd fd{pipe.Read(), POLLIN, 0};
      int ready = poll(&fd, 1, 200);
      if (ready > 0) {
        ssize_t n = read(pipe.Read(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno != EINTR) break;
        if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
          console.Line(std::string_view(pending).substr(start, nl - start));
        pending.erase(0, start);
      }
      auto now = Clock::now();
      if (job.Beat && now - beaten >= job.BeatEvery) {
        job.Beat();
        beaten = now;
      }
      {
        std::lock_guard lock(mutex_);
        const auto& lines = console.Lines();
        status_.Lines.assign(lines.size() > kShownLines ? lines.end() - kShownLines : lines.begin(),
                             lines.end());
        status_.Placed = console.Placed();
        status_.Most = console.Most();
        status_.Total = console.Total();
        if (cancel_) cancelled = true;
      }
      if (!termed && (cancelled || now >= deadline)) {
        timed_out = !cancelled;
        kill(pid, SIGTERM);
        termed = now;
      } else if (termed && now - *termed >= kGrace) {
        kill(pid, SIGKILL);
      }
    }
    if (!pending.empty()) console.Line(pending);
    details = console.Messages();
    details.insert(details.end(), console.Lines().begin(), console.Lines().end());
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    double seconds = std::chrono::duration<double>(Clock::now() - started_).count();

    if (cancelled) {
      state = RunState::Cancelled;
      message = "Generation cancelled; the previous timetable stays.";
    } else if (timed_out) {
      message = fmt::format(
          "FET did not finish within the limit of {} seconds; the previous "
          "timetable stays. Fewer constraints or more periods may help.",
          job.Limit.count());
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(out)) {
      message = fmt::format("FET cannot build this timetable: {} The previous timetable stays.",
                            WhyFailed(console, status));
    } else {
      {
        std::lock_guard lock(mutex_);
        status_.Placed = status_.Most = status_.Total;
      }
      message = job.Finish(folder, console.Lines(), seconds);
      state = RunState::Done;
    }
  } catch (const std::exception& e) {
    message = fmt::format("The timetable could not be generated: {} The previous timetable stays.",
                          e.what());
  }
  std::error_code ec;
  if (!folder.empty()) fs::remove_all(folder, ec);
  if (job.Ended) {
    try {
      job.Ended(state, message, details);
    } catch (const std::exception& e) {
      state = RunState::Failed;
      message = fmt::format("The outcome could not be kept: {}", e.what());
    }
  }
  Ended(state, std::move(message), std::move(details));
}

Runner& Generation() {
  static Runner runner;
  return runner;
}

}  // namespace timetable
