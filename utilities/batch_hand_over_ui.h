// The hand-over at the end of a run: the next job of a batch, or the end of the run.
#pragma once

class MyFrame;

// What follows the end of a run: the next job of a batch, the end of a command-line batch (the
// window closes) or the released "Start" toggle. True when the next job was started: its
// preparation has painted the view (or left the paint due, for the next step to wait for).
bool go_on_after_run(MyFrame& frame, bool command_line_batch);
