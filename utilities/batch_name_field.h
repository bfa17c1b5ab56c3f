// How a file name is written as a field of a batch file, so that the batch reader takes it back
// whole, and why some names cannot be written at all.
#pragma once

#include <string>

struct BatchNameField {
    std::string text;   // the field: the name, quoted where the reader needs it
    std::string reason; // empty when the name can be written; else why it cannot
};

// The reader turns every comma and tab into a blank, quoted or not, and a line break ends the
// line: a name holding one cannot be written. A name with a blank, or one that the reader would
// trim or take for a quote or a comment, is enclosed in double quotes, or in single quotes when
// it holds a double quote. A name that begins with a double quote, or holds both quotes and
// needs quoting, cannot be written either.
BatchNameField batch_name_field(const std::string& name);

// The name as a line of text can show it: tabs, line ends and carriage returns as \t, \n, \r.
std::string shown_file_name(const std::string& name);
