#pragma once
// A real HTTP or HTTPS server on 127.0.0.1 for the network tests (http_test_server.py, beside this
// file, lists the answers its paths choose), and the model body it serves, for checking files.
// Link parlowen_fixtures (for run_command) and define PARLOWEN_SOURCE_DIR.

#include "fixtures.h"
#include "test_env.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace parlowen::test {

// The server's model body: byte i is i mod 251, after the four bytes of the model file magic.
inline char model_byte(std::uint64_t i) {
    static constexpr char kMagic[4] = {'l', 'm', 'g', 'g'};
    return i < 4 ? kMagic[i] : static_cast<char>(i % 251);
}

// The first `length` bytes of the model body.
inline std::string model_body(std::uint64_t length) {
    std::string out(length, '\0');
    for (std::uint64_t i = 0; i < length; ++i)
        out[i] = model_byte(i);
    return out;
}

// Whether `file` holds exactly the first `length` bytes of the model body.
inline bool holds_model_body(const std::filesystem::path &file, std::uint64_t length) {
    std::error_code ec;
    if (std::filesystem::file_size(file, ec) != length || ec)
        return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    std::uint64_t pos = 0;
    while (pos < length) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::uint64_t>(in.gcount());
        if (got == 0)
            return false;
        for (std::uint64_t i = 0; i < got; ++i)
            if (buffer[i] != model_byte(pos + i))
                return false;
        pos += got;
    }
    return true;
}

class TestHttpServer {
  public:
    enum class Scheme { Http, Https };

    // With `body`, the server sends that file's bytes as the model body instead of the pattern.
    explicit TestHttpServer(Scheme scheme = Scheme::Http, const std::filesystem::path &body = {})
        : folder_(make_temp_folder("parlowen-http-")), scheme_(scheme) {
        // The server is ours to reach directly, whatever proxy the machine uses.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        std::vector<std::string> argv = {"python3", PARLOWEN_SOURCE_DIR "/tests/support/http_test_server.py",
                                         "--log", log_file().string()};
        if (scheme == Scheme::Https) {
            make_certificate();
            argv.insert(argv.end(), {"--tls", certificate().string(), (folder_ / "key.pem").string()});
        }
        if (!body.empty())
            argv.insert(argv.end(), {"--body", body.string()});
        start(argv);
    }
    ~TestHttpServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    // The address of `path` on this server, e.g. url("short/") for a base address.
    std::string url(const std::string &path = "") const {
        return std::string(scheme_ == Scheme::Https ? "https" : "http") +
               "://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }
    // The self-signed certificate of an https server.
    std::filesystem::path certificate() const { return folder_ / "cert.pem"; }

    // One line per request received so far: "<METHOD> <path> <Range value, Content-Type or ->".
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        std::ifstream in(log_file());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The body of the last POST.
    std::string last_post_body() const { return read_file(folder_.string() + "/log.body"); }

  private:
    std::filesystem::path log_file() const { return folder_ / "log"; }

    void make_certificate() {
        const auto made = fixtures::run_command(
            {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
             (folder_ / "key.pem").string(), "-out", certificate().string()});
        if (made.exit_code != 0)
            throw std::runtime_error("openssl could not make a test certificate");
    }

    void start(const std::vector<std::string> &argv) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a test that crashed
            if (getppid() != parent)
                _exit(1);
            dup2(out[1], 1);
            std::vector<char *> args;
            for (const auto &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c = 0;
        pollfd p{out[0], POLLIN, 0};
        while (poll(&p, 1, 30'000) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        if (line.empty())
            throw std::runtime_error("the test HTTP server did not start");
        port_ = std::stoi(line);
    }

    std::filesystem::path folder_;
    Scheme scheme_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace parlowen::test
