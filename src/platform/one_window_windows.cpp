// One window per user over a named pipe: the first start creates a named mutex (only one start can
// be the one that made it) and then the pipe; a later start finds the mutex there, connects to the
// pipe, lets the window take the foreground, writes its files and waits for the window's one-byte
// answer. The mutex decides rather than the pipe's first instance, which Wine does not keep to
// itself.
//
// A message is the files' paths in UTF-8, each ended by a NUL byte; an empty one only brings the
// window to the front. Both names are per user and per session; the pipe takes no remote clients.

#include "platform/one_window_system.h"

#include "platform/system_handle.h"
#include "windows/text.h"

#include <windows.h>

#include <lmcons.h>
#include <optional>
#include <string>

namespace parlowen {

namespace {

constexpr DWORD kBufferSize = 64 * 1024;
// More paths than anyone drops at once; a longer message is cut off there.
constexpr std::size_t kMaxMessage = 4 * 1024 * 1024;
// How long a later start waits for the window's pipe: for a free instance of a busy one, or for
// one that the window that made the mutex has yet to create.
constexpr ULONGLONG kPipeWaitMs = 10000;
constexpr DWORD kPipeRetryMs = 20;

// What the mutex and the pipe are named after: the program, the session and the user.
std::wstring window_name() {
    wchar_t user[UNLEN + 1] = {};
    DWORD length = UNLEN + 1;
    if (!::GetUserNameW(user, &length))
        user[0] = L'\0';
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    return wide_from_utf8(kApplicationId) + L"-" + std::to_wstring(session) + L"-" + user;
}

SystemHandle make_instance(const std::wstring &pipe) {
    return SystemHandle(reinterpret_cast<std::intptr_t>(
        ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX,
                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                           PIPE_UNLIMITED_INSTANCES, kBufferSize, kBufferSize, 0, nullptr)));
}

HANDLE as_handle(const SystemHandle &handle) {
    return reinterpret_cast<HANDLE>(handle.get());
}

// The whole message on a connected pipe, or nothing when the other end went away first.
std::optional<std::string> read_message(HANDLE pipe) {
    std::string message;
    char buffer[kBufferSize];
    for (;;) {
        DWORD got = 0;
        const BOOL whole = ::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr);
        if (message.size() < kMaxMessage)
            message.append(buffer, got);
        if (whole)
            return message;
        if (::GetLastError() != ERROR_MORE_DATA)
            return std::nullopt;
    }
}

HandedFiles files_of(const std::string &message) {
    HandedFiles files;
    std::size_t start = 0;
    for (std::size_t end; (end = message.find('\0', start)) != std::string::npos; start = end + 1) {
        std::filesystem::path path(wide_from_utf8(std::string_view(message).substr(start, end - start)));
        if (path.is_absolute())
            files.paths.push_back(std::move(path));
    }
    return files;
}

// Answers later starts one after another, for the rest of the process's life.
[[noreturn]] void serve(const std::wstring &pipe, SystemHandle instance,
                        const std::function<void(HandedFiles)> &deliver) {
    for (;;) {
        const bool connected =
            ::ConnectNamedPipe(as_handle(instance), nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED;
        // The next instance is made before this one is answered, so that a later start finds one.
        SystemHandle next = make_instance(pipe);
        if (connected)
            if (const auto message = read_message(as_handle(instance))) {
                deliver(files_of(*message));
                const char answer = 1;
                DWORD written = 0;
                ::WriteFile(as_handle(instance), &answer, 1, &written, nullptr);
                ::FlushFileBuffers(as_handle(instance));
            }
        ::DisconnectNamedPipe(as_handle(instance));
        if (next.get() != SystemHandle::kNone)
            instance = std::move(next);
    }
}

bool hand_over(const std::wstring &pipe, const std::vector<std::filesystem::path> &paths) {
    std::string message;
    for (const auto &path : paths) {
        message += utf8_from_wide(path.wstring());
        message.push_back('\0');
    }
    const ULONGLONG give_up = ::GetTickCount64() + kPipeWaitMs;
    for (;;) {
        SystemHandle connection(reinterpret_cast<std::intptr_t>(::CreateFileW(
            pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)));
        if (connection.get() == SystemHandle::kNone) {
            const DWORD error = ::GetLastError();
            if (::GetTickCount64() >= give_up)
                return false;
            if (error == ERROR_PIPE_BUSY)
                ::WaitNamedPipeW(pipe.c_str(), static_cast<DWORD>(kPipeWaitMs));
            else if (error == ERROR_FILE_NOT_FOUND)
                ::Sleep(kPipeRetryMs); // the window made its mutex and not its pipe yet
            else
                return false;
            continue;
        }
        DWORD mode = PIPE_READMODE_MESSAGE;
        ::SetNamedPipeHandleState(as_handle(connection), &mode, nullptr, nullptr);
        // The window may then take the foreground from this start, which the user just made.
        ULONG server = 0;
        if (::GetNamedPipeServerProcessId(as_handle(connection), &server))
            ::AllowSetForegroundWindow(server);
        DWORD written = 0;
        if (!::WriteFile(as_handle(connection), message.data(), static_cast<DWORD>(message.size()), &written,
                         nullptr))
            return false;
        char answer = 0;
        DWORD got = 0;
        return ::ReadFile(as_handle(connection), &answer, 1, &got, nullptr) && got == 1;
    }
}

} // namespace

bool one_window_system::reachable() {
    return true;
}

void one_window_system::claim_and_serve(const std::vector<std::filesystem::path> &paths,
                                        const std::function<void(WindowClaim)> &decided,
                                        const std::function<void(HandedFiles)> &deliver) {
    const std::wstring name = window_name();
    const std::wstring pipe = L"\\\\.\\pipe\\" + name;
    // Kept for the process's life: the name goes with the last handle, when the window ends.
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    if (!mutex)
        return decided(WindowClaim::Alone);
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return decided(hand_over(pipe, paths) ? WindowClaim::HandedOver : WindowClaim::Alone);
    }
    SystemHandle first = make_instance(pipe);
    if (first.get() == SystemHandle::kNone)
        return decided(WindowClaim::Alone);
    decided(WindowClaim::Claimed);
    serve(pipe, std::move(first), deliver);
}

} // namespace parlowen
