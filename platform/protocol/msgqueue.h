// Point-to-point message queues: a named queue of whole messages with
// separate read and write ends; each end is a waitable object (the read end
// is signalled while a message waits, the write end while there is room).
#pragma once

#include "protocol/ops.h"

namespace hu::op {

constexpr uint32_t kQueueMaxMessage = 1u << 20;     // bytes of one message
constexpr uint32_t kQueueMaxQueued = 16u << 20;     // bytes held by one queue
constexpr uint32_t kQueueFlagAllowBroken = 0x2;     // MSGQUEUE_ALLOW_BROKEN

// QueueCreate: str name ("" for an unnamed queue), u32 flags,
//   u32 max_messages (0: no limit), u32 max_message_size, u8 read_access.
// Reply: u32 handle, u32 last_error (ERROR_ALREADY_EXISTS when the named
// queue existed: its options stand and only the access is taken).
constexpr uint16_t kQueueCreate = kQueueFirst + 0x00;
// QueueOpen: u32 queue handle, u8 read_access. Reply: u32 handle of a new
// end on the same queue.
constexpr uint16_t kQueueOpen = kQueueFirst + 0x01;
// QueueWrite: u32 handle, u32 timeout_ms, u32 flags, bytes message.
// Waits up to the time-out while the queue is full (ERROR_TIMEOUT).
constexpr uint16_t kQueueWrite = kQueueFirst + 0x02;
// QueueRead: u32 handle, u32 buffer_size, u32 timeout_ms.
// Reply: u32 message size, u32 flags, bytes message (empty unless status 0).
// A message larger than the buffer is taken off the queue and reported with
// ERROR_INSUFFICIENT_BUFFER and its size.
constexpr uint16_t kQueueRead = kQueueFirst + 0x03;
// QueueInfo: u32 handle. Reply: u32 flags, u32 max_messages,
// u32 max_message_size, u32 current_messages, u32 most_messages,
// u16 readers, u16 writers.
constexpr uint16_t kQueueInfo = kQueueFirst + 0x04;

}  // namespace hu::op
