/*
 * Sets a slider from code and calls its handler directly with the thumb-track event a drag would
 * send, carrying the value the slider actually took.
 */
#include "app/slider_scroll.h"

#include "app/frame.h"

#include <wx/slider.h>

void scroll_slider(MyFrame& frame, wxSlider* slider, int id, int position,
                   void (MyFrame::*handler)(wxScrollEvent&))
{
    slider->SetValue(position);
    // The event carries the slider's value after SetValue rather than position, so a position
    // outside the range arrives as the value the slider kept.
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, id, slider->GetValue());
    event.SetEventObject(slider);
    (frame.*handler)(event);
}
