// Windows, message queues, timers, painting state and input.
//
// Window handles are unit-wide u32 numbers. Strings are UTF-16 (PutStr).
// Requests name windows by handle; a handle that names no window gets
// status ERROR_INVALID_WINDOW_HANDLE. Records below travel as raw bytes.
#pragma once

#include <windef.h>
#include <winuser.h>

#include "protocol/ops.h"

namespace hu::op {

// Characters of a window's text: far beyond any the programs set or a user
// types; a longer one is refused with an error in the caller's process.
constexpr uint32_t kMaxWindowText = 1u << 20;
constexpr uint32_t kMaxClassName = 255;       // characters, as RegisterClass allows
constexpr uint32_t kMaxListedText = 1024;     // characters of a text in a listing of the windows
constexpr uint32_t kMaxMessageName = 255;     // RegisterWindowMessage
constexpr uint32_t kMaxCopyData = 1u << 20;   // WM_COPYDATA bytes across threads
constexpr uint32_t kMaxRegionRects = 4096;
constexpr uint32_t kFirstRegisteredMessage = 0xC000;

// One message as queues hold it.
struct WireMsg {
  uint32_t hwnd;
  uint32_t message;
  uint64_t wparam;
  int64_t lparam;
  uint32_t time;
  int32_t x, y;  // cursor position when posted
};
static_assert(sizeof(WireMsg) == 40, "wire message");

// The QS_ kind of a queued message, as GetQueueStatus and the wake masks of
// the waits count it: input by its kind, any other (WM_QUIT too) a posted
// message. The server counts what it holds, a thread what it holds itself.
inline uint32_t QueueKindOf(uint32_t msg) {
  if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) return QS_KEY;
  if (msg == WM_MOUSEMOVE) return QS_MOUSEMOVE;
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) return QS_MOUSEBUTTON;
  return QS_POSTMESSAGE;
}

// ---- The window table ----

// RegisterMessage: str name. Reply: u32 id (0xC000-0xFFFF, same in every process).
constexpr uint16_t kRegisterMessage = kWindowFirst + 0x00;
// FindMessage: str name. Reply: u32 id of the message a program registered
// under that name, 0 when none did; registers nothing (for the tools).
constexpr uint16_t kFindMessage = kWindowFirst + 0x10;

struct CreateWindowReq {
  uint32_t style;
  uint32_t exstyle;
  int32_t x, y, cx, cy;  // relative to the parent's client area for a child
  uint32_t parent;       // WS_CHILD: the parent; otherwise 0
  uint32_t owner;        // a pop-up's owner (a top-level window), or 0
  uint32_t id;           // a child's control id
};
// CreateWindow: CreateWindowReq, str class, str title. Reply: u32 hwnd. The
// window is in the table (and FindWindow finds it) from this reply on; it is
// hidden until ShowWindow even when the style asks for WS_VISIBLE.
constexpr uint16_t kCreateWindow = kWindowFirst + 0x01;
// DestroyWindow: u32 hwnd. Removes the window, its children and the windows
// it owns. Reply: empty.
constexpr uint16_t kDestroyWindow = kWindowFirst + 0x02;

struct WindowInfo {
  uint32_t hwnd;
  uint32_t parent;
  uint32_t owner;
  uint32_t pid;
  uint32_t tid;
  uint32_t style;   // WS_VISIBLE and WS_DISABLED as set on this window
  uint32_t exstyle;
  uint32_t id;
  RECT rect;        // screen coordinates
  uint8_t visible;  // WS_VISIBLE here and on every ancestor
  uint8_t pad[3];
};
static_assert(sizeof(WindowInfo) == 52, "window info");
// WindowInfo: u32 hwnd. Reply: WindowInfo, str class, str title.
constexpr uint16_t kWindowInfo = kWindowFirst + 0x03;
// SetWindowText: u32 hwnd, str text.
constexpr uint16_t kSetWindowText = kWindowFirst + 0x04;
// SetWindowLong: u32 hwnd, i32 index (GWL_STYLE, GWL_EXSTYLE, GWL_ID),
// u32 value. Reply: u32 previous value.
constexpr uint16_t kSetWindowLong = kWindowFirst + 0x05;
// FindWindow: u8 has_class, str class, u8 has_title, str title. Top-level
// windows only, case-insensitive. Reply: u32 hwnd or 0.
constexpr uint16_t kFindWindow = kWindowFirst + 0x06;
// GetWindow: u32 hwnd, u32 GW_ command. Reply: u32 hwnd or 0.
constexpr uint16_t kGetWindow = kWindowFirst + 0x07;
// EnumWindows: u32 parent (0: the top-level windows). Reply: u32 n, u32
// hwnd[n], topmost first.
constexpr uint16_t kEnumWindows = kWindowFirst + 0x08;
// GetDlgItem: u32 hwnd, u32 id. Reply: u32 child or 0.
constexpr uint16_t kGetDlgItem = kWindowFirst + 0x09;
// SetWindowPos: u32 hwnd, u32 insert_after (the HWND_ values as u32), i32 x,
// y, cx, cy, u32 SWP_ flags.
constexpr uint16_t kSetWindowPos = kWindowFirst + 0x0A;
// ShowWindow: u32 hwnd, i32 SW_ command. Reply: u8 was visible.
constexpr uint16_t kShowWindow = kWindowFirst + 0x0B;
// EnableWindow: u32 hwnd, u8 enable. Reply: u8 was disabled.
constexpr uint16_t kEnableWindow = kWindowFirst + 0x0C;
// SetWindowRgn: u32 hwnd, u32 n, RECT[n] (window coordinates; n 0: none).
constexpr uint16_t kSetWindowRgn = kWindowFirst + 0x0D;
// WindowFromPoint: i32 x, i32 y (screen). Reply: u32 hwnd or 0.
constexpr uint16_t kWindowFromPoint = kWindowFirst + 0x0E;
// SetParent: u32 hwnd, u32 new parent (0: top-level). Reply: u32 old parent.
constexpr uint16_t kSetParent = kWindowFirst + 0x0F;

// ---- Messages ----

// PostMessage: u32 hwnd (0xFFFF: every top-level window), u32 message,
// u64 wparam, i64 lparam.
constexpr uint16_t kPostMessage = kWindowFirst + 0x20;
// PostThreadMessage: u32 tid, u32 message, u64 wparam, i64 lparam.
constexpr uint16_t kPostThreadMessage = kWindowFirst + 0x21;
// PostQuit: i32 exit code.
constexpr uint16_t kPostQuit = kWindowFirst + 0x22;

constexpr uint32_t kSendNotify = 1;    // no reply wanted (SendNotifyMessage)
constexpr uint32_t kSendCopyData = 2;  // the body carries WM_COPYDATA's record
constexpr uint32_t kSendBlock = 4;     // SMTO_BLOCK: no sent message is handled while waiting
constexpr uint32_t kSendAbortIfHung = 8;          // SMTO_ABORTIFHUNG
constexpr uint32_t kSendNoTimeoutIfNotHung = 16;  // SMTO_NOTIMEOUTIFNOTHUNG
constexpr uint32_t kSendFlags = kSendNotify | kSendCopyData | kSendBlock | kSendAbortIfHung | kSendNoTimeoutIfNotHung;
// SendMessage: u32 hwnd, u32 message, u64 wparam, i64 lparam, u32 flags,
// u32 timeout_ms (0xFFFFFFFF: none), and with kSendCopyData: u64 dwData,
// bytes data. Reply: a MsgReply (below): kSendDone, or kSent for a message
// sent to this thread while it waits. The caller then goes on waiting with
// GetMessage(wait_send = the id in the first reply).
constexpr uint16_t kSendMessage = kWindowFirst + 0x23;

constexpr uint32_t kGetRemove = 1;    // PM_REMOVE
constexpr uint32_t kGetWait = 2;      // block until something comes (GetMessage)
constexpr uint32_t kGetSentOnly = 4;  // deliver sent messages only
constexpr uint32_t kGetMarked = 8;    // a wait left with the server: the thread's ThreadMark says if it sleeps
// GetMessage: u32 hwnd filter (0: any, 0xFFFFFFFF: thread messages only),
// u32 min, u32 max, u32 flags, u64 wait_send (the id of this thread's own
// send it waits for, or 0), u64 until: the unit time a wait ends by itself
// (kForever: never), when the first of the thread's own window timers,
// which it keeps itself, falls due. A time already past ends the wait at
// once. Reply: a MsgReply, kMsgNone when the time ran out.
constexpr uint16_t kGetMessage = kWindowFirst + 0x24;
// GetCancel (a notice, no reply of its own): a GetMessage wait the thread
// left with the server ends now with kMsgNone, unless answered already.
// With a body of one byte, kCancelQuiet: the wait is dropped without an
// answer, for a request that follows in the same write.
constexpr uint16_t kGetCancel = kWindowFirst + 0x27;
constexpr uint8_t kCancelQuiet = 1;
// ThreadMark: (none). Reply: one descriptor of the calling thread's own
// ThreadMark block, sealed, read and written by the thread and read by the
// server. A thread that leaves its GetMessage wait with the server (see
// GetCancel) handles what it takes itself meanwhile (its own window
// timers) without a call: the block says whether it is asleep in that
// wait, so that the server does not count it as waiting while it runs.
constexpr uint16_t kThreadMark = kWindowFirst + 0x28;
struct ThreadMark {
  // Read and written with atomic operations. While the thread's GetMessage
  // is left with the server: the unit ms at which the thread's sleep in it
  // ends (its next timer; ~0: none), or 0 while it is awake. The thread
  // counts as waiting only while the server's clock stands before it.
  uint64_t sleeps_until;
  // Written before sleeps_until goes to 0: since when it is awake, as the
  // time it last asked for a message for the hung-window check.
  uint64_t awake_since;
  // Read and written with atomic operations: 1 while the thread waits for
  // the answer to a send that went through another thread's mailbox; it
  // handles what is sent to it meanwhile, and is not hung.
  uint32_t sending;
  uint8_t pad[44];
};
static_assert(sizeof(ThreadMark) == 64, "thread mark");

// ThreadMailbox: u32 tid. With 0, the caller's own, and one descriptor
// with the request: the eventfd it sleeps on beside its parked wait (its
// bell). Reply: one descriptor of the thread's Mailbox block (made at the
// first request of its own), and for another thread's, a second: that
// thread's bell. A message sent between threads both sleeping in their
// processes on the real clock goes through the receiver's block instead
// of the server: the sender fills it while the receiver has it open,
// rings its bell, and sleeps on its own until the receiver writes the
// answer into the sender's block and rings it. The server takes part only
// when a thread ends: a message left in its block is answered with
// kBoxGone.
constexpr uint16_t kThreadMailbox = kWindowFirst + 0x29;
constexpr uint32_t kMailboxData = 2048;  // WM_COPYDATA bytes a block takes; more go through the server
enum BoxState : uint32_t {
  kBoxClosed = 0,   // its thread is awake: senders go through the server
  kBoxOpen = 1,     // its thread sleeps in its parked wait and takes a message
  kBoxFilling = 2,  // a sender is writing one
  kBoxFull = 3,     // one waits for the thread
  kBoxGone = 4,     // the thread ended
};
enum BoxAnswer : uint32_t {
  kAnswerDone = 1,     // result and error are the receiver's
  kAnswerNotHere = 2,  // the window is no longer the receiver's: ask the server
  kAnswerGone = 3,     // the receiver ended first
};
struct Mailbox {
  // Read and written with atomic operations: the block's BoxState.
  uint32_t state;
  // The message waiting, while kBoxFull (which stays while the thread
  // handles it): who sent it; for which of its sends; kSendCopyData or 0;
  // the bytes of its copy data.
  uint32_t from_tid;
  uint32_t ticket;
  uint32_t flags;
  WireMsg msg;
  uint64_t copy_word;
  uint32_t copy_size;
  // Read and written with atomic operations: the sender whose answer this
  // thread is writing, from before the block takes the next message until
  // the answer is in the sender's block (0: none), and its ticket.
  uint32_t answering_tid;
  // This thread's own send, answered by its receiver (or the server when
  // the receiver ended): the ticket it answers, written last with release
  // ordering, after how (a BoxAnswer), result and error. A thread sends
  // through mailboxes one message at a time, with tickets that grow: a
  // ticket at or before `answered` has its answer.
  uint32_t answered;
  uint32_t how;
  int64_t result;
  uint32_t error;
  uint32_t answering_ticket;
  uint8_t data[kMailboxData];
};
static_assert(sizeof(Mailbox) == 2144, "mailbox");

enum MsgKind : uint8_t {
  kMsgNone = 0,      // nothing (PeekMessage)
  kMsgPosted = 1,    // WireMsg (posted, input, WM_PAINT, WM_TIMER)
  kMsgSent = 2,      // u64 id, u32 flags, WireMsg, with kSendCopyData: u64 dwData, bytes; u32 sender thread (0: none waits)
  kMsgQuit = 3,      // WireMsg (WM_QUIT, wparam = exit code)
  kMsgSendDone = 4,  // u64 id, i64 result, u32 error (0, or why the send failed)
};

// ReplyMessage: u64 id, i64 result. Reply: u8 replied (0 when there was
// nothing to reply to).
constexpr uint16_t kReplyMessage = kWindowFirst + 0x25;
// SendAnswer (a notice, no reply of its own): u64 id, i64 result, u32
// error (0, or ERROR_INVALID_WINDOW_HANDLE for a window destroyed before
// it was handled). The answer to a message sent to the thread through the
// server (kMsgSent), given when its handler returns, unless ReplyMessage
// gave it already.
constexpr uint16_t kSendAnswer = kWindowFirst + 0x2A;
// QueueStatus: u32 QS_ flags. Reply: u32 the kinds present.
constexpr uint16_t kQueueStatus = kWindowFirst + 0x26;

// ---- Timers ----

// SetTimer: u32 hwnd (0: a thread timer), u64 id, u32 elapse_ms, u64 proc.
// Reply: u64 id.
constexpr uint16_t kSetTimer = kWindowFirst + 0x40;
// KillTimer: u32 hwnd, u64 id.
constexpr uint16_t kKillTimer = kWindowFirst + 0x41;

// ---- Painting ----

// Invalidate: u32 hwnd (0: every window), u8 has_rect, RECT (client
// coordinates), u8 erase, u8 validate (1: take the rectangle out instead).
constexpr uint16_t kInvalidate = kWindowFirst + 0x50;
// BeginPaint: u32 hwnd. Validates the window. Reply: RECT the update
// rectangle (client), u8 erase.
constexpr uint16_t kBeginPaint = kWindowFirst + 0x51;
// GetUpdateRect: u32 hwnd. Reply: u8 non-empty, RECT, u8 erase.
constexpr uint16_t kGetUpdateRect = kWindowFirst + 0x52;
// PaintTarget: u32 hwnd. Reply: u32 top, i32 origin x, y, i32 cx, cy,
// u32 n, RECT clip[n] (surface coordinates).
constexpr uint16_t kPaintTarget = kWindowFirst + 0x53;

// ---- Activation, focus, capture ----

// SetForeground: u32 hwnd. Reply: u8 done.
constexpr uint16_t kSetForeground = kWindowFirst + 0x60;
// SetActive: u32 hwnd. Reply: u32 previous active window of the caller's thread.
constexpr uint16_t kSetActive = kWindowFirst + 0x61;
// SetFocus: u32 hwnd (0: none). Reply: u32 previous focus of the caller's thread.
constexpr uint16_t kSetFocus = kWindowFirst + 0x62;
// InputState: (none). Reply: u32 foreground, u32 active (of the caller's
// thread), u32 focus (the caller's thread), u32 capture.
constexpr uint16_t kInputState = kWindowFirst + 0x63;
// SetCapture: u32 hwnd (0: release). Reply: u32 previous capture.
constexpr uint16_t kSetCapture = kWindowFirst + 0x64;

// ---- Input (also the unit's control: tools inject here) ----

constexpr uint8_t kTouchDown = 0;
constexpr uint8_t kTouchMove = 1;
constexpr uint8_t kTouchUp = 2;
// InjectTouch: u8 kind, i32 x, i32 y (screen). Reply: u32 the window that
// got it (0: none).
constexpr uint16_t kInjectTouch = kWindowFirst + 0x70;
// InjectKey: u8 vk, u8 scan, u32 KEYEVENTF_ flags. Reply: u32 the window
// that got it (0: none).
constexpr uint16_t kInjectKey = kWindowFirst + 0x71;
// KeyState: u8 vk. Reply: u8 down.
constexpr uint16_t kKeyState = kWindowFirst + 0x72;

struct ListedWindow {
  WindowInfo info;
  uint32_t z;           // place among its siblings, 0 = top
  uint8_t foreground;
  uint8_t focus;
  uint8_t pad[2];
};
static_assert(sizeof(ListedWindow) == 60, "listed window");
// ListWindows: (none). Reply: u32 n, then n times ListedWindow, str class,
// str title; top-level windows in z-order, each followed by its descendants.
constexpr uint16_t kListWindows = kWindowFirst + 0x73;
// IdleState: (none). Reply: u32 busy, a set of kBusy* bits; 0 when the
// windows have nothing left to do.
constexpr uint16_t kIdleState = kWindowFirst + 0x74;
// WindowTableStamp: (none). Reply: one read-only descriptor of a
// WindowStamp block. The server moves its counter on at every change that
// can change an answer of FindWindow (a window made, destroyed, renamed or
// moved in the z-order), so that a process may reuse an answer it got while
// the counter stood where it stands now. It also holds the foreground
// window, written before any reply that follows its change, so that
// GetForegroundWindow reads it instead of asking. `places` moves on at
// every change that can change a window's place on the screen (those of
// `changes`, a window moved or sized, a parent changed): GetWindowRect
// reuses a place it got while `places` stood where it stands now.
constexpr uint16_t kWindowTableStamp = kWindowFirst + 0x75;
struct WindowStamp {
  uint64_t changes;     // read and written with atomic operations
  uint32_t foreground;  // likewise; 0 when no window has it
  uint32_t pad0;
  uint64_t places;      // read and written with atomic operations
  uint8_t pad[40];
};
static_assert(sizeof(WindowStamp) == 64, "window stamp");
constexpr uint32_t kBusyMessages = 0x01;  // a queue holds posted or sent messages
constexpr uint32_t kBusyPaint = 0x02;     // a shown window waits for its paint
constexpr uint32_t kBusyTimer = 0x04;     // a timer fell due and waits for its WM_TIMER
constexpr uint32_t kBusyThread = 0x08;    // a thread with windows is running, not waiting
// A started program has not waited for its first message yet (as Win32's
// WaitForInputIdle): until then it may still make and show its windows.
constexpr uint32_t kBusyStarting = 0x10;

}  // namespace hu::op
