// The one main window and the one view, for code that reaches them without the application
// object. Set once at start-up (by the application and the frame), never cleared; defined with
// the application object in app.cpp.
#pragma once

class MyFrame;
class MyGLCanvas;

extern MyFrame* main_frame;
extern MyGLCanvas* main_canvas;
