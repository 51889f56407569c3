/*
 * Holds a circular queue of 15 slots: head_ is the oldest key and count_ the number held. A key
 * goes in at (head_ + count_) % 15, so head 14 with count 3 writes slot 2.
 */
#include "platform/keyboard/keyboard.h"

namespace platform {

bool KeyboardBuffer::Push(BiosKey key) {
  if (count_ == kCapacity) return false;
  keys_[(head_ + count_) % kCapacity] = key;
  ++count_;
  return true;
}

std::optional<BiosKey> KeyboardBuffer::Pop() {
  if (count_ == 0) return std::nullopt;
  const BiosKey key = keys_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return key;
}

std::optional<BiosKey> KeyboardBuffer::Peek() const {
  if (count_ == 0) return std::nullopt;
  return keys_[head_];
}

}  // namespace platform
