// orvo-lists: reads, extends and walks a list file through the media list
// service, the way the player does.
//
//   orvo-lists LIST print             one line per item: index, then path, title,
//                                     artist, album, lyrics file, URL, duration
//                                     and id, separated by tabs
//   orvo-lists LIST add MEDIA...      appends the files with their tags and saves
//                                     (a LIST that does not exist yet starts empty)
//   orvo-lists LIST walk ORDER K [--repeat]
//                                     from the first item as current, prints the
//                                     index each of K steps of "next" gives in the
//                                     play order; stops after -1 (no next item)
//
// ORDER is a number 0-4 or single, repeat-one, loop, in-order, random.
// --repeat keeps the file's duplicate entries (the "ml.allow-repeat" setting).
// Exit codes: 0 done, 1 the list could not be read or saved or a media file
// is missing (the list file is then left as it was), 2 bad arguments.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/list_file.h"
#include "core/media.h"
#include "core/media_library.h"
#include "core/media_list.h"

namespace {

using orvo::ComPtr;

int Usage() {
    std::fprintf(stderr,
                 "usage: orvo-lists LIST print\n"
                 "       orvo-lists LIST add MEDIA...\n"
                 "       orvo-lists LIST walk ORDER K [--repeat]\n"
                 "ORDER: 0-4 or single, repeat-one, loop, in-order, random\n");
    return 2;
}

int Failed(const std::string& what, const std::string& file, int error) {
    std::fprintf(stderr, "orvo-lists: cannot %s %s: %s\n", what.c_str(), file.c_str(), std::strerror(error));
    return 1;
}

// A play order by number or name; -1 for neither.
int ParseOrder(const std::string& text) {
    static const char* const kNames[] = {"single", "repeat-one", "loop", "in-order", "random"};
    for (int order = orvo::kPlaySingle; order <= orvo::kPlayRandom; ++order)
        if (text == kNames[order] || text == std::to_string(order)) return order;
    return -1;
}

// A positive step count; 0 for anything else.
long ParseCount(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long count = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end || errno || count < 1 ? 0 : count;
}

std::string Utf8(const wchar_t* text) { return netbase::WideToUtf8(text ? text : L""); }

int Print(orvo::IMediaList* list) {
    const int count = static_cast<int>(list->GetCount());
    std::string out;
    for (int i = 0; i < count; ++i) {
        ComPtr<orvo::IMedia> item;
        if (list->GetItem(i, item.put()) != orvo::S_OK) continue;
        // The stored duration, as the file holds it.
        const ComPtr<orvo::Media> media = orvo::MediaOf(item.get());
        const double duration = media ? media->duration : item->GetDuration();
        out = std::to_string(i);
        for (const wchar_t* field : {item->GetPath(), item->GetTitle(), item->GetArtist(), item->GetAlbum(),
                                     item->GetLrcFile(), item->GetUrl()}) {
            out += '\t';
            out += Utf8(field);
        }
        out += '\t' + orvo::FormatDuration(duration) + '\t' + std::to_string(item->GetId()) + '\n';
        std::fputs(out.c_str(), stdout);
    }
    return 0;
}

int Add(orvo::IMediaList* list, const std::string& file, const std::vector<std::string>& media) {
    // Every file must be there before the list changes.
    std::vector<std::string> paths;
    for (const std::string& path : media) {
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(path, error);
        if (error || !std::filesystem::is_regular_file(full, error))
            return Failed("add", path, error ? error.value() : std::filesystem::exists(full) ? EISDIR : ENOENT);
        paths.push_back(full.lexically_normal().string());
    }
    ComPtr<orvo::IMediaLibrary> library;
    if (orvo::FAILED(orvo::GetMediaLibrary(library.put()))) {
        std::fprintf(stderr, "orvo-lists: the media library could not start\n");
        return 1;
    }
    for (const std::string& path : paths) {
        ComPtr<orvo::IMedia> item;
        if (orvo::FAILED(orvo::CreateMedia(item.put()))) return 1;
        item->SetProperty(L"path", netbase::Utf8ToWide(path).c_str());
        orvo::MediaFormat format{};
        if (library->ReadMediaInfo(item.get(), &format) != orvo::S_OK)
            std::fprintf(stderr, "orvo-lists: no tags read from %s; added by its path\n", path.c_str());
        const unsigned before = list->GetCount();
        list->Append(item.get());
        if (list->GetCount() == before)
            std::fprintf(stderr, "orvo-lists: %s is already in the list\n", path.c_str());
    }
    if (list->Save(netbase::Utf8ToWide(file).c_str(), 0) != orvo::S_OK) return Failed("save", file, errno);
    return 0;
}

int Walk(orvo::IMediaList* list, int order, long steps) {
    if (list->GetCount() > 0) list->SetCurrentIndexQuiet(0);
    for (long step = 0; step < steps; ++step) {
        const int next = list->NextIndex(order);
        std::printf("%d\n", next);
        if (next < 0) break;
        list->SetCurrentIndexQuiet(next);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool repeat = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat")
            repeat = true;
        else
            args.push_back(arg);
    }
    if (args.size() < 2) return Usage();
    const std::string& file = args[0];
    const std::string& command = args[1];
    int order = -1;
    long steps = 0;
    if (command == "print") {
        if (args.size() != 2 || repeat) return Usage();
    } else if (command == "add") {
        if (args.size() < 3 || repeat) return Usage();
    } else if (command == "walk") {
        if (args.size() != 4) return Usage();
        order = ParseOrder(args[2]);
        steps = ParseCount(args[3]);
        if (order < 0 || steps == 0) return Usage();
    } else {
        return Usage();
    }

    // Set either way, so that the result never depends on a stored setting.
    ComPtr<orvo::IConfig> config;
    if (orvo::SUCCEEDED(orvo::GetConfig(config.put()))) config->SetInt(L"ml.allow-repeat", repeat ? 1 : 0);

    ComPtr<orvo::IMediaList> list;
    if (orvo::FAILED(orvo::CreateMediaList(list.put()))) return 1;
    if (list->Load(netbase::Utf8ToWide(file).c_str()) != orvo::S_OK) {
        const int error = errno;
        // A new list for "add"; anything else that cannot be read is an error.
        if (command != "add" || error != ENOENT) return Failed("read", file, error);
    }
    if (command == "print") return Print(list.get());
    if (command == "add") return Add(list.get(), file, {args.begin() + 2, args.end()});
    return Walk(list.get(), order, steps);
}
