#pragma once
// An NRG image's chunk list looked over before libcdio parses it: libcdio trusts the
// chunks' lengths, and CD-Text it cannot read makes its parser free memory twice.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace host {

// Why the bytes at the end of a file (`tail`, the file's last bytes, up to 64 KB) of
// `size` bytes are not a sound NRG chunk list; nothing when they are, or when the file
// is no NRG image at all (no NERO or NER5 footer, and not `named` .nrg, which libcdio
// reads as one whatever it holds).
std::optional<std::string> NrgProblem(std::span<const std::uint8_t> tail, std::uint64_t size, bool named = false);

// The same for a file, read from `path`.
std::optional<std::string> NrgFileProblem(const std::string& path);

}  // namespace host
