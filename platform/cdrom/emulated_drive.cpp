#include "platform/cdrom/emulated_drive.h"

#include "platform/bytes.h"

namespace platform {
namespace {

constexpr std::uint16_t Error(std::uint8_t code) {
  return static_cast<std::uint16_t>(status::kError | code);
}

// Control block sizes the driver needs for each IOCTL code.
constexpr std::size_t kDeviceStatusSize = 5;
constexpr std::size_t kMediaChangedSize = 2;
constexpr std::size_t kDiscInfoSize = 7;
constexpr std::size_t kTrackInfoSize = 7;
constexpr std::size_t kQChannelSize = 11;
constexpr std::size_t kAudioStatusSize = 11;

constexpr std::uint8_t kAudioControlAdr = 0x01;  // CONTROL 0 (audio), ADR 1 (position)
constexpr std::uint8_t kDataControlAdr = 0x41;   // CONTROL bit 6: data track
constexpr std::uint8_t kLeadOutTrack = 0xAA;     // what drives report in the lead-out

}  // namespace

EmulatedDrive::EmulatedDrive(const Clock& clock, const DiscSource* disc)
    : clock_(clock), disc_(disc) {
  state_.discLoaded = disc != nullptr;
  state_.media = disc != nullptr ? Media::Changed : Media::DontKnow;
  state_.play.since = clock.Now();
  if (disc != nullptr) {
    const TrackEntry* first = disc->Toc().Track(disc->Toc().firstTrack);
    if (first != nullptr) state_.play.position = first->start;
  }
}

bool EmulatedDrive::InsertDisc(const DiscSource& disc) {
  const Transition t = Next(state_, platform::InsertDisc{});
  if (t.error) return false;
  state_ = t.state;
  disc_ = &disc;
  return true;
}

bool EmulatedDrive::RemoveDisc() {
  const Transition t = Next(state_, platform::RemoveDisc{});
  if (t.error) return false;
  state_ = t.state;
  disc_ = nullptr;
  return true;
}

std::uint16_t EmulatedDrive::Apply(const Transition& t) {
  if (t.error) return Error(*t.error);
  const PlayState before = state_.play;
  state_ = t.state;
  if (sink_ != nullptr && !(before == state_.play)) sink_->PlayChanged(before, state_.play, clock_.Now());
  return 0;
}

void EmulatedDrive::Strategy(std::span<std::uint8_t> request, Memory& memory) {
  const std::uint8_t length = Get8(request, request::kLength);
  const std::uint8_t command = Get8(request, request::kCommand);
  std::uint16_t result = 0;
  switch (command) {
    case request::kPlayAudio:
      result = length != request::kPlaySize ? Error(deverr::kBadLength) : Play(request);
      break;
    case request::kStopAudio:
      result = length != request::kHeaderSize ? Error(deverr::kBadLength)
                                               : Apply(Next(state_, StopAudio{}, clock_.Now()));
      break;
    case request::kResumeAudio:
      result = length != request::kHeaderSize ? Error(deverr::kBadLength)
                                               : Apply(Next(state_, ResumeAudio{}, clock_.Now()));
      break;
    case request::kIoctlInput:
      result = length != request::kIoctlSize ? Error(deverr::kBadLength)
                                              : IoctlInput(request, memory);
      break;
    case request::kIoctlOutput:
      result = length != request::kIoctlSize ? Error(deverr::kBadLength)
                                              : IoctlOutput(request, memory);
      break;
    default:
      result = Error(deverr::kUnknownCommand);
      break;
  }
  state_.play = Settle(state_.play, clock_.Now());
  result |= status::kDone;
  if (state_.play.audio == Audio::Playing) result |= status::kBusy;
  Put16(request, request::kStatus, result);
}

std::uint16_t EmulatedDrive::Play(std::span<const std::uint8_t> request) {
  const std::uint8_t mode = Get8(request, request::kAddressingMode);
  const std::uint32_t start = Get32(request, request::kPlayStart);
  const std::uint32_t count = Get32(request, request::kPlayCount);
  std::uint32_t frame = 0;
  if (mode == 0) {
    frame = start + kProgramAreaStart;  // HSG: logical sectors count from 00:02:00
    if (frame < start) return Error(deverr::kSectorNotFound);
  } else if (mode == 1) {
    frame = MsfToFrames(start);
  } else {
    return Error(deverr::kGeneralFailure);
  }
  if (!state_.ready() || disc_ == nullptr) return Error(deverr::kNotReady);
  return Apply(Next(state_, PlayAudio{frame, count}, disc_->Toc(), clock_.Now()));
}

std::uint16_t EmulatedDrive::IoctlInput(std::span<std::uint8_t> request, Memory& memory) {
  const FarPtr at{Get16(request, request::kTransferOffset), Get16(request, request::kTransferSegment)};
  const std::uint16_t count = Get16(request, request::kTransferCount);
  const auto block = memory.Resolve(at, count);
  if (!block || count < 1) return Error(deverr::kGeneralFailure);
  const std::uint8_t code = Get8(*block, 0);
  const auto needs = [&](std::size_t size) { return count >= size; };

  if (code == 0x06) {
    if (!needs(kDeviceStatusSize)) return Error(deverr::kBadLength);
    std::uint32_t bits = devparam::kCookedAndRaw | devparam::kDataAndAudio | devparam::kHsgAndRedBook;
    if (state_.trayOpen) bits |= devparam::kDoorOpen;
    if (!state_.locked) bits |= devparam::kDoorUnlocked;
    if (!state_.ready()) bits |= devparam::kNoDisc;
    Put32(*block, 1, bits);
    return 0;
  }
  if (code == 0x09) {
    if (!needs(kMediaChangedSize)) return Error(deverr::kBadLength);
    std::uint8_t answer = 0;  // don't know: the tray is open or empty
    if (state_.ready()) answer = state_.media == Media::Changed ? 0xFF : 1;
    Put8(*block, 1, answer);
    state_ = Next(state_, ReadMedia{}).state;
    return 0;
  }
  if (code != 0x0A && code != 0x0B && code != 0x0C && code != 0x0F) {
    return Error(deverr::kUnknownCommand);
  }
  if (!state_.ready() || disc_ == nullptr) return Error(deverr::kNotReady);
  const DiscToc& toc = disc_->Toc();
  switch (code) {
    case 0x0A:
      if (!needs(kDiscInfoSize)) return Error(deverr::kBadLength);
      Put8(*block, 1, toc.firstTrack);
      Put8(*block, 2, toc.lastTrack);
      Put32(*block, 3, FramesToMsf(toc.leadOut));
      return 0;
    case 0x0B: {
      if (!needs(kTrackInfoSize)) return Error(deverr::kBadLength);
      const TrackEntry* track = toc.Track(Get8(*block, 1));
      if (track == nullptr) return Error(deverr::kSectorNotFound);
      Put32(*block, 2, FramesToMsf(track->start));
      Put8(*block, 6, track->data ? 0x40 : 0x00);
      return 0;
    }
    case 0x0C:
      if (!needs(kQChannelSize)) return Error(deverr::kBadLength);
      FillQChannel(*block);
      return 0;
    default:
      if (!needs(kAudioStatusSize)) return Error(deverr::kBadLength);
      FillAudioStatus(*block);
      return 0;
  }
}

void EmulatedDrive::FillQChannel(std::span<std::uint8_t> block) const {
  const DiscToc& toc = disc_->Toc();
  const std::uint32_t head = HeadPosition(state_.play, clock_.Now());
  std::uint8_t trackByte = kLeadOutTrack;
  std::uint8_t index = 1;
  std::uint8_t controlAdr = kAudioControlAdr;
  std::uint32_t relative = 0;
  if (head < toc.leadOut) {
    const int number = toc.TrackAt(head);
    const TrackEntry* track = toc.Track(number);
    trackByte = ToBcd(static_cast<unsigned>(number));
    if (track != nullptr) {
      if (track->data) controlAdr = kDataControlAdr;
      // Before the track's start (the pregap) the time counts down to it, at index 0.
      if (head < track->start) {
        index = 0;
        relative = track->start - head;
      } else {
        relative = head - track->start;
      }
    }
  } else {
    relative = head - toc.leadOut;
  }
  const std::uint32_t rel = FramesToMsf(relative);
  const std::uint32_t abs = FramesToMsf(head);
  Put8(block, 1, controlAdr);
  Put8(block, 2, trackByte);
  Put8(block, 3, index);
  Put8(block, 4, static_cast<std::uint8_t>(rel >> 16));
  Put8(block, 5, static_cast<std::uint8_t>(rel >> 8));
  Put8(block, 6, static_cast<std::uint8_t>(rel));
  Put8(block, 7, 0);
  Put8(block, 8, static_cast<std::uint8_t>(abs >> 16));
  Put8(block, 9, static_cast<std::uint8_t>(abs >> 8));
  Put8(block, 10, static_cast<std::uint8_t>(abs));
}

void EmulatedDrive::FillAudioStatus(std::span<std::uint8_t> block) const {
  const PlayState play = Settle(state_.play, clock_.Now());
  const bool held = play.audio != Audio::Stopped;
  Put16(block, 1, play.audio == Audio::Paused ? 1 : 0);
  Put32(block, 3, held ? FramesToMsf(play.rangeStart) : 0);
  Put32(block, 7, held ? FramesToMsf(play.rangeEnd) : 0);
}

std::uint16_t EmulatedDrive::IoctlOutput(std::span<std::uint8_t> request, Memory& memory) {
  const FarPtr at{Get16(request, request::kTransferOffset), Get16(request, request::kTransferSegment)};
  const std::uint16_t count = Get16(request, request::kTransferCount);
  const auto block = memory.Resolve(at, count);
  if (!block || count < 1) return Error(deverr::kGeneralFailure);
  // A real drive's mechanics go first; the emulated state follows only when they worked.
  const auto mechanics = [this](Transition t, auto&& act) -> std::uint16_t {
    if (t.error) return Error(*t.error);
    if (mechanism_ != nullptr) {
      if (const std::uint8_t code = act(); code != 0) return Error(code);
    }
    return Apply(t);
  };
  switch (Get8(*block, 0)) {
    case 0x00:
      return mechanics(Next(state_, Eject{}, clock_.Now()), [this] { return mechanism_->Eject(); });
    case 0x01: {
      if (count < 2) return Error(deverr::kBadLength);
      const std::uint8_t function = Get8(*block, 1);
      return mechanics(Next(state_, LockDoor{function}), [this, function] { return mechanism_->Lock(function == 1); });
    }
    case 0x05:
      return mechanics(Next(state_, CloseTray{}, disc_ != nullptr ? &disc_->Toc() : nullptr, clock_.Now()),
                       [this] { return mechanism_->CloseTray(); });
    default:
      return Error(deverr::kUnknownCommand);
  }
}

}  // namespace platform
