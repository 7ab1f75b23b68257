// Detached programs are started through a short-lived intermediate process (a double fork): the
// intermediate opens a new session, starts the program and ends at once, so the program is handed
// to the system (or to the nearest process that reaps orphans), which reaps it when it ends. The
// caller waits only for the intermediate, which is gone within microseconds, and keeps no thread
// or signal handler for the program: a SIGCHLD handler or SIG_IGN would also take the exit
// statuses that other code in the process waits for (GLib's and GTK's helpers, for one).
//
// Between fork and exec the children run only async-signal-safe calls on data prepared before
// the fork, because other threads of this process may hold locks (the allocator's among them)
// that stay held forever in a forked copy.

#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

extern char **environ;

namespace parlowen {

namespace {

namespace fs = std::filesystem;

// The file exec would run for `program`: itself when it names a path, else the first executable
// of that name in PATH. Empty entries of PATH (the working folder) are not searched.
fs::path resolve_program(const fs::path &program) {
    const std::string name = program.string();
    if (name.empty() || name.find('/') != std::string::npos)
        return program;
    const char *path_env = std::getenv("PATH");
    std::string_view dirs = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty())
            continue;
        const fs::path candidate = fs::path(dir) / name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Tells the parent why a child could not go on, then ends that child.
[[noreturn]] void fail_child(int report_fd) {
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(report_fd, &error, sizeof error);
    _exit(127);
}

// The program's own process: streams on /dev/null, none of our other descriptors (the report
// pipe closes itself at exec), no blocked signals, then the program.
[[noreturn]] void exec_program(const char *file, char *const argv[], int report_fd) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(out, STDERR_FILENO) < 0)
        fail_child(report_fd);
    // An old kernel without close_range leaves the rest open; most are close-on-exec anyway.
    if (report_fd > 3)
        close_range(3, static_cast<unsigned>(report_fd) - 1, 0);
    close_range(static_cast<unsigned>(report_fd) + 1, UINT_MAX, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(file, argv, environ);
    fail_child(report_fd);
}

} // namespace

namespace {

// Starts the program; detached through an intermediate process, or as our own child that the
// caller waits for. Gives whether it started and, when waited for, how it ended.
struct Started {
    bool started = false;
    std::optional<int> exit_status;
};

Started start_program(const fs::path &program, const std::vector<std::string> &args, bool wait) {
    const fs::path file = resolve_program(program);
    if (file.empty())
        return {};
    std::vector<std::string> argv_store;
    argv_store.push_back(program.string());
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : argv_store)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The children report a failure through this pipe; exec closes it, so reading the end of it
    // means the program is running.
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return {};
    // Kept above the standard streams, which the program's process replaces.
    const int report_fd = fcntl(pipe_fds[1], F_DUPFD_CLOEXEC, 3);
    close(pipe_fds[1]);
    const int read_fd = pipe_fds[0];
    if (report_fd < 0) {
        close(read_fd);
        return {};
    }

    if (wait) {
        // Our own child, in a session of its own; waited for below, so no zombie is left.
        const pid_t child = fork();
        if (child == 0) {
            if (setsid() < 0)
                fail_child(report_fd);
            exec_program(file.c_str(), argv.data(), report_fd);
        }
        close(report_fd);
        if (child < 0) {
            close(read_fd);
            return {};
        }
        int child_error = 0;
        ssize_t got = 0;
        do // the end of the pipe comes at exec, or with the child's end when exec failed
            got = read(read_fd, &child_error, sizeof child_error);
        while (got < 0 && errno == EINTR);
        close(read_fd);
        int status = 0;
        pid_t waited = 0;
        while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        Started out{got == 0, std::nullopt};
        if (out.started && waited == child && WIFEXITED(status))
            out.exit_status = WEXITSTATUS(status);
        return out;
    }

    const pid_t intermediate = fork();
    if (intermediate == 0) {
        if (setsid() < 0)
            fail_child(report_fd);
        const pid_t child = fork();
        if (child < 0)
            fail_child(report_fd);
        if (child == 0)
            exec_program(file.c_str(), argv.data(), report_fd);
        _exit(0);
    }
    close(report_fd);
    if (intermediate < 0) {
        close(read_fd);
        return {};
    }
    int status = 0;
    while (waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    int child_error = 0;
    ssize_t got = 0;
    do
        got = read(read_fd, &child_error, sizeof child_error);
    while (got < 0 && errno == EINTR);
    close(read_fd);
    return {got == 0, std::nullopt};
}

} // namespace

bool spawn_detached(const fs::path &program, const std::vector<std::string> &args) {
    return start_program(program, args, false).started;
}

std::optional<int> run_to_exit(const fs::path &program, const std::vector<std::string> &args) {
    return start_program(program, args, true).exit_status;
}

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(getpid());
}

} // namespace parlowen
