#include "utilities/batch_hand_over_ui.h"

#include "app/frame.h"

bool go_on_after_run(MyFrame& frame, bool command_line_batch)
{
    if (frame.batch_running)
        frame.end_batch_job();
    if (frame.batch_running && frame.batch_job_index < frame.batch_job_count - 1) {
        ++frame.batch_job_index;
        frame.start_next_batch_job();
        return true;
    }
    // A close the user cancels (the quit question after an interactive run) releases "Start"
    // as without a batch file; the run would otherwise end again, and ask again, at every step.
    if (!command_line_batch || !frame.Close(false))
        frame.press_start(false);
    return false;
}
