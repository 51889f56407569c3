// The disc's table of contents, the Q-channel position and Red Book time.
#include "cdlib/binding.h"
#include "platform/bytes.h"

namespace cdlib {
namespace {

using platform::Get32;
using platform::Get8;

Block DiscInfoBlock() { return Block{State().discInfo.span(), CurrentBinding().discInfo}; }

}  // namespace

CdResult ReadDiscInfo(std::uint8_t subunit) {
  return IoctlInput(subunit, DiscInfoBlock(), DiscInfo::kCode, DiscInfo::kSize);
}

CdResult ReadQChannel(std::uint8_t subunit) {
  return IoctlInput(subunit, Block{State().qChannelInfo.span(), CurrentBinding().qChannelInfo}, QChannelInfo::kCode,
                    QChannelInfo::kSize);
}

TableFill FillTrackTable(std::uint8_t subunit, std::span<RedBookAddress> table) {
  TableFill fill;
  // Two reads, as the library has always made them; only the second one's answer counts.
  IoctlInput(subunit, DiscInfoBlock(), DiscInfo::kCode, DiscInfo::kSize);
  const CdResult second = ReadDiscInfo(subunit);
  if (second != 0) {
    // The table is not filled; report the read that failed, not the one before it.
    fill.result = second;
    return fill;
  }
  const std::uint8_t highest = Get8(State().discInfo.span(), DiscInfo::kHighestTrack);
  if (static_cast<std::size_t>(highest) + 1 > table.size()) {
    // A drive reporting more tracks than the table holds: nothing is written.
    fill.result = CdErrUnavailable;
    return fill;
  }
  table[highest] = Get32(State().discInfo.span(), DiscInfo::kLeadOut);
  fill.leadOutWritten = true;
  TrackInfo info;
  const platform::ScopedMapping mapping(MemoryMap(), info.span());
  for (std::uint16_t n = 1; n <= highest; ++n) {
    platform::Put8(info.span(), TrackInfo::kTrackNumber, static_cast<std::uint8_t>(n));
    const CdResult r = IoctlInput(subunit, Block{info.span(), mapping.address()}, TrackInfo::kCode, TrackInfo::kSize);
    if (r != 0) {
      fill.result = r;
      return fill;
    }
    table[n - 1u] = Get32(info.span(), TrackInfo::kStartAddress);
    fill.tracksWritten = n;
  }
  return fill;
}

CdResult ReadTrackTable(std::uint8_t subunit, std::span<RedBookAddress> table) {
  return FillTrackTable(subunit, table).result;
}

CdResult CdTrackTable(std::span<RedBookAddress> table) { return ReadTrackTable(State().subunit, table); }

CdResult CdDiscLength(FrameCount& length) {
  TrackTable table{};
  const TableFill fill = FillTrackTable(State().subunit, table);
  // Without a lead-out read from the drive the length is 0, never a guess.
  length = 0;
  if (fill.leadOutWritten) {
    const std::uint8_t highest = Get8(State().discInfo.span(), DiscInfo::kHighestTrack);
    length = RedBookToFrames(table[highest]) - 150u;
  }
  return 0;
}

CdResult CdDiscInfo(DiscInfoRecord& record) {
  const CdResult r = ReadDiscInfo(State().subunit);
  if (r == 0) CopyBytes(record.span(), State().discInfo.span().subspan(1), DiscInfoRecord::kSize);
  return r;
}

CdResult CdQChannel(QChannelPosition& position) {
  const CdResult r = ReadQChannel(State().subunit);
  if (r == 0) {
    CopyBytes(position.span(), State().qChannelInfo.span().subspan(QChannelInfo::kTrackNumber),
              QChannelPosition::kSize);
  }
  return r;
}

}  // namespace cdlib
