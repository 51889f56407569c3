#include "host/desktop/mpris.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "host/common/identity.h"

namespace host {
namespace {

const char* const kRoot = "org.mpris.MediaPlayer2";
const char* const kPlayer = "org.mpris.MediaPlayer2.Player";
const char* const kPath = "/org/mpris/MediaPlayer2";

const char* LoopName(LoopMode m) {
  switch (m) {
    case LoopMode::Track: return "Track";
    case LoopMode::Playlist: return "Playlist";
    default: return "None";
  }
}

std::optional<LoopMode> LoopNamed(const std::string& name) {
  for (const LoopMode m : {LoopMode::None, LoopMode::Track, LoopMode::Playlist}) {
    if (name == LoopName(m)) return m;
  }
  return std::nullopt;
}

const char* StatusName(PlayerNow::Status s) {
  switch (s) {
    case PlayerNow::Status::Playing: return "Playing";
    case PlayerNow::Status::Paused: return "Paused";
    default: return "Stopped";
  }
}

std::map<std::string, sdbus::Variant> Metadata(const PlayerNow& now) {
  std::map<std::string, sdbus::Variant> m;
  m["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath(TrackId(now.track)));
  if (now.track == 0) return m;
  m["mpris:length"] = sdbus::Variant(now.lengthUs);
  m["xesam:trackNumber"] = sdbus::Variant(std::int32_t{now.track});
  if (!now.title.title.empty()) m["xesam:title"] = sdbus::Variant(now.title.title);
  if (!now.title.performer.empty()) m["xesam:artist"] = sdbus::Variant(std::vector<std::string>{now.title.performer});
  if (!now.album.empty()) m["xesam:album"] = sdbus::Variant(now.album);
  return m;
}

// The Can* properties, by name.
std::vector<std::pair<const char*, bool>> CapabilityList(const Capabilities& c) {
  return {{"CanPlay", c.canPlay},
          {"CanPause", c.canPause},
          {"CanSeek", c.canSeek},
          {"CanGoNext", c.canGoNext},
          {"CanGoPrevious", c.canGoPrevious}};
}

class SdbusMpris final : public MprisPlayer {
 public:
  SdbusMpris(std::unique_ptr<sdbus::IConnection> bus, std::string name, std::function<void(double)> setVolume,
             std::function<void()> wakeProgram)
      : bus_(std::move(bus)),
        name_(std::move(name)),
        setVolume_(std::move(setVolume)),
        wakeProgram_(std::move(wakeProgram)) {
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    object_ = sdbus::createObject(*bus_, kPath);
    Register();
    thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  }
  ~SdbusMpris() override {
    thread_.request_stop();
    Wake();
    thread_.join();
    object_.reset();
    try {
      bus_->releaseName(name_);
    } catch (const sdbus::Error&) {
      // The bus has gone: nothing to give back.
    }
    if (wake_ >= 0) close(wake_);
  }
  SdbusMpris(const SdbusMpris&) = delete;
  SdbusMpris& operator=(const SdbusMpris&) = delete;

  void Publish(const PlayerNow& now, bool seekedHere) override {
    bool news = false;
    {
      std::lock_guard lock(mutex_);
      BusNews n = WhatChanged(now_, now);
      n.seeked = n.seeked || seekedHere;
      news = n.status || n.metadata || n.capabilities || n.seeked;
      pending_.status = pending_.status || n.status;
      pending_.metadata = pending_.metadata || n.metadata;
      pending_.capabilities = pending_.capabilities || n.capabilities;
      if (n.seeked) seeks_.push_back(ReportedPosition(now));
      now_ = now;
      publishedAt_ = std::chrono::steady_clock::now();
    }
    if (news) Wake();
  }

  std::optional<BusControl> TakeControl() override {
    std::lock_guard lock(mutex_);
    if (controls_.empty()) return std::nullopt;
    BusControl c = std::move(controls_.front());
    controls_.pop_front();
    return c;
  }

  LoopMode loop() const override { return loop_.load(); }

  const std::string& busName() const override { return name_; }

 private:
  void Wake() const {
    const std::uint64_t one = 1;
    if (wake_ >= 0 && write(wake_, &one, sizeof one) < 0) {
      // Already signalled to its limit: the bus's thread is awake anyway.
    }
  }

  // The bus's thread: calls are answered as they come, and what the program's thread
  // published is told to the bus. Nothing else touches the bus.
  void Serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
      try {
        const sdbus::IConnection::PollData poll = bus_->getEventLoopPollData();
        std::array<pollfd, 2> fds{{{poll.fd, poll.events, 0}, {wake_, POLLIN, 0}}};
        ::poll(fds.data(), fds.size(), poll.getPollTimeout());
        if ((fds[1].revents & POLLIN) != 0) {
          std::uint64_t count = 0;
          if (read(wake_, &count, sizeof count) < 0) count = 0;
        }
        while (bus_->processPendingRequest()) {
        }
        Tell();
      } catch (const sdbus::Error&) {
        return;  // the bus has gone away: the player goes on without it
      }
    }
  }

  // Sends what changed since the bus was last told.
  void Tell() {
    BusNews news;
    PlayerNow now;
    std::vector<std::int64_t> seeks;
    {
      std::lock_guard lock(mutex_);
      news = pending_;
      pending_ = {};
      now = now_;
      seeks.swap(seeks_);
    }
    std::vector<std::string> changed;
    if (news.status) changed.emplace_back("PlaybackStatus");
    if (news.metadata) changed.emplace_back("Metadata");
    const Capabilities can = CapabilitiesOf(now);
    if (news.capabilities || can != told_) {
      const auto before = CapabilityList(told_);
      const auto after = CapabilityList(can);
      for (std::size_t i = 0; i < after.size(); ++i) {
        if (before[i].second != after[i].second) changed.emplace_back(after[i].first);
      }
      told_ = can;
    }
    if (!changed.empty()) object_->emitPropertiesChangedSignal(kPlayer, changed);
    for (const std::int64_t position : seeks) {
      object_->emitSignal("Seeked").onInterface(kPlayer).withArguments(position);
    }
  }

  // A control from the bus, for the program's thread; an error when too many wait.
  void Queue(BusControl control) {
    {
      std::lock_guard lock(mutex_);
      if (controls_.size() >= kMostControls) {
        throw sdbus::Error("org.freedesktop.DBus.Error.LimitsExceeded",
                           "too many controls wait for the player; try again shortly");
      }
      controls_.push_back(std::move(control));
    }
    if (wakeProgram_) wakeProgram_();
  }

  PlayerNow Now() const {
    std::lock_guard lock(mutex_);
    return now_;
  }

  // The position now: what was published, moved on by the time since while playing (the
  // program's thread publishes between two passes of its loop, and not at all while the
  // DOS prompt runs).
  std::int64_t Position() const {
    std::lock_guard lock(mutex_);
    std::int64_t position = ReportedPosition(now_);
    if (now_.status == PlayerNow::Status::Playing) {
      const auto since = std::chrono::steady_clock::now() - publishedAt_;
      position += std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    }
    return std::min(position, std::max<std::int64_t>(now_.lengthUs, 0));
  }

  static sdbus::Error NotSupported(const std::string& what) {
    return sdbus::Error("org.freedesktop.DBus.Error.NotSupported", what);
  }

  void Register() {
    auto& o = *object_;
    using Kind = BusControl::Kind;
    const auto constant = sdbus::Flags::CONST_PROPERTY_VALUE;
    // The player itself.
    o.registerMethod("Raise").onInterface(kRoot).implementedAs([] {});
    o.registerMethod("Quit").onInterface(kRoot).implementedAs([] {});
    o.registerProperty("CanQuit").onInterface(kRoot).withGetter([] { return false; }).withUpdateBehavior(constant);
    o.registerProperty("CanRaise").onInterface(kRoot).withGetter([] { return false; }).withUpdateBehavior(constant);
    o.registerProperty("HasTrackList").onInterface(kRoot).withGetter([] { return false; }).withUpdateBehavior(constant);
    o.registerProperty("Identity").onInterface(kRoot).withGetter([] { return std::string(kPlayerName); });
    o.registerProperty("DesktopEntry").onInterface(kRoot).withGetter([] {
      return std::string("io.github.cdaudio.cdaudio");  // the desktop entry's name, less .desktop
    });
    o.registerProperty("SupportedUriSchemes").onInterface(kRoot).withGetter([] { return std::vector<std::string>{}; });
    o.registerProperty("SupportedMimeTypes").onInterface(kRoot).withGetter([] { return std::vector<std::string>{}; });
    // Its controls, carried out by the program's thread in the order they came.
    o.registerMethod("Play").onInterface(kPlayer).implementedAs([this] { Queue({Kind::Play, 0, {}}); });
    o.registerMethod("Pause").onInterface(kPlayer).implementedAs([this] { Queue({Kind::Pause, 0, {}}); });
    o.registerMethod("PlayPause").onInterface(kPlayer).implementedAs([this] { Queue({Kind::PlayPause, 0, {}}); });
    o.registerMethod("Stop").onInterface(kPlayer).implementedAs([this] { Queue({Kind::Stop, 0, {}}); });
    o.registerMethod("Next").onInterface(kPlayer).implementedAs([this] { Queue({Kind::Next, 0, {}}); });
    o.registerMethod("Previous").onInterface(kPlayer).implementedAs([this] { Queue({Kind::Previous, 0, {}}); });
    o.registerMethod("Seek").onInterface(kPlayer).withInputParamNames("Offset").implementedAs([this](std::int64_t us) {
      Queue({Kind::Seek, us, {}});
    });
    o.registerMethod("SetPosition")
        .onInterface(kPlayer)
        .withInputParamNames("TrackId", "Position")
        .implementedAs([this](sdbus::ObjectPath track, std::int64_t us) {
          Queue({Kind::SetPosition, us, track});
        });
    o.registerMethod("OpenUri").onInterface(kPlayer).withInputParamNames("Uri").implementedAs(
        [](std::string) { throw NotSupported("a CD player opens no URI: its discs are named when it starts"); });
    o.registerSignal("Seeked").onInterface(kPlayer).withParameters<std::int64_t>("Position");
    // What the drive says.
    o.registerProperty("PlaybackStatus").onInterface(kPlayer).withGetter([this] {
      return std::string(StatusName(Now().status));
    });
    // The repeat is the host's: the DOS program stops at the disc's end, and the host
    // starts the track or the disc again through the drive, as Next does.
    o.registerProperty("LoopStatus")
        .onInterface(kPlayer)
        .withGetter([this] { return std::string(LoopName(loop_.load())); })
        .withSetter([this](const std::string& name) {
          const std::optional<LoopMode> mode = LoopNamed(name);
          if (!mode)
            throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "LoopStatus is None, Track or Playlist");
          loop_.store(*mode);
          object_->emitPropertiesChangedSignal(kPlayer, std::vector<std::string>{"LoopStatus"});
        });
    o.registerProperty("Metadata").onInterface(kPlayer).withGetter([this] { return Metadata(Now()); });
    o.registerProperty("Position")
        .onInterface(kPlayer)
        .withGetter([this] { return Position(); })
        .withUpdateBehavior(sdbus::Flags::EMITS_NO_SIGNAL);
    o.registerProperty("Rate")
        .onInterface(kPlayer)
        .withGetter([] { return 1.0; })
        .withSetter([this](const double& rate) {
          if (rate == 0.0) Queue({Kind::Pause, 0, {}});  // the standard's way to pause; other rates cannot be had
        });
    o.registerProperty("MinimumRate").onInterface(kPlayer).withGetter([] { return 1.0; });
    o.registerProperty("MaximumRate").onInterface(kPlayer).withGetter([] { return 1.0; });
    o.registerProperty("Volume")
        .onInterface(kPlayer)
        .withGetter([this] { return volume_.load(); })
        .withSetter([this](const double& volume) {
          if (!std::isfinite(volume)) return;  // no volume at all: the one before stays
          const double v = std::clamp(volume, 0.0, 1.0);
          volume_.store(v);
          if (setVolume_) setVolume_(v);
          object_->emitPropertiesChangedSignal(kPlayer, std::vector<std::string>{"Volume"});
        });
    for (const auto& [name, can] : CapabilityList({})) {
      const std::string property = name;
      o.registerProperty(property).onInterface(kPlayer).withGetter([this, property] {
        for (const auto& [n, c] : CapabilityList(CapabilitiesOf(Now()))) {
          if (property == n) return c;
        }
        return false;
      });
    }
    o.registerProperty("CanControl").onInterface(kPlayer).withGetter([] { return true; }).withUpdateBehavior(constant);
    o.finishRegistration();
  }

  std::unique_ptr<sdbus::IConnection> bus_;
  std::string name_;
  std::function<void(double)> setVolume_;
  std::function<void()> wakeProgram_;
  std::unique_ptr<sdbus::IObject> object_;
  int wake_ = -1;  // an eventfd: the program's thread has news for the bus

  mutable std::mutex mutex_;  // guards what the two threads share, below
  PlayerNow now_;
  std::chrono::steady_clock::time_point publishedAt_ = std::chrono::steady_clock::now();
  BusNews pending_;
  std::vector<std::int64_t> seeks_;  // one Seeked each, with the position it landed at
  std::deque<BusControl> controls_;

  std::atomic<double> volume_{1.0};
  std::atomic<LoopMode> loop_{LoopMode::None};
  Capabilities told_;  // the bus's thread's own: the Can* the bus was last told
  std::jthread thread_;
};

}  // namespace

std::unique_ptr<MprisPlayer> OpenMpris(std::function<void(double)> setVolume, std::function<void()> wake,
                                       std::string& why) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') {
    // Without an address libsystemd would guess one from the login session; a player run
    // over SSH or in a test has none of its own and stays off the bus.
    why = "DBUS_SESSION_BUS_ADDRESS is not set";
    return nullptr;
  }
  try {
    auto bus = sdbus::createSessionBusConnection();
    std::string name = "org.mpris.MediaPlayer2.cdaudio";
    try {
      bus->requestName(name);
    } catch (const sdbus::Error&) {
      name += ".instance" + std::to_string(getpid());  // another player has the name
      bus->requestName(name);
    }
    return std::make_unique<SdbusMpris>(std::move(bus), name, std::move(setVolume), std::move(wake));
  } catch (const sdbus::Error& e) {
    why = e.getMessage();
    return nullptr;
  }
}

}  // namespace host
