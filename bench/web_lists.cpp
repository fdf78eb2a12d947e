// 20 recommended lists of 200 songs with Chinese titles made into web lists,
// as one answer of the music service is converted (target: 30 ms for all).
#include <benchmark/benchmark.h>

#include <string>

#include "online/web_lists.h"

namespace {

const wchar_t* const kTitles[] = {L"晴天", L"七里香", L"稻香", L"青花瓷", L"夜曲", L"告白气球", L"后来", L"小幸运"};
const wchar_t* const kArtists[] = {L"周杰伦", L"刘若英", L"田馥甄", L"陈奕迅", L"王菲"};

web::RSSList Answer(int lists, int songs) {
    web::RSSList answer;
    for (int l = 0; l < lists; ++l) {
        web::RSSGroup group;
        group.title = L"推荐" + std::to_wstring(l) + L"歌曲";
        for (int s = 0; s < songs; ++s) {
            group.songs.push_back({L"music/" + std::to_wstring(l) + L"/" + std::to_wstring(s) + L".mp3",
                                   kTitles[s % 8], kArtists[s % 5], L"专辑"});
        }
        answer.groups.push_back(std::move(group));
    }
    return answer;
}

void BM_TwentyListsOf200Songs(benchmark::State& state) {
    const web::RSSList answer = Answer(20, 200);
    for (auto _ : state) {
        for (const web::RSSGroup& group : answer.groups) {
            orvo::ComPtr<orvo::IMediaList> list = orvo::online::WebListToMediaList(group, L"");
            benchmark::DoNotOptimize(list.get());
        }
    }
}
BENCHMARK(BM_TwentyListsOf200Songs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
