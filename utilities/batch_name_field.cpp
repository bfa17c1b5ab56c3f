/*
 * Turns a file name into the text of a batch-file field, or says why it cannot become one.
 * batch_name_field rejects separators and line breaks first, then quotes a name the reader would
 * split, trim or misread, using double quotes unless the name holds one. shown_file_name makes
 * tabs and line ends visible in messages.
 */
#include "utilities/batch_name_field.h"

namespace {

// Characters the reader trims from the start of a field.
bool trimmed_at_start(char c) { return c == ' ' || c == '\v' || c == '\f'; }

} // namespace

BatchNameField batch_name_field(const std::string& name)
{
    if (name.empty())
        return {"", "it is empty"};
    if (name.find(',') != std::string::npos)
        return {"", "it holds a comma, which a batch file reads as a separator"};
    if (name.find('\t') != std::string::npos)
        return {"", "it holds a tab, which a batch file reads as a separator"};
    if (name.find_first_of("\n\r") != std::string::npos)
        return {"", "it holds a line break, which ends a line of a batch file"};
    // Only the first character is tested for trimming, quotes and '#', while a blank anywhere
    // needs quotes; name.front() is reached only after the empty case returned. Example: my
    // bone.ply becomes "my bone.ply".
    const bool needs_quotes = name.find(' ') != std::string::npos ||
                              trimmed_at_start(name.front()) || name.front() == '"' ||
                              name.front() == '\'' || name.front() == '#';
    if (!needs_quotes)
        return {name, ""};
    if (name.front() == '"')
        return {"", "it begins with a double quote, which a batch file reads as a quote"};
    if (name.find('"') == std::string::npos)
        return {"\"" + name + "\"", ""};
    if (name.find('\'') == std::string::npos)
        return {"'" + name + "'", ""};
    return {"", "it holds both quote characters and needs quoting"};
}

std::string shown_file_name(const std::string& name)
{
    std::string shown;
    for (const char c : name) {
        if (c == '\t')
            shown += "\\t";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else
            shown += c;
    }
    return shown;
}
