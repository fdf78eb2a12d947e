/*
 * Resolves a URL reference against a base path with its query, and tells whether a reference
 * brings its own scheme. The fragment is dropped and the query split off before a relative path is
 * merged with the base's directory, so RemoveDotSegments works on paths alone and dots in a query
 * stay.
 */
#include "base/url_reference.h"

#include <cctype>

namespace netbase {

namespace {

// RFC 3986 section 5.2.4: "." and ".." segments taken out of a path.
std::string RemoveDotSegments(std::string input) {
    std::string output;
    while (!input.empty()) {
        if (input.rfind("../", 0) == 0) {
            input.erase(0, 3);
        } else if (input.rfind("./", 0) == 0) {
            input.erase(0, 2);
        } else if (input.rfind("/./", 0) == 0) {
            // The second slash stays to begin the next segment.
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.rfind("/../", 0) == 0 || input == "/..") {
            // "/../x" leaves "/x", and the output loses its last segment: "/a/b" becomes "/a".
            // With an empty output nothing is removed, so extra ".." segments stop at the root.
            input = input.size() == 3 ? "/" : input.substr(3);
            const size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // Searching from 1 passes the leading slash, so "/b/c" moves "/b" and leaves "/c".
            const size_t next = input.find('/', 1);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
}

}  // namespace

bool UrlReferenceHasScheme(const std::string& reference) {
    const size_t colon = reference.find(':');
    if (colon == std::string::npos || colon == 0 || !isalpha(static_cast<unsigned char>(reference[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(reference[i]);
        // A slash before the colon fails here, so "a/b:c" counts as relative.
        if (!isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string ResolveReferencePath(const std::string& base, const std::string& reference) {
    const std::string ref = reference.substr(0, reference.find('#'));
    const size_t base_question = base.find('?');
    const std::string base_path = base.substr(0, base_question);
    const size_t question = ref.find('?');
    const std::string path = ref.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : ref.substr(question);
    // "?x=1" keeps the base path and replaces its query; an empty reference or "#top" keeps both.
    if (path.empty()) {
        const std::string base_query = base_question == std::string::npos ? std::string() : base.substr(base_question);
        return (base_path.empty() ? "/" : base_path) + (question == std::string::npos ? base_query : query);
    }
    if (path[0] == '/') return RemoveDotSegments(path) + query;
    // Merged with the base path up to its last "/" (a host's empty path is "/").
    const size_t slash = base_path.rfind('/');
    // Base "/a/b" with "c" gives "/a/c".
    const std::string merged = slash == std::string::npos ? "/" + path : base_path.substr(0, slash + 1) + path;
    return RemoveDotSegments(merged) + query;
}

}  // namespace netbase
