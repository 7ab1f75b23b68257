// The file-manager layer against a private session bus and a stand-in xdg-open that records its
// arguments, so nothing real opens on the machine running the tests.

#include "platform/file_manager.h"

#include "../support/wait.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace parlowen;
namespace fs = std::filesystem;

namespace {

// Checks what opening a folder or showing a file sends to the desktop, and what result is reported
// back. A temporary folder put first on PATH supplies the xdg-open script, and a private bus
// daemon stands in for the session bus. The tests observe the script's record file, the text
// stored by a fake D-Bus service, or the result callback. That service answers only while the test
// thread runs the default main context, so waits for it go through wait_while_serving.
const char kIntrospection[] = "<node><interface name='org.freedesktop.FileManager1'>"
                              "<method name='ShowItems'><arg type='as' direction='in'/>"
                              "<arg type='s' direction='in'/></method></interface></node>";

class FileManager : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "parlowen-fm-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string's own buffer, so pattern names the
        // real folder only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The stand-in writes each argument on its own line.
        const fs::path fake = root_ / "bin" / "xdg-open";
        fs::create_directories(fake.parent_path());
        // The arguments go to a temporary name that is then renamed, so once the record file
        // exists it is complete. A reader that polls for it cannot see half of the lines.
        std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                            << record_().string() << ".tmp\"\nmv \"" << record_().string() << ".tmp\" \""
                            << record_().string() << "\"\n";
        fs::permissions(fake, fs::perms::owner_all);
        const char *path = std::getenv("PATH");
        // The old PATH stays behind the new entry because the script itself needs it to find mv.
        setenv("PATH", ((root_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);

        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        // This also points the session bus address in the environment at the private daemon, so it
        // has to come before the tested code first connects.
        g_test_dbus_up(bus_);
    }
    void TearDown() override {
        // Null unless the test called serve_file_manager.
        if (service_)
            g_object_unref(service_);
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path record_() const { return root_ / "xdg-open-args"; }

    // Waits up to ten seconds for `done`, answering calls on the bus meanwhile.
    static bool wait_while_serving(const std::function<bool()> &done) {
        return test::wait_until(
            [&] {
                // FALSE makes the iteration return at once when nothing is pending. A blocking one
                // could sleep past the time limit without looking at the condition again.
                g_main_context_iteration(nullptr, FALSE);
                return done();
            },
            std::chrono::seconds(10), std::chrono::milliseconds(10));
    }

    // The arguments xdg-open was started with, waiting up to ten seconds for it to run.
    std::vector<std::string> xdg_open_args() {
        // A timeout is not reported here: the file then fails to open, the list stays empty and
        // the caller's comparison fails.
        wait_while_serving([&] { return fs::exists(record_()); });
        std::vector<std::string> args;
        std::ifstream in(record_());
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        return args;
    }

    // Serves org.freedesktop.FileManager1 on its own connection; calls are answered while the
    // test iterates the default main context.
    void serve_file_manager() {
        // The message bus flag makes the connection introduce itself to the daemon and receive a
        // unique name, which it needs before it can request a well-known one.
        service_ = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus_),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(service_, nullptr);
        GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
               GVariant *params, GDBusMethodInvocation *invocation, gpointer self) {
                gchar *printed = g_variant_print(params, FALSE);
                // The handler is a plain C callback without captures, so the fixture arrives as
                // user data. The parameters are kept as printed text, which the test compares
                // whole.
                static_cast<FileManager *>(self)->shown_ = printed;
                g_free(printed);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        // The object is registered before the name is requested, so a caller that finds the name
        // also finds the object behind it.
        ASSERT_GT(g_dbus_connection_register_object(service_, "/org/freedesktop/FileManager1",
                                                    node->interfaces[0], &vtable, this, nullptr, nullptr),
                  0u);
        g_dbus_node_info_unref(node);
        GVariant *reply = g_dbus_connection_call_sync(
            service_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }

    fs::path root_;
    GTestDBus *bus_ = nullptr;
    GDBusConnection *service_ = nullptr;
    // Empty until ShowItems is called. The handler runs inside the test thread's own context
    // iterations, so no lock is needed.
    std::string shown_;
};

TEST_F(FileManager, OpenFolderPassesThePathAsOneArgument) {
    // Quotes, a command substitution and a leading "-" stay inert: no shell sees the path, and it is
    // made absolute so that it cannot read as an option.
    const fs::path folder = root_ / "a b 'c' $(touch pwned); d";
    fs::create_directories(folder);
    open_folder(folder);
    EXPECT_EQ(xdg_open_args(), std::vector<std::string>{folder.string()});
    EXPECT_FALSE(fs::exists("pwned"));
    // Without this the next wait would end at once on the old record and return the first folder
    // again.
    fs::remove(record_());

    const fs::path cwd = fs::current_path();
    fs::current_path(root_);
    open_folder("-dash");
    // Restored before the script's record is read, so the expected path depends on open_folder
    // resolving the relative one before it returns. The folder "-dash" is never created; only the
    // argument counts.
    fs::current_path(cwd);
    EXPECT_EQ(xdg_open_args(), std::vector<std::string>{(root_ / "-dash").string()});
}

TEST_F(FileManager, ShowFileAsksTheFileManagerToSelectIt) {
    serve_file_manager();
    const fs::path file = root_ / "saved text.txt";
    std::ofstream(file) << "x";
    show_file_in_folder(file);
    // The fake service shares this thread, so the call above has to return without blocking for
    // the answer, which can only be given here.
    wait_while_serving([&] { return !shown_.empty(); });
    gchar *uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    EXPECT_EQ(shown_, std::string("(['") + uri + "'], '')");
    g_free(uri);
}

TEST_F(FileManager, ShowFileOpensItsFolderWhenNoFileManagerAnswers) {
    const fs::path file = root_ / "saved.srt";
    std::promise<FileManagerResult> result;
    show_file_in_folder(file, [&](FileManagerResult r) { result.set_value(r); });
    // Nothing owns the file manager's name on this bus, so the folder is opened instead. This wait
    // also runs the main context, which the wait on the future below does not.
    EXPECT_EQ(xdg_open_args(), std::vector<std::string>{root_.string()});
    auto reported = result.get_future();
    // A fatal check, because get would block forever if the callback never came.
    ASSERT_EQ(reported.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reported.get(), FileManagerResult::Shown);
}

TEST_F(FileManager, AnOpenerThatFailsOrIsMissingIsReportedAsNoFileManager) {
    auto opened = [](const fs::path &folder) {
        std::promise<FileManagerResult> result;
        open_folder(folder, [&](FileManagerResult r) { result.set_value(r); });
        auto reported = result.get_future();
        EXPECT_EQ(reported.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return reported.get();
    };
    // As xdg-open ends when nothing on the desktop opens folders.
    std::ofstream(root_ / "bin" / "xdg-open", std::ios::trunc) << "#!/bin/sh\nexit 3\n";
    // Rewriting the script in place kept its execute permission, so it does start and the exit
    // status alone decides the result.
    EXPECT_EQ(opened(root_), FileManagerResult::NoFileManager);

    fs::remove(root_ / "bin" / "xdg-open");
    const char *path = std::getenv("PATH");
    // Copied, since the pointer from getenv may not survive the setenv that follows.
    const std::string old_path = path ? path : "";
    // PATH now holds just the emptied bin folder, so an xdg-open installed on the machine cannot
    // be found and started.
    setenv("PATH", (root_ / "bin").c_str(), 1);
    EXPECT_EQ(opened(root_), FileManagerResult::NoFileManager);
    setenv("PATH", old_path.c_str(), 1);
}

} // namespace
