#include "core/media_files.h"

#include <string_view>


namespace orvo {
namespace {

struct FilterEntry {
    const wchar_t* display;
    const wchar_t* patterns;
};

constexpr FilterEntry kMediaFilter[] = {
    // Every extension the engine plays; the rows after it name one kind each.
    {L"媒体文件(所有格式)", L"*.wma;*.rm;*.mp3;*.ape;*.aac;*.ogg;*.wav;*.asf;*.ra;*.mp2"},
    {L"Windows Media file", L"*.wmv;*.wmp;*.wm;*.asf;*.wma"},
    {L"MPEG Audio file", L"*.mpa;*.mp2;*.m1a;*.m2a;*.mp3"},
    {L"Real Audio file", L"*.ra;*.ram;*.rm"},
    {L"MP3 Format Sound", L"*.mp3"},
    {L"Ogg Vorbis Audio file", L"*.ogg"},
    {L"CD Audio Track", L"*.cda"},
    {L"MPEG4 Audio file", L"*.aac"},
    {L"Matroska Audio file", L"*.mka"},
    {L"Audio file", L"*.wav"},
    {L"DVD Audio file", L"*.ac3;*.dts"},
};

// Every entry is whole: the searched text starts with its dot and ends with ';'.
constexpr wchar_t kMediaExtensions[] = L".asf;.wma;.ape;.mp2;.mp3;.ogg;.cda;.aac;.rm;.wav;";

}  // namespace

std::wstring GetMediaFileFilter() {
    std::wstring filter;
    for (const FilterEntry& entry : kMediaFilter) {
        filter += entry.display;
        filter += L'\0';
        filter += entry.patterns;
        filter += L'\0';
    }
    filter += L'\0';
    return filter;
}

bool IsMediaFileExtension(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    return std::wstring_view(kMediaExtensions).find(path.substr(dot) + L';') != std::wstring_view::npos;
}

}  // namespace orvo
