#ifndef WINDOW_WINDOW_EVENT_WAIT_H_
#define WINDOW_WINDOW_EVENT_WAIT_H_

// Waits `timeoutMilliseconds`, or less when `wakeFd` (an eventfd, or -1) is written, then
// dispatches the window events that arrived through the window library (glfwPollEvents), so that
// callbacks run on the calling thread; and puts the window system's error handler back
// (window_system_watch.h). Main thread.
//
// This replaces glfwWaitEventsTimeout, which also returns as soon as the X connection is
// readable: that connection is shared with the render thread's OpenGL and window queries, and the
// library's wait spins on their replies until the render thread has read them. In an idle window
// that spinning cost more CPU time than drawing the frames. Here an event waits at most the
// timeout before it is handled, and a posted call or a close request not at all.
void WaitWindowEvents(int timeoutMilliseconds, int wakeFd);

#endif  // WINDOW_WINDOW_EVENT_WAIT_H_
