// The sound server goes away in the middle of a track: the player service
// reports a device error (its error text and the closed state) and stays
// usable, instead of hanging on an output that will never take sound again.
// The test runs a daemon of its own, so killing it harms no other test.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/player_service.h"
#include "tests/core/play_recorder.h"
#include "tests/support/test_support.h"

using namespace orvo;
using orvo_test::PlayRecorder;

namespace {

class OwnSoundServer {
public:
    OwnSoundServer() {
        char dir[] = "/tmp/orvo-pa-XXXXXX";  // short: the socket path has a length limit
        if (!mkdtemp(dir)) return;
        dir_ = dir;
        started_ = std::system(("'" + Script("pulse-start.sh") + "' '" + dir_ + "' >/dev/null").c_str()) == 0;
    }
    ~OwnSoundServer() {
        if (dir_.empty()) return;
        // The stop script says the daemon died: that is this test's doing.
        [[maybe_unused]] const int rc =
            std::system(("'" + Script("pulse-stop.sh") + "' '" + dir_ + "' >/dev/null 2>&1").c_str());
        std::filesystem::remove_all(dir_);
    }
    bool started() const { return started_; }
    std::string server() const { return "unix:" + dir_ + "/native"; }
    std::string client_config() const { return dir_ + "/client.conf"; }
    pid_t pid() const { return static_cast<pid_t>(std::stol(orvo_test::ReadFileBytes(dir_ + "/pulse/pid"))); }

private:
    static std::string Script(const char* name) { return std::string(ORVO_SOURCE_DIR) + "/tests/fixtures/" + name; }
    std::string dir_;
    bool started_ = false;
};

TEST(PlayerDeviceLoss, ServerKilledMidTrackReportsADeviceError) {
    OwnSoundServer server;
    ASSERT_TRUE(server.started()) << "the private sound server did not start";
    ASSERT_EQ(setenv("PULSE_SERVER", server.server().c_str(), 1), 0);
    ASSERT_EQ(setenv("PULSE_CLIENTCONFIG", server.client_config().c_str(), 1), 0);

    const std::wstring track = netbase::Utf8ToWide(orvo_test::MediaPath("l3_cbr128_44k_joint.mp3"));
    ComPtr<IPlayer> player;
    ASSERT_EQ(CreatePlayer(player.put(), "direct_sound"), S_OK);
    PlayRecorder recorder;
    ASSERT_TRUE(recorder.Advise(player.get()));
    ASSERT_EQ(player->Init(), S_OK);
    ASSERT_EQ(player->Open(track.c_str()), S_OK);
    ASSERT_TRUE(recorder.WaitFor("state 10 0")) << testing::PrintToString(recorder.Lines());
    player->Play();
    ASSERT_TRUE(recorder.WaitFor("state 3 10")) << testing::PrintToString(recorder.Lines());
    // Well into the track, with a second of sound queued on the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_EQ(kill(server.pid(), SIGKILL), 0);

    EXPECT_TRUE(recorder.WaitFor("error 0 Device error.", 10000)) << testing::PrintToString(recorder.Lines());
    EXPECT_TRUE(recorder.WaitFor("state 0 3", 2000)) << testing::PrintToString(recorder.Lines());
    // The track never counts as played to its end.
    for (const auto& line : recorder.Lines()) EXPECT_NE(line, "state 1 3");

    // Still answering: commands return, and a new open fails at the device.
    recorder.Clear();
    player->Stop();
    player->Close();
    ASSERT_EQ(player->Open(track.c_str()), S_OK);
    EXPECT_TRUE(recorder.WaitFor("error 0 Device error.", 10000)) << testing::PrintToString(recorder.Lines());
}

}  // namespace
