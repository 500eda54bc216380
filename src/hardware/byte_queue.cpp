// The byte queue and its two instances, alive for the whole run.
#include "hardware/byte_queue.h"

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
