/*
 * Builds the about page from fixed texts, the program version and the music home address; it has
 * no boxes to load and reports no changes.
 */
#include "base/string_conversions.h"
#include "online/service_addresses.h"
#include "ui/options/option_pages.h"
#include "ui/options/page_layouts.h"

using namespace platform;

namespace orvo::ui {
namespace {

DialogTemplate Layout() {
    using D = DialogItem;
    // Read when the page is constructed; converted because the control texts are wide strings.
    const std::wstring home = netbase::Utf8ToWide(online::ServiceAddress(online::kMusicHome));
    return {L"关于", kPageWidth, kPageHeight, {
        {D::kStatic, -1, std::wstring(L"音乐Orvo ") + kProgramVersion, {10, 10, 340, 30}},
        {D::kStatic, -1, L"版权所有 (C) 音乐Orvo 的开发者。保留所有权利。", {10, 40, 340, 60}},
        {D::kStatic, 1137, home, {10, 70, 340, 90}},
        {D::kStatic, -1,
         L"音乐Orvo 是一个带皮肤的桌面音乐播放器：播放本地音乐、音频 CD 和网络电台，"
         L"显示同步歌词，在线搜索和下载歌曲。",
         {10, 100, 340, 160}},
    }};
}

}  // namespace

CPageAbout::CPageAbout() : COptionPage(Layout()) {}

}  // namespace orvo::ui
