// Process entry: the toolkit creates MyApp and runs its event loop.
#include "surface/pair_read_ahead.h"
#include "utilities/batch_outcome.h"

#include <wx/app.h>

int main(int argc, char** argv)
{
    const int status = wxEntry(argc, argv);
    // A command-line batch's first pair may still be being read ahead (MyApp::OnInit).
    finish_reading_ahead();
    // The toolkit's -1: it could not start (no display, say). Every other way out of the
    // program sets its own status.
    return status < 0 ? exit_toolkit_not_started : status;
}
