/*
 * Sends play and stop requests to drive D as a DOS program would: a request record is mapped into
 * the emulated memory and handed to MSCDEX's send-device-request call. The constructor maps the
 * record and the destructor unmaps it. Every command goes through Send, which fills the header and
 * reads back the status word. Step and PlayWithin turn a PlayerNow into a start frame for
 * PlayFrom, which plays to the lead-out.
 */
#include "host/machine/drive_requests.h"

#include "platform/bytes.h"
#include "platform/cdrom/redbook.h"

namespace host {

// Mapping may fail; recordAt_ is then empty and Send answers every request with a general failure.
DriveRequests::DriveRequests(Machine& machine) : machine_(machine), recordAt_(machine.memory.Map(record_)) {}

DriveRequests::~DriveRequests() {
  if (recordAt_) machine_.memory.Unmap(*recordAt_);
}

void DriveRequests::Step(int direction, const PlayerNow& now) {
  const platform::DiscToc& toc = machine_.drive->disc()->Toc();
  int track = now.track;
  // At most one pass over all tracks, so a disc with no audio track ends the loop without a
  // request.
  for (int tried = 0; tried < toc.lastTrack - toc.firstTrack + 1; ++tried) {
    track += direction;
    // Wraps round: after the last track comes the first, and before the first the last.
    if (track > toc.lastTrack) track = toc.firstTrack;
    if (track < toc.firstTrack) track = toc.lastTrack;
    const platform::TrackEntry* entry = toc.Track(track);
    if (entry != nullptr && !entry->data) {
      PlayFrom(entry->start, now.status == PlayerNow::Status::Paused);
      return;
    }
  }
}

void DriveRequests::PlayWithin(const PlayerNow& now, std::int64_t positionUs) {
  const platform::TrackEntry* entry = machine_.drive->disc()->Toc().Track(now.track);
  if (entry == nullptr || positionUs < 0) return;
  // Truncated to whole frames: 1'000'000 µs is 75 frames, 20'000 µs is 1 frame.
  const auto frames = static_cast<std::uint32_t>(positionUs * platform::kFramesPerSecond / 1'000'000);
  PlayFrom(entry->start + frames, now.status == PlayerNow::Status::Paused);
}

void DriveRequests::PlayFrom(std::uint32_t frame, bool paused) {
  const std::uint32_t leadOut = machine_.drive->disc()->Toc().leadOut;
  // A frame at or past the lead-out is ignored, so the count below never wraps below zero.
  if (frame >= leadOut) return;
  // Cleared first so that no field of an earlier request lingers in the shared record.
  record_.fill(0);
  platform::Put8(record_, platform::request::kAddressingMode, 1);  // Red Book
  platform::Put32(record_, platform::request::kPlayStart, platform::FramesToMsf(frame));
  platform::Put32(record_, platform::request::kPlayCount, leadOut - frame);
  Send(platform::request::kPlayAudio, platform::request::kPlaySize);
  // STOP AUDIO while playing pauses, at the very frame the play began.
  if (paused) Send(platform::request::kStopAudio, platform::request::kHeaderSize);
}

void DriveRequests::StopAudio() { Send(platform::request::kStopAudio, platform::request::kHeaderSize); }

void DriveRequests::ResumeAudio() { Send(platform::request::kResumeAudio, platform::request::kHeaderSize); }

// The status is cleared before the call, so the word read back is the driver's answer to this
// request.
std::uint16_t DriveRequests::Send(std::uint8_t command, std::uint8_t length) {
  if (!recordAt_) return platform::status::kError | platform::deverr::kGeneralFailure;
  platform::Put8(record_, platform::request::kLength, length);
  platform::Put8(record_, platform::request::kCommand, command);
  platform::Put16(record_, platform::request::kStatus, 0);
  platform::Registers r;
  // AX 1510h is MSCDEX's send device driver request: CX names the drive, ES:BX the record.
  r.ax = 0x1510;
  r.cx = kDriveD;
  r.es = recordAt_->segment;
  r.bx = recordAt_->offset;
  machine_.mscdex.SendDeviceRequest(r);
  return platform::Get16(record_, platform::request::kStatus);
}

}  // namespace host
