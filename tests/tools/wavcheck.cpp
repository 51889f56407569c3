// Tools for the recording tests.
//   wavcheck disc DIR SECONDS   writes DIR/disc.bin and DIR/disc.cue: one audio track whose
//                               every frame holds its own disc address (588 samples of
//                               address, address ^ 5A5Ah), so that a recording shows which
//                               frames it holds, in which order
//   wavcheck check FILE.wav     checks that the file is a whole WAV file as its header
//                               describes it, holding consecutive frames of that disc from
//                               its first; prints the seconds it holds
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kSamplesPerFrame = 588;
constexpr std::uint32_t kFirstFrame = 150;  // track 1 starts at 00:02:00

std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Le16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

int MakeDisc(const std::string& dir, int seconds) {
  std::ofstream bin(dir + "/disc.bin", std::ios::binary);
  const std::uint32_t frames = static_cast<std::uint32_t>(seconds) * 75;
  for (std::uint32_t f = 0; f < frames; ++f) {
    const auto address = static_cast<std::uint16_t>(kFirstFrame + f);
    const auto other = static_cast<std::uint16_t>(address ^ 0x5A5A);
    for (std::uint32_t s = 0; s < kSamplesPerFrame; ++s) {
      const unsigned char sample[4] = {static_cast<unsigned char>(address), static_cast<unsigned char>(address >> 8),
                                       static_cast<unsigned char>(other), static_cast<unsigned char>(other >> 8)};
      bin.write(reinterpret_cast<const char*>(sample), 4);
    }
  }
  std::ofstream(dir + "/disc.cue") << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  return bin ? 0 : 1;
}

int Fail(const std::string& why) {
  std::cout << "invalid: " << why << '\n';
  return 1;
}

int Check(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 44) return Fail("shorter than a WAV header");
  if (std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
    return Fail("not RIFF WAVE");
  }
  if (Le32(b, 4) != b.size() - 8) {
    return Fail("RIFF size " + std::to_string(Le32(b, 4)) + " for a file of " + std::to_string(b.size()));
  }
  // Walk the chunks to "data".
  std::size_t at = 12;
  std::size_t data = 0;
  std::uint32_t dataSize = 0;
  bool pcm = false;
  while (at + 8 <= b.size()) {
    const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
    const std::uint32_t size = Le32(b, at + 4);
    if (id == "fmt ") {
      pcm = Le16(b, at + 8) == 1 && Le16(b, at + 10) == 2 && Le32(b, at + 12) == 44100 && Le16(b, at + 22) == 16;
    }
    if (id == "data") {
      data = at + 8;
      dataSize = size;
      break;
    }
    at += 8 + size + (size & 1u);
  }
  if (!pcm) return Fail("not 44.1 kHz 16-bit stereo PCM");
  if (data == 0) return Fail("no data chunk");
  if (data + dataSize != b.size()) {
    return Fail("data size " + std::to_string(dataSize) + " but " + std::to_string(b.size() - data) + " bytes follow");
  }
  if (dataSize % 4 != 0) return Fail("not a whole number of sample frames");
  const std::uint32_t samples = dataSize / 4;
  for (std::uint32_t i = 0; i < samples; ++i) {
    const std::uint16_t left = Le16(b, data + i * 4);
    const std::uint16_t right = Le16(b, data + i * 4 + 2);
    const auto expected = static_cast<std::uint16_t>(kFirstFrame + i / kSamplesPerFrame);
    if (left != expected || right != static_cast<std::uint16_t>(expected ^ 0x5A5A)) {
      return Fail("sample " + std::to_string(i) + " holds frame " + std::to_string(left) + ", not " +
                  std::to_string(expected));
    }
  }
  std::printf("%.3f\n", samples / 44100.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "disc") return MakeDisc(args[1], std::stoi(args[2]));
  if (args.size() == 2 && args[0] == "check") return Check(args[1]);
  std::cerr << "usage: wavcheck disc DIR SECONDS | wavcheck check FILE.wav\n";
  return 2;
}
