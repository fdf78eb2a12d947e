#include "core/config.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>

#include "base/string_conversions.h"
#include "core/event_dispatch.h"
#include "core/shared_instance.h"
#include "core/text_lines.h"
#include "platform/file_contents.h"

namespace orvo {

namespace {

// Keys are ordered by their UTF-16 code units: characters above U+FFFF (two
// surrogates, 0xD800..0xDFFF) sort before U+E000..U+FFFF.
struct Utf16Less {
    static uint32_t Rank(wchar_t c) {
        const auto u = static_cast<uint32_t>(c);
        return u >= 0xE000 && u <= 0xFFFF ? u + 0x110000 : u;
    }
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return Rank(a[i]) < Rank(b[i]);
        return a.size() < b.size();
    }
};

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// The file keeps each value on one line as "key=value", read back as written
// (trimmed, up to a "#"). A value that form would not give back (one with "#",
// a line break, blanks at either end, or a leading double quote) is written
// between double quotes with \\, \", \n and \r escaped, and the file then
// starts with kQuotedMarker. Only a file that starts with it has its quoted
// values unquoted: in any other file `font="SimSun"` is the value "SimSun"
// with its quotes. The plain format has no comments, so it never starts so.
constexpr std::string_view kQuotedMarker = "# orvo: values in double quotes are escaped";

bool NeedsQuotes(std::string_view value) {
    if (value.empty()) return false;
    return value.find_first_of("#\r\n") != std::string_view::npos || value.front() == '"' ||
           kBlanks.find(value.front()) != std::string_view::npos ||
           kBlanks.find(value.back()) != std::string_view::npos;
}

std::string Quote(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

// Reads a quoted value at the start of `text`; false when it is not one (no
// closing quote, or something other than blanks or a comment after it).
bool Unquote(std::string_view text, std::string* value) {
    if (text.empty() || text.front() != '"') return false;
    std::string out;
    size_t i = 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == '\\' || next == '"') {
                out += next;
                ++i;
                continue;
            }
            if (next == 'n' || next == 'r') {
                out += next == 'n' ? '\n' : '\r';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    if (i >= text.size()) return false;
    const std::string_view rest = Trim(text.substr(i + 1));
    if (!rest.empty() && rest.front() != '#') return false;
    *value = std::move(out);
    return true;
}

struct ParsedSettings {
    std::vector<std::pair<std::wstring, std::wstring>> pairs;  // in file order
    bool damaged = false;  // something in the file could not be read
};

// Parses the settings file. A line that is neither a setting, a section, a
// comment nor blank, and bytes that are not UTF-8, are damage: the next save
// would drop them.
ParsedSettings ParseSettings(std::string_view text) {
    ParsedSettings parsed;
    parsed.damaged = !netbase::IsValidUtf8(text);
    std::string prefix;
    std::string_view rest = text;
    const bool quoted_values = NextLine(&rest) == kQuotedMarker;
    while (!text.empty()) {
        const std::string_view raw = NextLine(&text);
        const std::string_view line = Trim(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            prefix = std::string(line.substr(1, line.size() - 2));
            if (prefix.empty() || prefix.back() != '.') prefix += '.';
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            parsed.damaged = true;
            continue;
        }
        const std::string key = prefix + std::string(Trim(line.substr(0, eq)));
        // The "=" is at the same place in the raw line: no "#" comes before it.
        std::string value;
        const std::string_view after = raw.substr(raw.find('=') + 1);
        if (!quoted_values ||
            !Unquote(after.substr(std::min(after.find_first_not_of(" \t"), after.size())), &value))
            value = std::string(Trim(line.substr(eq + 1)));
        parsed.pairs.emplace_back(netbase::Utf8ToWide(key), netbase::Utf8ToWide(value));
    }
    return parsed;
}

}  // namespace

namespace detail {

class ConfigImpl : public IConfig, public IEventDispatcherImpl<IConfigSink, IID_IConfigSink> {
public:
    ~ConfigImpl() override = default;
    void FinalRelease();

    HRESULT SetInt(const wchar_t* key, int value) override {
        if (!key) return S_OK;
        return SetString(key, std::to_wstring(value).c_str());
    }

    HRESULT SetString(const wchar_t* key, const wchar_t* value) override {
        if (!key || !value) return S_OK;
        {
            std::lock_guard lock(mutex_);
            values_.insert_or_assign(key, value);
        }
        NotifyAll([key, value](IConfigSink* sink) { sink->OnChanged(key, value); });
        return S_OK;
    }

    const wchar_t* GetString(const wchar_t* key) override {
        if (!key) return nullptr;
        std::lock_guard lock(mutex_);
        const auto it = values_.find(key);
        return it == values_.end() ? nullptr : it->second.c_str();
    }

    bool GetBool(const wchar_t* key) override {
        if (!key) return false;
        std::lock_guard lock(mutex_);
        const auto it = values_.find(key);
        if (it == values_.end()) return false;
        return it->second == L"1" || boost::algorithm::iequals(it->second, L"true", std::locale::classic());
    }

    HRESULT RemovePrefix(const wchar_t* prefix) override {
        if (!prefix) return E_INVALIDARG;
        const std::wstring_view p(prefix);
        std::lock_guard lock(mutex_);
        std::erase_if(values_, [p](const auto& entry) { return std::wstring_view(entry.first).starts_with(p); });
        return S_OK;
    }

    HRESULT Load(const wchar_t* path) override {
        if (!path) return E_INVALIDARG;
        std::string text;
        if (!platform::ReadFileContents(netbase::WideToUtf8(path), &text)) return E_FAIL;
        ParsedSettings parsed = ParseSettings(text);
        // What could not be read survives the next save in a copy; the first
        // damage is the one worth keeping, so an older copy stays.
        if (parsed.damaged) platform::KeepFirstCopy(netbase::WideToUtf8(path) + ".broken", text);
        std::lock_guard lock(mutex_);
        for (auto& [key, value] : parsed.pairs) values_.try_emplace(std::move(key), std::move(value));
        return S_OK;
    }

    HRESULT Save(const wchar_t* path) override {
        if (!path) return E_INVALIDARG;
        std::string text;
        bool quoted = false;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [key, value] : values_) {
                if (key.find(L"run.") != std::wstring::npos) continue;
                const std::string narrow = netbase::WideToUtf8(value);
                const std::string narrow_key = netbase::WideToUtf8(key);
                text += narrow_key;
                text += '=';
                // A key that opens with "[" (after blanks) and a value that closes with "]"
                // would read back as a section line.
                if (NeedsQuotes(narrow) || (Trim(narrow_key).starts_with('[') && narrow.ends_with(']'))) {
                    text += Quote(narrow);
                    quoted = true;
                } else {
                    text += narrow;
                }
                text += '\n';
            }
        }
        // Without quoted values the file is the plain format, byte for byte.
        if (quoted) text.insert(0, std::string(kQuotedMarker) + '\n');
        return platform::ReplaceFileContents(netbase::WideToUtf8(path), text) ? S_OK : E_FAIL;
    }

    void* FindInterface(REFIID iid) {
        if (iid == IID_IConfig || iid == IID_IUnknown) return static_cast<IConfig*>(this);
        if (iid == IID_IEventDispatcher) return static_cast<IEventDispatcher*>(this);
        return nullptr;
    }

private:
    std::mutex mutex_;
    std::map<std::wstring, std::wstring, Utf16Less> values_;
};

}  // namespace detail

namespace {

// Never destroyed, so that a store released at exit still finds it.
detail::SharedInstance<detail::ConfigImpl>& Accessor() {
    static auto* accessor = new detail::SharedInstance<detail::ConfigImpl>;
    return *accessor;
}

}  // namespace

void detail::ConfigImpl::FinalRelease() { Accessor().Forget(this); }

HRESULT GetConfig(IConfig** out) { return Accessor().Get(IID_IConfig, out); }

}  // namespace orvo
