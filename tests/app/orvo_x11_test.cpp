// orvo on a real X server: started with a file, it maps its main window at
// the default theme's size and place, cut by the theme's region, with the
// program's title and icon, and plays the file through the PulseAudio test
// daemon's null sink; in mini mode the mini controller maps shaped with the
// one-line lyrics strip above it; killed and started again it comes back on
// the item it played. The test owns its Xvfb and stops it by its pid.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/app/x11_program.h"
#include "tests/base/script_server.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using orvo_test::OrvoProgram;
using orvo_test::Shell;
using orvo_test::WaitFor;
using orvo_test::XWindow;

orvo_test::Xvfb g_xvfb;

// The main window of the default theme: its place and size.
constexpr int kLeft = 200, kTop = 120, kWidth = 360, kHeight = 150;

uint32_t ScreenPixel(const QImage& shot, int x, int y) { return shot.pixel(x, y) & 0xFFFFFFu; }

// The program's main window once it is mapped at the theme's size; none when
// the program ended first.
std::optional<XWindow> MappedMainWindow(OrvoProgram& orvo) {
    std::optional<XWindow> window;
    WaitFor(
        [&] {
            for (const XWindow& w : orvo_test::ProgramWindows())
                if (w.width == kWidth && w.height == kHeight) window = w;
            return window.has_value() || !orvo.Running();
        },
        30);
    return window;
}

}  // namespace

TEST(OrvoX11, StartsWithAFileMapsItsShapedWindowAndPlays) {
    const std::string media = std::string(ORVO_TEST_MEDIA_DIR) + "/l3_cbr128_44k_joint.mp3";
    ASSERT_TRUE(fs::exists(media));
    OrvoProgram orvo(ORVO_PATH, {media});
    const std::optional<XWindow> window = MappedMainWindow(orvo);
    ASSERT_TRUE(window) << orvo.Output();
    std::printf("mapped after %.2f s\n", orvo.SecondsSinceStart());
    EXPECT_EQ(window->x, kLeft);
    EXPECT_EQ(window->y, kTop);

    // The title and the icon, as the desktop sees them.
    const std::string props = Shell("xprop -id " + window->id + " _NET_WM_NAME _NET_WM_ICON 2>/dev/null");
    EXPECT_NE(props.find("音乐Orvo"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_ICON(CARDINAL) = "), std::string::npos) << props.substr(0, 200);

    // The region: the theme's key-coloured corner shows the root behind it.
    ASSERT_TRUE(orvo.Running());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    shot.copy(kLeft - 10, kTop - 10, kWidth + 20, kHeight + 20)
        .save(QString::fromStdString(orvo_test::TempDir("orvo-x11-shot") + "/main.png"));
    EXPECT_EQ(ScreenPixel(shot, kLeft, kTop), 0x000000u);
    EXPECT_EQ(ScreenPixel(shot, kLeft + kWidth - 1, kTop + kHeight - 1), 0x000000u);
    EXPECT_NE(ScreenPixel(shot, kLeft + kWidth / 2, kTop + kHeight - 3), 0x000000u);
    EXPECT_NE(ScreenPixel(shot, kLeft + 8, kTop + kHeight / 2), 0x000000u);

    // The file plays, through the sound server; the running position line
    // stays out of an output that is no terminal.
    EXPECT_TRUE(WaitFor([&] { return orvo.PlaysOnSoundServer(); }, 30)) << Shell("pactl list sink-inputs 2>&1");
    const std::string inputs = Shell("pactl list short sink-inputs 2>&1");
    EXPECT_NE(inputs.find("protocol-native"), std::string::npos) << inputs;
    EXPECT_EQ(orvo.Stop(), 0);
    EXPECT_EQ(orvo.Output().find("time_pos"), std::string::npos) << orvo.Output();
}

// Installed into a prefix outside the build tree, the program finds its theme
// and codec module beside itself, maps its window and plays a WMA file (which
// needs the module); the menu entry and the activation file name the
// installed program; the uninstall takes away everything it put there.
TEST(OrvoX11, TheInstalledProgramRunsFromItsPrefixAndUninstallsCleanly) {
    char folder[] = "/tmp/orvo-prefix-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string prefix = folder;
    const std::string install = Shell("'" + std::string(ORVO_CMAKE) + "' --install '" + ORVO_BUILD_DIR +
                                      "' --prefix " + prefix + " 2>&1; echo rc=$?");
    ASSERT_NE(install.find("rc=0"), std::string::npos) << install;

    EXPECT_TRUE(fs::is_symlink(prefix + "/bin/orvo"));
    for (const char* file : {"lib/orvo/orvo", "lib/orvo/tallyman", "lib/orvo/codec/orvo-av.so",
                             "lib/orvo/skin/default.conf", "lib/orvo/skin/default.bmp", "lib/orvo/icons/128.png",
                             "share/icons/hicolor/16x16/apps/orvo.png", "share/icons/hicolor/256x256/apps/orvo.png"})
        EXPECT_TRUE(fs::exists(prefix + "/" + file)) << file;
    const std::string entry = orvo_test::ReadFileBytes(prefix + "/share/applications/orvo.desktop");
    EXPECT_NE(entry.find("Exec=" + prefix + "/bin/orvo %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Icon=orvo\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("audio/mpeg;"), std::string::npos) << entry;
    const std::string activation = orvo_test::ReadFileBytes(prefix + "/share/dbus-1/services/orvo.Application.service");
    EXPECT_NE(activation.find("Exec=" + prefix + "/bin/orvo -Automation\n"), std::string::npos) << activation;

    {
        const std::string media = std::string(ORVO_TEST_MEDIA_DIR) + "/wma2_44k_stereo.wma";
        OrvoProgram orvo(prefix + "/bin/orvo", {media});
        EXPECT_TRUE(WaitFor(
            [&] {
                for (const XWindow& w : orvo_test::ProgramWindows())
                    if (w.width == kWidth && w.height == kHeight) return true;
                return !orvo.Running();
            },
            30) && orvo.Running())
            << orvo.Output();
        EXPECT_TRUE(WaitFor([&] { return orvo.PlaysOnSoundServer(); }, 30)) << orvo.Output();
        EXPECT_EQ(orvo.Output().find("codec module not loaded"), std::string::npos) << orvo.Output();
        EXPECT_EQ(orvo.Stop(), 0);
    }

    const std::string removed = Shell("'" + std::string(ORVO_SOURCE_DIR) + "/scripts/uninstall' " + prefix + " 2>&1; echo rc=$?");
    EXPECT_NE(removed.find("rc=0"), std::string::npos) << removed;
    EXPECT_FALSE(fs::exists(prefix + "/lib/orvo"));
    std::string left;
    for (const auto& e : fs::recursive_directory_iterator(prefix))
        if (!e.is_directory()) left += e.path().string() + "\n";
    EXPECT_EQ(left, "");
    fs::remove_all(prefix);
}

// The mapped top-level window of that size.
// The lowest mapped top-level window of that width whose height is in
// [min_height, max_height], from one listing of the screen's windows.
std::optional<XWindow> MappedWindowOfSize(int width, int min_height, int max_height) {
    const std::regex line(R"re((0x[0-9a-f]+) "([^"]*)":.*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s)re");
    std::istringstream tree(Shell("xwininfo -root -children 2>/dev/null"));
    std::optional<XWindow> lowest;
    for (std::string l; std::getline(tree, l);) {
        std::smatch m;
        if (!std::regex_search(l, m, line) || std::stoi(m[3]) != width) continue;
        const int height = std::stoi(m[4]);
        if (height < min_height || height > max_height || (lowest && height >= lowest->height)) continue;
        if (Shell("xwininfo -id " + std::string(m[1]) + " 2>/dev/null").find("IsViewable") == std::string::npos) continue;
        lowest = XWindow{m[1], m[2], width, height, std::stoi(m[5]), std::stoi(m[6])};
    }
    return lowest;
}

std::optional<XWindow> MappedWindowOfSize(int width, int height) { return MappedWindowOfSize(width, height, height); }

TEST(OrvoX11, TheLyricsWindowShowsTheTracksLyricsFromTheSaveFolder) {
    // The lyrics window opens with the main window and looks the opened
    // track's lyrics up, here in the save folder's "lyrics".
    const std::string media = std::string(ORVO_TEST_MEDIA_DIR) + "/l3_id3v1.mp3";
    ASSERT_TRUE(fs::exists(media));
    const std::string save = orvo_test::TempDir("save");
    fs::create_directories(save + "/lyrics");
    std::ofstream(save + "/lyrics/Tone 440 - Orvo Tests.lrc") << "[00:00.00]第一行 one two three\n[00:30.00]end\n";
    OrvoProgram orvo(ORVO_PATH, {media}, {}, {"main.save-dir=" + save, "ui.show-lyrics=1", "lyrics.auto-load=1"});
    // The theme's place and size of window 32; the view's middle band lies
    // 32 + 145 pixels down.
    constexpr int kLyricsLeft = 600, kLyricsTop = 270, kLyricsWidth = 300, kLyricsHeight = 330;
    std::optional<XWindow> window;
    ASSERT_TRUE(WaitFor(
        [&] {
            window = MappedWindowOfSize(kLyricsWidth, kLyricsHeight);
            return window.has_value() || !orvo.Running();
        },
        30))
        << orvo.Output();
    ASSERT_TRUE(window) << orvo.Output();
    EXPECT_EQ(window->x, kLyricsLeft);
    EXPECT_EQ(window->y, kLyricsTop);
    // The first line shows in the middle band in the theme's hint colour
    // (110, 232, 218), give or take the text's smoothing.
    const int band_top = kLyricsTop + 32 + 145;
    auto band_has_hint = [&] {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        for (int y = band_top; y < band_top + 16; ++y) {
            for (int x = kLyricsLeft + 8; x < kLyricsLeft + kLyricsWidth - 8; ++x) {
                const QColor c(shot.pixel(x, y));
                if (std::abs(c.red() - 110) + std::abs(c.green() - 232) + std::abs(c.blue() - 218) < 24) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(WaitFor(band_has_hint, 15)) << orvo.Output();
    QGuiApplication::primaryScreen()
        ->grabWindow(0)
        .toImage()
        .copy(kLyricsLeft, kLyricsTop, kLyricsWidth, kLyricsHeight)
        .save(QString::fromStdString(orvo_test::TempDir("orvo-x11-shot") + "/lyrics.png"));
    EXPECT_EQ(orvo.Stop(), 0);
}

// A copy of the program in an install folder of its own, whose "orvo.ini"
// points the lyrics search at `lyrics_search`.
std::string InstalledProgram(const std::string& lyrics_search) {
    const fs::path install = fs::path(orvo_test::TempDir("orvo-install")) / "install";
    fs::remove_all(install);
    fs::create_directories(install);
    const fs::path built = fs::path(ORVO_PATH).parent_path();
    fs::copy_file(ORVO_PATH, install / "orvo");
    for (const char* name : {"skin", "codec", "bitmaps", "icons"})
        if (fs::exists(built / name)) fs::create_directory_symlink(built / name, install / name);
    std::ofstream(install / "orvo.ini") << "[SERVICES]\nlyrics-search=" << lyrics_search << "\n";
    return (install / "orvo").string();
}

// The viewable top-level window named `name`, if one is.
std::optional<XWindow> ViewableWindowNamed(const std::string& name) {
    const std::regex line("(0x[0-9a-f]+) \"(" + name + R"re()":.*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s)re");
    std::istringstream tree(Shell("xwininfo -root -children 2>/dev/null"));
    for (std::string l; std::getline(tree, l);) {
        std::smatch m;
        if (!std::regex_search(l, m, line)) continue;
        if (Shell("xwininfo -id " + std::string(m[1]) + " 2>/dev/null").find("IsViewable") == std::string::npos)
            continue;
        return XWindow{m[1], m[2], std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])};
    }
    return std::nullopt;
}

TEST(OrvoX11, SeveralInexactLyricsOpenTheMatchDialogWhichClosesItselfAndTheFirstIsAssigned) {
    // The track, "Tone 440" by "Orvo Tests", plays longer than the dialog
    // lives (a track opening again is a new lookup, which closes it); the
    // service knows three others. The first is fetched and shown at once,
    // the dialog lists all three and closes itself about eleven seconds later.
    const std::string folder = orvo_test::TempDir("match-track"), media = folder + "/tone.mp3";
    Shell("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration=40 -ac 2 " + folder +
          "/tone.wav && lame --quiet -b 128 --tt 'Tone 440' --ta 'Orvo Tests' " + folder + "/tone.wav " + media);
    ASSERT_TRUE(fs::exists(media));
    auto candidate = [](const std::string& title, const std::string& path) {
        return R"({"title": ")" + title + R"(", "artist": "B", "url": "http://127.0.0.1:{port})" + path + R"("})";
    };
    orvo_test::ScriptServer service(
        R"({"candidates": [)" + candidate("Song X", "/l/1.lrc") + ", " + candidate("Song Y", "/l/2.lrc") + ", " +
            candidate("Song Z", "/l/3.lrc") +
            R"(], "files": {"/l/1.lrc": {"text": "[00:00.00]第一行 one\n[00:30.00]two\n"},
                            "/l/2.lrc": {"text": "[00:00.00]uno\n"}, "/l/3.lrc": {"text": "[00:00.00]un\n"}}})",
        "lyrics.py");
    ASSERT_NE(service.port(), 0);
    const std::string save = orvo_test::TempDir("save-match");
    OrvoProgram orvo(InstalledProgram(service.Url("/")), {media}, {},
                     {"main.save-dir=" + save, "ui.show-lyrics=1", "lyrics.auto-load=1", "lyrics.auto-match=0",
                      "lyrics.auto-assign=1"});
    std::optional<XWindow> dialog;
    ASSERT_TRUE(WaitFor(
        [&] {
            dialog = ViewableWindowNamed("匹配歌词");
            return dialog.has_value() || !orvo.Running();
        },
        30))
        << orvo.Output().substr(0, 300);
    ASSERT_TRUE(dialog);
    const auto opened = std::chrono::steady_clock::now();
    EXPECT_EQ(dialog->width, 360);
    EXPECT_EQ(dialog->height, 292);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QGuiApplication::primaryScreen()
        ->grabWindow(0)
        .toImage()
        .copy(dialog->x, dialog->y, dialog->width, dialog->height)
        .save(QString::fromStdString(orvo_test::TempDir("orvo-x11-shot") + "/match.png"));
    const std::string first = save + "/lyrics/Song X - B.lrc";
    EXPECT_TRUE(WaitFor([&] { return fs::exists(first); }, 15));

    EXPECT_TRUE(WaitFor([&] { return !ViewableWindowNamed("匹配歌词").has_value(); }, 30)) << orvo.Output();
    // Its timer cannot end it before its tenth second.
    EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::seconds(9));
    EXPECT_TRUE(orvo.Running());
    EXPECT_EQ(orvo.Stop(), 0);
    // Assigned: a stored list holds the fetched file for the track.
    bool assigned = false;
    for (const auto& entry : fs::recursive_directory_iterator(orvo.home())) {
        if (entry.path().extension() != ".m3u") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        assigned = assigned || text.find("Song X - B.lrc") != std::string::npos;
    }
    EXPECT_TRUE(assigned);
}

std::optional<XWindow> WaitForPlayListWindow(OrvoProgram& orvo) {
    std::optional<XWindow> list;
    WaitFor(
        [&] {
            list = ViewableWindowNamed("播放列表");
            return list.has_value() || !orvo.Running();
        },
        30);
    return list;
}

TEST(OrvoX11, OpensThePlayListWindowAtTheThemesPlace) {
    const std::string media = std::string(ORVO_TEST_MEDIA_DIR) + "/l3_cbr128_44k_joint.mp3";
    OrvoProgram orvo(ORVO_PATH, {media});
    // A fresh settings file opens the play-list window with the main window.
    const std::optional<XWindow> list = WaitForPlayListWindow(orvo);
    ASSERT_TRUE(list) << orvo.Output();
    EXPECT_EQ(list->width, 400);
    EXPECT_EQ(list->height, 330);
    EXPECT_EQ(list->x, 200);
    EXPECT_EQ(list->y, 270);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    shot.copy(list->x, list->y, list->width, list->height)
        .save(QString::fromStdString(orvo_test::TempDir("orvo-x11-shot") + "/medialist.png"));
    // The background is the theme's, not the root's black.
    EXPECT_NE(ScreenPixel(shot, list->x + 4, list->y + list->height / 2), 0x000000u);
    EXPECT_EQ(orvo.Stop(), 0);
}

// A named pipe and a link to /dev/zero among the install folder's themes:
// the popup menu, which lists every theme by its name, opens all the same,
// and the program ends on SIGTERM as always.
TEST(OrvoX11, APipeAndADeviceAmongTheThemesLeaveThePopupMenuOpeningAtOnce) {
    const fs::path install = fs::path(orvo_test::TempDir("orvo-install-special")) / "install";
    fs::remove_all(install);
    fs::create_directories(install);
    const fs::path built = fs::path(ORVO_PATH).parent_path();
    fs::copy_file(ORVO_PATH, install / "orvo");
    for (const char* name : {"codec", "bitmaps", "icons"})
        if (fs::exists(built / name)) fs::create_directory_symlink(built / name, install / name);
    fs::copy(built / "skin", install / "skin", fs::copy_options::recursive);
    ASSERT_EQ(mkfifo((install / "skin" / "pipe.conf").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", install / "skin" / "zero.conf");

    OrvoProgram orvo((install / "orvo").string(), {"-Startup"});
    const std::optional<XWindow> window = MappedMainWindow(orvo);
    ASSERT_TRUE(window) << orvo.Output();

    // A right click on the window's face opens the menu. Should a theme file
    // be read again without end, the memory guard stops the wait.
    const int before = orvo_test::ProgramPopups();
    Shell("xdotool mousemove " + std::to_string(kLeft + 8) + " " + std::to_string(kTop + kHeight / 2) + " click 3");
    constexpr long kMemoryGuard = 1L << 30;
    EXPECT_TRUE(WaitFor(
        [&] { return orvo_test::ProgramPopups() > before || orvo_test::ResidentBytes(orvo.pid()) > kMemoryGuard; }, 30));
    EXPECT_GT(orvo_test::ProgramPopups(), before);
    EXPECT_LT(orvo_test::ResidentBytes(orvo.pid()), kMemoryGuard);
    EXPECT_TRUE(fs::is_fifo(install / "skin" / "pipe.conf"));
    EXPECT_EQ(orvo.Stop(), 0) << orvo.Output();
}

TEST(OrvoX11, ADoubleClickOnARowOfThePlayListWindowPlaysIt) {
    // The file joins the current list and plays once: the play order
    // "single" stops at its end, so only the double click starts it again.
    const std::string media = std::string(ORVO_TEST_MEDIA_DIR) + "/l3_id3v1.mp3";
    OrvoProgram orvo(ORVO_PATH, {media}, {}, {"ml.nextpolicy=0", "ui.show-medialist=1"});
    const std::optional<XWindow> list = WaitForPlayListWindow(orvo);
    ASSERT_TRUE(list) << orvo.Output();
    ASSERT_TRUE(WaitFor([&] { return orvo.PlaysOnSoundServer(); }, 30)) << orvo.Output();
    // Past its end the stream is gone.
    ASSERT_TRUE(WaitFor([&] { return !orvo.PlaysOnSoundServer(); }, 30)) << orvo.Output();
    // The first row's title cell: the list starts 62 pixels down, under its
    // header, with rows of 18 pixels.
    const int x = list->x + 200, y = list->y + 91;
    Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat 2 --delay 60 1");
    // The track plays again.
    EXPECT_TRUE(WaitFor([&] { return orvo.PlaysOnSoundServer(); }, 15)) << orvo.Output();
    QGuiApplication::primaryScreen()
        ->grabWindow(0)
        .toImage()
        .copy(list->x, list->y, list->width, list->height)
        .save(QString::fromStdString(orvo_test::TempDir("orvo-x11-shot") + "/medialist-playing.png"));
    EXPECT_EQ(orvo.Stop(), 0);
}

// The library of the two built-in lists, and settings that play the first
// item of 我的最爱 at start, in loop order, with the play-list window open.
const char* const kBuiltInRegistry =
    "list\n{\n    name 我的最爱\n    type 0\n    filename default.m3u\n    id \"\"\n}\n"
    "list\n{\n    name 下载管理\n    type 4\n    filename download.m3u\n    id \"\"\n}\n";
const std::vector<std::string> kFirstItemAtStart = {"ml.nextpolicy=2", "main.startup-play=1", "ml.current-list=0",
                                                     "ml.current-item=0", "ui.show-medialist=1"};

// The positions the program printed on its terminal ("time_pos : S"), cut into one run per
// track wherever the position falls back; the furthest point of each run.
std::vector<double> TrackEnds(const std::string& output) {
    static const std::regex position(R"(time_pos : ([0-9]+\.[0-9]))");
    std::vector<double> ends;
    double last = -1;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), position); it != std::sregex_iterator(); ++it) {
        const double at = std::stod((*it)[1]);
        if (ends.empty() || at < last - 0.5)
            ends.push_back(at);
        else
            ends.back() = std::max(ends.back(), at);
        last = at;
    }
    return ends;
}

TEST(OrvoX11, PlaysAListOfEveryLocalFormatToItsEndInLoopOrder) {
    // Ogg, Monkey's Audio, AAC, WAV and MP3 tracks of 1.5, 2, 2.5, 3 and 3.5
    // seconds in the current list, the play-list window open (it reads every
    // row's tags as it shows them), "loop" order: each plays to its end in
    // turn, none skipped, and the list starts over.
    const std::vector<std::pair<std::string, double>> tracks = {
        {"mixed_1.ogg", 1.5}, {"mixed_2.ape", 2.0}, {"mixed_3.aac", 2.5}, {"mixed_4.wav", 3.0}, {"mixed_5.mp3", 3.5}};
    std::string list;
    for (const auto& [name, seconds] : tracks) {
        const std::string path = std::string(ORVO_TEST_MEDIA_DIR) + "/" + name;
        ASSERT_TRUE(fs::exists(path)) << path;
        list += path + "||||||0|0\r\n";
    }
    OrvoProgram orvo(ORVO_PATH, {}, {}, kFirstItemAtStart, {{"mlib.conf", kBuiltInRegistry}, {"default.m3u", list}},
                     true);
    // Every track and the first again.
    EXPECT_TRUE(WaitFor([&] { return TrackEnds(orvo.Output()).size() > tracks.size() || !orvo.Running(); }, 90))
        << orvo.Output();
    const std::vector<double> ends = TrackEnds(orvo.Output());
    ASSERT_GT(ends.size(), tracks.size()) << orvo.Output();
    for (size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(tracks[i].first);
        EXPECT_NEAR(ends[i], tracks[i].second, 0.35) << "played to its end, and in list order";
    }
    EXPECT_EQ(orvo.Stop(), 0);
}

// The caption of the program's window that shows `title`, or nothing.
bool CaptionShows(const std::string& title) {
    for (const XWindow& w : orvo_test::ProgramWindows())
        if (w.title.find(title) != std::string::npos) return true;
    return false;
}

// The line of the stored settings that sets `key`, or nothing.
std::string StoredSetting(const std::string& home, const std::string& key) {
    std::ifstream in(home + "/.config/orvo/orvo.ini");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line;
    return {};
}

TEST(OrvoX11, AfterAKillTheNextStartComesBackOnTheItemThatPlayed) {
    // Three tagged tracks long enough not to end during the test, the third
    // under a GBK name; the first plays at start.
    const std::string folder = orvo_test::TempDir("kill-tracks");
    const std::vector<std::pair<std::string, std::string>> tracks = {
        {"one.mp3", "Track One"}, {"two.mp3", "Track Two"}, {"\xB5\xDA\xCB\xC4\xCA\xD7.mp3", "Track Three"}};
    std::string list;
    for (const auto& [name, title] : tracks) {
        Shell("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration=60 -ac 2 " + folder +
              "/t.wav && lame --quiet -b 64 --tt '" + title + "' --ta 'Orvo Tests' " + folder + "/t.wav " + folder +
              "/t.mp3");
        fs::rename(folder + "/t.mp3", folder + "/" + name);
        ASSERT_TRUE(fs::exists(folder + "/" + name)) << title;
        list += folder + "/" + name + "||||||0|0\r\n";
    }
    OrvoProgram orvo(ORVO_PATH, {}, {}, kFirstItemAtStart, {{"mlib.conf", kBuiltInRegistry}, {"default.m3u", list}});
    const std::optional<XWindow> window = WaitForPlayListWindow(orvo);
    ASSERT_TRUE(window) << orvo.Output();
    ASSERT_TRUE(WaitFor([&] { return CaptionShows("Track One"); }, 30)) << orvo.Output();

    // A double click on the third row plays it; the settings file has it
    // soon after, with nothing else done (how soon is checked on a fake
    // clock by the autosave's own tests; a loaded machine may run late here).
    const int x = window->x + 200, y = window->y + 91 + 2 * 18;
    Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat 2 --delay 60 1");
    ASSERT_TRUE(WaitFor([&] { return CaptionShows("Track Three"); }, 15)) << orvo.Output();
    EXPECT_TRUE(WaitFor([&] { return StoredSetting(orvo.home(), "ml.current-item") == "ml.current-item=2"; }, 30))
        << StoredSetting(orvo.home(), "ml.current-item");

    // Killed, as a crash ends it, and started again: the same item plays.
    orvo.Restart();
    EXPECT_TRUE(WaitFor([&] { return CaptionShows("Track Three") && orvo.PlaysOnSoundServer(); }, 30))
        << orvo.Output();
    EXPECT_FALSE(CaptionShows("Track One"));
    EXPECT_EQ(orvo.Stop(), 0);
    EXPECT_EQ(StoredSetting(orvo.home(), "ml.current-item"), "ml.current-item=2");
}

TEST(OrvoX11, InMiniModeTheMiniControllerMapsShapedWithTheStripAtMost22PixelsHigh) {
    // Mini mode stored, the strip open, and a strip place 40 pixels high
    // left by an older version: the strip still maps 22 high and shows the
    // opened track's first line.
    const std::string media = std::string(ORVO_TEST_MEDIA_DIR) + "/l3_id3v1.mp3";
    ASSERT_TRUE(fs::exists(media));
    const std::string save = orvo_test::TempDir("save");
    fs::create_directories(save + "/lyrics");
    std::ofstream(save + "/lyrics/Tone 440 - Orvo Tests.lrc") << "[00:00.00]第一行 one two three\n[00:30.00]end\n";
    OrvoProgram orvo(ORVO_PATH, {media}, {},
                     {"main.save-dir=" + save, "ui.minimode=1", "ui.show-lyrics=1", "lyrics.auto-load=1",
                      "ui.place-minilyrics=200 58 600 98"});
    // Window 34 of the default theme: its size and place; the strip's place.
    constexpr int kMiniLeft = 200, kMiniTop = 80, kMiniWidth = 400, kMiniHeight = 38;
    constexpr int kStripLeft = 200, kStripTop = 58, kStripWidth = 400;
    std::optional<XWindow> mini, strip;
    // Both mapped and at their places: a window may be mapped a moment
    // before its place and size reach it, more so on a loaded machine.
    WaitFor(
        [&] {
            mini = MappedWindowOfSize(kMiniWidth, kMiniHeight);
            strip = MappedWindowOfSize(kStripWidth, 1, 40);
            const bool placed = mini && strip && mini->x == kMiniLeft && mini->y == kMiniTop && strip->height == 22 &&
                                strip->x == kStripLeft && strip->y == kStripTop;
            return placed || !orvo.Running();
        },
        60);
    ASSERT_TRUE(mini) << orvo.Output();
    ASSERT_TRUE(strip) << orvo.Output();
    EXPECT_EQ(mini->x, kMiniLeft);
    EXPECT_EQ(mini->y, kMiniTop);
    EXPECT_NE(mini->title.find("音乐Orvo"), std::string::npos) << mini->title;
    EXPECT_EQ(strip->height, 22);
    EXPECT_EQ(strip->x, kStripLeft);
    EXPECT_EQ(strip->y, kStripTop);
    // The full window is not shown in mini mode.
    for (const XWindow& w : orvo_test::ProgramWindows()) EXPECT_FALSE(w.width == kWidth && w.height == kHeight);

    // The line in the strip's view (8 to 392 across) in the hint colour.
    auto strip_has_hint = [&] {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        for (int y = kStripTop + 2; y < kStripTop + 20; ++y) {
            for (int x = kStripLeft + 8; x < kStripLeft + kStripWidth - 8; ++x) {
                const QColor c(shot.pixel(x, y));
                if (std::abs(c.red() - 110) + std::abs(c.green() - 232) + std::abs(c.blue() - 218) < 24) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(WaitFor(strip_has_hint, 30)) << orvo.Output();
    // The region: the key-coloured corners show the root behind them once
    // the shape reached the server.
    auto corners_cut = [&] {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return ScreenPixel(shot, kMiniLeft, kMiniTop + kMiniHeight - 1) == 0x000000u &&
               ScreenPixel(shot, kMiniLeft + kMiniWidth - 1, kMiniTop + kMiniHeight - 1) == 0x000000u;
    };
    WaitFor(corners_cut, 30);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    shot.copy(kStripLeft - 10, kStripTop - 10, kMiniWidth + 20, kMiniTop + kMiniHeight - kStripTop + 20)
        .save(QString::fromStdString(orvo_test::TempDir("orvo-x11-shot") + "/mini.png"));
    EXPECT_EQ(ScreenPixel(shot, kMiniLeft, kMiniTop + kMiniHeight - 1), 0x000000u);
    EXPECT_EQ(ScreenPixel(shot, kMiniLeft + kMiniWidth - 1, kMiniTop + kMiniHeight - 1), 0x000000u);
    EXPECT_NE(ScreenPixel(shot, kMiniLeft + kMiniWidth / 2, kMiniTop + kMiniHeight / 2), 0x000000u);
    EXPECT_EQ(orvo.Stop(), 0);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!g_xvfb.Start("800x600x24")) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        // CI installs Xvfb: there a missing server is a failure, not a skip.
        return std::getenv("CI") ? 1 : 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int code = 1;
    {
        QGuiApplication app(argc, argv);
        code = RUN_ALL_TESTS();
    }
    g_xvfb.Stop();
    return code;
}
