// Tag text stored as bytes in the writer's code page: kept when it is UTF-8
// already, else read as GBK (the code page of the Chinese systems these
// files come from) and given as UTF-8.
#pragma once

#include <string>

namespace engine {

std::string legacy_text_to_utf8(const std::string& bytes);

}  // namespace engine
