#pragma once
// Whether the calling thread is the sound card's: it must never wait for a disc.
namespace host {

inline bool& RealtimeFlag() {
  thread_local bool realtime = false;
  return realtime;
}

inline bool OnRealtimeThread() { return RealtimeFlag(); }

// Marks the calling thread as the sound card's for the scope's life.
class RealtimeScope {
 public:
  RealtimeScope() { RealtimeFlag() = true; }
  ~RealtimeScope() { RealtimeFlag() = false; }
  RealtimeScope(const RealtimeScope&) = delete;
  RealtimeScope& operator=(const RealtimeScope&) = delete;
};

}  // namespace host
