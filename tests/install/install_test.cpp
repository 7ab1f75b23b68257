// The installed tree and the Debian package, checked from outside with the desktop's own tools.

#include "../support/process.h"
#include "../support/test_env.h"
#include "app/icon.h"
#include "engine/intake.h"
#include "fixtures.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include "../support/x11_window.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace parlowen {
namespace {

namespace fs = std::filesystem;
namespace fx = fixtures;
using namespace std::chrono_literals;

const std::string kBuild = PARLOWEN_BINARY_DIR;

// Runs `argv` and gives its exit code, with what it wrote to standard error in the test's output
// when it fails.
int run_tool(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env = {}) {
    test::ChildProcess tool(argv, env);
    const int status = tool.wait_exit(300s).value_or(-1);
    if (status != 0)
        std::fprintf(stderr, "%s: %s\n", argv.front().c_str(), tool.stderr_text().c_str());
    return status;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The value of `key` in the desktop entry's text.
std::string entry_value(const std::string &entry, const std::string &key) {
    for (const auto &line : lines_of(entry))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

// The MIME types that the shared MIME database gives files ending in ".ext".
std::set<std::string> mime_types_of(std::string_view ext) {
    std::set<std::string> types;
    for (const auto &line : lines_of(read_file("/usr/share/mime/globs2"))) {
        // weight:type:glob[:flags]
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, ':');)
            fields.push_back(f);
        if (fields.size() < 3)
            continue;
        std::string glob = fields[2];
        std::transform(glob.begin(), glob.end(), glob.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (glob == "*." + std::string(ext))
            types.insert(fields[1]);
    }
    return types;
}

// Shared objects that the dynamic loader opened, from the files LD_DEBUG=files wrote with `prefix`.
std::vector<std::string> loaded_objects(const fs::path &prefix) {
    std::vector<std::string> objects;
    for (const auto &entry : fs::directory_iterator(prefix.parent_path())) {
        if (entry.path().filename().string().rfind(prefix.filename().string(), 0) != 0)
            continue;
        for (const auto &line : lines_of(read_file(entry.path()))) {
            const auto at = line.find("file=");
            const auto end = line.find(" [", at);
            if (at != std::string::npos && line.find("generating link map") != std::string::npos)
                objects.push_back(line.substr(at + 5, end == std::string::npos ? end : end - at - 5));
        }
    }
    return objects;
}

// A tree installed into a prefix whose name needs quoting in the menu entry, then moved: what runs
// from `moved` finds everything beside itself.
class InstalledTree : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(run_tool({"cmake", "--install", kBuild, "--prefix", prefix.string()}), 0);
    }
    void TearDown() override { fs::remove_all(root); }

    // Moves the tree, so that nothing can reach the prefix it was installed for, and gives its
    // new place.
    fs::path move_tree() {
        const fs::path moved = root / "moved";
        fs::rename(prefix, moved);
        return moved;
    }

    fs::path root = make_temp_folder("parlowen-install-");
    fs::path prefix = root / "Parlowen tree \u00e9$";
};

TEST_F(InstalledTree, HoldsTheDesktopFilesThatTheValidatorsAccept) {
    const fs::path entry = prefix / "share/applications/parlowen.desktop";
    EXPECT_EQ(run_tool({"desktop-file-validate", entry.string()}), 0);
    EXPECT_EQ(run_tool({"appstreamcli", "validate", "--no-net",
                        (prefix / "share/metainfo/parlowen.metainfo.xml").string()}),
              0);

    const std::string text = read_file(entry);
    // The installed program, quoted for the space, with the $ escaped for the command line and that
    // backslash escaped again for the file.
    EXPECT_EQ(entry_value(text, "Exec"),
              "\"" + root.string() + "/Parlowen tree \u00e9\\\\$/bin/parlowen\" %F");
    EXPECT_EQ(entry_value(text, "Categories"), "AudioVideo;Audio;Utility;");
    // "Open with" offers the program for every kind of file the list accepts.
    const std::string mime = ";" + entry_value(text, "MimeType");
    for (const auto ext : kMediaExtensions) {
        const auto types = mime_types_of(ext);
        EXPECT_FALSE(types.empty()) << ext;
        for (const auto &type : types)
            EXPECT_NE(mime.find(";" + type + ";"), std::string::npos) << ext << " is " << type;
    }

    // The icon files are the window icon's drawing at each size, pixel for pixel.
    for (const int size : kAppIconSizes) {
        const std::string side = std::to_string(size);
        const fs::path png = prefix / "share/icons/hicolor" / (side + "x" + side) / "apps/parlowen.png";
        const auto decoded = fx::run_command({"ffmpeg", "-nostdin", "-v", "error", "-i", png.string(), "-f",
                                              "rawvideo", "-pix_fmt", "rgba", "-"});
        EXPECT_EQ(decoded.exit_code, 0) << png;
        const auto expected = app_icon_pixels(size);
        EXPECT_TRUE(decoded.output == std::string(expected.begin(), expected.end())) << png;
    }
    EXPECT_EQ(read_file(prefix / "share/icons/hicolor/scalable/apps/parlowen.svg"), app_icon_svg());
    for (const char *page : {"parlowen.1.gz", "parlowen-cli.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/man/man1" / page)) << page;
}

TEST_F(InstalledTree, CliTranscribesFromAMovedTreeWithNothingFromTheBuildFolder) {
    const fs::path moved = move_tree();
    const fs::path trace = root / "ld";
    // Speech, so that the tree's own speech detector is needed: a missing one would be a notice.
    test::ChildProcess cli({(moved / "bin/parlowen-cli").string(), "--model", fx::tiny_model().string(),
                            fx::speech_wav().string()},
                           {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", trace.string()}},
                           test::Streams{true, true});
    const auto output = cli.read_all_within(120s);
    ASSERT_TRUE(output);
    EXPECT_EQ(cli.wait_exit(60s), 0) << cli.stderr_text();
    EXPECT_NE(output->find("\"text\":\" Hello world.\"}"), std::string::npos) << *output;
    EXPECT_EQ(output->find("\"event\":\"notice\""), std::string::npos) << *output;

    const auto objects = loaded_objects(trace);
    bool cpu_module = false;
    for (const auto &object : objects) {
        EXPECT_EQ(object.find(kBuild), std::string::npos) << object;
        cpu_module |= object.find(moved.string() + "/bin/../lib/parlowen/libggml-cpu-") == 0 ||
                      object.find(moved.string() + "/lib/parlowen/libggml-cpu-") == 0;
    }
    EXPECT_TRUE(cpu_module) << "ggml's CPU code comes from the tree's own library folder";

    const auto help = fx::run_command({(moved / "bin/parlowen-cli").string(), "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.output.rfind("usage: parlowen-cli ", 0), 0u) << help.output;
}

TEST_F(InstalledTree, WindowOpensFromAMovedTreeWithFilesAsOpenWithGivesThem) {
    const fs::path moved = move_tree();
    const fs::path media = root / "Recordings, 2024";
    fs::create_directories(media);
    std::vector<std::string> args{(moved / "bin/parlowen").string(), "--theme", "light"};
    for (const char *name :
         {"Interview (final) 1.mp3", "R\u00e9union d\u2019\u00e9quipe.m4a", "\u4f1a\u8bae.wav"}) {
        fs::copy_file(fx::stereo_mp3(), media / name);
        args.push_back((media / name).string());
    }
    test::Xvfb x;
    ScopedDataFolder data;
    const fs::path trace = root / "ld";
    test::ChildProcess app(args,
                           data.environment({{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", trace.string()}}));
    Display *d = test::open_display(x.display());
    ASSERT_NE(d, nullptr);
    Window w = 0;
    EXPECT_TRUE(test::wait_until(
        [&] { return (w = test::find_window(d, DefaultRootWindow(d), "Parlowen")) != 0; }, 30s))
        << app.stderr_text();
    if (w) {
        test::request_close(d, w);
        EXPECT_EQ(app.wait_exit(20s), 0) << app.stderr_text();
    }
    XCloseDisplay(d);
    const auto objects = loaded_objects(trace);
    EXPECT_FALSE(objects.empty());
    for (const auto &object : objects)
        EXPECT_EQ(object.find(kBuild), std::string::npos) << object;
}

// The package CPack makes from the build: its files under /usr and the Depends that dpkg-shlibdeps
// computed for the programs and libraries in it.
TEST(DebianPackage, HoldsTheTreeUnderUsrWithComputedDepends) {
    const fs::path out = make_temp_folder("parlowen-deb-");
    ASSERT_EQ(run_tool({"cpack", "--config", kBuild + "/CPackConfig.cmake", "-B", out.string()}), 0);
    fs::path deb;
    for (const auto &entry : fs::directory_iterator(out))
        if (entry.path().extension() == ".deb")
            deb = entry.path();
    ASSERT_FALSE(deb.empty());
    EXPECT_EQ(deb.filename().string().rfind("parlowen_", 0), 0u);
    EXPECT_EQ(deb.filename().string().substr(deb.filename().string().size() - 10), "_amd64.deb");

    const std::string depends = fx::run_command({"dpkg-deb", "-f", deb.string(), "Depends"}).output;
    for (const char *library :
         {"libc6", "libstdc++6", "libsdl2", "libcurl4", "libgtk-3", "libfontconfig", "libicu", "libgl1"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    // whisper.cpp and ggml ship inside the package; FFmpeg is linked into the programs.
    for (const char *library : {"whisper", "ggml", "libavcodec", "libavformat", "libavutil", "libswresample"})
        EXPECT_EQ(depends.find(library), std::string::npos) << library << " in " << depends;

    std::set<std::string> files;
    for (const auto &line : lines_of(fx::run_command({"dpkg-deb", "-c", deb.string()}).output)) {
        std::istringstream in(line);
        std::string field, path;
        for (int i = 0; i < 6 && in >> field; ++i)
            path = field;
        if (!path.empty() && path.back() != '/')
            files.insert(path);
    }
    std::set<std::string> expected = {"./usr/bin/parlowen",
                                      "./usr/bin/parlowen-cli",
                                      "./usr/share/applications/parlowen.desktop",
                                      "./usr/share/metainfo/parlowen.metainfo.xml",
                                      "./usr/share/icons/hicolor/scalable/apps/parlowen.svg",
                                      "./usr/share/man/man1/parlowen.1.gz",
                                      "./usr/share/man/man1/parlowen-cli.1.gz",
                                      "./usr/share/parlowen/slurm/parlowen-array.sbatch",

                                      "./usr/share/doc/parlowen/speech-detector-licence.txt"};
    for (const int size : kAppIconSizes)
        expected.insert("./usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                        "/apps/parlowen.png");
    std::set<std::string> libraries;
    for (const auto &file : files)
        if (file.rfind("./usr/lib/parlowen/", 0) == 0)
            libraries.insert(file);
        else
            EXPECT_TRUE(expected.erase(file)) << "unexpected " << file;
    EXPECT_TRUE(expected.empty()) << "missing " << *expected.begin();
    for (const char *library : {"libwhisper.so.1", "libggml.so.0", "libggml-base.so.0", "libggml-cpu-x64.so",
                                "speech-detector.bin"})
        EXPECT_TRUE(libraries.count("./usr/lib/parlowen/" + std::string(library))) << library;

    // The menu entry names the packaged program, not the folder the package was staged in.
    const fs::path unpacked = out / "unpacked";
    ASSERT_EQ(run_tool({"dpkg-deb", "-x", deb.string(), unpacked.string()}), 0);
    EXPECT_EQ(entry_value(read_file(unpacked / "usr/share/applications/parlowen.desktop"), "Exec"),
              "/usr/bin/parlowen %F");
    fs::remove_all(out);
}

} // namespace
} // namespace parlowen
