// Watching the display for windows brought to the front: without a window manager only the
// programs themselves raise their windows.
#pragma once

#include <memory>

// Follows the stacking of the display's top-level windows from the moment it is made. Each
// call of count() reads the events that arrived since and returns how many times a shown
// window that was not the front one came to the front. Opening a new window is no raise.
class WindowRaises {
public:
    WindowRaises();
    ~WindowRaises();
    WindowRaises(const WindowRaises&) = delete;
    WindowRaises& operator=(const WindowRaises&) = delete;

    // False when the display could not be opened.
    bool watching() const;
    int count();

private:
    struct State;
    std::unique_ptr<State> state;
};

// Moves the pointer to the middle of the screen. False when the display could not be opened.
bool park_pointer_in_the_middle();
