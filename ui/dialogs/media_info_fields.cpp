/*
 * Turns an item's path or URL and its raw format numbers into display strings. The functions keep
 * no state and can be called in any order; what cannot be named, such as an unknown coding or
 * channel count, gives an empty string.
 */
#include "ui/dialogs/media_info_fields.h"

#include <cwchar>

#include "base/string_conversions.h"
#include "core/media_list.h"
#include "platform/text_encoding.h"

namespace orvo::ui {

namespace {

std::wstring Format(const wchar_t* format, int value) {
    wchar_t text[64];
    std::swprintf(text, 64, format, value);
    return text;
}

}  // namespace

std::wstring FileNameText(IMedia* item, int list_type, const std::string& service_domain) {
    if (!item || list_type != kUserList) return {};
    // A name in other bytes than UTF-8 is shown as the song list shows it.
    const std::wstring path = item->GetPath();
    if (!path.empty()) return platform::LosslessNameForDisplay(path);
    const std::wstring url = item->GetUrl();
    // The added slash makes the match end with the host name, so a longer name that merely begins
    // with the domain is still shown. An empty domain must be ruled out first, or the lone slash
    // would match nearly any URL.
    if (!service_domain.empty() && url.find(netbase::Utf8ToWide(service_domain + "/")) != std::wstring::npos)
        return {};
    return url;
}

std::wstring DurationText(double seconds) {
    // Fractions are cut off and zero or negative lengths give 0:00. Hours are not split off: 245.9
    // gives 4:05 and 3725 gives 62:05.
    const int whole = seconds > 0 ? static_cast<int>(seconds) : 0;
    wchar_t text[32];
    std::swprintf(text, 32, L"%d:%02d", whole / 60, whole % 60);
    return text;
}

std::wstring CodingText(int format_code) {
    switch (format_code) {
    case 0: return L"MPEG 1 Layer 3 ?";
    case 1: return L"MPEG 1 Layer 3";
    case 2: return L"Windows Media Audio V8";
    case 3: return L"Windows Media Audio 9";
    default: return {};
    }
}

std::wstring ChannelsText(int channels) {
    if (channels == 1) return L"单声道";
    if (channels == 2) return L"双声道";
    return {};
}

std::wstring SampleRateText(int hertz) { return Format(L"%d Hz", hertz); }
std::wstring BitsText(int bits) { return Format(L"%d Bits", bits); }
std::wstring ByteRateText(int kilobytes_per_second) { return Format(L"%d KBps", kilobytes_per_second); }

}  // namespace orvo::ui
