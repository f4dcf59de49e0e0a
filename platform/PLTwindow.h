// PLTwindow.h - hidden windows and their per-thread message queues.
//
// A window is a handle in a process-wide table that names the thread that created it and the
// procedure of its class. Messages posted to a window from any thread wait in that thread's queue
// until the thread takes them with PLTgetMessage and hands them to the procedure with
// PLTdispatchMessage. A message sent from another thread is run by the owning thread the next time
// it takes messages (or waits in a send of its own), and the sender waits until it has been
// handled; sent on the owning thread, it calls the procedure at once. Windows are never shown:
// they exist only to carry messages between threads.
//
// Failing calls return 0 or false (-1 for PLTgetMessage) with the calling thread's last error set
// (PLTerror.h): PLT_ERROR_INVALID_WINDOW_HANDLE (1400) for a window that does not exist,
// PLT_ERROR_CLASS_ALREADY_EXISTS (1410) for a second registration of a class name,
// PLT_ERROR_ACCESS_DENIED (5) for destroying another thread's window, and 0 when a queue is full.
#pragma once

#include <cstdint>

/// Message numbers the layer itself gives a meaning.
enum : uint32_t {
    PLT_WM_NULL = 0x0000,      ///< does nothing; wakes a queue
    PLT_WM_QUIT = 0x0012,      ///< taken from the queue, it makes PLTgetMessage return 0
    PLT_WM_NCDESTROY = 0x0082, ///< the last message of a window, sent while it is being destroyed
    PLT_WM_TIMER = 0x0113,     ///< a timer of PLTsetTimer is due: first word its id
    PLT_WM_USER = 0x0400,      ///< the first number free for the application's own messages
};

/// Messages a queue holds at most; a post to a full queue fails with last error 0.
constexpr uint32_t PLT_MESSAGE_QUEUE_LIMIT = 10000;

/// A queued message: the window it is for, its number and its two words.
struct PLTmessage {
    uint32_t window = 0;
    uint32_t message = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
};

/// The procedure of a window class; it runs on the window's thread, and what it returns is the
/// result of a sent message. It should not throw: an exception passes through the layer (which
/// stays consistent) to whoever took or sent the message.
typedef uint32_t (*PLTwindowProcedure)(uint32_t window, uint32_t message, uint32_t word1, uint32_t word2);

/// Registers a window class for the whole process. Fails with 1410 when the name is registered.
bool PLTregisterWindowClass(const char* className, PLTwindowProcedure procedure);

/// Removes a window class; fails while a window of the class exists or when there is no such class.
bool PLTunregisterWindowClass(const char* className);

/// Creates a window of the class, owned by the calling thread; 0 on failure (an unknown class).
uint32_t PLTcreateWindow(const char* className);

/// Destroys a window of the calling thread: sends it PLT_WM_NCDESTROY, then removes it and drops the
/// messages still queued for it (a thread waiting in a send to it gets a failure). Fails with 1400
/// for a window that does not exist and with 5 for another thread's window.
bool PLTdestroyWindow(uint32_t window);

/// True while the window exists.
bool PLTisWindow(uint32_t window);

/// The id (as PLTgetCurrentThreadId gives it) of the thread that owns the window; 0 with 1400 when
/// the window does not exist.
uint32_t PLTgetWindowThreadId(uint32_t window);

/// Queues the message for the window and returns at once; any thread. Fails with 1400 when the
/// window does not exist, with 0 when its queue holds PLT_MESSAGE_QUEUE_LIMIT messages.
bool PLTpostMessage(uint32_t window, uint32_t message, uint32_t word1, uint32_t word2);

/// Sets a timer of the window: once the milliseconds have passed, PLT_WM_TIMER (first word: the
/// id) is queued for the window, once; the window's thread checks its timers after each wait.
/// Setting a timer again under the same window and id replaces its deadline. Any thread. Fails with
/// 1400 when the window does not exist. The window's timers go with it.
bool PLTsetTimer(uint32_t window, uint32_t id, uint32_t milliseconds);

/// Removes a timer that has not fired. Fails with 1400 when the window does not exist, with 2 when
/// no such timer is set.
bool PLTkillTimer(uint32_t window, uint32_t id);

/// Has the window's thread run its procedure on the message and stores what it returned in
/// *result (which may be null); any thread, blocking until the message has been handled. While it
/// waits, the calling thread still handles messages sent to its own windows, so two threads that
/// send to each other do not lock up. Fails with 1400 when the window does not exist or is
/// destroyed (or its thread ends) before it handled the message.
bool PLTsendMessage(uint32_t window, uint32_t message, uint32_t word1, uint32_t word2, uint32_t* result);

/// Takes the next message for any window of the calling thread, waiting as long as none has come,
/// and handles the messages sent to them from other threads meanwhile. Returns 1 for a message, 0
/// for PLT_WM_QUIT (also stored in *message), -1 when the calling thread's queue cannot be made.
int PLTgetMessage(PLTmessage* message);

/// Calls the procedure of the message's window and returns its result; 0 when the window no
/// longer exists.
uint32_t PLTdispatchMessage(const PLTmessage& message);

/// The default handling of a message that a procedure leaves alone: nothing, result 0.
uint32_t PLTdefWindowProc(uint32_t window, uint32_t message, uint32_t word1, uint32_t word2);
