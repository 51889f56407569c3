/*
 * EmulatedDrive turns each device request into an event for the pure transition functions and
 * keeps the DriveState they return. Strategy reads the clock once into now_, so every step of a
 * request sees the same instant. It checks the length, dispatches on the command, settles the
 * play, and writes the status word. Play, stop, resume and the IOCTL OUTPUT commands change state
 * through Apply, which tells the audio sink when the play changed. The media query, the manual
 * disc handling and the settling step assign state_ directly, so the sink hears nothing from them.
 */
#include "platform/cdrom/emulated_drive.h"

#include "platform/bytes.h"
#include "platform/cdrom/control_block.h"
#include "platform/cdrom/ioctl.h"

namespace platform {
namespace {

// The error bit joined with the code, e.g. code 02h gives 8002h.
constexpr std::uint16_t Error(std::uint8_t code) { return DeviceError(code); }

}  // namespace

// A loaded disc starts as Changed so that the first media query reports it. The head rests at the
// first track's start when the table has that track, otherwise at kProgramAreaStart.
EmulatedDrive::EmulatedDrive(const Clock& clock, const DiscSource* disc) : clock_(clock), disc_(disc) {
  state_.discLoaded = disc != nullptr;
  state_.media = disc != nullptr ? Media::Changed : Media::DontKnow;
  state_.play.since = clock.Now();
  if (disc != nullptr) {
    const TrackEntry* first = disc->Toc().Track(disc->Toc().firstTrack);
    if (first != nullptr) state_.play.position = first->start;
  }
}

// Only the address of `disc` is kept, so the caller's object must outlive its time in the drive.
// On a refused transition neither the state nor the pointer changes.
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

// A refusal leaves state_ untouched and returns the error word. On success the sink is called with
// the old play, the new play and now_, and only when they differ; 0 means no error bits.
std::uint16_t EmulatedDrive::Apply(const Transition& t) {
  if (t.error) return Error(*t.error);
  const PlayState before = state_.play;
  state_ = t.state;
  if (sink_ != nullptr && !(before == state_.play)) sink_->PlayChanged(before, state_.play, now_);
  return 0;
}

void EmulatedDrive::Strategy(std::span<std::uint8_t> request, Memory& memory) {
  // One time for the whole request: a play starts when the sound output is told it does.
  now_ = clock_.Now();
  // CheckLength passes unknown commands with 0, so they reach the default branch and get unknown
  // command rather than bad length.
  std::uint16_t result = CheckLength(request);
  if (result == 0) {
    switch (Get8(request, request::kCommand)) {
      case request::kPlayAudio: result = Play(request); break;
      case request::kStopAudio: result = Apply(Next(state_, StopAudio{}, now_)); break;
      case request::kResumeAudio: result = Apply(Next(state_, ResumeAudio{}, now_)); break;
      case request::kIoctlInput: result = IoctlInput(request, memory); break;
      case request::kIoctlOutput: result = IoctlOutput(request, memory); break;
      default: result = Error(deverr::kUnknownCommand); break;
    }
  }
  // Settling runs after every request, failed ones too, so a play that has reached the end of its
  // range is stopped before the busy bit is chosen.
  state_.play = Settle(state_.play, now_);
  // Done is set on every answer. While playing, a not-ready error comes out as 8002h | 0100h |
  // 0200h = 8302h.
  result |= status::kDone;
  if (state_.play.audio == Audio::Playing) result |= status::kBusy;
  Put16(request, request::kStatus, result);
}

std::uint16_t EmulatedDrive::Play(std::span<const std::uint8_t> request) {
  const std::uint8_t mode = Get8(request, request::kAddressingMode);
  const std::optional<std::uint32_t> frame = PlayStartFrame(request);
  // The address is checked before readiness. A mode above 1 gives general failure, and an HSG
  // start too large for 32 bits gives sector not found.
  if (!frame) return Error(mode > 1 ? deverr::kGeneralFailure : deverr::kSectorNotFound);
  if (!state_.ready() || disc_ == nullptr) return Error(deverr::kNotReady);
  // The frame count goes in unchecked; Next judges it against the disc's table.
  return Apply(Next(state_, PlayAudio{*frame, Get32(request, request::kPlayCount)}, disc_->Toc(), now_));
}

std::uint16_t EmulatedDrive::IoctlInput(std::span<std::uint8_t> request, Memory& memory) {
  const auto block = TransferBlock(request, memory);
  // An address that does not resolve to a registered region, or a zero count, gives general
  // failure.
  if (!block) return Error(deverr::kGeneralFailure);
  const std::uint8_t code = Get8(*block, ioctl::kCode);
  if (code == ioctl::kDeviceStatus) {
    return AnswerDeviceStatus(*block, state_.trayOpen, state_.locked, !state_.ready());
  }
  if (code == ioctl::kMediaChanged) {
    namespace f = ioctl::media_changed;
    // Don't know while the tray is open or empty.
    const std::uint8_t answer = !state_.ready()                  ? f::kDontKnow
                                : state_.media == Media::Changed ? f::kChanged
                                                                 : f::kUnchanged;
    const std::uint16_t result = AnswerMediaChanged(*block, answer);
    // The pending report is consumed only when the answer was written, so a block too short to
    // hold it leaves a Changed report for the next query.
    if (result == 0) state_ = Next(state_, ReadMedia{}).state;
    return result;
  }
  // Unknown codes are rejected before readiness, so on an empty drive they still get unknown
  // command, not not-ready.
  if (code != ioctl::kDiscInfo && code != ioctl::kTrackInfo && code != ioctl::kQChannel &&
      code != ioctl::kAudioStatus) {
    return Error(deverr::kUnknownCommand);
  }
  if (!state_.ready() || disc_ == nullptr) return Error(deverr::kNotReady);
  switch (code) {
    case ioctl::kDiscInfo: return AnswerDiscInfo(*block, disc_->Toc());
    case ioctl::kTrackInfo: return AnswerTrackInfo(*block, disc_->Toc());
    case ioctl::kQChannel: return AnswerQChannel(*block, QChannel());
    default: {
      // A settled copy, so a play that ended by this instant reports as stopped. Held means
      // playing or paused, and both report their range.
      const PlayState play = Settle(state_.play, now_);
      return AnswerAudioStatus(*block, play.audio == Audio::Paused, play.audio != Audio::Stopped, play.rangeStart,
                               play.rangeEnd);
    }
  }
}

// disc_ must be non-null; IoctlInput checks readiness before calling. The answer starts as
// lead-out track AAh, index 1, and is then narrowed to the track under the head.
QPosition EmulatedDrive::QChannel() const {
  const DiscToc& toc = disc_->Toc();
  const std::uint32_t head = HeadPosition(state_.play, now_);
  QPosition q{kAudioControlAdr, kLeadOutTrack, 1, 0, head};
  if (head >= toc.leadOut) {
    // In the lead-out the relative time counts from the lead-out's start.
    q.relative = head - toc.leadOut;
    return q;
  }
  const int number = toc.TrackAt(head);
  // Two decimal digits packed, e.g. track 12 becomes 12h.
  q.trackBcd = ToBcd(static_cast<unsigned>(number));
  if (const TrackEntry* track = toc.Track(number)) {
    if (track->data) q.controlAdr = kDataControlAdr;
    // Before the track's start (the pregap) the time counts down to it, at index 0.
    if (head < track->start) {
      q.index = 0;
      q.relative = track->start - head;
    } else {
      q.relative = head - track->start;
    }
  }
  return q;
}

std::uint16_t EmulatedDrive::IoctlOutput(std::span<std::uint8_t> request, Memory& memory) {
  const auto block = TransferBlock(request, memory);
  if (!block) return Error(deverr::kGeneralFailure);
  // A real drive's mechanics go first; the emulated state follows only when they worked.
  const auto mechanics = [this](Transition t, auto&& act) -> std::uint16_t {
    if (t.error) return Error(*t.error);
    if (mechanism_ != nullptr) {
      if (const std::uint8_t code = act(); code != 0) return Error(code);
    }
    return Apply(t);
  };
  switch (Get8(*block, ioctl::kCode)) {
    case ioctl::kEject: return mechanics(Next(state_, Eject{}, now_), [this] { return mechanism_->Eject(); });
    case ioctl::kLockDoor: {
      // The block must be long enough to hold the function byte.
      if (block->size() < ioctl::lock_door::kSize) return Error(deverr::kBadLength);
      const std::uint8_t function = Get8(*block, ioctl::lock_door::kFunction);
      // The real door is told to lock only for function 1; any other value goes to it as unlock.
      return mechanics(Next(state_, LockDoor{function}), [this, function] { return mechanism_->Lock(function == 1); });
    }
    case ioctl::kCloseTray:
      // With no disc the transition gets a null table.
      return mechanics(Next(state_, CloseTray{}, disc_ != nullptr ? &disc_->Toc() : nullptr, now_),
                       [this] { return mechanism_->CloseTray(); });
    default: return Error(deverr::kUnknownCommand);
  }
}

}  // namespace platform
