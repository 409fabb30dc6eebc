// Serial lines whose simulator runs in this process, on a manual clock that
// steps when quiet. Both ends of such a line then take part in unit time:
// bytes the system wrote hold a clock token until the simulator has read
// and handled them (its answer, or the task it scheduled, is under way by
// then), and bytes the simulator wrote hand a token to a reader of the
// system that waits on the port. Without it, time would step while a frame
// is on the wire, and a reader blocked on a port would keep its token and
// stop the clock. A line is named by its pty's device number.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include <condition_variable>
#include <mutex>

namespace hu {

// The simulator's side: it serves the line from this process (from its
// start to its stop); it handled `n` bytes it read.
void LineServedHere(dev_t line, bool on);
void LinePeerTook(dev_t line, size_t n);
// Every byte the system wrote to the line has been read and handled; bytes
// still inside the terminal are counted too, which the line itself hides.
bool LineAllTaken(dev_t line);
// Bytes were written toward the system, or its port released its waits:
// the port's waiting readers get a token.
void LineWakeReaders(dev_t line);

// The system's side: `n` bytes are about to be written to the line
// (negative: that many were not written after all).
void LineToPeer(dev_t line, long n);
// What the system wrote and the simulator had not read yet was thrown away
// (a purge of the port's output): it holds the clock no longer.
void LineToPeerDropped(dev_t line);
// The lock and condition variable that a reader of the port registers its
// wait under (ClockWaitScope), so that LineWakeReaders finds it.
std::mutex& LineLock(dev_t line);
std::condition_variable& LineCv(dev_t line);

}  // namespace hu
