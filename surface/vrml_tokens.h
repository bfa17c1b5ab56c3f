// The tokens of VRML text, line by line: words (names, keywords and numbers), the brackets
// "[" "]" and braces "{" "}", and quoted strings. Blanks, tabs, carriage returns and commas
// separate tokens; "#" outside a string starts a comment that runs to the end of the line. A
// string may run on over several lines.
#pragma once

#include <cstddef>
#include <string_view>

enum class VrmlTokenKind { word, string, open_bracket, close_bracket, open_brace, close_brace };

struct VrmlToken {
    VrmlTokenKind kind = VrmlTokenKind::word;
    std::string_view text; // the word, or the string without its quotes; views the line
};

// The tokens of one line, taken one at a time, so that a line of any length is read without a
// list of its tokens. A copy goes on from where the original stands without moving it.
class VrmlLineTokens {
public:
    // in_string says whether the line begins inside a string left open by the line before.
    VrmlLineTokens(std::string_view line, bool in_string)
        : line_(line), in_string_(in_string), continued_(in_string)
    {
    }

    // The next token of the line; false at its end (or its comment). The part of a string on
    // each line is a token of its own.
    bool next(VrmlToken& token);

    // Whether the line read so far leaves a string open for the next line.
    bool in_string() const { return in_string_; }

private:
    void take_string(std::size_t from, VrmlToken& token);

    std::string_view line_;
    std::size_t at_ = 0;
    bool in_string_;
    bool continued_; // the string left open before still has its part on this line to give
};
