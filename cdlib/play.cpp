// Play ranges, track stepping and seeking.
#include <bitset>

#include "cdlib/binding.h"
#include "platform/bytes.h"

namespace cdlib {
namespace {

using platform::Get32;
using platform::Get8;

constexpr FrameCount kToTheLeadOut = 0xFFFFFFFFu;
constexpr CdResult kSectorNotFound = 8;  // the drive's code for an address it cannot play
constexpr std::uint8_t kRedBook = 1;

std::uint8_t LowestTrack() { return Get8(State().discInfo.span(), DiscInfo::kLowestTrack); }
std::uint8_t HighestTrack() { return Get8(State().discInfo.span(), DiscInfo::kHighestTrack); }
FrameCount LeadOut() { return RedBookToFrames(Get32(State().discInfo.span(), DiscInfo::kLeadOut)); }

// The current position and track, as the last Q-channel read left them.
FrameCount CurrentPosition() {
  const auto q = State().qChannelInfo.span();
  const RedBookAddress at = (static_cast<RedBookAddress>(Get8(q, QChannelInfo::kDiscMinute)) << 16) |
                            (static_cast<RedBookAddress>(Get8(q, QChannelInfo::kDiscSecond)) << 8) |
                            Get8(q, QChannelInfo::kDiscFrame);
  return RedBookToFrames(at);
}
std::uint8_t CurrentTrack() { return BcdToBinary(Get8(State().qChannelInfo.span(), QChannelInfo::kTrackNumber)); }

// Plays from `target` to the lead-out, or nothing when the target lies at or past it.
CdResult PlayToLeadOut(FrameCount target, CdResult whenNothing) {
  const FrameCount end = LeadOut();
  if (target >= end) return whenNothing;
  return PlayAudioRequest(State().subunit, FramesToRedBook(target), end - target, kRedBook);
}

enum class Direction { Next, Previous };

CdResult StepTrack(Direction direction) {
  StopAudioRequest(State().subunit);
  const CdResult q = ReadQChannel(State().subunit);
  if (q != 0) return q;
  const std::uint8_t current = CurrentTrack();
  unsigned candidate = current;
  std::bitset<256> tried;
  CdResult result = kSectorNotFound;
  for (;;) {
    const unsigned lowest = LowestTrack();
    const unsigned highest = HighestTrack();
    if (direction == Direction::Next) {
      candidate = candidate < highest ? candidate + 1 : lowest;
      if (candidate < lowest) candidate = lowest;  // from before the first track
    } else {
      candidate = candidate > lowest ? candidate - 1 : highest;
      if (candidate > highest) candidate = highest;  // from beyond the last track
    }
    // Each track is tried once at most, so the loop ends on any table of contents.
    if (tried.test(candidate & 0xFFu)) return result;
    tried.set(candidate & 0xFFu);
    result = PlayFromTrack(State().subunit, static_cast<std::uint8_t>(candidate), 0, kToTheLeadOut);
    if (result == 0 || LowestTrack() == HighestTrack() || (result & 0x0Fu) != 8 || candidate == current) {
      return result;
    }
  }
}

}  // namespace

CdResult PlayFromTrack(std::uint8_t subunit, std::uint8_t track, FrameCount offset, FrameCount maximum) {
  TrackTable table{};
  const TableFill fill = FillTrackTable(subunit, table);
  // Only entries that the drive reported are used: a track the disc does not have is
  // refused as the drive refuses an address it cannot play, and nothing is sent.
  if (track < 1 || track > HighestTrack()) return fill.result != 0 ? fill.result : kSectorNotFound;
  if (!fill.leadOutWritten || fill.tracksWritten < track) return fill.result;
  const FrameCount start = RedBookToFrames(table[track - 1u]) + offset;
  const FrameCount leadOut = LeadOut();
  if (start >= leadOut) return kSectorNotFound;
  const FrameCount remaining = leadOut - start;
  const FrameCount count = maximum == kToTheLeadOut ? remaining : (remaining < maximum ? remaining : maximum);
  return PlayAudioRequest(subunit, FramesToRedBook(start), count, kRedBook);
}

CdResult CdPlay(std::int16_t track, std::uint16_t startSeconds, std::int16_t lengthSeconds) {
  StopAudioRequest(State().subunit);
  const CdResult q = ReadQChannel(State().subunit);
  if (q != 0) return q;
  const FrameCount offset = static_cast<FrameCount>(startSeconds) * 75u;
  const auto length = static_cast<std::uint16_t>(lengthSeconds);
  const FrameCount maximum = length == 0xFFFFu ? kToTheLeadOut : static_cast<FrameCount>(length) * 75u;
  return PlayFromTrack(State().subunit, static_cast<std::uint8_t>(static_cast<std::uint16_t>(track) & 0xFFu), offset,
                       maximum);
}

CdResult CdNextTrack() { return StepTrack(Direction::Next); }
CdResult CdPrevTrack() { return StepTrack(Direction::Previous); }

CdResult CdForward(std::uint16_t seconds) {
  if (CdAudioActive() == 0) return CdErrUnavailable;
  ReadQChannel(State().subunit);
  const CdResult stop = StopAudioRequest(State().subunit);
  if (stop != 0) return stop;
  const FrameCount target = CurrentPosition() + static_cast<FrameCount>(seconds) * 75u;
  return PlayToLeadOut(target, stop);
}

CdResult CdRewind(std::uint16_t seconds) {
  if (CdAudioActive() == 0) return CdErrUnavailable;
  TrackTable table{};
  const TableFill fill = FillTrackTable(State().subunit, table);
  ReadQChannel(State().subunit);
  const CdResult stop = StopAudioRequest(State().subunit);
  if (stop != 0) return stop;
  // Without the start of track 1 and the lead-out from the drive there is nothing to
  // compute a range from: the audio stays stopped and the table's failure is reported.
  if (!fill.leadOutWritten || (HighestTrack() > 0 && fill.tracksWritten < 1)) return fill.result;
  const FrameCount skip = static_cast<FrameCount>(seconds) * 75u;
  const FrameCount current = CurrentPosition();
  const FrameCount first = RedBookToFrames(table[0]);
  if (skip + first >= current) return PlayFromTrack(State().subunit, 1, 0, kToTheLeadOut);
  return PlayToLeadOut(current - skip, stop);
}

}  // namespace cdlib
