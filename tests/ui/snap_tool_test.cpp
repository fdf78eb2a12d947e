// Frames dragged through the window layer's real move loop (orvo-snap on
// Qt's offscreen platform, with a work area of its own).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Runs the tool through the shell and returns all it wrote to standard output. The arguments go
// into the command line as they stand, so quotes inside them group words for the shell; error
// output is dropped and never mixes with the compared text.
std::string RunSnap(const std::string& args) {
    const std::string cmd = "QT_QPA_PLATFORM=offscreen " + std::string(ORVO_SNAP_PATH) +
                            " --workarea 0,0,1000,800 " + args + " 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    // A line longer than 511 characters comes in several pieces, which the appending joins again.
    char buf[512];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
    if (pipe) {
        // A failing exit status is reported here with the command, and the caller still gets the
        // output to compare.
        EXPECT_EQ(pclose(pipe), 0) << cmd;
    }
    return out;
}

struct Case {
    const char* what;
    const char* args;
    const char* output;
};

TEST(SnapTool, DragsThroughTheMoveLoop) {
    // The edge case in numbers: 100 - 95 leaves the frame 5 px from the edge, so it lands on 0;
    // 111 - 100 leaves 11 px, so it stays at 11.
    const Case cases[] = {
        {"the main frame takes the touching frame along; that one moves alone and snaps back",
         "--frame 1:50,50,350,180 --frame 0:350,50,650,400 --drag 0:-20,0:2 --drag 1:100,100:3 --drag 1:-95,-95",
         "frame 0 registered\nframe 1 registered\n"
         "drag 0 -20 0\nat 0 30 50 330 180\nat 1 330 50 630 400\n"
         "drag 1 100 100\nat 0 30 50 330 180\nat 1 430 150 730 500\n"
         "drag 1 -95 -95\nat 0 30 50 330 180\nat 1 330 50 630 400\n"},
        {"a frame not touching stays behind",
         "--frame 1:100,100,300,200 --frame 0:500,100,700,200 --drag 0:50,50",
         "frame 0 registered\nframe 1 registered\n"
         "drag 0 50 50\nat 0 150 150 350 250\nat 1 500 100 700 200\n"},
        {"the work area's edge pulls from 5 pixels, not from 11",
         "--frame 0:100,100,300,200 --drag 0:-95,0 --drag 0:111,0 --drag 0:-100,0",
         "frame 0 registered\n"
         "drag 0 -95 0\nat 0 0 100 200 200\n"
         "drag 0 111 0\nat 0 111 100 311 200\n"
         "drag 0 -100 0\nat 0 11 100 211 200\n"},
        {"a chain of touching frames moves together",
         "--frame 1:100,100,400,250 --frame 0:100,250,400,500 --frame 0:400,300,600,450 --drag 0:10,20",
         "frame 0 registered\nframe 1 registered\nframe 2 registered\n"
         "drag 0 10 20\nat 0 110 120 410 270\nat 1 110 270 410 520\nat 2 410 320 610 470\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunSnap(c.args), c.output) << c.what;
}

TEST(SnapTool, ASeventhFrameIsNoTargetYetSnapsItself) {
    std::string frames;
    // Frames are 100 wide and 50 apart, so no two of them touch or pull each other at the start.
    for (int i = 0; i < 6; ++i)
        frames += " --frame 0:" + std::to_string(i * 150) + ",0," + std::to_string(i * 150 + 100) + ",60";
    // The seventh, 7 px below frame 2 after its drag, snaps onto it; frame 3
    // dragged to 6 px right of the seventh does not snap to it.
    const std::string out = RunSnap(frames + " --frame 0:300,400,400,460 --drag 6:0,-333 --drag 3:-44,71");
    EXPECT_NE(out.find("frame 6 unregistered"), std::string::npos) << out;
    EXPECT_NE(out.find("drag 6 0 -333\nat 0 0 0 100 60"), std::string::npos) << out;
    // The drag ends at 400 - 333 = 67 and the bottom edge of frame 2 at 60 pulls it up.
    EXPECT_NE(out.find("at 6 300 60 400 120\ndrag 3"), std::string::npos) << out;
    // 450 - 44 = 406 is 6 px from the seventh's right edge at 400, near enough to snap if it were
    // a target; the top at 71 is 11 px from the row's bottom edges, too far.
    EXPECT_NE(out.find("at 3 406 71 506 131"), std::string::npos) << out;
}

TEST(SnapTool, PlacesReadFourNumbers) {
    // The escaped quotes make each place one shell argument. Fewer than four numbers give none,
    // and a fifth is ignored.
    EXPECT_EQ(RunSnap("--place \"1 2 3\" --place \"10 20 30 40 50\" --place \"-5 7 100 200\" --place x"),
              "place none\nplace 10 20 30 40\nplace -5 7 100 200\nplace none\n");
}

}  // namespace
