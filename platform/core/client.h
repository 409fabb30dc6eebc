// This thread's connection to the unit server.
//
// Each thread opens its own connection at its first call that needs the
// server, and keeps it until it ends; the server knows the thread by it.
// Calls are strictly request/reply on that connection.
#pragma once

#include <stdint.h>

#include "protocol/wire.h"

namespace hu {

// Sends one request and waits for its reply. When no unit is running the
// process ends with a clear message: nothing of the platform can work
// without one.
WireMessage ServerCall(uint16_t op, const WireWriter& req, const int* fds = nullptr, int nfds = 0);
// A request that may block in the server (a wait, a queue's read or write):
// a thread that takes part in stepping when quiet lends its clock token
// for it.
WireMessage ServerBlockingCall(uint16_t op, const WireWriter& req);

// For the thread sanitizer: what this thread did so far is seen by every
// thread the server answers after this (an event set in its slot, which the
// server reads through a mapping of its own).
void ServerOrderRelease();
// ...and what every thread did before its last call is seen by this one (a
// wait that took an event in its slot).
void ServerOrderAcquire();

// Requests this process has sent so far (benchmarks count them), and those
// of the calling thread.
uint64_t ServerCallCount();
uint64_t ServerThreadCallCount();

// A receive request left with the server while the thread sleeps on its
// own deadline (a window timer kept in the process), so that a deadline
// that ends the sleep costs the server nothing. The request stays out
// until its reply is read: any other call of the thread first takes it
// back with `cancel_op`, in the same write as the call (the server drops
// the parked request unanswered), or, before a call of the parked op or one
// with descriptors, on its own (the server answers it at once); a reply
// already on the way is set aside. The thread tells the
// server through its ThreadMark whether it sleeps in the wait, and parks
// only once ServerCanPark said it has one (asked for at the first park).
bool ServerCanPark();
void ServerPark(uint16_t op, const WireWriter& req, uint16_t cancel_op);
bool ServerParked();
// A call that asks now (a receive that does not wait), and parks a request
// of the same op behind it in the same write: one pass of the server for
// both, and the thread handles what the answer gives it with its wait
// already left with the server.
WireMessage ServerCallThenPark(uint16_t op, const WireWriter& req, const WireWriter& park, uint16_t cancel_op);
// The calling thread's bell: an eventfd its sleep in a parked wait also
// ends on, rung by threads with news for it (a timer set on its window, a
// message in its mailbox). Made at the first call; -1 if it cannot be.
int ThreadBell();
// Whether the parked request's reply has come, without reading it.
bool ServerParkedAnswered();
// Waits, up to `timeout_ms` of real time (-1: without end), for the parked
// request's reply; false when the time ran out first, or `bell` (a
// descriptor, unless -1) became readable (it stays parked). With `asleep`
// the thread's ThreadMark says it sleeps in its wait meanwhile; without, it
// stays at work (a send that waits for its answer).
bool ServerAwaitParked(int timeout_ms, WireMessage* reply, int bell = -1, bool asleep = true);
// Takes the parked request back now; its reply is set aside.
void ServerUnpark();
// The reply of a parked request taken back by another call, once.
bool ServerTakeSetAside(WireMessage* reply);
// That reply, left where it is; null when none waits. A thread parks only
// once it took the reply set aside before, so one is never lost to the next.
const WireMessage* ServerPeekSetAside();

// Sends a request that has no reply (the thread's goodbye).
void ServerSend(uint16_t op, const WireWriter& req);

// A notice (a request the server does not answer) that goes out with the
// thread's next write to the server, ahead of it, or on its own at
// ServerFlushNotices, whichever comes first: an answer given when its
// handler returns rides with the receive that follows it at once, and the
// server reads both in one pass. Whoever queues one flushes before the
// thread sleeps or runs other code: a wait for a parked reply flushes by
// itself.
void ServerNoticeSoon(uint16_t op, const WireWriter& body);
void ServerFlushNotices();

// The calling thread waits for the answer to a send that went around the
// server (its ThreadMark says so): it handles what is sent to it
// meanwhile, and is no more hung than one that waits in the server.
void ServerMarkSending(bool on);

// What a process does, in place of the message and exit code 70, when its
// unit's server cannot be reached or goes away under a call (a tool that
// knows why: a stop that came while it started the unit). The handler does
// not return; nullptr restores the message.
void SetNoUnitHandler(void (*handler)());

// True when this process can reach its unit's server (connects if needed).
bool ServerAvailable();

// Ids the server gave this process and thread (connecting if needed).
uint32_t ServerProcessId();
uint32_t ServerThreadId();
// This process's threads as the unit knows them (NoteOwnThread at each
// thread's join), and whether the process has begun to end (ExitProcess):
// from then on it handles no message another process sends, since its
// objects are being destroyed under its windows.
void NoteOwnThread(uint32_t tid);
bool IsOwnThread(uint32_t tid);
void MarkProcessEnding();
bool ProcessEnding();

// A thread started by CreateThread introduces itself with the id the server
// reserved for it; call before its first server call.
void SetThreadToken(uint32_t token);

// Ends this thread's connection now, with an exit code for its thread object.
void ServerThreadExit(uint32_t exit_code);

// The unit's start on CLOCK_MONOTONIC, as the server reported it.
uint64_t ServerUnitEpochNs();

// Whether the unit's server runs on a manual clock (a test's), as its
// answer to this process's first connection said.
bool ServerClockIsManual();

}  // namespace hu
