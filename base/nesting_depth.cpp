/*
 * Measures nesting in one forward scan with a counter instead of recursion, so its own stack use
 * does not grow with the input. The XML scan jumps from "<" to "<" and lets the helpers skip whole
 * constructs; the JSON scan walks single characters and tracks whether it is inside a string.
 * Neither checks that the text is well formed, and both stop at the first level beyond the limit.
 */
#include "base/nesting_depth.h"

namespace netbase {

namespace {

// The position just past `end` found from `from`, or the text's size.
size_t After(std::string_view text, size_t from, std::string_view end) {
    // Without a terminator the rest of the text is swallowed, which ends the caller's loop.
    const size_t found = text.find(end, from);
    return found == std::string_view::npos ? text.size() : found + end.size();
}

// The position just past the ">" that ends a tag begun at `from`, quoted
// attribute values passed over; sets `self_closing` for "/>".
size_t PastTag(std::string_view text, size_t from, bool* self_closing) {
    // Holds the quote character that is open, since the other kind may appear inside the value, as
    // in a="it's > b".
    char quote = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            *self_closing = i > from && text[i - 1] == '/';
            return i + 1;
        }
    }
    *self_closing = false;
    return text.size();
}

// A declaration ("<!DOCTYPE ...>"), whose internal subset in brackets may
// hold ">" of its own.
size_t PastDeclaration(std::string_view text, size_t from) {
    // In "<!DOCTYPE a [<!ENTITY b 'c'>]>" the first ">" is met with brackets at 1 and passed over;
    // the last one ends the declaration.
    int brackets = 0;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '[') ++brackets;
        else if (text[i] == ']' && brackets > 0) --brackets;
        else if (text[i] == '>' && brackets == 0) return i + 1;
    }
    return text.size();
}

}  // namespace

bool XmlNestsWithin(std::string_view text, int limit) {
    int depth = 0;
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        // The longer prefixes come first, because "<!" would match comments and CDATA sections
        // too.
        if (rest.starts_with("<!--")) {
            i = After(text, i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = After(text, i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = After(text, i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            i = PastDeclaration(text, i + 2);
        } else if (rest.starts_with("</")) {
            if (depth > 0) --depth;
            i = After(text, i + 2, ">");
        } else {
            // Tested before the tag is known to close itself, so an empty element counts at its
            // own level: "<a><b/></a>" fails with limit 1.
            if (depth + 1 > limit) return false;
            bool self_closing = false;
            i = PastTag(text, i + 1, &self_closing);
            if (!self_closing) ++depth;
        }
    }
    return true;
}

bool JsonNestsWithin(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // With limit 2, "[[[" fails at its third bracket.
            if (++depth > limit) return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace netbase
