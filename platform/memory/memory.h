#pragma once
// The machine's small memory map. Real-mode programs hand MSCDEX and drivers far
// pointers (segment:offset); here each record or control block that the program shares
// with the machine is registered as one region, and a far pointer is resolved back to
// bytes only when the whole range it names lies inside one registered region.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

struct FarPtr {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// 20-bit linear address of a far pointer, as the 8086 forms it.
constexpr std::uint32_t Linear(FarPtr p) { return (static_cast<std::uint32_t>(p.segment) << 4) + p.offset; }

class Memory {
 public:
  static constexpr std::size_t kSlots = 64;
  // Each region gets its own 4 KiB window of the address space.
  static constexpr std::size_t kMaxRegion = 4096;

  // Registers a region and returns its address; an empty optional when the map is full
  // or the region is larger than a window.
  std::optional<FarPtr> Map(std::span<std::uint8_t> region);
  void Unmap(FarPtr address);
  // The bytes at address..address+count, when they lie inside one registered region.
  std::optional<std::span<std::uint8_t>> Resolve(FarPtr address, std::size_t count) const;

 private:
  struct Slot {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
  };
  static constexpr std::uint16_t kFirstSegment = 0x1000;
  static constexpr std::uint16_t kSegmentsPerSlot = kMaxRegion / 16;
  std::array<Slot, kSlots> slots_{};
};

// Maps a region for the lifetime of a scope: the way a procedure's local control block
// is addressable only while the procedure runs.
class ScopedMapping {
 public:
  ScopedMapping(Memory& memory, std::span<std::uint8_t> region) : memory_(memory), address_(memory.Map(region)) {}
  ~ScopedMapping() {
    if (address_) memory_.Unmap(*address_);
  }
  ScopedMapping(const ScopedMapping&) = delete;
  ScopedMapping& operator=(const ScopedMapping&) = delete;
  // A null far pointer when the map was full; MSCDEX then refuses the transfer.
  FarPtr address() const { return address_.value_or(FarPtr{}); }

 private:
  Memory& memory_;
  std::optional<FarPtr> address_;
};

}  // namespace platform
