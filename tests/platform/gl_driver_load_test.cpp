// The OpenGL driver loaded ahead of the window: on an X display the thread loads GLX's driver into
// the process with a connection of its own, which it closes once the handle is dropped; where
// SDL would not load that driver, nothing is started.

#include "../support/process.h"
#include "../support/wait.h"
#include "platform/window_system.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace parlowen {
namespace {

// True when a GLX vendor library (libGLX_mesa, libGLX_nvidia, ...) is mapped into this process:
// the dispatch library alone (libGLX.so) loads none until a display's screen is asked about.
bool glx_vendor_loaded() {
    return dl_iterate_phdr(
               [](dl_phdr_info *info, size_t, void *) {
                   const char *name = std::strrchr(info->dlpi_name, '/');
                   name = name ? name + 1 : info->dlpi_name;
                   return std::strncmp(name, "libGLX_", 7) == 0 ? 1 : 0;
               },
               nullptr) != 0;
}

// The process's open sockets: each X connection is one.
int open_sockets() {
    int n = 0;
    if (DIR *fds = opendir("/proc/self/fd")) {
        while (dirent *fd = readdir(fds)) {
            struct stat st {};
            if (fd->d_name[0] != '.' && fstatat(dirfd(fds), fd->d_name, &st, 0) == 0 && S_ISSOCK(st.st_mode))
                ++n;
        }
        closedir(fds);
    }
    return n;
}

TEST(GlDriverLoad, LoadsTheDisplaysDriverAndClosesItsConnectionOnceDropped) {
    test::Xvfb x;
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_OPENGL_LIBRARY");
    ASSERT_FALSE(glx_vendor_loaded()); // nothing else in this test program loads OpenGL
    const int sockets = open_sockets();
    GlDriverLoadPtr load = start_gl_driver_load();
    ASSERT_TRUE(load);
    EXPECT_TRUE(test::wait_until(glx_vendor_loaded, std::chrono::seconds(30), std::chrono::milliseconds(5)));
    EXPECT_EQ(open_sockets(), sockets + 1);
    // The test takes the driver too, as the window's context does in the program, so that it stays
    // loaded once the thread lets go of it: the driver keeps memory of its own until the process
    // ends, which would look lost were the driver unloaded. Held for the rest of the process.
    static Display *const held = XOpenDisplay(nullptr);
    ASSERT_TRUE(held);
    using QueryExtensions = const char *(*)(Display *, int);
    void *gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_TRUE(gl);
    const auto query = reinterpret_cast<QueryExtensions>(dlsym(gl, "glXQueryExtensionsString"));
    ASSERT_TRUE(query);
    query(held, DefaultScreen(held));
    load.reset();
    EXPECT_TRUE(test::wait_until([&] { return open_sockets() == sockets + 1; }, std::chrono::seconds(10),
                                 std::chrono::milliseconds(5)))
        << "the thread's connection is closed";
}

TEST(GlDriverLoad, StartsNothingWhereSdlWouldNotLoadThatDriver) {
    test::Xvfb x;
    const std::string display = x.display();
    struct Case {
        const char *what;
        const char *display, *video_driver, *gl_library;
    } cases[] = {
        {"no X display", nullptr, nullptr, nullptr},
        {"another video driver chosen", display.c_str(), "wayland", nullptr},
        {"another OpenGL library chosen", display.c_str(), nullptr, "libGL.so.1"},
    };
    const auto set = [](const char *name, const char *value) {
        value ? setenv(name, value, 1) : unsetenv(name);
    };
    const int sockets = open_sockets();
    for (const Case &c : cases) {
        set("DISPLAY", c.display);
        set("SDL_VIDEODRIVER", c.video_driver);
        set("SDL_OPENGL_LIBRARY", c.gl_library);
        EXPECT_FALSE(start_gl_driver_load()) << c.what;
        EXPECT_EQ(open_sockets(), sockets) << c.what;
    }
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_OPENGL_LIBRARY");
}

} // namespace
} // namespace parlowen
