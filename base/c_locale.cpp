/*
 * Formats and parses numbers in the C locale, whatever locale the process has set. CLocaleScope
 * switches the calling thread to one shared C locale object and back again. c_format formats
 * inside such a scope. parse_double finds the extent of a decimal number by itself and converts
 * only that text with strtod_l.
 */
#include "base/c_locale.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

locale_t c_locale()
{
    // Created once, on first use, and shared by every scope and conversion.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

} // namespace

// uselocale changes only the calling thread. The destructor restores the previous locale, so
// scopes nest.
CLocaleScope::CLocaleScope() : previous_(uselocale(c_locale())) {}

CLocaleScope::~CLocaleScope() { uselocale(static_cast<locale_t>(previous_)); }

std::string c_format(const char* format, ...)
{
    CLocaleScope scope;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, on a copy, because a va_list cannot be reused once consumed.
    // An error or empty output leaves the result empty.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether text starts with word, in any case (word in lower case).
bool starts_with_word(const char* text, const char* word)
{
    for (; *word != '\0'; ++text, ++word)
        if (*text == '\0' || (*text | 0x20) != *word)
            return false;
    return true;
}

std::size_t digit_count(const char* text)
{
    std::size_t n = 0;
    while (is_digit(text[n]))
        ++n;
    return n;
}

// The length of the decimal number (or spelled-out infinity or not-a-number) that text starts
// with; 0 when there is none.
std::size_t decimal_length(const char* text)
{
    std::size_t at = (*text == '+' || *text == '-') ? 1 : 0;
    // "infinity" is tried before "inf", so "Infinity" takes 8 characters, not 3.
    for (const char* word : {"infinity", "inf", "nan"})
        if (starts_with_word(text + at, word))
            return at + std::strlen(word);
    const std::size_t whole = digit_count(text + at);
    at += whole;
    std::size_t fraction = 0;
    // "5." has length 2 and ".5" has length 2, but "." alone is no number.
    if (text[at] == '.') {
        fraction = digit_count(text + at + 1);
        if (whole + fraction > 0)
            at += 1 + fraction;
    }
    if (whole + fraction == 0)
        return 0;
    // An exponent counts only when digits follow: "1e" has length 1 and "1e+5" has length 4.
    if (text[at] == 'e' || text[at] == 'E') {
        const std::size_t sign = (text[at + 1] == '+' || text[at + 1] == '-') ? 1 : 0;
        const std::size_t exponent = digit_count(text + at + 1 + sign);
        if (exponent > 0)
            at += 1 + sign + exponent;
    }
    return at;
}

} // namespace

bool parse_double(const char* text, double& value, const char** end)
{
    const char* start = text;
    while (is_space(*start))
        ++start;
    const std::size_t length = decimal_length(start);
    if (end != nullptr)
        *end = length == 0 ? text : start + length;
    if (length == 0)
        return false;
    // Converted on its own, so that what follows (an "x" after a 0) cannot make strtod read
    // another kind of number.
    const std::string number(start, length);
    value = strtod_l(number.c_str(), nullptr, c_locale());
    return true;
}
