// The byte queue and its two instances, alive for the whole run.
#include "hardware/byte_queue.h"

#include "hardware/state_stream.h"

ByteQueue KeyQueue;
ByteQueue SerialRxQueue;

void ByteQueue::Put(uint8_t byte) {
  space_.acquire();
  std::lock_guard guard(lock_);
  data_[write_index_] = byte;
  write_index_ = (write_index_ + 1) % Capacity;
  // The peeks never run ahead of the semaphores: a consumer that sees a count can take
  // the byte at once, and a producer that sees a free slot can fill it at once.
  free_.fetch_sub(1, std::memory_order_release);
  items_.release();
  count_.fetch_add(1, std::memory_order_release);
}

uint8_t ByteQueue::Get() {
  items_.acquire();
  std::lock_guard guard(lock_);
  uint8_t byte = data_[read_index_];
  read_index_ = (read_index_ + 1) % Capacity;
  count_.fetch_sub(1, std::memory_order_release);
  space_.release();
  free_.fetch_add(1, std::memory_order_release);
  return byte;
}

int ByteQueue::Peek(uint8_t out[Capacity]) {
  std::lock_guard guard(lock_);
  int count = count_.load(std::memory_order_acquire);  // exact while the lock is held
  for (int i = 0; i < count; ++i) out[i] = data_[(read_index_ + i) % Capacity];
  return count;
}

void ByteQueue::Replace(const uint8_t* bytes, int count) {
  while (Count() > 0) Get();
  for (int i = 0; i < count && i < Capacity; ++i) Put(bytes[i]);
}

void SaveQueueContents(StateWriter& out, ByteQueue& queue) {
  uint8_t bytes[ByteQueue::Capacity];
  uint8_t count = uint8_t(queue.Peek(bytes));
  out(count);
  out.Bytes(bytes, count);
}

void LoadQueueContents(StateReader& in, uint8_t bytes[ByteQueue::Capacity], int* count) {
  uint8_t n = 0;
  in(n);
  if (n > ByteQueue::Capacity) {
    in.Fail();
    n = 0;
  }
  const uint8_t* data = in.Bytes(n);
  *count = data ? n : 0;
  for (int i = 0; i < *count; ++i) bytes[i] = data[i];
}
