// The window service: the unit's window table, the message queue of every
// thread, window timers, update areas, activation, focus, capture and input
// routing. Window procedures run in the clients; this service only holds
// state and moves messages.
//
// Files: windows.cpp (the table and its requests), windows_queue.cpp
// (posting, sending, receiving), windows_timers.cpp, windows_paint.cpp,
// windows_input.cpp (activation, focus, capture, injected input).
#pragma once

#include <stdint.h>

#include <bitset>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/clock.h"
#include "protocol/window.h"
#include "server/objects.h"
#include "server/server.h"
#include "server/window_table.h"

namespace hu::server {

struct Window {
  uint32_t hwnd = 0;
  std::u16string cls;
  std::u16string title;
  Conn* thread = nullptr;
  uint32_t pid = 0;
  uint32_t tid = 0;
  uint32_t parent = 0;
  uint32_t owner = 0;
  std::vector<uint32_t> children;  // z-order, top first
  uint32_t style = 0;
  uint32_t exstyle = 0;
  uint32_t id = 0;
  RECT rect = {0, 0, 0, 0};  // in the parent's client coordinates (screen for top-level)
  std::vector<RECT> region;  // window coordinates; empty: none
  bool has_update = false;
  RECT update = {0, 0, 0, 0};  // client coordinates
  bool erase = false;
  Charge charge;       // the window, against its maker's bounds
  Charge text_charge;  // its text's bytes, against the bounds of whoever set it
};

// A message sent to another thread, from its sending until the sender has
// read the result, or, when the sender gave up waiting, until the receiver
// has handled it.
struct Sent {
  enum State { kQueued, kReceiving, kDone };
  uint64_t id = 0;
  Conn* from = nullptr;  // nullptr: nobody waits (notifications, or the sender ended)
  Conn* to = nullptr;
  op::WireMsg msg{};
  uint32_t flags = 0;
  uint64_t copy_word = 0;
  std::vector<uint8_t> copy_data;
  Charge charge;       // the message, against its sender's bounds
  Charge data_charge;  // its copy data's bytes, likewise
  State state = kQueued;
  int64_t result = 0;
  uint32_t error = 0;
  uint64_t timer = 0;
  bool gave_up = false;  // the sender's time-out ran out; the receiver still gets it
};

struct GetRequest {
  uint32_t hwnd = 0;
  uint32_t min = 0;
  uint32_t max = 0;
  uint32_t flags = 0;
  uint64_t wait_send = 0;
  uint64_t until = kForever;
  bool send_reply = false;  // the reply starts with the send id (SendMessage's first reply)
};

// Posted messages a thread's queue holds at most: a program that posts
// without end is refused rather than let grow the server.
constexpr size_t kMaxPostedMessages = 10000;

// A thread that has neither asked for a message nor waited for one for
// this long looks hung to a time-out send.
constexpr uint64_t kHungAfterMs = 5000;

// The server's view of a thread's ThreadMark block, while it has one.
struct MappedMark {
  MappedMark() = default;
  ~MappedMark();
  MappedMark(const MappedMark&) = delete;
  MappedMark& operator=(const MappedMark&) = delete;
  op::ThreadMark* block = nullptr;
};

// A thread's Mailbox block (platform/protocol/window.h), with its bell.
struct MappedBox {
  MappedBox() = default;
  ~MappedBox();
  MappedBox(const MappedBox&) = delete;
  MappedBox& operator=(const MappedBox&) = delete;
  op::Mailbox* block = nullptr;
  int fd = -1;    // the block's, handed to senders
  int bell = -1;  // the thread's eventfd, likewise
};

// A message posted to a thread's queue, with what it counts against its
// poster's bounds (input the server made counts against nobody's).
struct Posted {
  op::WireMsg msg;
  Charge charge;
};

struct Queue {
  Conn* thread = nullptr;
  std::deque<Posted> posted;
  bool full_logged = false;  // the queue's first refusal is logged, not every one
  std::deque<uint64_t> sent;        // waiting to be received
  std::vector<uint64_t> receiving;  // being handled by this thread, innermost last
  bool quit = false;
  int32_t quit_code = 0;
  bool parked = false;  // a GetMessage or a send waits for its reply
  uint64_t last_asked = 0;  // when the thread last asked for a message or waited in a send
  GetRequest req;
  uint64_t get_timer = 0;  // a waiting GetMessage's time-out
  MappedMark mark;
  MappedBox box;
  Charge box_charge;  // the box's block and bell: two of the server's descriptors
  uint32_t active = 0;
  uint32_t focus = 0;
  uint32_t capture = 0;
};

struct WindowTimer {
  uint64_t key = 0;   // in WindowService::timers_
  uint32_t hwnd = 0;  // 0: a thread timer
  uint32_t tid = 0;   // the thread that gets WM_TIMER
  uint64_t id = 0;
  uint32_t elapse = 0;
  uint64_t proc = 0;
  uint64_t due = 0;
  uint64_t server_timer = 0;
  bool pending = false;
  uint64_t pending_order = 0;
  Charge charge;  // against the bounds of whoever set it
};

class WindowService : public Service, public WindowTable {
 public:
  explicit WindowService(Server& server);
  ~WindowService() override;

  // WindowTable
  std::vector<WindowView> TopLevelsInZOrder() const override;
  bool GetWindow(uint32_t hwnd, WindowView* out) const override;

  void OnThreadGone(Conn& c) override;
  void OnProcessGone(Process& p) override;

 private:
  // windows.cpp
  Window* Find(uint32_t hwnd);
  const Window* Find(uint32_t hwnd) const;
  Window* FindOrReply(Conn& c, uint32_t hwnd);
  bool IsVisible(const Window& w) const;
  RECT ScreenRect(const Window& w) const;
  uint32_t TopLevelOf(uint32_t hwnd) const;
  bool IsDescendant(uint32_t ancestor, uint32_t hwnd) const;
  std::vector<uint32_t>& SiblingList(const Window& w);
  void Unlink(Window& w);
  // The table changed where FindWindow looks: answers cached by processes
  // are stale (windows_stamp.cpp).
  void TableChanged();
  // A window's place on the screen may have changed (GetWindowRect's answers).
  void PlacesChanged();
  // Every change of the foreground goes through here: processes read it
  // from the stamp.
  void SetForeground(uint32_t hwnd);
  void MakeStamp();
  void OnWindowTableStamp(Conn& c, WireReader& r);
  void PlaceTop(Window& w);  // top of its band, owned windows above it
  void PlaceAfter(Window& w, uint32_t after);
  void PlaceBottom(Window& w);
  void Collect(uint32_t hwnd, std::vector<uint32_t>& out) const;  // pre-order subtree
  void RemoveWindows(const std::vector<uint32_t>& list);
  void FillInfo(const Window& w, op::WindowInfo& info) const;
  void Show(Window& w, bool show, bool activate);
  // A program started in the background showing a window while another
  // program's window has the foreground: it neither takes the foreground
  // nor covers that window (windows_input.cpp).
  bool HeldBack(const Window& w);
  void PlaceBehindForeground(Window& w);
  void Notify(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam);
  void ReplyNotified(Conn& c, WireWriter& w);

  void OnRegisterMessage(Conn& c, WireReader& r);
  void OnFindMessage(Conn& c, WireReader& r);
  void OnCreateWindow(Conn& c, WireReader& r);
  void OnDestroyWindow(Conn& c, WireReader& r);
  void OnWindowInfo(Conn& c, WireReader& r);
  void OnSetWindowText(Conn& c, WireReader& r);
  void OnSetWindowLong(Conn& c, WireReader& r);
  void OnFindWindow(Conn& c, WireReader& r);
  void OnGetWindow(Conn& c, WireReader& r);
  void OnEnumWindows(Conn& c, WireReader& r);
  void OnGetDlgItem(Conn& c, WireReader& r);
  void OnSetWindowPos(Conn& c, WireReader& r);
  void OnShowWindow(Conn& c, WireReader& r);
  void OnEnableWindow(Conn& c, WireReader& r);
  void OnSetWindowRgn(Conn& c, WireReader& r);
  void OnWindowFromPoint(Conn& c, WireReader& r);
  void OnSetParent(Conn& c, WireReader& r);
  void OnListWindows(Conn& c, WireReader& r);
  // windows_idle.cpp
  void OnIdleState(Conn& c, WireReader& r);
  // windows_thread_mark.cpp
  void OnThreadMark(Conn& c, WireReader& r);
  void OnThreadMailbox(Conn& c, WireReader& r, WireMessage& m);
  void MailboxGone(Queue& q);
  void AnswerForGone(Queue& gone, uint32_t from, uint32_t ticket);
  // Whether the thread waits in a call: not when the call is a GetMessage
  // wait left with the server that the thread has woken from, to handle a
  // timer of its own.
  bool Waits(Conn* thread);
  // Whether the thread's own timer fell due while it slept in such a wait,
  // and it has not said yet that it woke.
  bool TimerWokeIt(Conn* thread);
  bool MarkedSleep(Conn* thread, uint64_t* until);
  // For a thread whose GetMessage wait is left with the server: since when
  // it is at work though the server holds its wait (kForever while it
  // sleeps in it; 0 when its wait is not such a wait).
  uint64_t AwakeInWaitSince(Conn* thread);

  // windows_queue.cpp
  Queue& Q(Conn& c);
  Queue* FindQ(Conn* c);
  // False when the thread's queue already holds kMaxPostedMessages, or
  // the poster `from` (null: the server itself) posted all it may.
  bool Post(Conn* thread, const op::WireMsg& m, Conn* from = nullptr);
  void Wake(Conn* thread);
  bool TryGet(Queue& q);
  WireWriter BeginGet(const Queue& q, uint8_t kind) const;
  void ReplyGet(Queue& q, const WireWriter& w);
  void Complete(Sent& s, int64_t result, uint32_t error);
  // The sender's time-out ran out: it goes back with ERROR_TIMEOUT, the
  // receiver still handles the message and its answer is thrown away.
  void SendTimedOut(uint64_t id);
  // When the thread last asked for a message, as the hung-window check
  // counts it (kForever while it waits for one).
  uint64_t LastAsked(Conn* thread);
  bool LooksHung(Conn* thread);
  uint32_t QueueStatus(Conn& c);
  op::WireMsg MakeMsg(uint32_t hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) const;
  void OnPostMessage(Conn& c, WireReader& r);
  void OnPostThreadMessage(Conn& c, WireReader& r);
  void OnPostQuit(Conn& c, WireReader& r);
  void OnSendMessage(Conn& c, WireReader& r);
  void OnGetMessage(Conn& c, WireReader& r);
  void OnGetCancel(Conn& c, WireReader& r);
  void GetTimedOut(Conn* thread);
  void OnReplyMessage(Conn& c, WireReader& r);
  void OnSendAnswer(Conn& c, WireReader& r);
  void OnQueueStatus(Conn& c, WireReader& r);
  void ThreadQueueGone(Conn& c);

  // windows_timers.cpp
  void OnSetTimer(Conn& c, WireReader& r);
  void OnKillTimer(Conn& c, WireReader& r);
  void ArmTimer(WindowTimer& t);
  void FireTimer(uint64_t key);
  void SetPending(WindowTimer& t, bool pending);
  // Its thread took its WM_TIMER: it is armed again if it fell due meanwhile.
  void TimerTaken(WindowTimer& t);
  void EraseTimer(std::map<uint64_t, WindowTimer>::iterator it);
  void KillTimersOf(uint32_t hwnd, uint32_t tid);
  WindowTimer* PendingTimer(Conn& c, uint32_t hwnd_filter);

  // windows_paint.cpp
  void Invalidate(Window& w, const RECT* rect, bool erase);
  void Validate(Window& w, const RECT* rect);
  uint32_t PaintCandidate(Conn& c, uint32_t hwnd_filter);
  void OnInvalidate(Conn& c, WireReader& r);
  void OnBeginPaint(Conn& c, WireReader& r);
  void OnGetUpdateRect(Conn& c, WireReader& r);
  void OnPaintTarget(Conn& c, WireReader& r);

  // windows_input.cpp
  void Activate(uint32_t hwnd, uint32_t state);
  // Whether a thread's own activation moves the front: it is in front.
  bool InFront(const Conn& c) const;
  // An activation asked by a thread behind the front: a window of its own
  // becomes its active window, and nothing else changes.
  void ActivateBehind(Conn& c, uint32_t top);
  void ActivateNext(uint32_t leaving);
  void SetFocusOf(Queue& q, uint32_t hwnd);
  void SetCaptureOf(Queue& q, uint32_t hwnd);
  // Takes the capture from `hwnd` and the windows inside it.
  void DropCaptureIn(uint32_t hwnd);
  // Where a touch over `hit` goes; `captured`: a capture window takes it,
  // `front`: the capture of the thread in front.
  uint32_t TouchTarget(uint32_t hit, bool* captured, bool* front);
  uint32_t HitTest(LONG x, LONG y) const;
  uint32_t HitChild(const Window& parent, LONG x, LONG y) const;
  void ForgetInputState(uint32_t hwnd);
  void OnSetForeground(Conn& c, WireReader& r);
  void OnSetActive(Conn& c, WireReader& r);
  void OnSetFocus(Conn& c, WireReader& r);
  void OnInputState(Conn& c, WireReader& r);
  void OnSetCapture(Conn& c, WireReader& r);
  void OnInjectTouch(Conn& c, WireReader& r);
  void OnInjectKey(Conn& c, WireReader& r);
  void OnKeyState(Conn& c, WireReader& r);

  Server& server_;
  KernelObjects* objects_ = nullptr;
  std::map<uint32_t, std::unique_ptr<Window>> windows_;
  std::vector<uint32_t> top_;  // top-level windows, topmost first
  int stamp_fd_ = -1;     // read-only, for the processes
  op::WindowStamp* stamp_ = nullptr;
  uint32_t next_hwnd_ = 0x10000;
  std::map<Conn*, std::unique_ptr<Queue>> queues_;
  // Threads with a window that have no queue yet: when their first window was made.
  std::map<Conn*, uint64_t> first_window_;
  std::map<uint64_t, std::unique_ptr<Sent>> sends_;
  uint64_t next_send_ = 1;
  std::map<uint64_t, WindowTimer> timers_;  // by a key of their own
  // (window, 0, id) for a window's timer, (0, thread, id) for a thread timer -> key
  std::map<std::tuple<uint32_t, uint32_t, uint64_t>, uint64_t> timer_index_;
  // By thread: its pending timers, pending order -> key.
  std::map<uint32_t, std::map<uint64_t, uint64_t>> pending_timers_;
  uint64_t next_timer_key_ = 1;
  uint64_t next_pending_order_ = 1;
  uint64_t next_thread_timer_id_ = 1;
  std::map<std::u16string, uint32_t> messages_;  // registered, by upper-case name
  uint32_t foreground_ = 0;
  POINT cursor_ = {0, 0};
  bool touch_down_ = false;
  std::bitset<256> keys_;
};

std::u16string UpperCase(std::u16string_view s);

// A coordinate or size from a client, kept far beyond any screen but where
// adding a window's place to its parents' can never overflow.
LONG ClampCoord(int32_t v);
RECT ClampRect(const RECT& r);

}  // namespace hu::server
