// A play list of 100,000 entries with Chinese titles: loading and saving its
// file, appending 100,000 paths one by one, and stepping through it with next and previous in every play order
// (per step, on lists of 1,000 and 100,000 entries, to show the cost does not
// grow with the list). The list files are written to a temporary folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/list_file.h"
#include "core/media_list.h"

namespace {

using orvo::ComPtr;

constexpr int kEntries = 100000;

const wchar_t* const kTitles[] = {L"晴天", L"七里香", L"稻香", L"青花瓷", L"夜曲", L"告白气球", L"后来", L"小幸运"};
const wchar_t* const kArtists[] = {L"周杰伦", L"刘若英", L"田馥甄", L"陈奕迅", L"王菲"};
const wchar_t* const kAlbums[] = {L"叶惠美", L"七里香", L"魔杰座", L"我很忙", L"十一月的萧邦"};

// The temporary folder, removed when the run ends.
class TempFolder {
public:
    TempFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "orvo-bench-lists.XXXXXX").string();
        if (!mkdtemp(name.data())) std::abort();
        path_ = name;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const std::filesystem::path& Folder() {
    static const TempFolder folder;
    return folder.path();
}

// A list file of `count` distinct entries; written once per count.
std::wstring ListFile(int count) {
    static std::map<int, std::wstring> made;
    auto& path = made[count];
    if (path.empty()) {
        const auto file = Folder() / ("list" + std::to_string(count) + ".m3u");
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < count; ++i) {
            orvo::ListFileEntry entry;
            const std::wstring number = std::to_wstring(i);
            const wchar_t* title = kTitles[i % 8];
            const wchar_t* artist = kArtists[i % 5];
            entry.title = std::wstring(title) + L" " + number;
            entry.artist = artist;
            entry.album = kAlbums[(i / 5) % 5];
            entry.path = L"/home/用户/音乐/" + entry.artist + L"/" + entry.album + L"/" + entry.title + L".mp3";
            if (i % 4 == 0) entry.lrcfile = L"/home/用户/歌词/" + entry.title + L".lrc";
            entry.duration = 180 + (i % 1200) / 10.0;
            entry.id = i % 3 == 0 ? i : 0;
            out << orvo::FormatListLine(entry);
        }
        path = netbase::Utf8ToWide(file.string());
    }
    return path;
}

ComPtr<orvo::IMediaList> Loaded(const std::wstring& file) {
    ComPtr<orvo::IMediaList> list;
    if (orvo::FAILED(orvo::CreateMediaList(list.put())) || list->Load(file.c_str()) != orvo::S_OK) std::abort();
    return list;
}

// As the player runs: duplicates are looked for on every append.
void NoRepeats() {
    ComPtr<orvo::IConfig> config;
    if (orvo::SUCCEEDED(orvo::GetConfig(config.put()))) config->SetInt(L"ml.allow-repeat", 0);
}

void BM_Load(benchmark::State& state) {
    NoRepeats();
    const std::wstring file = ListFile(kEntries);
    for (auto _ : state) {
        auto list = Loaded(file);
        if (list->GetCount() != kEntries) state.SkipWithError("entries were dropped");
        state.PauseTiming();
        list = nullptr;  // freeing the items is not loading
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    NoRepeats();
    auto list = Loaded(ListFile(kEntries));
    const std::wstring out = netbase::Utf8ToWide((Folder() / "saved.m3u").string());
    for (auto _ : state)
        if (list->Save(out.c_str(), 0) != orvo::S_OK) state.SkipWithError("save failed");
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// The target: both within 0.5 s on one core.
void BM_LoadAndSave(benchmark::State& state) {
    NoRepeats();
    const std::wstring file = ListFile(kEntries);
    const std::wstring out = netbase::Utf8ToWide((Folder() / "saved.m3u").string());
    for (auto _ : state) {
        auto list = Loaded(file);
        if (list->Save(out.c_str(), 0) != orvo::S_OK) state.SkipWithError("save failed");
        state.PauseTiming();
        list = nullptr;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadAndSave)->Unit(benchmark::kMillisecond);

// The target: 100,000 distinct paths appended one by one to an empty list,
// each checked for a duplicate, within 1 s on one core.
void BM_AppendPaths(benchmark::State& state) {
    NoRepeats();
    std::vector<std::wstring> paths;
    for (int i = 0; i < kEntries; ++i) paths.push_back(L"/home/用户/音乐/" + std::to_wstring(i) + L" 晴天.mp3");
    for (auto _ : state) {
        ComPtr<orvo::IMediaList> list;
        if (orvo::FAILED(orvo::CreateMediaList(list.put()))) std::abort();
        for (const std::wstring& path : paths) list->AppendPath(path.c_str());
        if (list->GetCount() != kEntries) state.SkipWithError("entries were dropped");
        state.PauseTiming();
        list = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_AppendPaths)->Unit(benchmark::kMillisecond);

// One step of next (or previous) in a play order, moving the current item
// along as the player does: args are the order and the list's length.
template <bool kNext>
void BM_Step(benchmark::State& state) {
    NoRepeats();
    const int order = static_cast<int>(state.range(0));
    auto list = Loaded(ListFile(static_cast<int>(state.range(1))));
    list->SetCurrentIndexQuiet(static_cast<int>(list->GetCount() / 2));
    for (auto _ : state) {
        int index = kNext ? list->NextIndex(order) : list->PrevIndex(order);
        // Single and in-order stop at an end: start again from the middle.
        if (index < 0) index = static_cast<int>(list->GetCount() / 2);
        list->SetCurrentIndexQuiet(index);
        benchmark::DoNotOptimize(index);
    }
}

void Orders(benchmark::internal::Benchmark* b) {
    b->ArgNames({"order", "entries"});
    for (int order = orvo::kPlaySingle; order <= orvo::kPlayRandom; ++order)
        for (int entries : {1000, kEntries}) b->Args({order, entries});
}
BENCHMARK(BM_Step<true>)->Name("BM_Next")->Apply(Orders);
BENCHMARK(BM_Step<false>)->Name("BM_Prev")->Apply(Orders);

}  // namespace

BENCHMARK_MAIN();
