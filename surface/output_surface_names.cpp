/*
 * Recognises the file names of the surfaces the program writes, so that partner searches and batch
 * listings can skip them. It strips repeated re-saved endings from a stem and builds the note that
 * lists such files when they were the only candidates.
 */
#include "surface/output_surface_names.h"

#include "base/ends_with.h"
#include "registration/registration_type.h"

#include <cctype>

namespace {

// Whether text[from, to) is an integer as "%d" writes it: an optional minus, then digits.
bool is_integer(const std::string& text, std::size_t from, std::size_t to)
{
    // A lone "-" leaves from equal to to, so the check below rejects it.
    if (from < to && text[from] == '-')
        ++from;
    if (from >= to)
        return false;
    for (std::size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// "-ssm_<mode>_<component>.ply" at the end.
bool is_shape_model_surface(const std::string& name)
{
    if (!ends_with(name, ".ply"))
        return false;
    const std::size_t end = name.size() - 4;
    const std::size_t start = name.rfind("-ssm_");
    if (start == std::string::npos)
        return false;
    const std::size_t numbers = start + 5;
    // The search starts one past numbers, so the mode is never empty. For "a-ssm_2_-1.ply",
    // numbers is 6, join is 7 and end is 10, giving "2" and "-1".
    const std::size_t join = name.find('_', numbers + 1);
    return join != std::string::npos && join < end && is_integer(name, numbers, join) &&
           is_integer(name, join + 1, end);
}

} // namespace

std::string without_resaved_ending(const std::string& stem)
{
    std::string ending = resaved_surface_ending;
    // Dropping four characters leaves "-resaved".
    ending.erase(ending.size() - 4); // without ".ply"
    std::string original = stem;
    // A name that is nothing but the ending keeps it (in a path too).
    while (ends_with(original, ending) && original.size() > ending.size() &&
           original[original.size() - ending.size() - 1] != '/')
        original.erase(original.size() - ending.size());
    return original;
}

bool is_output_surface_name(const std::string& file_name)
{
    if (ends_with(file_name, resaved_surface_ending) ||
        ends_with(file_name, mapped_landmarks_ending) || is_shape_model_surface(file_name))
        return true;
    for (const char* suffix : registration_type_suffixes)
        if (ends_with(file_name, std::string(suffix) + ".ply"))
            return true;
    return false;
}

std::string only_outputs_note(const std::vector<std::string>& file_names)
{
    constexpr std::size_t named = 3;
    std::string list;
    for (std::size_t i = 0; i < file_names.size() && i < named; ++i)
        list += (i == 0 ? "" : ", ") + file_names[i];
    // With five names this gives "a, b, c and 2 more".
    if (file_names.size() > named)
        list += " and " + std::to_string(file_names.size() - named) + " more";
    return "only the program's own outputs (" + list + ")";
}
