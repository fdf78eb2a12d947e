// The list saves between start and exit: a burst of edits is written once,
// a few seconds after its first change, and nothing is written without one.
#include "app/list_autosave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/list_registry.h"
#include "base/string_conversions.h"
#include "core/list_file.h"
#include "core/media_list.h"
#include "tests/app/library_folder_test.h"
#include "tests/support/test_support.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

class ListAutosaveTest : public orvo_test::LibraryFolderTest {
protected:
    ListAutosaveTest() : LibraryFolderTest("list_autosave") {}

    ComPtr<IMediaList> List(int index) {
        ComPtr<IMediaList> list;
        library_->GetList(index, list.put());
        return list;
    }

    std::vector<std::wstring> SavedPaths(const std::string& file) {
        std::vector<std::wstring> paths;
        for (const ListFileEntry& entry : ParseListFile(orvo_test::ReadFileBytes(folder_ + "/" + file)))
            paths.push_back(entry.path);
        return paths;
    }
};

TEST_F(ListAutosaveTest, ABurstOfEditsIsWrittenOnceAFewSecondsAfterItsFirstChange) {
    // A first run: the built-in lists, the favourites loaded, nothing saved.
    LoadListRegistry(config_.get(), library_.get());
    library_->LoadList(List(0).get());
    ListAutosave autosave(config_.get(), library_.get());

    struct Step {
        std::chrono::milliseconds at;
        std::function<void()> change;  // made just before the look
        int written;                   // files written by the look
    };
    ComPtr<IMediaList> added;
    const std::vector<Step> steps = {
        // The missing registry and the new favourites file are changes.
        {0ms, nullptr, 0},
        {1000ms, nullptr, 0},
        {2000ms, nullptr, 0},
        {3000ms, nullptr, 2},
        {4000ms, nullptr, 0},
        {9000ms, nullptr, 0},
        // A burst: three appends and a new list within two seconds.
        {10000ms, [&] { List(0)->AppendPath(L"/m/a.mp3"); }, 0},
        {10500ms, [&] { List(0)->AppendPath(L"/m/b.mp3"); }, 0},
        {11000ms,
         [&] {
             CreateMediaList(added.put());
             added->SetName(L"新建列表");
             library_->AddList(added.get());
         },
         0},
        {12000ms, [&] { List(0)->AppendPath(L"/m/c.mp3"); }, 0},
        {12999ms, nullptr, 0},
        {13000ms, nullptr, 2},  // the favourites and the registry; the new list is not loaded yet
        {14000ms, nullptr, 0},
        {30000ms, nullptr, 0},
        // A rename reaches the registry alone.
        {31000ms, [&] { added->SetName(L"老歌"); }, 0},
        {34000ms, nullptr, 1},
    };
    const auto start = ListAutosave::Clock::now();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        if (step.change) step.change();
        EXPECT_EQ(autosave.Poll(start + step.at), step.written);
    }
    EXPECT_EQ(SavedPaths("default.m3u"), (std::vector<std::wstring>{L"/m/a.mp3", L"/m/b.mp3", L"/m/c.mp3"}));
    EXPECT_EQ(orvo_test::ReadFileBytes(folder_ + "/mlib.conf"), ListRegistryText(library_.get()));
    EXPECT_NE(orvo_test::ReadFileBytes(folder_ + "/mlib.conf").find("老歌"), std::string::npos);
}

// A registry as the last save left it is no change; one the load had to
// salvage is, and the salvage replaces it.
TEST_F(ListAutosaveTest, ASalvagedRegistryIsWrittenAndAWholeOneIsLeftAlone) {
    struct Case {
        const char* what;
        std::string registry;
        int written;
    };
    const std::string whole = "list\n{\n    name 我的最爱\n    type 0\n    filename default.m3u\n    id \"\"\n}\n"
                              "list\n{\n    name 下载管理\n    type 4\n    filename download.m3u\n    id \"\"\n}\n";
    const Case cases[] = {
        {"whole", whole, 0},
        {"cut short", whole.substr(0, whole.size() - 3), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        orvo_test::WriteFileBytes(folder_ + "/mlib.conf", c.registry);
        LoadListRegistry(config_.get(), library_.get());
        ListAutosave autosave(config_.get(), library_.get());
        const auto start = ListAutosave::Clock::now();
        EXPECT_EQ(autosave.Poll(start), 0);
        EXPECT_EQ(autosave.Poll(start + ListAutosave::kDelay), c.written);
        EXPECT_EQ(orvo_test::ReadFileBytes(folder_ + "/mlib.conf"), whole);
    }
}

}  // namespace
