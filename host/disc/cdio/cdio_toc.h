#pragma once
// The table of contents and CD-Text of a disc that libcdio has open, an image or a drive's.
#include "host/common/titles.h"
#include "platform/cdrom/disc.h"

// libcdio's own opaque handle, declared as cdio/cdio.h declares it.
typedef struct _CdIo CdIo_t;  // NOLINT: the C library's spelling

namespace host {

// False when the disc has no table of contents the drive could play from.
bool ReadCdioToc(CdIo_t* cdio, platform::DiscToc& toc);
// The disc's CD-Text (album and track titles and performers), made safe to show, and
// what it says of itself (its MCN, each track's ISRC and pre-emphasis).
DiscTitles ReadCdioTitles(CdIo_t* cdio);

}  // namespace host
