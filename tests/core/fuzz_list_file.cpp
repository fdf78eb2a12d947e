// Fuzzes the list file reader: every entry it reads is written back and read
// again, and must come back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto entries = orvo::ParseListFile(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& entry : entries) {
        const auto again = orvo::ParseListFile(orvo::FormatListLine(entry));
        if (again.size() != 1 || again[0].path != entry.path || again[0].title != entry.title ||
            again[0].url != entry.url || again[0].id != entry.id)
            std::abort();
    }
    return 0;
}
