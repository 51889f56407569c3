/*
 * Gives each test a CD audio library attached to an emulated five-track disc through an emulated
 * MSCDEX wrapped in a recorder, so tests can move a manual clock and read back the requests the
 * library sent. Load detaches any earlier attachment, then builds the disc, the drive, the MSCDEX
 * with the drive as unit 3, and the recorder in that order, each handed the one before. It then
 * runs CdInit and clears the recorder, so recorded requests start after initialisation.
 */
#pragma once
// The CD audio library attached to an emulated drive through a recording MSCDEX.
#include <gtest/gtest.h>

#include <memory>

#include "cdlib/cdaudio.h"
#include "platform/cdrom/emulated_drive.h"
#include "platform/clock.h"
#include "platform/mscdex/emulated_mscdex.h"
#include "tests/support/recording_mscdex.h"

namespace testing_support {

// Frames run at 75 per second, so Seconds(200) is 15000 frames.
inline constexpr std::uint32_t Seconds(std::uint32_t s) { return s * 75; }

class LibraryFixture : public ::testing::Test {
 protected:
  // A disc of tracks with these lengths in seconds, from 00:02:00, no gaps.
  void Load(std::vector<platform::TrackSpec> tracks) {
    cdlib::CdDetach();
    disc_ = std::make_unique<platform::TocDisc>(platform::MakeToc(tracks));
    drive_ = std::make_unique<platform::EmulatedDrive>(clock_, disc_.get());
    mscdex_ = std::make_unique<platform::EmulatedMscdex>(memory_);
    mscdex_->AddDrive(3, *drive_);
    recorder_ = std::make_unique<RecordingMscdex>(*mscdex_, memory_);
    cdlib::CdAttach(*recorder_, memory_);
    std::uint16_t count = 0;
    // A failed ASSERT here only returns from Load, leaving the rest of the test to run.
    ASSERT_EQ(cdlib::CdInit(count), 0);
    recorder_->Clear();
  }
  void SetUp() override { Load({{Seconds(200)}, {Seconds(180)}, {Seconds(240)}, {Seconds(300)}, {Seconds(120)}}); }
  void TearDown() override { cdlib::CdDetach(); }

  // Seconds become nanoseconds with truncation: Advance(1.5) moves the clock by 1500000000 ns.
  void Advance(double seconds) { clock_.Advance(platform::Nanoseconds(static_cast<std::int64_t>(seconds * 1e9))); }
  // Tracks count from 1, so TrackStart(1) reads element 0.
  std::uint32_t TrackStart(int n) const { return disc_->Toc().tracks[static_cast<std::size_t>(n - 1)].start; }
  std::uint32_t LeadOut() const { return disc_->Toc().leadOut; }
  std::vector<std::string> Requests() const { return recorder_->Requests(); }
  RecordingMscdex& recorder() { return *recorder_; }
  platform::EmulatedDrive& drive() { return *drive_; }

  platform::ManualClock clock_;
  platform::Memory memory_;
  std::unique_ptr<platform::TocDisc> disc_;
  std::unique_ptr<platform::EmulatedDrive> drive_;
  std::unique_ptr<platform::EmulatedMscdex> mscdex_;
  std::unique_ptr<RecordingMscdex> recorder_;
};

// "PLAY mm:ss:ff +count" for an absolute frame.
inline std::string Play(std::uint32_t frame, std::uint32_t count) {
  char text[64];
  // 4500 frames make a minute, so frame 4650 prints as 01:02:00.
  std::snprintf(text, sizeof text, "PLAY %02u:%02u:%02u +%u", frame / 4500, frame % 4500 / 75, frame % 75, count);
  return text;
}

}  // namespace testing_support
