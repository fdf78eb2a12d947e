// orvo-netutil: the base library's encodings, digests, authentication
// answers, path names and disk cache from the command line.
//
//   orvo-netutil base64-encode        standard input to standard output, then a newline
//   orvo-netutil base64-decode        standard input to standard output
//   orvo-netutil md5 TEXT             the 32 hexadecimal digits
//   orvo-netutil encode KIND TEXT     the result and a newline
//   orvo-netutil decode KIND TEXT     KIND: percent, form, xml, html (encode
//                                     only), hex, or file (the file-name unsafe
//                                     characters and "%" escaped as %xx)
//   orvo-netutil auth [--user U] [--password P] [--verb V] [--uri U]
//                     [--server HOST:PORT] [--time SECONDS] CHALLENGE...
//                                     answers each challenge in turn with one
//                                     shared context: "result=R method=M
//                                     answer=TEXT" per step (TEXT only for R 0);
//                                     --time fixes the clock of the Digest nonce
//   orvo-netutil path PATH            folder=F, base=B and ext=E, one per line
//   orvo-netutil free-name PATH [--create]
//                                     name=PATH of a name no file has, made as an
//                                     empty file with --create; "no free name"
//                                     and exit 1 when none is left
//   orvo-netutil cache-name ID INDEX  the disk cache's file name of a resource stream
//   orvo-netutil cache-list DIR       the resources a disk cache reads back from DIR:
//                                     identifier, stream count and size, tab-separated
//
// Exit codes: 0 done, 1 a failure the command names, 2 bad arguments.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/disk_cache.h"
#include "base/filesystem.h"
#include "base/http_auth.h"
#include "base/md5.h"
#include "base/path_parts.h"
#include "base/string_encoding.h"

namespace {

using Args = std::vector<std::string>;

int Usage() {
    std::fprintf(stderr,
                 "usage: orvo-netutil base64-encode | base64-decode   (standard input)\n"
                 "       orvo-netutil md5 TEXT\n"
                 "       orvo-netutil encode KIND TEXT\n"
                 "       orvo-netutil decode KIND TEXT\n"
                 "       orvo-netutil auth [--user U] [--password P] [--verb V] [--uri U]\n"
                 "                         [--server HOST:PORT] [--time SECONDS] CHALLENGE...\n"
                 "       orvo-netutil path PATH\n"
                 "       orvo-netutil free-name PATH [--create]\n"
                 "       orvo-netutil cache-name ID INDEX\n"
                 "       orvo-netutil cache-list DIR\n"
                 "KIND: percent, form, xml, html (encode only), hex, file\n");
    return 2;
}

std::string ReadStandardInput() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

void PrintLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// The text through one codec; false for a kind the direction does not have.
bool Convert(bool encode, const std::string& kind, const std::string& text, std::string* out) {
    using netbase::ApplyToText;
    using Routine = std::function<size_t(char*, size_t, const char*, size_t)>;
    const std::map<std::string, Routine> encoders = {
        {"percent", netbase::PercentEncode},
        {"xml", netbase::XmlEscape},
        {"html", netbase::HtmlEscape},
        {"hex", netbase::BytesToHex},
        {"file",
         [](char* b, size_t s, const char* src, size_t n) {
             return netbase::EncodeWithEscape(b, s, src, n, netbase::UnsafeFilenameCharacters(), '%');
         }},
    };
    const std::map<std::string, Routine> decoders = {
        {"percent", netbase::PercentDecode},
        {"xml", netbase::XmlUnescape},
        {"hex", netbase::HexToBytes},
        {"file", [](char* b, size_t s, const char* src, size_t n) { return netbase::DecodeWithEscape(b, s, src, n, '%'); }},
    };
    if (kind == "form") {
        *out = encode ? netbase::FormEncodeText(text) : netbase::FormDecodeText(text);
        return true;
    }
    const auto& table = encode ? encoders : decoders;
    const auto it = table.find(kind);
    if (it == table.end()) return false;
    *out = ApplyToText(text, it->second);
    return true;
}

int Base64EncodeCommand(const Args& args) {
    if (!args.empty()) return Usage();
    PrintLine(netbase::Base64Encode(ReadStandardInput()));
    return 0;
}

int Base64DecodeCommand(const Args& args) {
    if (!args.empty()) return Usage();
    const std::string bytes = netbase::Base64Decode(ReadStandardInput());
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}

int Md5Command(const Args& args) {
    if (args.size() != 1) return Usage();
    PrintLine(netbase::MD5HexDigest(args[0]));
    return 0;
}

int CodecCommand(bool encode, const Args& args) {
    std::string out;
    if (args.size() != 2 || !Convert(encode, args[0], args[1], &out)) return Usage();
    PrintLine(out);
    return 0;
}

int AuthCommand(const Args& args) {
    std::string user, password, verb = "GET", uri = "/", server = "localhost:80";
    std::vector<std::string> challenges;
    long long seconds = -1;
    const std::map<std::string, std::string*> options = {
        {"--user", &user}, {"--password", &password}, {"--verb", &verb}, {"--uri", &uri}, {"--server", &server}};
    for (size_t i = 0; i < args.size(); ++i) {
        const auto option = options.find(args[i]);
        if (option != options.end() || args[i] == "--time") {
            if (i + 1 >= args.size()) return Usage();
            const std::string& value = args[++i];
            if (option != options.end()) {
                *option->second = value;
            } else {
                char* end = nullptr;
                seconds = std::strtoll(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || seconds < 0) return Usage();
            }
        } else {
            challenges.push_back(args[i]);
        }
    }
    const size_t colon = server.rfind(':');
    const unsigned long port = colon == std::string::npos ? 0 : std::strtoul(server.c_str() + colon + 1, nullptr, 10);
    if (challenges.empty() || colon == std::string::npos || port == 0 || port > 65535) return Usage();
    if (seconds >= 0) netbase::SetAuthClock([seconds] { return static_cast<time_t>(seconds); });

    const netbase::NetAddress address(server.substr(0, colon), static_cast<uint16_t>(port), false);
    const netbase::CryptStringHolder secret(new netbase::PlainCryptStringImpl(password));
    std::unique_ptr<netbase::HttpAuthContext> context;
    for (const auto& challenge : challenges) {
        std::string answer, method;
        const netbase::HttpAuthResult result = netbase::AnswerAuthChallenge(
            challenge.data(), challenge.size(), address, verb, uri, user, secret, &context, &answer, &method);
        PrintLine("result=" + std::to_string(result) + " method=" + method +
                  " answer=" + (result == netbase::HAR_RESPONSE ? answer : std::string()));
    }
    return 0;
}

int PathCommand(const Args& args) {
    if (args.size() != 1) return Usage();
    const netbase::PathParts parts(args[0]);
    PrintLine("folder=" + parts.folder());
    PrintLine("base=" + parts.basename());
    PrintLine("ext=" + parts.extension());
    return 0;
}

int FreeNameCommand(const Args& args) {
    if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--create")) return Usage();
    std::string path = args[0];
    if (!netbase::PickFreeFileName(&path, args.size() == 2)) {
        PrintLine("no free name");
        return 1;
    }
    PrintLine("name=" + path);
    return 0;
}

int CacheNameCommand(const Args& args) {
    if (args.size() != 2 || args[1].empty() || args[1].find_first_not_of("0123456789") != std::string::npos) {
        return Usage();
    }
    PrintLine(netbase::DiskCache::FileNameOf(args[0], std::strtoul(args[1].c_str(), nullptr, 10)));
    return 0;
}

int CacheListCommand(const Args& args) {
    if (args.size() != 1) return Usage();
    if (!netbase::IsFolder(args[0])) {
        std::fprintf(stderr, "orvo-netutil: %s is no folder\n", args[0].c_str());
        return 1;
    }
    // No limit: listing must not evict anything.
    netbase::FolderDiskCache cache;
    if (!cache.SetUp(args[0], SIZE_MAX)) {
        std::fprintf(stderr, "orvo-netutil: cannot read the cache in %s\n", args[0].c_str());
        return 1;
    }
    for (const auto& [id, entry] : cache.entries()) {
        PrintLine(id + "\t" + std::to_string(entry.streams) + "\t" + std::to_string(entry.size));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    const Args args(argv + 2, argv + argc);
    const std::map<std::string, std::function<int(const Args&)>> commands = {
        {"base64-encode", Base64EncodeCommand},
        {"base64-decode", Base64DecodeCommand},
        {"md5", Md5Command},
        {"encode", [](const Args& a) { return CodecCommand(true, a); }},
        {"decode", [](const Args& a) { return CodecCommand(false, a); }},
        {"auth", AuthCommand},
        {"cache-name", CacheNameCommand},
        {"cache-list", CacheListCommand},
        {"path", PathCommand},
        {"free-name", FreeNameCommand},
    };
    const auto it = commands.find(command);
    if (it == commands.end()) return Usage();
    return it->second(args);
}
