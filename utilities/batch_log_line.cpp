#include "utilities/batch_log_line.h"

#include "utilities/batch_file.h"

#include <wx/datetime.h>
#include <wx/log.h>

#include <cstdio>

std::string batch_log_line(const std::string& message)
{
    // The format the toolkit's log, which writes the lines of a running batch, stamps them with.
    const wxString stamp = wxDateTime::Now().Format(wxLog::GetTimestamp());
    return std::string(stamp.utf8_str().data()) + ": " + message;
}

bool append_to_batch_log(const std::string& batch_path, const std::vector<std::string>& messages)
{
    std::FILE* log = std::fopen(batch_log_path(batch_path).c_str(), "a");
    if (log == nullptr)
        return false;
    bool written = true;
    for (const std::string& message : messages)
        written = std::fprintf(log, "%s\n", batch_log_line(message).c_str()) >= 0 && written;
    return std::fclose(log) == 0 && written;
}
