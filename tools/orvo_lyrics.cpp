// orvo-lyrics query TITLE ARTIST
//   prints the request target a lyrics search for the track sends.
// orvo-lyrics [--service KEY=http://HOST:PORT]... [--save-dir DIR] [--auto-match]
//             [--lrc FILE] [--timeout S] find TITLE ARTIST
//   runs the lyrics lookup a lyrics window runs when the track opens, on a
//   message-only window: "local<TAB>PATH" when lines loaded without asking
//   the service; else "candidates<TAB>N", "candidate<TAB>TITLE<TAB>ARTIST<TAB>
//   SPECIAL<TAB>URL" per candidate, "dialog<TAB>N" when the match dialog
//   would open, "download<TAB>PATH", "loaded<TAB>PATH"; then the lines as
//   orvo-lrc prints them. DIR is made when missing. "no lyrics" and exit 1 when no lines came (in S
//   seconds, 10 by default); exit 2 on a usage error.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/media.h"
#include "lyrics/lyrics_holder.h"
#include "lyrics/lyrics_lookup.h"
#include "lyrics/lyrics_search.h"
#include "online/http_session.h"
#include "online/service_addresses.h"
#include "platform/window/window_impl.h"
#include "tools/lyric_lines_output.h"

namespace {

using orvo::ComPtr;

constexpr platform::UINT_PTR kPollTimer = 1;

int Usage() {
    std::fprintf(stderr,
                 "usage: orvo-lyrics query TITLE ARTIST\n"
                 "       orvo-lyrics [--service KEY=http://HOST:PORT]... [--save-dir DIR] [--auto-match]\n"
                 "                   [--lrc FILE] [--timeout S] find TITLE ARTIST\n");
    return 2;
}

std::wstring Wide(const char* utf8) { return netbase::Utf8ToWide(utf8); }

std::string Utf8(const std::wstring& wide) { return netbase::WideToUtf8(wide); }

// The window the lookup's results come to; it ends the loop with the outcome.
class LookupWindow : public platform::WindowImpl {
public:
    explicit LookupWindow(lyrics::LyricsLookup* lookup) : lookup_(lookup) {}
    ~LookupWindow() override { DestroyWindow(); }
    int exit_code = 1;

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override {
        switch (msg) {
        case lyrics::WM_LYRICS_CANDIDATES: {
            const auto* queue = reinterpret_cast<const std::deque<lyrics::LyricsCandidate>*>(wparam);
            std::printf("candidates\t%zu\n", queue->size());
            for (const auto& c : *queue)
                std::printf("candidate\t%s\t%s\t%s\t%s\n", Utf8(c.title).c_str(), Utf8(c.artist).c_str(),
                            Utf8(c.special).c_str(), Utf8(c.url).c_str());
            const std::wstring path = lookup_->OnCandidates(wparam, lparam);
            if (!path.empty()) std::printf("download\t%s\n", Utf8(path).c_str());
            return 0;
        }
        case lyrics::WM_LYRICS_DOWNLOADED:
            if (lookup_->OnDownloaded(lparam)) {
                std::printf("loaded\t%s\n", Utf8(lookup_->shown_path()).c_str());
                PrintLyricLines(lookup_->holder().lines());
                Finish(0);
            }
            return 0;
        case platform::WM_TIMER:
            // Nothing more can come once no request runs.
            if (!lookup_->holder().busy()) Finish(1);
            return 0;
        default:
            return WindowImpl::WindowProc(msg, wparam, lparam);
        }
    }

private:
    void Finish(int code) {
        exit_code = code;
        platform::KillTimer(hwnd(), kPollTimer);
        platform::PostQuitMessage(code);
    }
    lyrics::LyricsLookup* lookup_;
};

int Find(const std::wstring& title, const std::wstring& artist, const std::wstring& lrc_file, double timeout) {
    ComPtr<orvo::IMedia> item;
    orvo::CreateMedia(item.put());
    item->SetProperty(L"title", title.c_str());
    item->SetProperty(L"artist", artist.c_str());
    if (!lrc_file.empty()) item->SetProperty(L"lrcfile", lrc_file.c_str());

    int code = 1;
    {
        lyrics::LyricsLookup lookup([](lyrics::LyricsLookup*, const std::deque<lyrics::LyricsCandidate>& shown) {
            std::printf("dialog\t%zu\n", shown.size());
            return std::unique_ptr<lyrics::ILyricsMatchDialog>();
        });
        LookupWindow window(&lookup);
        lookup.set_window(window.Create(L"orvo-lyrics.lookup", platform::HWND_MESSAGE));
        switch (lookup.FindLyrics(item.get())) {
        case lyrics::LyricsLookup::Found::kShown:
            std::printf("local\t%s\n", Utf8(lookup.shown_path()).c_str());
            PrintLyricLines(lookup.holder().lines());
            code = 0;
            break;
        case lyrics::LyricsLookup::Found::kSearching: {
            platform::SetTimer(window.hwnd(), kPollTimer, 50);
            const auto deadline_ms = static_cast<platform::UINT>(timeout * 1000);
            // The time-out ends the loop like a request that never came back.
            platform::SetTimer(window.hwnd(), kPollTimer + 1, deadline_ms > 10 ? deadline_ms : 10);
            platform::MSG msg;
            while (platform::GetMessage(&msg)) {
                if (msg.message == platform::WM_TIMER && msg.wParam == kPollTimer + 1) break;
                platform::DispatchMessage(&msg);
            }
            code = window.exit_code;
            break;
        }
        default:
            break;
        }
    }
    if (code != 0) std::printf("no lyrics\n");
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> words;
    std::string save_dir, lrc_file;
    bool auto_match = false;
    double timeout = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--service" && i + 1 < argc) {
            if (!orvo::online::OverrideServiceAddress(argv[++i])) {
                std::fprintf(stderr, "orvo-lyrics: bad service %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--save-dir" && i + 1 < argc) {
            save_dir = argv[++i];
        } else if (arg == "--lrc" && i + 1 < argc) {
            lrc_file = argv[++i];
        } else if (arg == "--auto-match") {
            auto_match = true;
        } else if (arg == "--timeout" && i + 1 < argc) {
            char* end = nullptr;
            timeout = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end || !(timeout > 0 && timeout <= 3600)) return Usage();
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            words.push_back(arg);
        }
    }
    if (words.size() != 3) return Usage();
    const std::wstring title = Wide(words[1].c_str()), artist = Wide(words[2].c_str());
    if (words[0] == "query") {
        std::printf("/musicservice.aspx%s\n", lyrics::LyricsSearchQuery(title, artist).c_str());
        return 0;
    }
    if (words[0] != "find") return Usage();

    ComPtr<orvo::IConfig> config;
    orvo::GetConfig(config.put());
    if (!save_dir.empty()) {
        // The player makes its save folder; the lookup makes only "lyrics" in it.
        mkdir(save_dir.c_str(), 0777);
        config->SetString(L"main.save-dir", Wide(save_dir.c_str()).c_str());
    }
    if (auto_match) config->SetString(L"lyrics.auto-match", L"1");
    const int code = Find(title, artist, Wide(lrc_file.c_str()), timeout);
    orvo::ReleaseHttpSession();
    return code;
}
