// A line of a batch log as the batch run writes it: the time of day in the log's time-stamp
// format, ": ", then the message ("02:49:30: Registration file saved").
#pragma once

#include <string>
#include <vector>

// The message with the present time put before it.
std::string batch_log_line(const std::string& message);

// Appends the messages, one time-stamped line each, to the log beside the batch file
// (batch_log_path). False when the log cannot be opened or a line not written.
bool append_to_batch_log(const std::string& batch_path, const std::vector<std::string>& messages);
