#pragma once
// A driver wrapper for tests that makes a drive misbehave: requests failed with chosen or
// random error codes, requests left unanswered (status 0), and absurd tables of contents
// and Q-channel reports.
#include <cstdint>
#include <random>

#include "platform/cdrom/driver.h"

namespace platform {

enum class TocFault : std::uint8_t {
  None,
  NoTracks,            // highestTrack 0
  TooManyTracks,       // highestTrack 120
  LeadOutBeforeStart,  // the lead-out at 00:01:00
  TrackNotBcd,         // the Q-channel's track byte AAh..FFh
};

struct Faults {
  std::uint32_t failEvery = 0;  // every Nth request fails (0: none)
  std::uint8_t failCode = 0x0C;
  double failChance = 0;        // and each request fails with this chance, random code
  double unansweredChance = 0;  // or is left with status 0
  TocFault toc = TocFault::None;
  std::uint32_t seed = 1;
};

class FaultyDriver final : public CdromDriver {
 public:
  FaultyDriver(CdromDriver& inner, const Faults& faults) : inner_(inner), faults_(faults), random_(faults.seed) {}
  void Strategy(std::span<std::uint8_t> request, Memory& memory) override;
  std::uint32_t requests() const { return requests_; }

 private:
  CdromDriver& inner_;
  Faults faults_;
  std::mt19937 random_;
  std::uint32_t requests_ = 0;
};

}  // namespace platform
