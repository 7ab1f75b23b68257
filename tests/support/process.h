#pragma once
// Test helpers for running real programs, always from an argument vector and never through a
// shell: a child process with its own environment whose output the test may read, and an Xvfb
// server on a free display. Every program a test starts goes through ChildProcess.

#include "wait.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace parlowen::test {

// What becomes of the child's standard streams.
struct Streams {
    bool capture_stdout = false; // read with read_line / read_all; else /dev/null
    bool capture_stderr = true;  // read with stderr_text; else /dev/null
    int inherit_fd = -1;         // one more descriptor the child keeps (Xvfb's -displayfd)
    std::string stdin_path = "/dev/null";
};

class ChildProcess {
  public:
    // Starts `argv` (looked up in PATH when the program has no "/") with the current environment
    // plus `env`, where an empty value unsets the variable. A program that cannot be started
    // counts as one that ended with 127.
    explicit ChildProcess(const std::vector<std::string> &argv,
                          const std::map<std::string, std::string> &env = {}, Streams streams = {}) {
        int out[2] = {-1, -1}, err[2] = {-1, -1};
        if ((streams.capture_stdout && pipe2(out, O_CLOEXEC) != 0) ||
            (streams.capture_stderr && pipe2(err, O_CLOEXEC) != 0))
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, streams.stdin_path.c_str(), O_RDONLY, 0);
        if (streams.capture_stdout)
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (streams.capture_stderr)
            posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (streams.inherit_fd >= 0)
            fcntl(streams.inherit_fd, F_SETFD, 0); // kept across exec in the child
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        const std::vector<std::string> environment = environment_with(env);
        std::vector<char *> envp;
        for (const auto &e : environment)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
            pid_ = -1;
            status_ = 127;
            started_ = false;
        }
        posix_spawn_file_actions_destroy(&actions);
        for (int fd : {out[1], err[1]})
            if (fd >= 0)
                close(fd);
        out_fd_ = out[0];
        err_fd_ = err[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {out_fd_, err_fd_})
            if (fd >= 0)
                close(fd);
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return started_; }
    // Once it has ended: whether a signal ended it.
    bool ended_by_signal() const { return by_signal_; }

    // The exit code once the child has ended within `limit`, or nothing (the child is then killed
    // by the destructor). A child ended by a signal gives 128 + the signal.
    std::optional<int> wait_exit(std::chrono::milliseconds limit) {
        wait_until(
            [&] {
                int st = 0;
                if (!status_ && waitpid(pid_, &st, WNOHANG) == pid_)
                    record(st);
                drain_stderr(); // a child that fills the pipe would never end
                return status_.has_value();
            },
            limit, std::chrono::milliseconds(20));
        return status_;
    }

    // Asks the child to end (SIGTERM) and waits for it.
    void terminate() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGTERM);
            int st = 0;
            waitpid(pid_, &st, 0);
            record(st);
        }
    }

    const std::string &stderr_text() {
        drain_stderr();
        return err_;
    }

    // With captured stdout: the next line without its line break, blocking; nothing at the end.
    std::optional<std::string> read_line() {
        for (;;) {
            if (const auto eol = out_.find('\n'); eol != std::string::npos) {
                std::string line = out_.substr(0, eol);
                out_.erase(0, eol + 1);
                return line;
            }
            if (!read_more_stdout()) {
                if (out_.empty())
                    return std::nullopt;
                return std::exchange(out_, {});
            }
        }
    }

    // With captured stdout: everything the child writes until it closes its output.
    std::string read_all() {
        while (read_more_stdout()) {
        }
        return std::exchange(out_, {});
    }

    // The same, waiting at most `limit` for the end of the output; nothing when it did not come.
    std::optional<std::string> read_all_within(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (pollfd p{out_fd_, POLLIN, 0}; out_fd_ >= 0 && std::chrono::steady_clock::now() < end;) {
            if (poll(&p, 1, 100) > 0 && !read_more_stdout())
                return std::exchange(out_, {});
        }
        return std::nullopt;
    }

  private:
    void record(int st) {
        by_signal_ = !WIFEXITED(st);
        status_ = by_signal_ ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
    }

    static std::vector<std::string> environment_with(const std::map<std::string, std::string> &env) {
        std::vector<std::string> out;
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!env.count(entry.substr(0, entry.find('='))))
                out.push_back(entry);
        }
        for (const auto &[k, v] : env)
            if (!v.empty())
                out.push_back(k + "=" + v);
        return out;
    }

    bool read_more_stdout() {
        char buf[4096];
        if (out_fd_ < 0)
            return false;
        const ssize_t n = read(out_fd_, buf, sizeof buf);
        if (n <= 0)
            return false;
        out_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    void drain_stderr() {
        pollfd p{err_fd_, POLLIN, 0};
        char buf[4096];
        while (err_fd_ >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(err_fd_, buf, sizeof buf);
            if (n <= 0)
                break;
            err_.append(buf, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;
    std::string err_;
    std::optional<int> status_;
    bool started_ = true;
    bool by_signal_ = false;
};

// An X server of the test's own on a display number it picks itself; DISPLAY names it while the
// object lives.
class Xvfb {
  public:
    explicit Xvfb(const std::string &screen = "1280x900x24") {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                                 screen, "-nolisten", "tcp", "-noreset"},
                        std::map<std::string, std::string>{}, Streams{false, false, fds[1]});
        close(fds[1]);
        // Xvfb writes the display number followed by a line break once it accepts connections.
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            throw std::runtime_error("Xvfb did not start");
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
    }
    // SIGTERM, so that the server removes its lock file and socket.
    ~Xvfb() { server_->terminate(); }
    const std::string &display() const { return display_; }

  private:
    std::optional<ChildProcess> server_;
    std::string display_;
};

} // namespace parlowen::test
