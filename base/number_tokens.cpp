/*
 * Splits a line into blank-separated tokens and converts each whole token through a
 * null-terminated copy, rejecting empty tokens, trailing characters and overflow; next_token
 * consumes the caller's view, so repeated calls walk the line.
 */
#include "base/number_tokens.h"

#include "base/c_locale.h"
#include "base/coordinate_range.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// A token as a null-terminated string, for the C conversions.
class TokenText {
public:
    explicit TokenText(std::string_view token)
    {
        // Tokens under 64 characters go into small_ without allocating, longer ones into large_,
        // so an empty large_ means small_ holds the text.
        if (token.size() < sizeof small_) {
            token.copy(small_, token.size());
            small_[token.size()] = '\0';
        } else {
            large_.assign(token);
        }
    }
    const char* c_str() const { return large_.empty() ? small_ : large_.c_str(); }

private:
    char small_[64];
    std::string large_;
};

} // namespace

std::string next_token(std::string_view& text)
{
    // For "  12 34" start is 2, the token is "12" and text is left as "34"; with no blank after
    // the token, text ends up empty.
    const std::size_t start = text.find_first_not_of(" \t\n\r\v\f");
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(start);
    const std::size_t blank = text.find(' ');
    std::string token(text.substr(0, blank));
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    return token;
}

bool convert_real(std::string_view token, double& value)
{
    const TokenText text(token);
    const char* end = nullptr;
    double parsed = 0.0;
    // Cleared first so that an ERANGE left by an earlier call is not read as this token's
    // overflow.
    errno = 0;
    if (token.empty() || !parse_double(text.c_str(), parsed, &end) || *end != '\0')
        return false;
    // An overflow comes back as an infinity that the text did not spell.
    if (std::isinf(parsed) && errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

bool convert_coordinate(std::string_view token, double& value)
{
    double parsed = 0.0;
    if (!convert_real(token, parsed) || !is_usable_coordinate(parsed))
        return false;
    value = parsed;
    return true;
}

bool convert_integer(std::string_view token, long long& value)
{
    // Checked before strtoll, which would read "" as 0 with end already at the terminator and so
    // pass the test below.
    if (token.empty())
        return false;
    const TokenText text(token);
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE)
        return false;
    value = parsed;
    return true;
}
