#include "host/disc/decoding/files_disc.h"

#include "host/disc/read_ahead.h"

namespace host {

std::unique_ptr<platform::DiscSource> MakeFilesDisc(FilesLayout layout, std::vector<std::unique_ptr<AudioFile>> files) {
  return std::make_unique<ReadAheadDisc>(std::make_unique<FilesDisc>(std::move(layout), std::move(files)));
}

}  // namespace host
