/*
 * next hands out one token per call. It skips separators, stops at '#', and returns each bracket
 * or brace as a one-character token. A word runs until a separator, bracket, '#' or quote, and
 * strings go through take_string. A string still open at line end leaves in_string_ set. A
 * tokenizer built for the next line with that flag first returns the rest of the string, up to its
 * closing quote.
 */
#include "surface/vrml_tokens.h"

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

bool ends_word(char c)
{
    // A quote or '#' right after a word ends it, so a"b" gives the word a and then the string b.
    return is_separator(c) || c == '[' || c == ']' || c == '{' || c == '}' || c == '#' || c == '"';
}

// The end of the string that starts at `from` (the closing quote), or npos when the line ends
// first; a backslash escapes the character after it.
std::size_t string_end(std::string_view line, std::size_t from)
{
    for (std::size_t i = from; i < line.size(); ++i) {
        // The character after a backslash is skipped, so an escaped quote does not close the
        // string. A backslash at the very end leaves the string open.
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '"')
            return i;
    }
    return std::string_view::npos;
}

} // namespace

void VrmlLineTokens::take_string(std::size_t from, VrmlToken& token)
{
    const std::size_t end = string_end(line_, from);
    // The flag is recomputed for each string. A continued string that closes on this line clears
    // it; one that does not keep it set for the next line.
    in_string_ = end == std::string_view::npos;
    const std::size_t stop = in_string_ ? line_.size() : end;
    token = {VrmlTokenKind::string, line_.substr(from, stop - from)};
    // Scanning resumes just past the closing quote.
    at_ = in_string_ ? line_.size() : end + 1;
}

bool VrmlLineTokens::next(VrmlToken& token)
{
    // This is true only on the first call for a line begun inside a string. That call returns the
    // part up to the closing quote, which may be empty.
    if (continued_) {
        continued_ = false;
        take_string(0, token);
        return true;
    }
    while (at_ < line_.size()) {
        const char c = line_[at_];
        if (is_separator(c)) {
            ++at_;
        } else if (c == '#') {
            at_ = line_.size();
            return false;
        } else if (c == '"') {
            take_string(at_ + 1, token);
            return true;
        } else if (c == '[' || c == ']' || c == '{' || c == '}') {
            const VrmlTokenKind kind = c == '['   ? VrmlTokenKind::open_bracket
                                       : c == ']' ? VrmlTokenKind::close_bracket
                                       : c == '{' ? VrmlTokenKind::open_brace
                                                  : VrmlTokenKind::close_brace;
            token = {kind, line_.substr(at_, 1)};
            ++at_;
            return true;
        } else {
            std::size_t end = at_;
            while (end < line_.size() && !ends_word(line_[end]))
                ++end;
            token = {VrmlTokenKind::word, line_.substr(at_, end - at_)};
            at_ = end;
            return true;
        }
    }
    return false;
}
