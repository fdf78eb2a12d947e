#include "core/item_info.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>

#include "base/string_conversions.h"
#include "core/genre_index.h"

namespace orvo::detail {

namespace {

// Copied into an item that has not been read yet, in this order.
constexpr const char* kItemTags[] = {"Artist", "Title", "Album"};

std::wstring Wide(const char* text) { return netbase::Utf8ToWide(text); }

// Leading decimal number of a text such as "2024-05-01"; 0 when none.
int16_t LeadingYear(const char* text) {
    const long v = std::strtol(text, nullptr, 10);
    return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

void CopyItemTags(IMedia* item, const TagLookup& tag) {
    for (const char* name : kItemTags) {
        if (const char* text = tag(name)) item->SetProperty(Wide(name).c_str(), Wide(text).c_str());
    }
    item->SetProperty(L"ready", L"1");
}

void SetItemDuration(IMedia* item, int seconds) {
    // "%f" of the C locale, whatever the process locale is.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(seconds), std::chars_format::fixed, 6);
    item->SetProperty(L"duration", std::wstring(buffer, result.ptr).c_str());
}

void FillMediaFormat(const engine::media_info& info, const TagLookup& tag, MediaFormat* format) {
    *format = MediaFormat{};
    format->format = static_cast<uint8_t>(info.format_code);
    format->channels = static_cast<uint8_t>(info.channels);
    format->sample_rate = info.sample_rate;
    format->bits = static_cast<uint8_t>(info.bits_per_sample);
    format->byte_rate = ByteRateField(info.avg_bytes_per_sec);
    if (const char* year = tag("Year")) format->year = LeadingYear(year);
    if (const char* genre = tag("Genre")) format->genre = GenreIndex(genre);
}

}  // namespace orvo::detail
