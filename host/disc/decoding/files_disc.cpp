/*
 * Builds the files disc, wraps it in a read-ahead reader that decodes ahead of the play, and gives
 * the opened disc a way to change track gains later.
 */
#include "host/disc/decoding/files_disc.h"

#include "host/disc/read_ahead.h"

namespace host {

void MakeFilesDisc(OpenedDisc& opened, FilesLayout layout, std::vector<std::unique_ptr<AudioFile>> files) {
  auto disc = std::make_unique<FilesDisc>(std::move(layout), std::move(files));
  FilesDisc& heard = *disc;
  auto ahead = std::make_unique<ReadAheadDisc>(std::move(disc));
  ReadAheadDisc& reader = *ahead;
  // A new gain changes what was already decoded ahead, so the reader is told to read again. Both
  // references stay valid while opened.disc holds the reader.
  opened.setTrackGains = [&heard, &reader](std::vector<float> gains) {
    heard.SetTrackGains(std::move(gains));
    reader.ReadAgain();
  };
  opened.disc = std::move(ahead);
}

}  // namespace host
