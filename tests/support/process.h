#pragma once
// Test helpers for running real programs: a child process with its own environment and captured
// standard error, and an Xvfb server on a free display for window tests.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace parlowen::test {

class ChildProcess {
  public:
    // Starts `argv` with the current environment plus `env` (an empty value unsets the variable).
    ChildProcess(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env = {}) {
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(err[1], 2);
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            for (const auto &[k, v] : env) {
                if (v.empty())
                    unsetenv(k.c_str());
                else
                    setenv(k.c_str(), v.c_str(), 1);
            }
            std::vector<char *> args;
            for (const auto &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(err[1]);
        err_fd_ = err[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_fd_ >= 0)
            close(err_fd_);
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return pid_; }

    // The exit code once the child has ended within `limit`, or nothing (the child is then killed
    // by the destructor). A child ended by a signal gives 128 + the signal.
    std::optional<int> wait_exit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            drain_stderr();
            if (std::chrono::steady_clock::now() > end)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        drain_stderr();
        return status_;
    }

    const std::string &stderr_text() {
        drain_stderr();
        return err_;
    }

  private:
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
    int err_fd_ = -1;
    std::string err_;
    std::optional<int> status_;
};

// An X server of the test's own; DISPLAY names it while the object lives.
class Xvfb {
  public:
    explicit Xvfb(const std::string &screen = "1280x900x24") {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                   "tcp", "-noreset", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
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
    ~Xvfb() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string &display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace parlowen::test
