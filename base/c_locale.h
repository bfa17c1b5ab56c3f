// Number text that does not depend on the user's locale: files and messages always use a
// decimal point, whatever LC_NUMERIC the toolkit or the environment chose.
#pragma once

#include <string>

// printf into a string under the "C" locale.
std::string c_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The decimal number at the start of text (after leading white space), as strtod reads it under
// the "C" locale: a sign, digits with at most one decimal point, an exponent; or "inf",
// "infinity" or "nan" in any case, left for the callers to refuse as not finite. Nothing else
// strtod would take: no hexadecimal number ("0x1p3" reads as the 0 before the "x"), no
// "nan(...)". Returns false when no number starts at text; end (when given) receives the first
// character after the number.
bool parse_double(const char* text, double& value, const char** end = nullptr);

// Switches the calling thread to the "C" locale for its lifetime (for sscanf-style parsing).
class CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    void* previous_;
};
