// A library in libedit's place that holds only the first KEPT of the functions the line
// editor looks for, in the order it looks for them (src/line_editor.cc): each such library
// is one that the editor must find wanting, and then read the terminal plainly. None of the
// functions is ever called.
extern "C" {
#if KEPT > 0
void el_init_fd() {}
#endif
#if KEPT > 1
void el_end() {}
#endif
#if KEPT > 2
void el_wset() {}
#endif
#if KEPT > 3
void el_wget() {}
#endif
#if KEPT > 4
void el_wgets() {}
#endif
#if KEPT > 5
void el_resize() {}
#endif
#if KEPT > 6
void history_winit() {}
#endif
#if KEPT > 7
void history_wend() {}
#endif
}
