// orvo-uiplay: plays a list of files through the UI thread's playback facade,
// as the program does, and prints what happens:
//   open INDEX PATH      an item was opened (INDEX in the list)
//   state NEW OLD        a play-state change
//   error CODE TEXT      an item failed to open
//   position SECONDS     now and then while playing
// It exits when the list has ended (nothing more to play).
//
//   orvo-uiplay [--device NAME] [--order N] FILE...
//     --device  output device, e.g. "wave_out:null" or "direct_sound" (default: automatic)
//     --order   play order: 0 single, 1 repeat one, 2 loop, 3 in order (default), 4 random
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "core/parse_number.h"
#include "platform/window/message_loop.h"
#include "platform/window/window_impl.h"
#include "ui/commands/controller_messages.h"
#include "ui/player/ui_player.h"

using namespace orvo;

namespace {

class Printer : public ISyncPlayEvent {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_ISyncPlayEvent || iid == IID_IUnknown) {
            *out = static_cast<ISyncPlayEvent*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT OnNotify(int new_state, int old_state) override {
        std::printf("state %d %d\n", new_state, old_state);
        return S_OK;
    }
    HRESULT OnEnd() override { return S_OK; }
    HRESULT OnReserved(int) override { return 0; }
    HRESULT OnPosition(double, double now) override {
        if (++ticks_ % 20 == 0) std::printf("position %.1f\n", now);  // about once a second
        return S_OK;
    }
    HRESULT OnMediaOpened(IMedia* item) override {
        ticks_ = 0;
        std::printf("open %d %s\n", list ? list->GetCurrentIndex() : -1, netbase::WideToUtf8(item->GetPath()).c_str());
        return S_OK;
    }
    HRESULT OnError(HRESULT result, const wchar_t* where) override {
        std::printf("error 0x%08x %s\n", static_cast<unsigned>(result), netbase::WideToUtf8(where).c_str());
        return S_OK;
    }

    IMediaList* list = nullptr;

private:
    int ticks_ = 0;
};

// The controller window's part: hands the facade its three messages and ends
// the loop once an end or a failure left nothing playing.
class Controller : public platform::WindowImpl {
public:
    ~Controller() override { DestroyWindow(); }
    UIPlayer* player = nullptr;

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override {
        switch (msg) {
        case WM_PLAYER_NOTIFY:
            player->OnPlayNotify(static_cast<int>(wparam), static_cast<int>(lparam));
            if (wparam == kPlayStopped) QuitWhenIdle();
            return 0;
        case WM_PLAYER_ERROR: {
            const wchar_t* text = reinterpret_cast<const wchar_t*>(lparam);
            std::printf("error %d %s\n", static_cast<int>(wparam), text ? netbase::WideToUtf8(text).c_str() : "");
            player->OnPlayError(static_cast<int>(wparam), text);
            QuitWhenIdle();
            return 0;
        }
        case WM_TIMER_TICK:
            return player->OnPositionTick();
        default:
            return WindowImpl::WindowProc(msg, wparam, lparam);
        }
    }

private:
    void QuitWhenIdle() {
        ComPtr<IMedia> current;
        player->GetCurrentMedia(current.put());
        if (!current) platform::PostQuitMessage(0);
    }
};

int Usage() {
    std::fprintf(stderr, "usage: orvo-uiplay [--device NAME] [--order N] FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string device;
    unsigned order = kPlayInOrder;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--device" && i + 1 < argc) {
            device = argv[++i];
        } else if (arg == "--order" && i + 1 < argc) {
            if (!ParseNumber(netbase::Utf8ToWide(argv[++i]).c_str(), &order) || order > kPlayRandom) return Usage();
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) return Usage();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    platform::MessageLoop loop;
    ComPtr<IConfig> config;
    GetConfig(config.put());
    config->SetInt(L"ml.nextpolicy", static_cast<int>(order));
    ComPtr<IMediaLibrary> library;
    GetMediaLibrary(library.put());
    ComPtr<IMediaList> list;
    CreateMediaList(list.put());
    for (const auto& f : files) list->AppendPath(netbase::Utf8ToWide(f).c_str());
    list->MarkLoaded();  // built here, not read from a list file
    library->AddList(list.get());
    library->SetCurrentList(list.get());

    Controller controller;
    platform::HWND main_window = controller.Create(L"orvo-uiplay.controller", platform::HWND_MESSAGE);
    Printer printer;
    printer.list = list.get();
    int result = 0;
    {
        UIPlayer player(main_window);
        controller.player = &player;
        player.SetOutputDevice(device);
        player.Init();
        ComPtr<IEventDispatcher> dispatcher;
        player.QueryInterface(IID_IEventDispatcher, dispatcher.put_void());
        dispatcher->Advise(&printer);
        list->SetCurrentIndex(0);
        ComPtr<IMedia> current;
        player.GetCurrentMedia(current.put());
        if (current) result = loop.Run();
        dispatcher->Unadvise(&printer);
        player.Term();
        controller.DestroyWindow();
    }
    library->RemoveList(list.get());
    return result;
}
