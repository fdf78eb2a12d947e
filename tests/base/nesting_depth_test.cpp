// The nesting measure taken before a recursive parser sees a text: deep
// enough is refused, and what only looks like nesting is not counted.
#include "base/nesting_depth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

TEST(NestingDepth, XmlTable) {
    struct Case {
        const char* what;
        std::string text;
        bool within;  // a limit of 3
    };
    // A self-closing tag takes up a level like an open one, and a tag cut off by the end of the
    // text counts too. Surplus closing tags must not push the depth below zero: a plain counter
    // would go from -3 to 1 in the stray case and miss the four open tags.
    const std::vector<Case> cases = {
        {"three deep", "<a><b><c/></b></a>", true},
        {"three deep with text", "<a>x<b>y<c>z</c></b></a>", true},
        {"four deep", "<a><b><c><d></d></c></b></a>", false},
        {"a self-closing fourth", "<a><b><c><d/></c></b></a>", false},
        {"siblings do not add up", Repeat("<a><b><c></c></b></a>", 100), true},
        {"comment, CDATA, declaration and instruction", "<?xml v='1'?><!DOCTYPE a [<!ENTITY e '<x>'>]>"
                                                        "<a><!-- <b><c><d> --><![CDATA[<b><c><d>]]><b/></a>",
         true},
        {"'>' in a quoted attribute", "<a x='>'><b y=\">\"><c/></b></a>", true},
        {"stray closing tags do not make room", "</a></a></a><a><b><c><d>", false},
        {"unclosed tags count", "<a><b><c><d", false},
        {"30,000 deep", Repeat("<a>", 30000), false},
        {"empty", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(netbase::XmlNestsWithin(c.text, 3), c.within) << c.what;
}

TEST(NestingDepth, JsonTable) {
    struct Case {
        const char* what;
        std::string text;
        bool within;  // a limit of 3
    };
    // An escaped quote does not end a string, so the brackets after it are still text. As with
    // tags, depth stops at zero: five stray closers and four openers are four deep, not -1.
    const std::vector<Case> cases = {
        {"three deep", R"({"a":[{"b":1}]})", true},
        {"four deep", R"({"a":[{"b":[]}]})", false},
        {"brackets in strings", R"({"a":"[[[{{{","b":"\"[[[["})", true},
        {"siblings", Repeat("[[[]]]", 1000), true},
        {"stray closers do not make room", "]]]]][[[[", false},
        {"100,000 deep", Repeat("[", 100000), false},
    };
    for (const Case& c : cases) EXPECT_EQ(netbase::JsonNestsWithin(c.text, 3), c.within) << c.what;
    // The default: 64 deep is read, 65 is not.
    EXPECT_TRUE(netbase::JsonNestsWithin(Repeat("[", 64)));
    // The limit itself is allowed and one more is refused. These texts are left unclosed, which
    // shows that depth is measured and not whether the text is well formed.
    EXPECT_FALSE(netbase::JsonNestsWithin(Repeat("[", 65)));
    EXPECT_TRUE(netbase::XmlNestsWithin(Repeat("<a>", 64)));
    EXPECT_FALSE(netbase::XmlNestsWithin(Repeat("<a>", 65)));
}

}  // namespace
