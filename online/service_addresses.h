// The one table of the online services' addresses. Every host the program
// talks to comes from here; the install folder's "orvo.ini" may point an
// entry elsewhere in its section "SERVICES" (key = the entry's name). Until
// the real addresses are given, the defaults are names under the reserved
// domain "invalid", so nothing leaves a user's machine.
#pragma once

#include <string>

namespace orvo::online {

// Host name of the statistics server: where usage reports go (port 80) and
// the Host line they carry.
inline constexpr char kStatisticsHost[] = "statistics";
// The update server: scheme, host and port; the description is
// "/update/<version>/update.ini" below it.
inline constexpr char kUpdateServer[] = "update";
// The maker's web site, scheme and host: the Referer of usage reports.
inline constexpr char kHomeSite[] = "home-site";
// The music service's song search ("/songJson.do"), its index of recommended
// lists ("/xml/list.xml") and the lyrics search ("/musicservice.aspx"):
// scheme, host and port.
inline constexpr char kMusicSearch[] = "music-search";
inline constexpr char kListIndex[] = "list-index";
inline constexpr char kLyricsSearch[] = "lyrics-search";
// What goes before every song link of a recommended list or search result to
// make the song's stream URL: scheme, host and port.
inline constexpr char kSongPrefix[] = "song-prefix";
// The lyrics upload service ("/LrcService.do"): scheme, host and port.
inline constexpr char kLyricsUpload[] = "lyrics-upload";
// The radio stream offered as an example in the open-URL dialog.
inline constexpr char kExampleStream[] = "example-stream";

// The music service's script server (its root hands out the cookies song
// downloads carry) and its home page (their Referer), and the domain its
// cookies are sent for (a bare host name).
inline constexpr char kMusicScript[] = "script";
inline constexpr char kMusicHome[] = "home";
inline constexpr char kCookieDomain[] = "cookie-domain";

// The entry `name` of the table, or "" for an unknown name. `ini_path` is the
// install folder's settings file ("" reads the defaults only).
std::string ServiceAddress(const std::string& name, const std::string& ini_path);

// The entry as the program uses it: an override set for this run, else the
// install folder's "orvo.ini", else the default.
std::string ServiceAddress(const std::string& name);

// Whether the entry names a real host: false when it is empty or still a
// name under the reserved domain "invalid" (the defaults), which no request
// can reach, so the user is told the service is not set up.
bool ServiceSetUp(const std::string& name);

// Points an entry at another host and port for this run (developer tools,
// tests). `address` is "http://HOST:PORT" with an optional trailing "/"; the
// entry becomes "http://HOST:PORT/". An entry that is a bare host name by
// default (the cookie domain) takes a bare host name. False for an unknown
// name or an address of another form; nothing changes then.
bool OverrideServiceAddress(const std::string& name, const std::string& address);
// Parses "KEY=http://HOST:PORT" as the tools' --service option gives it.
bool OverrideServiceAddress(const std::string& assignment);

}  // namespace orvo::online
