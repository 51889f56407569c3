// Every audio file the player decodes, through FFmpeg: WAV, AIFF, FLAC, MP3, AAC and ALAC
// in MP4, Ogg, Opus, WavPack, WMA, APE and the rest of what it reads.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "host/common/text.h"
#include "host/disc/files/audio_input.h"

namespace host {
namespace {

std::atomic<bool> gSayLog{false};

// FFmpeg's messages (what it makes of damage, of a strange header) go to stderr only with
// --verbose: without it stderr may be the terminal the player draws on.
void Log(void* avcl, int level, const char* format, va_list args) {
  if (!gSayLog.load() || level > AV_LOG_WARNING) return;
  char line[1024];
  int prefix = 1;
  av_log_format_line(avcl, level, format, args, line, sizeof line, &prefix);
  // One line of ours for each message, its own line end taken off before it is made safe.
  std::string_view text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return;
  std::cerr << "cdaudio: FFmpeg: " << Shown(text) << '\n';
}

Place PlaceOf(AVChannel channel) {
  switch (channel) {
    case AV_CHAN_FRONT_LEFT:
    case AV_CHAN_FRONT_LEFT_OF_CENTER:
    case AV_CHAN_STEREO_LEFT:
    case AV_CHAN_WIDE_LEFT: return Place::Left;
    case AV_CHAN_FRONT_RIGHT:
    case AV_CHAN_FRONT_RIGHT_OF_CENTER:
    case AV_CHAN_STEREO_RIGHT:
    case AV_CHAN_WIDE_RIGHT: return Place::Right;
    case AV_CHAN_BACK_LEFT:
    case AV_CHAN_SIDE_LEFT:
    case AV_CHAN_SURROUND_DIRECT_LEFT: return Place::SurroundLeft;
    case AV_CHAN_BACK_RIGHT:
    case AV_CHAN_SIDE_RIGHT:
    case AV_CHAN_SURROUND_DIRECT_RIGHT: return Place::SurroundRight;
    case AV_CHAN_BACK_CENTER: return Place::SurroundCentre;
    case AV_CHAN_LOW_FREQUENCY:
    case AV_CHAN_LOW_FREQUENCY_2: return Place::Lfe;
    default: return Place::Centre;
  }
}

// Decodes forward, keeping the frames it made as interleaved floats and counting the
// sample frames from the file's first (what the decoder gives first is sample 0: an
// encoder's delay, which FFmpeg takes from LAME headers and MP4 edit lists, is already
// left out). A seek goes back a little before the place by the stream's time stamps and
// decodes forward to it; a damaged packet is passed over and the decoding goes on.
class FfmpegInput final : public Input {
 public:
  ~FfmpegInput() override { Close(); }
  FfmpegInput(const FfmpegInput&) = delete;
  FfmpegInput& operator=(const FfmpegInput&) = delete;

  static std::unique_ptr<FfmpegInput> Open(const std::string& path, bool certainOnly) {
    std::unique_ptr<FfmpegInput> input(new FfmpegInput(path, certainOnly));
    if (!input->OpenDecoder()) return nullptr;
    return input;
  }

  int rate() const override { return rate_; }
  int channels() const override { return channels_; }
  bool shortSamples() const override { return shortSamples_; }
  std::vector<Place> places() const override { return places_; }

  // The sample frames the file holds, at most `most`: from a second before the stated end
  // to the end where the time stamps lead there, else counted from the first.
  std::uint64_t Count(std::uint64_t stated, std::uint64_t most) {
    const auto second = static_cast<std::uint64_t>(rate_);
    const auto drain = [&] {
      std::vector<float> block(4096 * static_cast<std::size_t>(channels_));
      while (position_ < most && ReadFloat(block.data(), 4096) > 0) {
      }
      return std::min(position_, most);
    };
    std::uint64_t held = 0;
    if (stated > 2 * second && stated <= most && Seek(stated - second)) held = drain();
    if (held + second / 2 < stated || held == 0) {
      // The end is not where the header says: the file is read through.
      if (Reopen()) held = drain();
    }
    Reopen();
    return held;
  }

  std::uint64_t StatedFrames() const {
    const AVStream* st = format_->streams[stream_];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
      return static_cast<std::uint64_t>(av_rescale_q(st->duration, st->time_base, AVRational{1, rate_}));
    }
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
      return static_cast<std::uint64_t>(av_rescale(format_->duration, rate_, AV_TIME_BASE));
    }
    return 0;
  }

  // Whether the container states the length to the sample: an MP4's (or QuickTime's)
  // edit list does.
  bool LengthExact() const {
    const std::string_view name = format_->iformat->name;
    return name.find("mp4") != std::string_view::npos || name.find("mov") != std::string_view::npos;
  }

  bool Seek(std::uint64_t at) override {
    if (at == position_) return true;
    if (at > position_ && at - position_ < static_cast<std::uint64_t>(rate_) * 10) return Skip(at - position_);
    // From the start, or from a little before the place by the time stamps.
    const std::uint64_t back = static_cast<std::uint64_t>(rate_) / 2;  // a decoder's preroll, and more
    const bool fromStart = at < back || firstTs_ == AV_NOPTS_VALUE;
    if (!fromStart) {
      const AVStream* st = format_->streams[stream_];
      const std::int64_t ts =
          firstTs_ + av_rescale_q(static_cast<std::int64_t>(at - back), AVRational{1, rate_}, st->time_base);
      if (av_seek_frame(format_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
        Restart();
        // The first frame's time stamp says where the decoding stands.
        aligning_ = false;
        const bool filled = Fill();
        aligning_ = true;
        if (filled && frameTs_ != AV_NOPTS_VALUE) {
          const std::int64_t from = av_rescale_q(frameTs_ - firstTs_, st->time_base, AVRational{1, rate_});
          if (from >= 0 && static_cast<std::uint64_t>(from) <= at) {
            position_ = static_cast<std::uint64_t>(from);
            return Skip(at - position_);
          }
        }
      }
    }
    // A failed seek may leave the demuxer astray: the file is opened afresh.
    if (!Reopen()) return false;
    return Skip(at);
  }

  std::size_t ReadShort(short* out, std::size_t frames) override {
    std::vector<float> floats(frames * static_cast<std::size_t>(channels_));
    const std::size_t n = ReadFloat(floats.data(), frames);
    for (std::size_t i = 0; i < n * static_cast<std::size_t>(channels_); ++i) {
      out[i] = static_cast<short>(std::clamp(std::lrint(floats[i] * 32768.0f), -32768L, 32767L));
    }
    return n;
  }

  std::size_t ReadFloat(float* out, std::size_t frames) override {
    const auto ch = static_cast<std::size_t>(channels_);
    std::size_t done = 0;
    while (done < frames) {
      if (pending_.empty() && !Fill()) break;
      const std::size_t take = std::min(frames - done, pending_.size() / ch);
      std::copy_n(pending_.begin(), take * ch, out + done * ch);
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take * ch));
      done += take;
      position_ += take;  // before the next Fill, which places frames by it
    }
    return done;
  }

 private:
  FfmpegInput(std::string path, bool certainOnly) : path_(std::move(path)), certainOnly_(certainOnly) {}

  // A header FFmpeg is certain of: a WAV's probe says 99, leaving 100 to the formats
  // that a WAV header may carry inside.
  static constexpr int kCertainProbe = AVPROBE_SCORE_MAX - 1;

  struct FormatClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
  };

  bool OpenDecoder() {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path_.c_str(), nullptr, nullptr) < 0) return false;
    format_.reset(raw);
    // A guess from a few bytes is no file of music: raw sectors, a text, noise. Where the
    // file may well be raw sectors, only a header FFmpeg is certain of will do.
    if (format_->probe_score < (certainOnly_ ? kCertainProbe : AVPROBE_SCORE_EXTENSION)) return false;
    if (avformat_find_stream_info(format_.get(), nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || codec == nullptr) return false;
    const AVStream* st = format_->streams[stream_];
    codec_ = avcodec_alloc_context3(codec);
    if (codec_ == nullptr || avcodec_parameters_to_context(codec_, st->codecpar) < 0) return false;
    codec_->pkt_timebase = st->time_base;
    if (avcodec_open2(codec_, codec, nullptr) < 0) return false;
    // Ogg's stamps come from its pages' granule positions and are not the sample of each
    // frame: its audio is counted, never placed by them.
    exactStamps_ = std::string_view(format_->iformat->name).find("ogg") == std::string_view::npos;
    rate_ = codec_->sample_rate;
    channels_ = codec_->ch_layout.nb_channels;
    if (rate_ <= 0 || channels_ <= 0) return false;
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      places_ = DefaultPlaces(channels_);
    } else {
      for (int c = 0; c < channels_; ++c) {
        places_.push_back(PlaceOf(av_channel_layout_channel_from_index(&codec_->ch_layout, static_cast<unsigned>(c))));
      }
    }
    const AVSampleFormat packed = av_get_packed_sample_fmt(codec_->sample_fmt);
    shortSamples_ = packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_U8 ||
                    (codec_->bits_per_raw_sample > 0 && codec_->bits_per_raw_sample <= 16 &&
                     packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL);
    // Whatever the decoder's sample format, interleaved floats in the same channels.
    if (swr_alloc_set_opts2(&swr_, &codec_->ch_layout, AV_SAMPLE_FMT_FLT, rate_, &codec_->ch_layout, codec_->sample_fmt,
                            rate_, 0, nullptr) < 0 ||
        swr_init(swr_) < 0) {
      return false;
    }
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (packet_ == nullptr || frame_ == nullptr) return false;
    // The first frame's time stamp is sample 0's, for seeks by time stamps later. A file
    // whose header is certain but that holds no frame is a sound file with no audio.
    const bool filled = Fill();
    if (!filled && format_->probe_score < kCertainProbe) return false;
    firstTs_ = frameTs_;
    return true;
  }

  void Close() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    swr_free(&swr_);
    avcodec_free_context(&codec_);
    format_.reset();
  }

  bool Reopen() {
    const std::int64_t firstTs = firstTs_;
    Close();
    places_.clear();
    pending_.clear();
    ended_ = false;
    position_ = 0;
    if (!OpenDecoder()) return false;
    firstTs_ = firstTs;
    return true;
  }

  void Restart() {
    avcodec_flush_buffers(codec_);
    pending_.clear();
    ended_ = false;
  }

  // Keeps the decoded audio on the file's own timeline: after a damaged stretch whose
  // frames were passed over, the next frame's time stamp says where it belongs, and the
  // gap is silence (ten seconds at most); a frame that overlaps what was given has its
  // overlap left out (the count returned).
  std::size_t Realign() {
    if (!aligning_ || !exactStamps_ || firstTs_ == AV_NOPTS_VALUE || frameTs_ == AV_NOPTS_VALUE) return 0;
    const std::int64_t at =
        av_rescale_q(frameTs_ - firstTs_, format_->streams[stream_]->time_base, AVRational{1, rate_});
    const auto expected = static_cast<std::int64_t>(position_ + pending_.size() / static_cast<std::size_t>(channels_));
    // Rounding in a stamp's time base is no gap.
    if (std::abs(at - expected) <= 32) return 0;
    if (at > expected) {
      const std::int64_t gap = std::min<std::int64_t>(at - expected, std::int64_t{rate_} * 10);
      pending_.resize(pending_.size() + static_cast<std::size_t>(gap) * static_cast<std::size_t>(channels_), 0.0f);
      return 0;
    }
    return static_cast<std::size_t>(expected - at);
  }

  bool Skip(std::uint64_t frames) {
    std::vector<float> skipped(4096 * static_cast<std::size_t>(channels_));
    while (frames > 0) {
      const std::size_t got =
          ReadFloat(skipped.data(), static_cast<std::size_t>(std::min<std::uint64_t>(frames, 4096)));
      if (got == 0) return false;
      frames -= got;
    }
    return true;
  }

  // Decodes until one frame has been added to `pending_`; false at the end.
  bool Fill() {
    while (!ended_) {
      const int received = avcodec_receive_frame(codec_, frame_);
      if (received == 0) {
        frameTs_ = frame_->best_effort_timestamp;
        const std::size_t dropped = Realign();
        const std::size_t at = pending_.size();
        pending_.resize(at + static_cast<std::size_t>(frame_->nb_samples) * static_cast<std::size_t>(channels_));
        auto* out = reinterpret_cast<std::uint8_t*>(pending_.data() + at);
        const int made = swr_convert(swr_, &out, frame_->nb_samples,
                                     const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
        pending_.resize(at + static_cast<std::size_t>(std::max(made, 0)) * static_cast<std::size_t>(channels_));
        // What overlaps audio already given is left out.
        const std::size_t drop = std::min(dropped * static_cast<std::size_t>(channels_), pending_.size() - at);
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(at),
                       pending_.begin() + static_cast<std::ptrdiff_t>(at + drop));
        av_frame_unref(frame_);
        if (made > 0) return true;
        continue;
      }
      if (received == AVERROR_EOF) {
        ended_ = true;
        break;
      }
      // The decoder wants more: the next packet of the stream, passing over what it
      // cannot decode (damage) and going on.
      const int read = av_read_frame(format_.get(), packet_);
      if (read < 0) {
        avcodec_send_packet(codec_, nullptr);  // the end: what the decoder holds comes out
        continue;
      }
      if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
      av_packet_unref(packet_);
    }
    return false;
  }

  std::string path_;
  bool certainOnly_;
  std::unique_ptr<AVFormatContext, FormatClose> format_;
  int stream_ = -1;
  AVCodecContext* codec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
  bool shortSamples_ = false;
  std::vector<Place> places_;
  std::vector<float> pending_;  // decoded, not yet read
  std::uint64_t position_ = 0;  // the sample frame the next read gives
  std::int64_t firstTs_ = AV_NOPTS_VALUE;
  std::int64_t frameTs_ = AV_NOPTS_VALUE;
  bool ended_ = false;
  bool aligning_ = true;  // off while a seek finds where the decoding stands
  bool exactStamps_ = true;
};

}  // namespace

void SayDecoderMessages(bool say) { gSayLog.store(say); }
bool DecoderMessagesSaid() { return gSayLog.load(); }

std::unique_ptr<Input> OpenFfmpegInput(const std::string& path, std::uint64_t& heldFrames, bool certainOnly) {
  static const bool logRouted = [] {
    av_log_set_callback(Log);
    return true;
  }();
  (void)logRouted;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;  // never a pipe
  std::unique_ptr<FfmpegInput> input = FfmpegInput::Open(path, certainOnly);
  if (!input) return nullptr;
  // The stated length is checked against the data by decoding it through: never more
  // than a disc's worth, never more than the file holds.
  const std::uint64_t most = static_cast<std::uint64_t>(input->rate()) * (80 * 60 + 1);
  const std::uint64_t stated = input->StatedFrames();
  heldFrames = input->Count(stated, most);
  // What decodes past an exact stated length, by less than a few codec frames, is the
  // encoder's padding, which FFmpeg leaves in at the end: no part of the track.
  constexpr std::uint64_t kMostPadding = 4096;
  if (input->LengthExact() && stated > 0 && heldFrames > stated && heldFrames - stated < kMostPadding) {
    heldFrames = stated;
  }
  return input;
}

}  // namespace host
