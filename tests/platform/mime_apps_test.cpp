// The mimeapps.list line editor: one line changes, every other byte stays.
#include "platform/shell/mime_apps.h"

#include <gtest/gtest.h>

namespace mimeapps = platform::mimeapps;

namespace {

// A type listed before the first group or under another group does not count, but a second
// [Default Applications] group further down is still searched. A header without its closing
// bracket opens no group.
TEST(MimeApps, DefaultValueReadsTheFirstLineOfTheDefaultGroupOnly) {
    // Blanks around the key and the value are dropped, and so is the carriage return of a CRLF
    // line. A list comes back whole, including its last semicolon. The type must match in full, so
    // audio/mpegurl does not answer for audio/mpeg.
    struct Case {
        const char* name;
        const char* text;
        const char* type;
        const char* value;  // nullptr: none
    } cases[] = {
        {"plain", "[Default Applications]\naudio/mpeg=a.desktop\n", "audio/mpeg", "a.desktop"},
        {"list", "[Default Applications]\naudio/mpeg=a.desktop;b.desktop;\n", "audio/mpeg", "a.desktop;b.desktop;"},
        {"blanks", "[Default Applications]\naudio/mpeg = a.desktop \n", "audio/mpeg", "a.desktop"},
        {"crlf", "[Default Applications]\r\naudio/mpeg=a.desktop\r\n", "audio/mpeg", "a.desktop"},
        {"first of two", "[Default Applications]\naudio/mpeg=a.desktop\naudio/mpeg=b.desktop\n", "audio/mpeg",
         "a.desktop"},
        {"other group", "[Added Associations]\naudio/mpeg=a.desktop\n", "audio/mpeg", nullptr},
        {"before any group", "audio/mpeg=a.desktop\n[Default Applications]\n", "audio/mpeg", nullptr},
        {"group left", "[Default Applications]\n[Added Associations]\naudio/mpeg=a.desktop\n", "audio/mpeg", nullptr},
        {"second default group", "[Default Applications]\n[X]\n[Default Applications]\naudio/mpeg=c.desktop",
         "audio/mpeg", "c.desktop"},
        {"prefix of a longer type", "[Default Applications]\naudio/mpegurl=a.desktop\n", "audio/mpeg", nullptr},
        {"malformed lines", "garbage\n[Default Applications\n[Default Applications]\nnoequals\naudio/ogg=o.desktop",
         "audio/ogg", "o.desktop"},
        {"empty", "", "audio/mpeg", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = mimeapps::DefaultValue(c.text, c.type);
        if (c.value) {
            // The assertion has to come before the dereference, because it leaves the test when
            // there is no value.
            ASSERT_TRUE(value);
            EXPECT_EQ(*value, c.value);
        } else {
            EXPECT_FALSE(value);
        }
    }
}

// The value is cut at its first semicolon and trimmed, so " a.desktop ;" gives "a.desktop". An
// empty value gives an empty entry.
TEST(MimeApps, FirstEntryOfAValue) {
    EXPECT_EQ(mimeapps::FirstEntry("a.desktop;b.desktop;"), "a.desktop");
    EXPECT_EQ(mimeapps::FirstEntry("a.desktop"), "a.desktop");
    EXPECT_EQ(mimeapps::FirstEntry(" a.desktop ;"), "a.desktop");
    EXPECT_EQ(mimeapps::FirstEntry(""), "");
}

// The line goes together with its line break, and the rest keeps its bytes, CRLF included. A line
// that names another program first stays, even if orvo.desktop follows in the list. The same entry
// under another group stays too.
TEST(MimeApps, RemoveDefaultTakesOnlyItsOwnLine) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        bool removed;
    } cases[] = {
        {"ours", "# keep\n[Default Applications]\naudio/ogg=x.desktop\naudio/mpeg=orvo.desktop;\n\n[Other]\nk=v\n",
         "# keep\n[Default Applications]\naudio/ogg=x.desktop\n\n[Other]\nk=v\n", true},
        {"crlf kept", "[Default Applications]\r\naudio/mpeg=orvo.desktop\r\naudio/ogg=x.desktop\r\n",
         "[Default Applications]\r\naudio/ogg=x.desktop\r\n", true},
        {"last line without break", "[Default Applications]\naudio/ogg=x.desktop\naudio/mpeg=orvo.desktop",
         "[Default Applications]\naudio/ogg=x.desktop\n", true},
        {"another program's", "[Default Applications]\naudio/mpeg=other.desktop;orvo.desktop;\n",
         "[Default Applications]\naudio/mpeg=other.desktop;orvo.desktop;\n", false},
        {"ours in another group", "[Added Associations]\naudio/mpeg=orvo.desktop;\n",
         "[Added Associations]\naudio/mpeg=orvo.desktop;\n", false},
        {"no line", "[Default Applications]\n", "[Default Applications]\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.before;
        EXPECT_EQ(mimeapps::RemoveDefault(&text, "audio/mpeg", "orvo.desktop"), c.removed);
        // The text is compared for the false rows as well, since a refused removal must leave it
        // untouched.
        EXPECT_EQ(text, c.after);
    }
}

// An existing line is replaced in place and keeps its kind of line break. A new line goes after
// the last entry of the group, ahead of the blank line that separates the next group.
TEST(MimeApps, SetDefaultReplacesOrAddsOneLine) {
    struct Case {
        const char* name;
        const char* before;
        // If the text ends without a break, the added line gets one before it and none after it. A
        // missing group is appended after a blank line, but an empty file starts directly with the
        // header.
        const char* after;
    } cases[] = {
        {"replaced", "# c\n[Default Applications]\naudio/mpeg=orvo.desktop\naudio/ogg=o.desktop\n",
         "# c\n[Default Applications]\naudio/mpeg=a.desktop;b.desktop;\naudio/ogg=o.desktop\n"},
        {"replaced, crlf", "[Default Applications]\r\naudio/mpeg=orvo.desktop\r\n",
         "[Default Applications]\r\naudio/mpeg=a.desktop;b.desktop;\r\n"},
        {"added to the group", "[Default Applications]\naudio/ogg=o.desktop\n\n[Added Associations]\nx=y\n",
         "[Default Applications]\naudio/ogg=o.desktop\naudio/mpeg=a.desktop;b.desktop;\n\n[Added Associations]\nx=y\n"},
        {"added at the end without break", "[Default Applications]\naudio/ogg=o.desktop",
         "[Default Applications]\naudio/ogg=o.desktop\naudio/mpeg=a.desktop;b.desktop;"},
        {"group added", "[Added Associations]\nx=y",
         "[Added Associations]\nx=y\n\n[Default Applications]\naudio/mpeg=a.desktop;b.desktop;\n"},
        {"empty file", "", "[Default Applications]\naudio/mpeg=a.desktop;b.desktop;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.before;
        // The value is written as given, so a whole list with its closing semicolon can be stored.
        mimeapps::SetDefault(&text, "audio/mpeg", "a.desktop;b.desktop;");
        EXPECT_EQ(text, c.after);
    }
}

}  // namespace
