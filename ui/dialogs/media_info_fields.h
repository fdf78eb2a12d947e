// The texts the file-properties dialog shows for an item and its format
// record; no windows, so they are tested on their own.
#pragma once

#include <string>

#include "core/media.h"

namespace orvo::ui {

// The file-name field: for a user list the item's path, or without one its
// URL unless that lies on the music service's domain (`service_domain`, a
// bare host name: it hides the service's links); empty for other lists.
std::wstring FileNameText(IMedia* item, int list_type, const std::string& service_domain);
// Whole minutes and the remaining whole seconds, "%d:%02d".
std::wstring DurationText(double seconds);
// The coding of a format code; empty for codes it does not know.
std::wstring CodingText(int format_code);
// "单声道" or "双声道"; empty for other channel counts.
std::wstring ChannelsText(int channels);
std::wstring SampleRateText(int hertz);
std::wstring BitsText(int bits);
std::wstring ByteRateText(int kilobytes_per_second);

}  // namespace orvo::ui
