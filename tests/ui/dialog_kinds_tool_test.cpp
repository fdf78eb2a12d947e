// orvo-window's list and lyrics dialog kinds run as a developer runs them:
// real input on the dialogs, a real library read from and saved into a data
// folder, the fake lyrics service on 127.0.0.1, media files made by the
// fixture.
#include <gtest/gtest.h>

#include "base/string_conversions.h"
#include "core/media.h"
#include "core/media_list.h"
#include "tests/base/script_server.h"
#include "tests/support/test_support.h"
#include "tests/ui/window_tool_run.h"

using namespace orvo;
using namespace orvo_test;

namespace {

std::wstring Wide(const std::string& utf8) { return netbase::Utf8ToWide(utf8); }

// The data folder's first list (我的最爱, list 0) holding the paths.
std::string ListFile(const std::string& folder, const std::vector<std::string>& paths) {
    ComPtr<IMediaList> list;
    CreateMediaList(list.put());
    for (const std::string& path : paths) list->AppendPath(Wide(path).c_str());
    const std::string file = folder + "/default.m3u";
    list->Save(Wide(file).c_str(), 0);
    return file;
}

// Ends in a space, so that callers can append further options or the window's name directly.
std::string Theme() { return std::string("--theme ") + ORVO_DEFAULT_THEME + " "; }

// One run covers editing, stepping and removal. Typing a title enables 2094 and clicking it
// disables 2094 again, then 2102 steps to the second and last row, where 2102 itself is disabled.
// Removing that row brings the dialog back to the first, which is now the only one, so both step
// buttons are disabled.
TEST(DialogKinds, PropertiesSaveIntoTheListFileAndStepWithinTheList) {
    const std::string data = TempDir("props-data");
    const std::string song = MediaPath("l3_id3v1.mp3");
    // Taken before the run, to show that the new title goes into the list and leaves the media
    // file's bytes alone.
    const std::string before = ReadFileBytes(song);
    const std::string list = ListFile(data, {song, MediaPath("wma2_44k_stereo.wma")});
    const ToolRun run = Window(Theme() + "properties 0 --data " + data + " --current 0:0",
                               "watch 2094; controls; type 1009 新的歌名; click 2094; click 2102; controls; "
                               "remove 1; controls");
    ASSERT_EQ(run.code, 0) << run.out;
    ExpectInOrder(run.out, {"control 2 button enabled visible 关闭\n", "control 1001 edit enabled visible 44100 Hz\n",
                            "control 1003 edit enabled visible 双声道\n", "control 1018 edit enabled visible MPEG 1 Layer 3\n",
                            "control 2001 edit enabled visible " + song + "\n",
                            "control 2101 button disabled visible 上一首\n", "control 2102 button enabled visible 下一首\n",
                            "enabled 2094 1\n", "enabled 2094 0\n", "list-event 4 0 -1 -1\n",
                            "control 2001 edit enabled visible " + MediaPath("wma2_44k_stereo.wma") + "\n",
                            "control 2102 button disabled visible 下一首\n",
                            // The shown row, the last, goes: the one before it shows.
                            "list-event 2 1", "control 1009 edit enabled visible 新的歌名\n",
                            "control 2001 edit enabled visible " + song + "\n",
                            "control 2101 button disabled visible 上一首\n", "control 2102 button disabled visible 下一首\n",
                            "closed 2\n", "saved " + list + "\n"});
    // The list file has the new title; the media file is as it was.
    EXPECT_NE(ReadFileBytes(list).find("新的歌名"), std::string::npos) << ReadFileBytes(list);
    EXPECT_EQ(ReadFileBytes(song), before);
}

// A file named in GBK bytes (copied from another system) shows its name as
// the song list shows it, not as replacement marks.
TEST(DialogKinds, PropertiesShowAGbkFileNameReadably) {
    const std::string data = TempDir("props-gbk");
    // 0xb8 cannot begin a character in UTF-8, so this path is not valid UTF-8. It still passes
    // through Wide and the saved list, and the dialog has to get the two characters back from what
    // those keep of the bytes.
    const std::string song = data + "/\xb8\xe8\xc7\xfa.mp3";  // "歌曲" in GBK
    WriteFileBytes(song, ReadFileBytes(MediaPath("l3_id3v1.mp3")));
    ListFile(data, {song});
    const ToolRun run = Window(Theme() + "properties 0 --data " + data + " --current 0:0",
                               "controls; png " + data + "/properties-gbk.png");
    ASSERT_EQ(run.code, 0) << run.out;
    // The script clicks nothing, so the dialog ends with 2, the id of its 关闭 button.
    ExpectInOrder(run.out, {"control 2001 edit enabled visible " + data + "/歌曲.mp3\n", "closed 2\n"});
}

// The hint shows only while the edit is empty and without focus: focusing it leaves an empty text.
// Enter hands key 13 and the typed words to the parent. The hint's return after the focus goes
// shows that the edit was also emptied.
TEST(DialogKinds, SearchEditHintFocusEnterAndTheme) {
    const ToolRun run = Window(Theme() + "search-edit",
                               "controls; pixel 10 10; focus 14; controls; type 14 晴天; key Enter; focus none; controls");
    ASSERT_EQ(run.code, 0) << run.out;
    ExpectInOrder(run.out, {"control 14 edit enabled visible 输入你想搜索的歌曲、歌手或专辑...\n",
                            "control 14 edit enabled visible \n", "parent-key 13 晴天\n",
                            "control 14 edit enabled visible 输入你想搜索的歌曲、歌手或专辑...\n"});
}

TEST(DialogKinds, OpenUrlPromptAndOk) {
    // No server is started for this address, as the test looks only at the text: 1016 puts the
    // service's address into edit 2001 with a closing slash, and OK reports that text as the url.
    const ToolRun run = Window(Theme() + "--service example-stream=http://127.0.0.1:9 open-url",
                               "watch 2001; click 1016; click 1");
    ASSERT_EQ(run.code, 0) << run.out;
    ExpectInOrder(run.out, {"text 2001 http://127.0.0.1:9/\n", "closed 1\n", "url http://127.0.0.1:9/\n"});
    // 1023 closes the dialog with its own id instead of 1, and no url may be reported then.
    const ToolRun browse = Window(Theme() + "open-url", "click 1023");
    ExpectInOrder(browse.out, {"closed 1023\n"});
    EXPECT_TRUE(Lines(browse.out, "url").empty()) << browse.out;
}

TEST(DialogKinds, LyricsUploadAgainstTheFakeService) {
    ScriptServer server("{}", "lyrics.py");
    const std::string file = TempDir("upload") + "/上传.lrc";
    WriteFileBytes(file, "[00:01.00]一\n");
    // The script waits for the last status because the upload goes on after the click; without the
    // wait the dialog could close before the service had answered.
    const ToolRun run =
        Window(Theme() + "--service lyrics-upload=http://127.0.0.1:" + std::to_string(server.port()) + " lrc-upload",
               "watch 1001; watch 1024; type 1015 " + file + "; click 1001; until 1024 上传成功, 等待审核.");
    ASSERT_EQ(run.code, 0) << run.out;
    // Every status shows, also the three one click sets in a row.
    ExpectInOrder(run.out, {"enabled 1001 0\n", "text 1024 验证歌词文件格式...\n", "text 1024 歌词文件格式正确.\n",
                            "text 1024 发送登录信息...\n", "text 1024 登录成功.\n", "text 1024 上传歌词文件...\n",
                            "text 1024 上传成功, 等待审核.\n", "enabled 1001 1\n", "closed 2\n"});
    // Two requests fit the login and the file the statuses speak of; the format check asks the
    // service nothing.
    ASSERT_EQ(server.Requests().size(), 2u);
}

// Three runs of the tool share one data folder, so each starts from the list the run before it
// saved: the search binds its download to the song, the assign dialog replaces that binding with
// another file, and 2116 removes it.
TEST(DialogKinds, LyricsSearchDownloadsAndAssignBindsInTheSavedList) {
    const std::string data = TempDir("lyrics-data");
    const std::string save = TempDir("lyrics-save");
    // The service offers one candidate whose address is on the server itself; {port} stands in for
    // a port that is not known when this text is written. In the raw string \n stays two
    // characters, which JSON reads as a line break.
    ScriptServer server(R"({"files": {"/1.lrc": {"text": "[00:01.00]one\n"}}, "candidates": [)"
                        R"({"title": "晴天", "artist": "周杰伦", "url": "http://127.0.0.1:{port}/1.lrc"}]})",
                        "lyrics.py");
    const std::string list = ListFile(data, {MediaPath("l3_id3v1.mp3")});
    const std::string tool = Theme() + "--service lyrics-search=http://127.0.0.1:" + std::to_string(server.port()) +
                             " --set lyrics.auto-assign=1 ";
    const std::string library = " --data " + data + " --current 0:0 --save-dir " + save;
    // The download is named after the candidate's title and artist, not after 1.lrc, its name on
    // the server.
    const std::string stored = save + "/lyrics/晴天 - 周杰伦.lrc";
    // Each wait guards the next step: 1046 is enabled again when the search is over, so the rows
    // are there to read. Edit 2001 then takes the name of the selected row before OK starts the
    // download, and OK is enabled again at its end.
    const ToolRun search = Window(tool + "lyrics-search" + library,
                                  "type 1009 晴天; click 1046; until-enabled 1046 1; rows 1064; select 1064 0; "
                                  "until 2001 晴天 - 周杰伦; click 1; until-enabled 1 1");
    ASSERT_EQ(search.code, 0) << search.out;
    ExpectInOrder(search.out, {"rows 1064 1\nrow 1064 0 晴天 周杰伦\n"});
    // Waits up to five seconds (500 times 10 ms) for the file; an empty read counts as not written
    // yet.
    for (int i = 0; i < 500 && ReadFileBytes(stored).empty(); ++i) usleep(10000);
    EXPECT_EQ(ReadFileBytes(stored), "[00:01.00]one\n");

    const std::string own = TempDir("assign") + "/own.lrc";
    WriteFileBytes(own, "[00:01.00]x\n");
    // The controls are printed before the typing, so 1015 still shows the path bound by the search
    // run.
    const ToolRun assign = Window(tool + "lyrics-assign" + library, "controls; type 1015 " + own + "; click 1");
    ASSERT_EQ(assign.code, 0) << assign.out;
    // The search bound its download (lyrics.auto-assign): the assign dialog shows it.
    ExpectInOrder(assign.out, {"control 1015 edit enabled visible " + stored + "\n", "list-event 4 0 -1 -1\n",
                               "closed 1\n", "saved " + list + "\n"});
    EXPECT_NE(ReadFileBytes(list).find(own), std::string::npos) << ReadFileBytes(list);
    // 2116 closes with 1 as OK does and saves the list too, so the path must be gone from the file
    // itself.
    const ToolRun undo = Window(tool + "lyrics-assign" + library, "click 2116");
    ExpectInOrder(undo.out, {"closed 1\n", "saved " + list + "\n"});
    EXPECT_EQ(ReadFileBytes(list).find(own), std::string::npos) << ReadFileBytes(list);
}

}  // namespace
