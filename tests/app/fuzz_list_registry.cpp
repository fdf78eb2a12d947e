// Fuzzes the list registry (mlib.conf) through a load and a save, as a start
// and an exit do: nothing crashes; the lines kept from damaged text always
// parse; no list names a file outside the data folder and nothing is written
// beside it; a damaged registry is kept whole as mlib.conf.broken; and after a
// save every registry, a damaged one healed, reads whole with the same lists.
#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/info_outline.h"
#include "app/list_registry.h"
#include "base/nesting_depth.h"
#include "base/string_conversions.h"
#include "platform/file_contents.h"

namespace {

namespace fs = std::filesystem;
using orvo::ComPtr;

// The folder of the run: DIR/data is the data folder; removed at exit.
class Folder {
public:
    Folder() {
        std::string name = (fs::temp_directory_path() / "orvo-fuzz-registry-XXXXXX").string();
        if (!mkdtemp(name.data())) std::abort();
        path_ = name;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Line `failed` of a parse that threw, 0 when it parsed.
bool Parses(const std::string& text, size_t* failed) {
    std::istringstream in(text);
    boost::property_tree::ptree tree;
    try {
        boost::property_tree::read_info(in, tree);
        return true;
    } catch (const boost::property_tree::info_parser_error& error) {
        *failed = error.line();
    }
    return false;
}

// What the registry keeps of damaged text must parse: the cut before the
// refused line, or before the line the parser stopped at.
void CheckOutline(const std::string& text) {
    const orvo::InfoOutline outline(text, netbase::kMaxNesting);
    const size_t refused = outline.refused_line();
    const std::string kept = refused ? text.substr(0, outline.CutBefore(refused)) : text;
    size_t failed = 0;
    if (Parses(kept, &failed)) return;
    if (!Parses(text.substr(0, outline.CutBefore(failed)), &failed)) std::abort();
}

using Rows = std::vector<std::tuple<std::wstring, int, std::wstring, std::wstring>>;

Rows Lists(orvo::IMediaLibrary* library) {
    Rows rows;
    for (unsigned i = 0; i < library->GetCount(); ++i) {
        ComPtr<orvo::IMediaList> list;
        if (library->GetList(static_cast<int>(i), list.put()) != orvo::S_OK) std::abort();
        rows.emplace_back(list->GetName(), list->GetType(), list->GetFileName(), list->GetId());
    }
    return rows;
}

void Clear(orvo::IMediaLibrary* library) {
    while (library->GetCount() > 0) {
        ComPtr<orvo::IMediaList> list;
        library->GetList(0, list.put());
        library->RemoveList(list.get());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Folder folder;
    const fs::path data_folder = folder.path() / "data";
    const std::string registry = (data_folder / "mlib.conf").string();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckOutline(text);

    fs::create_directories(data_folder);
    {
        std::ofstream out(registry, std::ios::binary);
        out << text;
        if (!out.flush()) std::abort();
    }
    ComPtr<orvo::IConfig> config;
    ComPtr<orvo::IMediaLibrary> library;
    if (orvo::GetConfig(config.put()) != orvo::S_OK || orvo::GetMediaLibrary(library.put()) != orvo::S_OK)
        std::abort();
    config->SetString(L"run.data", netbase::Utf8ToWide(data_folder.string()).c_str());
    Clear(library.get());

    orvo::RegistryDamage damage;
    orvo::LoadListRegistry(config.get(), library.get(), {}, &damage);
    const Rows loaded = Lists(library.get());
    for (const auto& row : loaded) {
        const std::wstring& file = std::get<2>(row);
        if (file.empty() || file == L"." || file == L".." || file.find_first_of(L"/\\") != std::wstring::npos)
            std::abort();
    }
    // A damaged registry is kept as it was read; the save heals it: the next
    // load reads whole and gives the same lists.
    if (!damage.file.empty()) {
        std::string copy;
        if (damage.copy != registry + ".broken" || !platform::ReadFileContents(damage.copy, &copy) || copy != text)
            std::abort();
    }
    orvo::SaveListRegistry(config.get(), library.get());
    Clear(library.get());
    orvo::LoadListRegistry(config.get(), library.get(), {}, &damage);
    if (!damage.file.empty() || Lists(library.get()) != loaded) std::abort();
    Clear(library.get());
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename() != "data") std::abort();
    fs::remove_all(data_folder);
    return 0;
}
