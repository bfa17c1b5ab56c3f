#include "app/app.h"

#include "app/assert_output.h"
#include "app/display_check.h"
#include "app/frame.h"
#include "view/gl_canvas.h"

#include "surface/pair_read_ahead.h"
#include "base/status_log.h"
#include "utilities/batch_outcome.h"

#include <wx/msgdlg.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

// The toolkit's own application macro also checks at start-up that the program and the library
// were built with the same options.
wxIMPLEMENT_APP_NO_MAIN(MyApp);
wxIMPLEMENT_DYNAMIC_CLASS(MyApp, wxApp);

namespace {

// What the exception being handled says of itself.
std::string exception_text()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an exception of unknown type";
    }
}

// True when the exception being handled says that memory could not be had: std::bad_alloc,
// or std::length_error for a size that no allocation holds.
bool is_out_of_memory()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::length_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

MyFrame* main_frame = nullptr;
MyGLCanvas* main_canvas = nullptr;

namespace {

// Ends the program where the view can never draw: the main window is built around it. A
// command-line batch says why on standard error and in its batch log; the window's user also
// gets a message box, which nobody has to answer in a batch.
[[noreturn]] void end_without_opengl(const std::string& cause, const wxCmdLineArgsArray& argv,
                                     int argc)
{
    const std::string batch_file = argc == 2 ? argv[1].utf8_string() : std::string();
    const char* batch = argc == 2 ? batch_file.c_str() : nullptr;
    const std::string message = no_opengl_message(cause, batch);
    refuse_batch_start(batch, message);
    if (batch == nullptr)
        wxMessageBox(wxString::FromUTF8(message), "Kelvorand", wxOK | wxICON_ERROR);
    if (main_frame != nullptr)
        main_frame->Destroy();
    finish_reading_ahead();
    std::exit(exit_batch_not_started);
}

} // namespace

MyApp::MyApp() { wxSetAssertHandler(write_assert_to_stderr); }

bool MyApp::OnInit()
{
    // GTK has set the locale from the environment by now; number text keeps its decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // An X screen of 8-bit colour offers no OpenGL visual: no view, and so no window, can be
    // made on it, and a batch would wait for its set-up for ever.
    if (!MyGLCanvas::display_supported())
        end_without_opengl("no OpenGL visual", argv, argc);
    // The first pair of a command-line batch is read while the window is built. Not before:
    // the locale is settled now, and nothing changes it beside the reading.
    if (argc == 2)
        start_reading_ahead(argv[1].utf8_string());

    auto* frame = new MyFrame(nullptr, "Kelvorand: bone registration and mapping",
                              wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE);
    main_frame = frame;
    frame->Show(true);
    SetTopWindow(frame);
    if (argc == 2)
        Bind(wxEVT_IDLE, &MyApp::OnStartupIdle, this);
    return true;
}

void MyApp::OnStartupIdle(wxIdleEvent&)
{
    // Until the view is ready, or known never to be, each paint or the wait's time-out wakes
    // this handler up again.
    if (!main_canvas->finish_gl_set_up())
        return;
    Unbind(wxEVT_IDLE, &MyApp::OnStartupIdle, this);
    if (!main_canvas->gl_failure().empty())
        end_without_opengl(main_canvas->gl_failure(), argv, argc);
    const wxString batch_file = argv[1];
    std::string refusal;
    try {
        refusal = parse_batch_file(*main_frame, batch_file);
    } catch (...) {
        if (!is_out_of_memory())
            throw;
        refusal = "Out of memory while reading batch file";
    }
    if (refusal.empty())
        return;
    // Nobody may be watching the window of a command-line batch: it ends, saying why.
    std::fprintf(stderr, "%s: %s\n", refusal.c_str(), batch_file.utf8_str().data());
    main_frame->Destroy();
    finish_reading_ahead();
    std::exit(exit_batch_not_started);
}

void MyApp::bind_run_idle()
{
    Unbind(wxEVT_IDLE, &MyApp::OnIdle, this);
    Bind(wxEVT_IDLE, &MyApp::OnIdle, this);
}

void MyApp::unbind_run_idle() { Unbind(wxEVT_IDLE, &MyApp::OnIdle, this); }

bool MyApp::OnExceptionInMainLoop()
{
    if (!is_out_of_memory()) {
        OnUnhandledException();
        return false; // not reached: the handler ends the program
    }
    // The job steps catch their own; this is what an event handler asked for beside them.
    if (main_frame != nullptr && main_frame->batch_running)
        note_out_of_memory(main_frame->batch_outcome, "handling an event");
    else
        log_status("Out of memory: the last action did not complete");
    return true;
}

void MyApp::OnUnhandledException()
{
    const std::string what = exception_text();
    std::fprintf(stderr, "Unexpected error: %s; the program ends\n", what.c_str());
    if (main_frame != nullptr && main_frame->batch_running) {
        note_job_failure(main_frame->batch_outcome, "unexpected error: " + what);
        main_frame->end_batch_job();
    }
    finish_reading_ahead();
    std::exit(exit_unexpected_error);
}
