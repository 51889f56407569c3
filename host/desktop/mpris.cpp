#include "host/desktop/mpris.h"

#include "host/common/identity.h"

#include <poll.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>
#include <cstdlib>
#include <map>
#include <vector>

namespace host {
namespace {

const char* const kRoot = "org.mpris.MediaPlayer2";
const char* const kPlayer = "org.mpris.MediaPlayer2.Player";
const char* const kPath = "/org/mpris/MediaPlayer2";
const char* const kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

const char* StatusName(PlayerNow::Status s) {
  switch (s) {
    case PlayerNow::Status::Playing: return "Playing";
    case PlayerNow::Status::Paused: return "Paused";
    default: return "Stopped";
  }
}

std::string TrackId(int track) {
  return track == 0 ? kNoTrack : std::string(kPath) + "/Track/" + std::to_string(track);
}

std::map<std::string, sdbus::Variant> Metadata(const PlayerNow& now, const DiscTitles& titles) {
  std::map<std::string, sdbus::Variant> m;
  m["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath(TrackId(now.track)));
  if (now.track == 0) return m;
  m["mpris:length"] = sdbus::Variant(now.lengthUs);
  m["xesam:trackNumber"] = sdbus::Variant(std::int32_t{now.track});
  const TrackTitle* t = titles.Track(now.track);
  if (t != nullptr && !t->title.empty()) m["xesam:title"] = sdbus::Variant(t->title);
  const std::string& performer = titles.PerformerOf(now.track);
  if (!performer.empty()) m["xesam:artist"] = sdbus::Variant(std::vector<std::string>{performer});
  if (!titles.album.empty()) m["xesam:album"] = sdbus::Variant(titles.album);
  return m;
}

class SdbusMpris final : public MprisPlayer {
 public:
  SdbusMpris(std::unique_ptr<sdbus::IConnection> bus, std::string name, std::function<PlayerNow()> now,
             const DiscTitles& titles, std::function<void(char)> press)
      : bus_(std::move(bus)), name_(std::move(name)), now_(std::move(now)), titles_(titles), press_(std::move(press)) {
    object_ = sdbus::createObject(*bus_, kPath);
    Register();
    last_ = now_();
  }
  ~SdbusMpris() override {
    object_.reset();
    try {
      bus_->releaseName(name_);
    } catch (const sdbus::Error&) {
      // The bus has gone: nothing to give back.
    }
  }

  void Serve() override {
    try {
      // The bus's library is asked only when its socket has something: one poll(2) and
      // no more work on a poll of the keyboard while nothing comes in.
      const sdbus::IConnection::PollData poll = bus_->getEventLoopPollData();
      pollfd socket{poll.fd, poll.events, 0};
      if (::poll(&socket, 1, 0) > 0 || pending_) {
        while (bus_->processPendingRequest()) {
        }
      }
      pending_ = false;
      Tell(now_());
    } catch (const sdbus::Error&) {
      // A bus that has gone away leaves the player as it was without one.
    }
  }
  void IgnoreControls(bool ignore) override { ignoring_ = ignore; }
  const std::string& busName() const override { return name_; }

 private:
  void Press(KeyPresses keys) {
    if (ignoring_) return;
    for (int i = 0; i < keys.times; ++i) press_(keys.key);
  }
  static sdbus::Error NotSupported(const std::string& what) {
    return sdbus::Error("org.freedesktop.DBus.Error.NotSupported", what + " is not supported by a CD player");
  }

  void Register() {
    auto& o = *object_;
    // The player itself.
    o.registerMethod("Raise").onInterface(kRoot).implementedAs([] {});
    o.registerMethod("Quit").onInterface(kRoot).implementedAs([] {});
    o.registerProperty("CanQuit").onInterface(kRoot).withGetter([] { return false; });
    o.registerProperty("CanRaise").onInterface(kRoot).withGetter([] { return false; });
    o.registerProperty("HasTrackList").onInterface(kRoot).withGetter([] { return false; });
    o.registerProperty("Identity").onInterface(kRoot).withGetter([] { return std::string(kPlayerName); });
    o.registerProperty("DesktopEntry").onInterface(kRoot).withGetter([] { return std::string("cdaudio"); });
    o.registerProperty("SupportedUriSchemes").onInterface(kRoot).withGetter([] { return std::vector<std::string>{}; });
    o.registerProperty("SupportedMimeTypes").onInterface(kRoot).withGetter([] { return std::vector<std::string>{}; });
    // Its controls: the keys a person would press for them.
    o.registerMethod("Play").onInterface(kPlayer).implementedAs([this] { Press(PlayKeys(now_().status)); });
    o.registerMethod("Pause").onInterface(kPlayer).implementedAs([this] { Press({'a', 1}); });
    o.registerMethod("PlayPause").onInterface(kPlayer).implementedAs([this] { Press(PlayPauseKeys(now_().status)); });
    o.registerMethod("Stop").onInterface(kPlayer).implementedAs([this] { Press({'s', 1}); });
    o.registerMethod("Next").onInterface(kPlayer).implementedAs([this] { Press({'n', 1}); });
    o.registerMethod("Previous").onInterface(kPlayer).implementedAs([this] { Press({'l', 1}); });
    o.registerMethod("Seek").onInterface(kPlayer).withInputParamNames("Offset").implementedAs(
        [this](std::int64_t us) { Press(SeekKeys(us)); });
    o.registerMethod("SetPosition")
        .onInterface(kPlayer)
        .withInputParamNames("TrackId", "Position")
        .implementedAs([](sdbus::ObjectPath, std::int64_t) { throw NotSupported("SetPosition"); });
    o.registerMethod("OpenUri").onInterface(kPlayer).withInputParamNames("Uri").implementedAs(
        [](std::string) { throw NotSupported("OpenUri"); });
    o.registerSignal("Seeked").onInterface(kPlayer).withParameters<std::int64_t>("Position");
    // What the drive says.
    o.registerProperty("PlaybackStatus").onInterface(kPlayer).withGetter([this] {
      return std::string(StatusName(now_().status));
    });
    o.registerProperty("Metadata").onInterface(kPlayer).withGetter([this] { return Metadata(now_(), titles_); });
    o.registerProperty("Position").onInterface(kPlayer).withGetter([this] { return now_().positionUs; });
    o.registerProperty("Rate").onInterface(kPlayer).withGetter([] { return 1.0; }).withSetter([](const double&) {});
    o.registerProperty("Volume").onInterface(kPlayer).withGetter([] { return 1.0; }).withSetter([](const double&) {});
    o.registerProperty("MinimumRate").onInterface(kPlayer).withGetter([] { return 1.0; });
    o.registerProperty("MaximumRate").onInterface(kPlayer).withGetter([] { return 1.0; });
    for (const char* can : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"}) {
      o.registerProperty(can).onInterface(kPlayer).withGetter([] { return true; });
    }
    o.finishRegistration();
  }

  // Sends PropertiesChanged for what changed since the last look, and Seeked when the
  // play jumped within its track (F, R) rather than moved on with the time.
  void Tell(const PlayerNow& now) {
    const BusNews news = WhatChanged(last_, now);
    if (news.status || news.metadata) {
      std::vector<std::string> changed;
      if (news.status) changed.emplace_back("PlaybackStatus");
      if (news.metadata) changed.emplace_back("Metadata");
      object_->emitPropertiesChangedSignal(kPlayer, changed);
      pending_ = true;  // a signal sent may leave replies to read
    }
    if (news.seeked) object_->emitSignal("Seeked").onInterface(kPlayer).withArguments(now.positionUs);
    last_ = now;
  }

  std::unique_ptr<sdbus::IConnection> bus_;
  std::string name_;
  std::function<PlayerNow()> now_;
  const DiscTitles& titles_;
  std::function<void(char)> press_;
  std::unique_ptr<sdbus::IObject> object_;
  PlayerNow last_;
  bool ignoring_ = false;
  bool pending_ = true;  // look at the bus on the next poll whatever its socket says
};

}  // namespace

std::unique_ptr<MprisPlayer> OpenMpris(std::function<PlayerNow()> now, const DiscTitles& titles,
                                       std::function<void(char)> press, std::string& why) {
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
    return std::make_unique<SdbusMpris>(std::move(bus), name, std::move(now), titles, std::move(press));
  } catch (const sdbus::Error& e) {
    why = e.getMessage();
    return nullptr;
  }
}

}  // namespace host
