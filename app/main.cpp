// Process entry: the toolkit creates MyApp and runs its event loop.
#include "app/display_check.h"
#include "surface/pair_read_ahead.h"

#include <wx/app.h>

int main(int argc, char** argv)
{
    // Without a display the toolkit cannot start; it would end the process with a status of
    // its own. The probe's connection stays open until the program ends.
    const DisplayProbe display;
    if (!display.is_reachable())
        return refuse_without_display(argc, argv);
    const int status = wxEntry(argc, argv);
    // A command-line batch's first pair may still be being read ahead (MyApp::OnInit).
    finish_reading_ahead();
    // The toolkit did not start after all (the display went away, or refused the window): the
    // same end as without one, rather than the toolkit's -1.
    if (status < 0)
        return refuse_without_display(argc, argv);
    return status;
}
