/*
 * Holds the HTTP message model and the text helpers that HttpClient builds on. Enum values turn
 * into text and back through tables; headers live in a multimap that ignores case, and every add
 * or set passes through ChangeHeader, which decides between joining, replacing and keeping.
 * Requests and responses add their own first line, which FormatLeader writes and ParseLeader reads
 * back. The remaining functions are independent parsers for header attributes, dates and numbers,
 * and bounded writers that the leaders use to fill a caller's buffer.
 */
#include "base/http_common.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace netbase {

namespace {

// The position in each of these tables is the enum's value: ToString indexes with it and Find
// casts the index back. A new enumerator needs its text at the same place. For versions the index
// is also the minor number, since both ParseLeader methods cast that number straight to
// HttpVersion.
const char* const kVersions[] = {"1.0", "1.1"};
const char* const kVerbs[] = {"GET", "POST", "PUT", "DELETE", "CONNECT", "HEAD"};
const char* const kHeaders[] = {
    "Age",           "Cache-Control",       "Connection",        "Content-Length",      "Content-Range",
    "Content-Type",  "Cookie",              "Date",              "ETag",                "Expires",
    "Host",          "If-Modified-Since",   "If-None-Match",     "Keep-Alive",          "Last-Modified",
    "Location",      "Proxy-Authenticate",  "Proxy-Authorization", "Proxy-Connection", "Range",
    "Set-Cookie",    "TE",                  "Trailers",          "Transfer-Encoding",   "Upgrade",
    "User-Agent",    "WWW-Authenticate",
};

// Linear search without regard to case; `out` keeps its old value when nothing matches.
template <class E, size_t N>
bool Find(const char* const (&table)[N], const std::string& text, E& out) {
    for (size_t i = 0; i < N; ++i) {
        if (strcasecmp(table[i], text.c_str()) == 0) {
            out = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

// The cast matters: isspace is undefined for negative values, which a plain char gives for bytes
// above 0x7F where char is signed.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

const char* ToString(HttpVersion version) { return kVersions[version]; }
const char* ToString(HttpVerb verb) { return kVerbs[verb]; }
const char* ToString(HttpHeader header) { return kHeaders[header]; }
bool FromString(HttpVersion& version, const std::string& text) { return Find(kVersions, text, version); }
bool FromString(HttpVerb& verb, const std::string& text) { return Find(kVerbs, text, verb); }
bool FromString(HttpHeader& header, const std::string& text) { return Find(kHeaders, text, header); }

bool HttpStatusIsInformational(uint32_t code) { return code / 100 == 1; }

// For these codes the message ends with its headers whatever Content-Length says, so HttpClient
// sets the body size to 0 instead of waiting for bytes that never come.
bool HttpStatusHasBody(uint32_t code) { return !HttpStatusIsInformational(code) && code != 204 && code != 304; }

bool HttpStatusIsCacheable(uint32_t code) {
    return code == 200 || code == 203 || code == 206 || code == 300 || code == 301 || code == 410;
}

// False for headers that describe a single connection rather than the message carried over it.
// Names outside the list count as end-to-end.
bool HttpHeaderPassesProxies(HttpHeader header) {
    switch (header) {
        case HH_CONNECTION:
        case HH_KEEP_ALIVE:
        case HH_PROXY_AUTHENTICATE:
        case HH_PROXY_AUTHORIZATION:
        case HH_TE:
        case HH_TRAILERS:
        case HH_TRANSFER_ENCODING:
        case HH_UPGRADE:
            return false;
        default:
            return true;
    }
}

// Values of these three can hold commas of their own (a cookie's date, a challenge's parameters),
// so a joined list could not be split again. Kept apart, each Proxy-Authenticate entry reaches
// AnswerProxyChallenge as one challenge.
bool HttpHeaderJoins(HttpHeader header) {
    return header != HH_PROXY_AUTHENTICATE && header != HH_SET_COOKIE && header != HH_WWW_AUTHENTICATE;
}

// This ordering is what makes "content-length" and "Content-Length" the same key in the header
// map.
bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// ---- HttpData -------------------------------------------------------------------------

void HttpData::ChangeHeader(const std::string& name, const std::string& value, HeaderCombine mode) {
    // HC_AUTO is settled first, so the switch below sees only concrete modes. A name missing from
    // the table joins, as an ordinary list header does.
    if (mode == HC_AUTO) {
        HttpHeader header;
        mode = (!FromString(header, name) || HttpHeaderJoins(header)) ? HC_YES : HC_NO;
    }
    switch (mode) {
        case HC_YES: {
            auto it = headers_.find(name);
            if (it != headers_.end()) {
                // find() may land on any equal key; the first one is lower_bound.
                it = headers_.lower_bound(name);
                it->second += ",";
                it->second += value;
                return;
            }
            // Nothing to join to yet: the value goes in as a first entry below.
            break;
        }
        case HC_REPLACE:
            // Erases every entry of the name, so exactly one remains after the insert.
            headers_.erase(name);
            break;
        case HC_NEW:
            if (headers_.count(name)) return;
            break;
        default:
            break;
    }
    // Equal keys are allowed here; a new entry goes behind the existing ones of its name, which
    // keeps them in order of arrival.
    headers_.emplace(name, value);
}

// With `overwrite` false the value is only a default: StartExchange uses this for User-Agent and
// Connection, so that what the caller set earlier stays.
void HttpData::SetHeader(const std::string& name, const std::string& value, bool overwrite) {
    ChangeHeader(name, value, overwrite ? HC_REPLACE : HC_NEW);
}

void HttpData::SetHeader(HttpHeader header, const std::string& value, bool overwrite) {
    SetHeader(ToString(header), value, overwrite);
}

// With `append` false the value always becomes an entry of its own, even for a header that could
// be joined.
void HttpData::AddHeader(const std::string& name, const std::string& value, bool append) {
    ChangeHeader(name, value, append ? HC_AUTO : HC_NO);
}

void HttpData::AddHeader(HttpHeader header, const std::string& value, bool append) {
    AddHeader(ToString(header), value, append);
}

void HttpData::ClearHeader(const std::string& name) { headers_.erase(name); }

void HttpData::ClearHeader(HttpHeader header) { ClearHeader(ToString(header)); }

bool HttpData::HasHeader(const std::string& name, std::string* value) const {
    // lower_bound gives the first entry not less than the name, which may belong to a later name,
    // hence the comparison. With several entries the first one's value is returned; HeaderRange
    // gives them all.
    auto it = headers_.lower_bound(name);
    if (it == headers_.end() || strcasecmp(it->first.c_str(), name.c_str()) != 0) return false;
    if (value) *value = it->second;
    return true;
}

bool HttpData::HasHeader(HttpHeader header, std::string* value) const { return HasHeader(ToString(header), value); }

std::pair<HttpData::const_iterator, HttpData::const_iterator> HttpData::HeaderRange(HttpHeader header) const {
    return HeaderRange(std::string(ToString(header)));
}

// The iterators die when their entries are erased, which is why AnswerProxyChallenge copies the
// challenges before it clears the response.
std::pair<HttpData::const_iterator, HttpData::const_iterator> HttpData::HeaderRange(const std::string& name) const {
    return headers_.equal_range(name);
}

void HttpData::SetContent(const std::string& content_type, StreamInterface* doc) {
    // Takes ownership of `doc` and deletes the document held before.
    document.reset(doc);
    SetHeader(HH_CONTENT_TYPE, content_type);
    size_t size = 0;
    if (document && document->GetSize(&size)) {
        SetHeader(HH_CONTENT_LENGTH, std::to_string(size));
    } else {
        // Without a known size the body has to be chunked. HttpClient does not send such requests:
        // StartExchange ends them with HE_DEFAULT.
        SetHeader(HH_TRANSFER_ENCODING, "chunked");
    }
}

void HttpData::Clear(bool release_document) {
    // Passing false keeps the document while the headers go; HttpClient relies on this to hold on
    // to the caller's response document across interim answers and redirects.
    if (release_document) document.reset();
    headers_.clear();
}

// ---- HttpRequestData ----------------------------------------------------------------

size_t HttpRequestData::FormatLeader(char* buffer, size_t size) const {
    const std::string target = EncodeRequestTarget(path);
    return FormatTextBounded(buffer, size, "%s %.*s HTTP/%s", ToString(verb), static_cast<int>(target.size()),
                             target.data(), ToString(version));
}

HttpError HttpRequestData::ParseLeader(const char* line, size_t length) {
    // sscanf needs a terminated string, and `line` comes with a length only.
    const std::string text(line, length);
    int verb_end = 0, path_start = 0, path_end = 0;
    unsigned long major = 0, minor = 0;
    const int fields =
        std::sscanf(text.c_str(), "%*s%n %n%*s%n HTTP/%lu.%lu", &verb_end, &path_start, &path_end, &major, &minor);
    // The %n positions are not counted, so 2 means that both version numbers were read. For "GET
    // /a HTTP/1.1" the positions are 3, 4 and 6, which cut out "GET" and "/a". No member changes
    // until the verb is known too.
    if (fields != 2 || major != 1 || minor > 1) return HE_PROTOCOL;
    HttpVerb parsed;
    if (!FromString(parsed, text.substr(0, static_cast<size_t>(verb_end)))) return HE_PROTOCOL;
    verb = parsed;
    version = static_cast<HttpVersion>(minor);
    path = text.substr(static_cast<size_t>(path_start), static_cast<size_t>(path_end - path_start));
    return HE_NONE;
}

void HttpRequestData::Clear(bool release_document) {
    HttpData::Clear(release_document);
    verb = HV_GET;
    path.clear();
}

// ---- HttpResponseData ---------------------------------------------------------------

size_t HttpResponseData::FormatLeader(char* buffer, size_t size) const {
    size_t n = FormatTextBounded(buffer, size, "HTTP/%s %lu", ToString(version), static_cast<unsigned long>(scode));
    // FormatTextBounded returns at most size - 1, so the remaining room is at least 1 and the
    // second call cannot write past the end. With a size of 0 this test fails and nothing is
    // written.
    if (!message.empty() && n < size)
        n += FormatTextBounded(buffer + n, size - n, " %.*s", static_cast<int>(message.size()), message.data());
    return n;
}

HttpError HttpResponseData::ParseLeader(const char* line, size_t length) {
    const std::string text(line, length);
    unsigned long major = 0, minor = 0, code = 0;
    int pos = 0;
    const int fields = std::sscanf(text.c_str(), "HTTP/%lu.%lu %lu%n", &major, &minor, &code, &pos);
    // "HTTP/1.1 404 Not Found" gives three fields and `pos` 12; the spaces are then skipped and
    // "Not Found" is the message. A line that ends after the code is accepted with an empty
    // message.
    if (fields != 3 || major != 1 || minor > 1 || code > 0xFFFFFFFFul) return HE_PROTOCOL;
    version = static_cast<HttpVersion>(minor);
    scode = static_cast<uint32_t>(code);
    size_t start = static_cast<size_t>(pos);
    while (start < text.size() && IsSpace(text[start])) ++start;
    message = text.substr(start);
    return HE_NONE;
}

void HttpResponseData::Clear(bool release_document) {
    HttpData::Clear(release_document);
    // A cleared response reads as an error, so one that was never filled cannot pass for a
    // success.
    scode = 500;
    message.clear();
}

void HttpResponseData::SetSuccess(uint32_t code) {
    scode = code;
    message.clear();
    // The explicit 0 tells the receiver that the answer ends here, so the connection can carry
    // another one.
    SetHeader(HH_CONTENT_LENGTH, "0");
}

void HttpResponseData::SetSuccess(const std::string& content_type, StreamInterface* doc, uint32_t code) {
    scode = code;
    message.clear();
    SetContent(content_type, doc);
}

void HttpResponseData::SetRedirect(const std::string& location, uint32_t code) {
    scode = code;
    message.clear();
    SetHeader(HH_LOCATION, location);
    SetHeader(HH_CONTENT_LENGTH, "0");
}

void HttpResponseData::SetError(uint32_t code) {
    scode = code;
    message.clear();
    SetHeader(HH_CONTENT_LENGTH, "0");
}

bool HttpKeepsConnection(const HttpData& data) {
    std::string value;
    if (data.HasHeader(HH_PROXY_CONNECTION, &value) || data.HasHeader(HH_CONNECTION, &value))
        return strcasecmp(value.c_str(), "Keep-Alive") == 0;
    // With neither header present the version decides: 1.1 keeps connections open by default, 1.0
    // closes them. A header that is present wins over the version, and Proxy-Connection is looked
    // at before Connection.
    return data.version == HVER_1_1;
}

// ---- Header attributes ----------------------------------------------------------------

void ParseHeaderAttributes(const char* text, size_t length, HttpAttributeList* attributes) {
    // Splits text such as `Digest realm="a b", stale=true` into ("Digest", ""), ("realm", "a b")
    // and ("stale", "true"). Results are appended, so entries already in the list stay.
    size_t pos = 0;
    while (pos < length) {
        while (pos < length && IsSpace(text[pos])) ++pos;
        if (pos >= length) return;
        const size_t name_start = pos;
        while (pos < length && !IsSpace(text[pos])) {
            // An "=" separates name and value only when a character other than white space or
            // another "=" follows. The padding of a token like "abc==" therefore stays part of the
            // word.
            if (text[pos] == '=' && pos + 1 < length && !IsSpace(text[pos + 1]) && text[pos + 1] != '=') break;
            ++pos;
        }
        std::string name(text + name_start, pos - name_start);
        std::string value;
        if (pos < length && text[pos] == '=') {
            ++pos;
            if (pos < length && text[pos] == '"') {
                ++pos;
                while (pos < length && text[pos] != '"') {
                    // A backslash is dropped and the character after it taken literally, even a
                    // quote: this undoes QuoteHeaderValue. A missing closing quote lets the value
                    // run to the end of the text.
                    if (text[pos] == '\\' && pos + 1 < length) ++pos;
                    value.push_back(text[pos]);
                    ++pos;
                }
                if (pos < length) ++pos;  // the closing quote
            } else {
                const size_t value_start = pos;
                while (pos < length && !IsSpace(text[pos]) && text[pos] != ',') ++pos;
                value.assign(text + value_start, pos - value_start);
            }
        }
        attributes->emplace_back(std::move(name), std::move(value));
        if (pos < length && text[pos] == ',') ++pos;
    }
}

bool FindHeaderAttribute(const HttpAttributeList& attributes, const std::string& name, std::string* value) {
    // Names are compared with case, and the first of several equal ones wins.
    for (const auto& a : attributes) {
        if (a.first == name) {
            if (value) *value = a.second;
            return true;
        }
    }
    return false;
}

bool HeaderAttributeAt(const HttpAttributeList& attributes, size_t index, std::string* name, std::string* value) {
    if (index >= attributes.size()) return false;
    if (name) *name = attributes[index].first;
    if (value) *value = attributes[index].second;
    return true;
}

// Escapes quotes and backslashes only: a"b becomes "a\"b" with the outer quotes included.
std::string QuoteHeaderValue(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// ---- Dates and numbers ----------------------------------------------------------------

bool ParseHttpDate(const std::string& text, time_t* seconds) {
    // Reads dates such as "Sun, 06 Nov 1994 08:49:37 GMT"; the weekday is skipped unchecked.
    // `*seconds` is written only on success. The two positions around the year measure how many
    // characters it was written with.
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    int year_start = 0, year_end = 0;
    char month[4] = {};
    char zone[6] = {};  // %5c does not terminate what it reads
    if (std::sscanf(text.c_str(), "%*3s, %d %3s %n%d%n %d:%d:%d %5c", &day, month, &year_start, &year,
                    &year_end, &hour, &minute, &second, zone) != 7)
        return false;
    // Old dates write the year short: two digits are 1950-2049, three count
    // from 1900 ("94" and "094" are 1994, "100" is 2000).
    const int year_digits = year_end - year_start;
    // Must come before the width rules: "-5" is two characters wide and would otherwise turn into
    // 1995.
    if (year < 0) return false;
    if (year_digits == 2) year += year < 50 ? 2000 : 1900;
    else if (year_digits == 3) year += 1900;
    if (std::strlen(month) != 3) return false;
    int mon;
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(month[0])));
    const char second_letter = static_cast<char>(std::toupper(static_cast<unsigned char>(month[1])));
    // The third letter settles the month except for N (Jan, Jun) and R (Mar, Apr), where an
    // earlier letter decides.
    switch (std::toupper(static_cast<unsigned char>(month[2]))) {
        case 'N': mon = second_letter == 'A' ? 0 : 5; break;
        case 'B': mon = 1; break;
        case 'R': mon = first == 'M' ? 2 : 3; break;
        case 'Y': mon = 4; break;
        case 'L': mon = 6; break;
        case 'G': mon = 7; break;
        case 'P': mon = 8; break;
        case 'T': mon = 9; break;
        case 'V': mon = 10; break;
        case 'C': mon = 11; break;
        default: return false;
    }
    // Fields that name no moment are refused rather than carried into the next
    // day or month (a leap second, :60, is a moment).
    static constexpr int kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when divisible by 400: 2000 has a 29 February, 1900 has not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int month_days = mon == 1 && !leap ? 28 : kMonthDays[mon];
    if (day < 1 || day > month_days || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 60 || year > 9999)
        return false;

    // Trailing white space read with the zone is not part of it.
    size_t zlen = std::strlen(zone);
    while (zlen > 0 && IsSpace(zone[zlen - 1])) zone[--zlen] = '\0';
    // Minutes that the written time is ahead of UTC, to be subtracted at the end: 08:00 at "-0500"
    // is -300 minutes and becomes 13:00 UTC.
    long offset_minutes = 0;
    if (zone[0] == '+' || zone[0] == '-') {
        if (zlen != 5) return false;
        for (int i = 1; i < 5; ++i)
            if (!std::isdigit(static_cast<unsigned char>(zone[i]))) return false;
        const long hh = (zone[1] - '0') * 10 + (zone[2] - '0');
        const long mm = (zone[3] - '0') * 10 + (zone[4] - '0');
        offset_minutes = (hh * 60 + mm) * (zone[0] == '-' ? -1 : 1);
    } else {
        static const struct {
            const char* name;
            int hours;
        } kZones[] = {
            {"UT", 0},   {"GMT", 0},  {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5}, {"MST", -7},
            {"MDT", -6}, {"PST", -8}, {"PDT", -7}, {"A", -1},   {"B", -2},   {"C", -3},   {"D", -4},
            {"E", -5},   {"F", -6},   {"G", -7},   {"H", -8},   {"I", -9},   {"K", -10},  {"L", -11},
            {"M", -12},  {"N", 1},    {"O", 2},    {"P", 3},    {"Q", 4},    {"R", 5},    {"S", 6},
            {"T", 7},    {"U", 8},    {"V", 9},    {"W", 10},   {"X", 11},   {"Y", 12},
        };
        bool known = false;
        for (const auto& z : kZones) {
            if (std::strcmp(z.name, zone) == 0) {
                offset_minutes = z.hours * 60L;
                known = true;
                break;
            }
        }
        // An unknown zone fails the whole date, since guessing UTC could shift it by hours.
        if (!known) return false;
    }

    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = mon;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = 0;
    // timegm takes the fields as UTC, where mktime would apply the machine's own time zone. Its
    // error value -1 is also the second before 1970, so that moment is refused as well.
    const time_t utc = timegm(&t);
    if (utc == static_cast<time_t>(-1)) return false;
    *seconds = utc - offset_minutes * 60;
    return true;
}

bool ParseHttpUnsigned(const std::string& text, uint32_t* value) {
    // strtoull accepts a minus sign and wraps the result round to a large positive number, so the
    // sign is refused beforehand.
    if (text.empty() || text.find('-') != std::string::npos) return false;
    // strtoull sets errno on overflow but does not reset it on success; an old ERANGE would reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // The whole text must be consumed, so "12a" fails. 4294967295 is the largest value taken.
    if (end != text.c_str() + text.size() || end == text.c_str() || errno == ERANGE || v > 0xFFFFFFFFull)
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// ---- Bounded text ---------------------------------------------------------------------

size_t CopyTextBounded(char* buffer, size_t size, const char* source, size_t length) {
    if (size == 0) return 0;
    size_t n = 0;
    // A length of SIZE_MAX means that the source ends at its NUL; with any other length exactly
    // that many bytes count, NULs included. One place is kept for the terminator: "hello" into 4
    // bytes gives "hel" and returns 3.
    while (n + 1 < size && n < length && (length != SIZE_MAX || source[n] != '\0')) {
        buffer[n] = source[n];
        ++n;
    }
    buffer[n] = '\0';
    return n;
}

size_t FormatTextBounded(char* buffer, size_t size, const char* format, ...) {
    if (size == 0) return 0;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have needed, which can exceed the buffer.
    // Capping it at size - 1 lets callers add the result to their position and stay inside, but a
    // cut text and one that fits exactly return the same number.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buffer[size - 1] = '\0';
        return size - 1;
    }
    return static_cast<size_t>(n);
}

}  // namespace netbase
