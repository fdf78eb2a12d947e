// Location references resolved against the request's target.
#include "base/url_reference.h"

#include <gtest/gtest.h>

using namespace netbase;

namespace {

// The normal examples of RFC 3986 section 5.4.1 that stay on the host.
TEST(UrlReference, ReferencesResolveAsTheRfcExamples) {
    // The base's last segment and query give way to a relative path, so "g" yields "/b/c/g", while
    // "?y" keeps "/b/c/d;p" and swaps only the query. Fragments are dropped, and ".." steps above
    // the root are ignored: "../../../g" ends at "/g".
    const std::string base = "/b/c/d;p?q";
    struct {
        const char* reference;
        const char* resolved;
    } cases[] = {
        {"g", "/b/c/g"},     {"./g", "/b/c/g"},       {"g/", "/b/c/g/"},     {"/g", "/g"},
        {"?y", "/b/c/d;p?y"}, {"g?y", "/b/c/g?y"},    {"#s", "/b/c/d;p?q"},  {"g#s", "/b/c/g"},
        {";x", "/b/c/;x"},   {"", "/b/c/d;p?q"},      {".", "/b/c/"},        {"./", "/b/c/"},
        {"..", "/b/"},       {"../", "/b/"},          {"../g", "/b/g"},      {"../..", "/"},
        {"../../", "/"},     {"../../g", "/g"},       {"../../../g", "/g"},  {"/./g", "/g"},
        {"/../g", "/g"},     {"g.", "/b/c/g."},       {"..g", "/b/c/..g"},   {"./../g", "/b/g"},
        {"g/./h", "/b/c/g/h"}, {"g/../h", "/b/c/h"}, {"g;x=1/../y", "/b/c/y"}, {"g?y/./x", "/b/c/g?y/./x"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveReferencePath(base, c.reference), c.resolved) << c.reference;
    EXPECT_TRUE(UrlReferenceHasScheme("http://a/b"));
    EXPECT_TRUE(UrlReferenceHasScheme("ftp:x"));
    // A colon alone makes no scheme: here a slash comes before it, and in the next case the name
    // starts with a digit.
    EXPECT_FALSE(UrlReferenceHasScheme("ok/5:x"));
    EXPECT_FALSE(UrlReferenceHasScheme("1a:b"));
    EXPECT_FALSE(UrlReferenceHasScheme("/a:b"));
}

}  // namespace
