#pragma once
// How the program ends. A stop is the runtime refusing a call ("Illegal function call",
// "Out of memory"); an end is the program's own orderly exit. main() catches both.
#include <exception>

namespace screen {

class ProgramStop : public std::exception {
 public:
  explicit ProgramStop(const char* message) : message_(message) {}
  const char* what() const noexcept override { return message_; }

 private:
  const char* message_;
};

inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOutOfMemory = "Out of memory";

[[noreturn]] inline void IllegalFunctionCall() { throw ProgramStop(kIllegalFunctionCall); }

struct ProgramEnd {
  int exitCode = 0;
};

}  // namespace screen
