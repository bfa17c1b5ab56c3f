// The application object: creates the main window and owns the two idle handlers.
#pragma once

#include "app/main_window.h"

#include <wx/app.h>

class MyApp : public wxApp {
public:
    MyApp();
    bool OnInit() override;
    // One registration iteration or batch step per idle event while a run is active.
    virtual void OnIdle(wxIdleEvent& event);
    // Starts the command-line batch once the view has finished its OpenGL set-up.
    virtual void OnStartupIdle(wxIdleEvent& event);

    // Binds OnIdle to the idle event; binding when it is bound already changes nothing, so
    // a second press of "Start" never runs two iterations per idle event.
    void bind_run_idle();
    // Removes the binding of OnIdle, if any.
    void unbind_run_idle();

    // An exception that left an event handler, or the run's idle step (whose exceptions the
    // toolkit hands to OnUnhandledException alone). Memory that could not be had ends the action
    // that asked for it (a batch's job fails with it) and the program goes on; any other
    // exception ends the program as OnUnhandledException does.
    bool OnExceptionInMainLoop() override;
    // An exception that nothing handled: standard error says what it was, a batch's log names
    // its job as failed, and the program ends with exit_unexpected_error.
    void OnUnhandledException() override;

    wxDECLARE_DYNAMIC_CLASS(MyApp);
};

wxDECLARE_APP(MyApp);
