// The byte streams a module writes its part of a machine snapshot to and reads it back
// from. Numbers are stored least significant byte first whatever the host. A module lists
// its fields once, in a function that takes either stream: writing stores them, reading
// fills them (into a scratch copy while the snapshot is checked, into the live state when
// it is applied).
#pragma once
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <vector>

class StateWriter {
 public:
  explicit StateWriter(std::vector<uint8_t>& out) : out_(out) {}
  static constexpr bool Reading = false;

  template <std::unsigned_integral T>
  void operator()(const T& value) {
    for (size_t i = 0; i < sizeof(T); ++i) out_.push_back(uint8_t(uint64_t(value) >> (8 * i)));
  }
  template <std::signed_integral T>
  void operator()(const T& value) {
    (*this)(std::make_unsigned_t<T>(value));
  }
  template <std::integral T>
  void operator()(const std::atomic<T>& value) {
    (*this)(value.load(std::memory_order_relaxed));
  }
  template <class T, size_t N>
  void operator()(const T (&values)[N]) {
    for (const T& v : values) (*this)(v);
  }
  void Bytes(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }
  // `size` new bytes at the end, for the caller to fill at once.
  uint8_t* Space(size_t size) {
    out_.resize(out_.size() + size);
    return out_.data() + out_.size() - size;
  }

 private:
  std::vector<uint8_t>& out_;
};

// Reading past the end leaves the value zero and marks the stream failed.
class StateReader {
 public:
  StateReader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  static constexpr bool Reading = true;

  template <std::unsigned_integral T>
  void operator()(T& value) {
    uint64_t v = 0;
    if (Take(sizeof(T))) {
      const uint8_t* q = p_ - sizeof(T);
      for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(q[i]) << (8 * i);
    }
    value = T(v);
  }
  template <std::signed_integral T>
  void operator()(T& value) {
    std::make_unsigned_t<T> v;
    (*this)(v);
    value = T(v);
  }
  template <std::integral T>
  void operator()(std::atomic<T>& value) {
    T v;
    (*this)(v);
    value.store(v, std::memory_order_relaxed);
  }
  template <class T, size_t N>
  void operator()(T (&values)[N]) {
    for (T& v : values) (*this)(v);
  }
  // The next `size` bytes, or null (and the stream failed) when fewer are left.
  const uint8_t* Bytes(size_t size) { return Take(size) ? p_ - size : nullptr; }
  // Marks the stream failed (a value out of its range).
  void Fail() { ok_ = false; }
  // True when every read was whole and the stream is used up exactly.
  bool Finished() const { return ok_ && left_ == 0; }

 private:
  bool Take(size_t size) {
    if (!ok_ || size > left_) {
      ok_ = false;
      left_ = 0;
      return false;
    }
    p_ += size;
    left_ -= size;
    return true;
  }
  const uint8_t* p_;
  size_t left_;
  bool ok_ = true;
};

// Every module's pair of snapshot operations has this form: Save writes the module's
// section; Load reads one, returns false when it is malformed, and changes the module only
// when `apply` is true (the snapshot code first checks every section with apply false).
using SaveStateFunction = void (*)(StateWriter& out);
using LoadStateFunction = bool (*)(StateReader& in, bool apply);
