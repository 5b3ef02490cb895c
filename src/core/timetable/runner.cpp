#include "core/timetable/runner.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/timetable/console.h"
#include "core/timetable/files.h"
#include "lib/error.h"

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

// The program's full path: a name with a slash as it stands, else the first executable of that
// name on the server's PATH (looked up here, as the child may only call what is safe after fork).
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    std::string candidate = fmt::format("{}/{}", dir.empty() ? "." : dir, name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

// What FET needs of an environment and nothing else: none of the server's settings (its
// passwords and keys among them) reach the child. Its home is the run's folder, so whatever
// FET keeps of its own goes when the folder does.
std::vector<std::string> ChildEnvironment(const fs::path& folder) {
  std::vector<std::string> env;
  for (const char* name : {"PATH", "LANG", "LC_ALL", "TZ", "TMPDIR"})
    if (const char* value = std::getenv(name)) env.push_back(fmt::format("{}={}", name, value));
  if (!std::getenv("LANG")) env.push_back("LANG=C.UTF-8");
  env.push_back("HOME=" + folder.string());
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Tells the parent why the child cannot become FET, then ends it.
[[noreturn]] void ChildFailed(int report) {
  int error = errno;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

// In the child, between fork and exec: only calls that are safe there. Standard input is
// /dev/null, output and errors go to `output`, every other descriptor of the server is closed,
// and the child is killed should the server die before it ends.
[[noreturn]] void BecomeFet(pid_t parent, int output, int report, const char* folder,
                            const char* program, char* const argv[], char* const envp[]) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ChildFailed(report);
  // The server may have died before the line above took effect.
  if (getppid() != parent) _exit(127);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  int in = open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) ChildFailed(report);
  // The report pipe stays open (and close-on-exec) as descriptor 3; everything above goes.
  if (report != 3 && dup3(report, 3, O_CLOEXEC) < 0) ChildFailed(report);
  report = 3;
  closefrom(4);
  if (chdir(folder) != 0) ChildFailed(report);
  execve(program, argv, envp);
  ChildFailed(report);
}

// Starts FET in `folder` writing to `output`; a failure to start is a lib::Error.
pid_t SpawnFet(const std::string& name, std::vector<std::string>& args, const fs::path& folder,
               int output) {
  std::string program = FindProgram(name);
  std::vector<std::string> env = ChildEnvironment(folder);
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  Pipe report;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw lib::Error(fmt::format("cannot start {}: {}", name, std::strerror(errno)));
  if (pid == 0)
    BecomeFet(parent, output, report.Write(), folder.c_str(), program.c_str(), argv.data(),
              envp.data());
  report.CloseWrite();
  int error = 0;
  ssize_t n;
  while ((n = read(report.Read(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return pid;  // the exec closed the report pipe: FET runs
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  throw lib::Error(
      fmt::format("{} cannot be started: {}. Is FET installed?", name, std::strerror(error)));
}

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

namespace {

// Spawn: the input file and FET started on it in `folder`, its output and errors to `output`.
pid_t SpawnOn(const Runner::Job& job, const fs::path& folder, int output) {
  WriteFileWhole(folder / Runner::kInputName, job.FetText);
  std::vector<std::string> args = {
      job.Program,
      fmt::format("--inputfile={}", Runner::kInputName),
      fmt::format("--outputdir={}", (folder / "out").string()),
      fmt::format("--timelimitseconds={}", job.Limit.count() + kFetLimitMargin),
      "--language=en_US",
      "--verbose=true"};
  return SpawnFet(job.Program, args, folder, output);
}

// What following a run saw: FET's console, how it ended and why it was stopped, if it was.
struct Followed {
  Console console;
  int status = 0;
  bool cancelled = false, timed_out = false;
};

// Follow: reads FET's console until it closes its output, beats, publishes the progress (which
// answers whether a cancel was asked), stops FET past the deadline or on a cancel (SIGTERM, then
// SIGKILL after the grace), and reaps it.
Followed Follow(const Runner::Job& job, pid_t pid, int output, Clock::time_point deadline,
                const std::function<bool(const Console&)>& publish) {
  Followed run;
  std::string pending;
  std::optional<Clock::time_point> termed;
  auto beaten = Clock::now();
  char buffer[65536];
  for (;;) {
    pollfd fd{output, POLLIN, 0};
    if (poll(&fd, 1, 200) > 0) {
      ssize_t n = read(output, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0 && errno != EINTR) break;
      if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t start = 0;
      for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
        run.console.Line(std::string_view(pending).substr(start, nl - start));
      pending.erase(0, start);
    }
    auto now = Clock::now();
    if (job.Beat && now - beaten >= job.BeatEvery) {
      job.Beat();
      beaten = now;
    }
    if (publish(run.console)) run.cancelled = true;
    if (!termed && (run.cancelled || now >= deadline)) {
      run.timed_out = !run.cancelled;
      kill(pid, SIGTERM);
      termed = now;
    } else if (termed && now - *termed >= kGrace) {
      kill(pid, SIGKILL);
    }
  }
  if (!pending.empty()) run.console.Line(pending);
  while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

// Outcome: why a run that did not end well failed, in words for the page; nothing when FET ended
// well and left its output.
std::optional<std::string> Failure(const Runner::Job& job, const Followed& run,
                                   const fs::path& folder) {
  if (run.timed_out) {
    return fmt::format(
        "FET did not finish within the limit of {} seconds; the previous "
        "timetable stays. Fewer constraints or more periods may help.",
        job.Limit.count());
  }
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 || !fs::exists(folder / "out")) {
    return fmt::format("FET cannot build this timetable: {} The previous timetable stays.",
                       WhyFailed(run.console, run.status));
  }
  return std::nullopt;
}

}  // namespace

void Runner::Run(Job job) {
  fs::path folder;
  RunState state = RunState::Failed;
  std::string message;
  std::vector<std::string> details;
  try {
    folder = MakeTempFolder();
    Pipe pipe;
    pid_t pid = SpawnOn(job, folder, pipe.Write());
    pipe.CloseWrite();
    {
      std::lock_guard lock(mutex_);
      child_ = pid;
    }
    auto publish = [this](const Console& console) {
      std::lock_guard lock(mutex_);
      const auto& lines = console.Lines();
      status_.Lines.assign(lines.size() > kShownLines ? lines.end() - kShownLines : lines.begin(),
                           lines.end());
      status_.Placed = console.Placed();
      status_.Most = console.Most();
      status_.Total = console.Total();
      return cancel_;
    };
    Followed run = Follow(job, pid, pipe.Read(), started_ + job.Limit, publish);
    details = run.console.Messages();
    details.insert(details.end(), run.console.Lines().begin(), run.console.Lines().end());
    double seconds = std::chrono::duration<double>(Clock::now() - started_).count();

    if (run.cancelled) {
      state = RunState::Cancelled;
      message = "Generation cancelled; the previous timetable stays.";
    } else if (auto failure = Failure(job, run, folder)) {
      message = std::move(*failure);
    } else {
      {
        std::lock_guard lock(mutex_);
        status_.Placed = status_.Most = status_.Total;
      }
      message = job.Finish(folder, run.console.Lines(), seconds);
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
