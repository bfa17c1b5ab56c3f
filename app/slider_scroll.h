// Moving a slider as a user's drag moves it: the toolkit sends no event when code sets a value,
// so the handler is handed the event itself.
#pragma once

#include <wx/event.h>

class MyFrame;
class wxSlider;

// Sets slider to position and hands handler the thumb-track event (control id) a user's drag
// would send.
void scroll_slider(MyFrame& frame, wxSlider* slider, int id, int position,
                   void (MyFrame::*handler)(wxScrollEvent&));
