// The list saves between start and exit: a burst of edits is written once,
// a few seconds after its first change, and nothing is written without one.
#include "app/list_autosave.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    void SetUp() override {
        LibraryFolderTest::SetUp();
        config_->RemovePrefix(L"ml.");
        config_->RemovePrefix(L"p.");
    }

    // The settings file's line for `key`, or "(absent)".
    std::string SavedSetting(const std::string& key) {
        const std::string text = orvo_test::ReadFileBytes(folder_ + "/orvo.ini");
        const std::string start = key + "=";
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            if (text.compare(at, start.size(), start) == 0) return text.substr(at, end - at);
            at = end + 1;
        }
        return "(absent)";
    }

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
        // The missing registry, the new favourites file and the settings,
        // which now hold the place (no item yet), are changes.
        {0ms, nullptr, 0},
        {1000ms, nullptr, 0},
        {2000ms, nullptr, 0},
        {3000ms, nullptr, 3},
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

// The settings, the current list and item among them, are written as the
// lists are: once, a few seconds after the first change, so that a killed
// run comes back on the item it played; the run's own keys change nothing.
TEST_F(ListAutosaveTest, SettingsAndThePlaceInTheListAreWrittenAFewSecondsAfterTheyChange) {
    orvo_test::WriteFileBytes(folder_ + "/mlib.conf",
                              "list\n{\n    name 我的最爱\n    type 0\n    filename default.m3u\n    id \"\"\n}\n"
                              "list\n{\n    name 老歌\n    type 0\n    filename list2.m3u\n    id \"\"\n}\n");
    LoadListRegistry(config_.get(), library_.get());
    for (int i = 0; i < 2; ++i) {
        library_->LoadList(List(i).get());
        for (const wchar_t* path : {L"/m/a.mp3", L"/m/b.mp3", L"/m/c.mp3"}) List(i)->AppendPath(path);
        library_->SaveList(List(i).get(), 1);
    }
    config_->SetInt(L"ml.current-list", 0);
    config_->SetInt(L"ml.current-item", 0);
    library_->SetCurrentIndex(0);
    List(0)->SetCurrentIndex(0);
    config_->Save(netbase::Utf8ToWide(folder_ + "/orvo.ini").c_str());
    ListAutosave autosave(config_.get(), library_.get());

    struct Step {
        std::chrono::milliseconds at;
        std::function<void()> change;  // made just before the look
        int written;                   // files written by the look
        const char* item;              // the file's current item after the look
        const char* list;              // and its current list
    };
    const std::vector<Step> steps = {
        {0ms, nullptr, 0, "ml.current-item=0", "ml.current-list=0"},
        {5000ms, nullptr, 0, "ml.current-item=0", "ml.current-list=0"},
        // Another item plays.
        {6000ms, [&] { List(0)->SetCurrentIndex(2); }, 0, "ml.current-item=0", "ml.current-list=0"},
        {8999ms, nullptr, 0, "ml.current-item=0", "ml.current-list=0"},
        {9000ms, nullptr, 1, "ml.current-item=2", "ml.current-list=0"},
        {15000ms, nullptr, 0, "ml.current-item=2", "ml.current-list=0"},
        // Another list, and an item of it.
        {16000ms, [&] { library_->SetCurrentIndex(1); }, 0, "ml.current-item=2", "ml.current-list=0"},
        {17000ms, [&] { List(1)->SetCurrentIndex(1); }, 0, "ml.current-item=2", "ml.current-list=0"},
        {19000ms, nullptr, 1, "ml.current-item=1", "ml.current-list=1"},
        // A setting: the volume, dragged.
        {20000ms, [&] { config_->SetInt(L"p.volume", 40); }, 0, "ml.current-item=1", "ml.current-list=1"},
        {20500ms, [&] { config_->SetInt(L"p.volume", 60); }, 0, "ml.current-item=1", "ml.current-list=1"},
        {23000ms, nullptr, 1, "ml.current-item=1", "ml.current-list=1"},
        // The run's own keys are never in the file.
        {30000ms, [&] { config_->SetString(L"run.bin", L"/opt/orvo"); }, 0, "ml.current-item=1", "ml.current-list=1"},
        {40000ms, nullptr, 0, "ml.current-item=1", "ml.current-list=1"},
    };
    const auto start = ListAutosave::Clock::now();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        if (step.change) step.change();
        EXPECT_EQ(autosave.Poll(start + step.at), step.written);
        EXPECT_EQ(SavedSetting("ml.current-item"), step.item);
        EXPECT_EQ(SavedSetting("ml.current-list"), step.list);
    }
    EXPECT_EQ(SavedSetting("p.volume"), "p.volume=60");
    EXPECT_EQ(SavedSetting("run.bin"), "(absent)");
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
        // The settings hold the place, as a last run left them.
        StoreCurrentPlace(config_.get(), library_.get());
        ListAutosave autosave(config_.get(), library_.get());
        const auto start = ListAutosave::Clock::now();
        EXPECT_EQ(autosave.Poll(start), 0);
        EXPECT_EQ(autosave.Poll(start + ListAutosave::kDelay), c.written);
        EXPECT_EQ(orvo_test::ReadFileBytes(folder_ + "/mlib.conf"), whole);
    }
}

}  // namespace
