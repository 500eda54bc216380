// An 8-byte first-in, first-out queue between one producer thread and one consumer thread.
// Put blocks while the queue is full and Get while it is empty; callers that must not
// block look at Count or Free first (unlocked peeks, which can only under-estimate).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <semaphore>

class ByteQueue {
 public:
  static constexpr int Capacity = 8;

  void Put(uint8_t byte);
  uint8_t Get();
  int Count() const { return count_.load(std::memory_order_acquire); }
  int Free() const { return free_.load(std::memory_order_acquire); }

  // For snapshots, with the consumer stopped: the queued bytes, oldest first, left queued.
  int Peek(uint8_t out[Capacity]);
  // For snapshots, with the consumer stopped and no producer at work: the queue then holds
  // exactly these bytes (count at most Capacity).
  void Replace(const uint8_t* bytes, int count);

  // Around a copy of the process (process_copy.h): the lock the two ends take, held.
  void Hold() { lock_.lock(); }
  void Release() { lock_.unlock(); }

 private:
  std::mutex lock_;
  std::counting_semaphore<Capacity> items_{0};
  std::counting_semaphore<Capacity> space_{Capacity};
  std::atomic<int> count_{0};
  std::atomic<int> free_{Capacity};
  uint8_t data_[Capacity] = {};
  int write_index_ = 0;
  int read_index_ = 0;
};

// A queue's part of a snapshot section: the count, then the bytes. Reading gives them in
// `bytes` and `count` without touching any queue.
class StateWriter;
class StateReader;
void SaveQueueContents(StateWriter& out, ByteQueue& queue);
void LoadQueueContents(StateReader& in, uint8_t bytes[ByteQueue::Capacity], int* count);

// Characters typed on the desktop, waiting for Palm OS's next event fetch.
extern ByteQueue KeyQueue;
// Bytes from the host side of the serial link, waiting for the UART receiver.
extern ByteQueue SerialRxQueue;
