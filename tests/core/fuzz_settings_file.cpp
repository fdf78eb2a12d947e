// Fuzzes the settings file reader through the store: load the input and save
// it; from then on a load of what was saved, into an empty store, must save
// the same file again. (The first save may differ from the input: a section
// name keeps its blanks in the key, which a key line does not.)
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/string_conversions.h"
#include "core/config.h"
#include "platform/file_contents.h"

namespace {

// Never destroyed: the exit handler below still needs it.
const std::string& FuzzFolder() {
    static const std::string* folder = [] {
        char templ[] = "/tmp/orvo-fuzz-settings-XXXXXX";
        if (!mkdtemp(templ)) std::abort();
        return new std::string(templ);
    }();
    return *folder;
}

// The fuzzer ends through exit(); the folder and its files go with it.
void RemoveFuzzFolder() { std::filesystem::remove_all(FuzzFolder()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool cleanup_registered = (std::atexit(RemoveFuzzFolder), true);
    (void)cleanup_registered;
    const std::string& dir = FuzzFolder();
    const std::string input = dir + "/in.ini", first = dir + "/first.ini", second = dir + "/second.ini",
                      third = dir + "/third.ini";
    if (!platform::ReplaceFileContents(input, std::string(reinterpret_cast<const char*>(data), size))) std::abort();
    orvo::ComPtr<orvo::IConfig> config;
    if (orvo::GetConfig(config.put()) != orvo::S_OK) std::abort();
    config->RemovePrefix(L"");
    config->Load(netbase::Utf8ToWide(input).c_str());
    config->Save(netbase::Utf8ToWide(first).c_str());
    config->RemovePrefix(L"");
    config->Load(netbase::Utf8ToWide(first).c_str());
    config->Save(netbase::Utf8ToWide(second).c_str());
    config->RemovePrefix(L"");
    config->Load(netbase::Utf8ToWide(second).c_str());
    config->Save(netbase::Utf8ToWide(third).c_str());
    std::string a, b;
    if (!platform::ReadFileContents(second, &a) || !platform::ReadFileContents(third, &b) || a != b) std::abort();
    return 0;
}
