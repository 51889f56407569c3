#pragma once
// A CUE sheet laid out as a drive reports the disc. Pure: no file is opened.
#include <cstdint>
#include <span>
#include <string>

#include "host/disc/layout/disc_layout.h"
#include "host/disc/sheets/cue_reader.h"

namespace host {

// The disc the sheet lays out, given the length of the file each FILE line names
// (`fileFrames`, one per FILE line): the files one after another are the stream the
// indexes point into; the disc is that stream with the silence of PREGAP and POSTGAP put
// in. A segment's file is the index of its FILE line. Throws DiscError for a track that
// starts beyond its file's end or before the track before it.
FilesLayout LayOutSheet(const std::string& path, const SheetLines& lines, std::span<const std::uint32_t> fileFrames);

}  // namespace host
