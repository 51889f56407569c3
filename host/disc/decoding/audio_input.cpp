// Every audio file the player decodes, through FFmpeg: WAV, AIFF, FLAC, MP3, AAC and ALAC
// in MP4, Ogg, Opus, WavPack, WMA, APE and the rest of what it reads.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/common/text.h"
#include "host/disc/decoding/audio_input.h"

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
  SayLine("FFmpeg: " + Shown(text));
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

// A decoded sample as the rest of the player may take it: finite and within full scale.
// What is not a number, or is infinite, is silence; what lies beyond full scale is
// clipped to it, never wrapped round.
float Bounded(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }
double Bounded(double v) { return std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : 0.0; }

// Whether every sample is a number within full scale (what almost every block is).
template <typename Sample>
bool AllBounded(const Sample* samples, std::size_t count) {
  bool bounded = true;
  for (std::size_t i = 0; i < count; ++i)
    bounded &= (samples[i] >= Sample{-1}) & (samples[i] <= Sample{1});  // NaN: false
  return bounded;
}

template <typename Sample>
void BoundAll(Sample* samples, std::size_t count) {
  if (AllBounded(samples, count)) return;
  for (std::size_t i = 0; i < count; ++i) samples[i] = Bounded(samples[i]);
}

// The file as FFmpeg reads it: through a descriptor held for the input's whole life, so
// that a file renamed, replaced or deleted while it plays goes on as it was opened, and
// one cut short while it plays ends early (the rest is silence).
class FileSource {
 public:
  explicit FileSource(const std::string& path) {
    // Never blocks: a pipe or a device is refused once it is open, not waited for.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FileSource() {
    if (fd_ >= 0) close(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  bool opened() const { return fd_ >= 0; }
  void Rewind() { at_ = 0; }

  static int Read(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<FileSource*>(opaque);
    const ssize_t got = pread(self->fd_, buffer, static_cast<std::size_t>(size), self->at_);
    if (got < 0) return AVERROR(errno);
    if (got == 0) return AVERROR_EOF;
    self->at_ += got;
    return static_cast<int>(got);
  }

  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<FileSource*>(opaque);
    const auto size = [&]() -> std::int64_t {
      struct stat st {};
      return fstat(self->fd_, &st) == 0 ? st.st_size : AVERROR(errno);
    };
    std::int64_t to = -1;
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return size();
      case SEEK_SET: to = offset; break;
      case SEEK_CUR: to = self->at_ + offset; break;
      case SEEK_END: {
        const std::int64_t end = size();
        to = end < 0 ? -1 : end + offset;
        break;
      }
      default: break;
    }
    if (to < 0) return AVERROR(EINVAL);
    self->at_ = to;
    return to;
  }

 private:
  int fd_ = -1;
  std::int64_t at_ = 0;
};

// Decodes forward, keeping the frames it made as interleaved floats and counting the
// sample frames from the file's first (what the decoder gives first is sample 0: an
// encoder's delay, which FFmpeg takes from LAME headers and MP4 edit lists, is already
// left out). A seek goes back a little before the place by the stream's time stamps and
// decodes forward to it; a damaged packet is passed over and the decoding goes on.
//
// What it gives keeps the rate and channels the file opened with. A stream may change
// them at any frame (files joined end to end, a broadcast recorded): each frame is
// converted from its own rate, channels and sample format, the conversion set up afresh
// whenever they change.
class FfmpegInput final : public Input {
 public:
  ~FfmpegInput() override {
    Close();
    av_channel_layout_uninit(&outLayout_);
  }
  FfmpegInput(const FfmpegInput&) = delete;
  FfmpegInput& operator=(const FfmpegInput&) = delete;

  static std::unique_ptr<FfmpegInput> Open(const std::string& path, bool certainOnly) {
    std::unique_ptr<FfmpegInput> input(new FfmpegInput(path, certainOnly));
    if (!input->source_.opened() || !input->OpenDecoder()) return nullptr;
    return input;
  }

  int rate() const override { return rate_; }
  int channels() const override { return channels_; }
  bool shortSamples() const override { return shortSamples_; }
  std::vector<Place> places() const override { return places_; }
  // Whether the input can still be read: false once the file could not be opened again.
  bool usable() const { return codec_ != nullptr; }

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

  // From now on, a file that ends before `frames` has changed since it was opened.
  void Expect(std::uint64_t frames) { expected_ = frames; }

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
    if (!usable()) return false;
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
          const std::int64_t from = OnFrameGrid(SampleAt(frameTs_));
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
      // (Finite and within full scale already: what the conversion gives is bounded.)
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
    if (done < frames && position_ < expected_) {
      Say("ends at sample " + std::to_string(position_) + " of the " + std::to_string(expected_) +
          " it held when opened; the rest plays as silence");
      expected_ = 0;
    }
    return done;
  }

 private:
  FfmpegInput(std::string path, bool certainOnly) : path_(std::move(path)), certainOnly_(certainOnly), source_(path_) {}

  // A header FFmpeg is certain of: a WAV's probe says 99, leaving 100 to the formats
  // that a WAV header may carry inside.
  static constexpr int kCertainProbe = AVPROBE_SCORE_MAX - 1;
  static constexpr int kIoBuffer = 1 << 16;

  struct FormatClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
  };
  struct IoClose {
    void operator()(AVIOContext* io) const {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  };

  // One line under --verbose, once for this file.
  void Say(const std::string& what) {
    if (said_ || !gSayLog.load()) return;
    said_ = true;
    SayLine(Shown(path_) + ": " + Shown(what));
  }

  bool OpenDecoder() {
    source_.Rewind();
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (buffer == nullptr) return false;
    io_.reset(avio_alloc_context(buffer, kIoBuffer, 0, &source_, &FileSource::Read, nullptr, &FileSource::Seek));
    if (!io_) {
      av_free(buffer);
      return false;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) return false;
    raw->pb = io_.get();
    // The name is FFmpeg's hint from the file's extension; the bytes come from the source.
    if (avformat_open_input(&raw, path_.c_str(), nullptr, nullptr) < 0) return false;  // frees `raw`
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
    // Checksums checked where the format has them (FLAC, WavPack, MP3's CRC): a damaged
    // block is dropped rather than played as noise. A lossless decoder's block that fails
    // its checksum is wrong whatever it decodes to: its decoder drops it too.
    codec_->err_recognition |= AV_EF_CRCCHECK;
    const AVCodecDescriptor* kind = avcodec_descriptor_get(codec->id);
    if (kind != nullptr && (kind->props & AV_CODEC_PROP_LOSSLESS) != 0) codec_->err_recognition |= AV_EF_EXPLODE;
    if (avcodec_open2(codec_, codec, nullptr) < 0) return false;
    // Ogg's stamps come from its pages' granule positions and are not the sample of each
    // frame: its audio is counted, never placed by them.
    exactStamps_ = std::string_view(format_->iformat->name).find("ogg") == std::string_view::npos;
    // What the input gives is fixed by the file as first opened: a file opened again
    // (after a seek astray) is converted to the same.
    if (rate_ == 0) {
      rate_ = codec_->sample_rate;
      channels_ = codec_->ch_layout.nb_channels;
      if (rate_ <= 0 || channels_ <= 0) return false;
      if (av_channel_layout_copy(&outLayout_, &codec_->ch_layout) < 0) return false;
      if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        places_ = DefaultPlaces(channels_);
      } else {
        for (int c = 0; c < channels_; ++c) {
          places_.push_back(
              PlaceOf(av_channel_layout_channel_from_index(&codec_->ch_layout, static_cast<unsigned>(c))));
        }
      }
      const AVSampleFormat packed = av_get_packed_sample_fmt(codec_->sample_fmt);
      shortSamples_ = packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_U8 ||
                      (codec_->bits_per_raw_sample > 0 && codec_->bits_per_raw_sample <= 16 &&
                       packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL);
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

  // Everything FFmpeg holds for the file; the file itself stays open.
  void Close() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    DropConversion();
    avcodec_free_context(&codec_);
    format_.reset();
    io_.reset();
  }

  // Opens the file afresh at its start. When it cannot be (it was cut short, or is no
  // longer what it was), nothing more is read from it: what is left plays as silence.
  bool Reopen() {
    const std::int64_t firstTs = firstTs_;
    Close();
    pending_.clear();
    ended_ = false;
    damaged_ = false;
    sentEnd_ = AV_NOPTS_VALUE;
    position_ = 0;
    if (!OpenDecoder()) {
      Close();
      Say("can no longer be decoded (changed while it plays?); the rest plays as silence");
      return false;
    }
    firstTs_ = firstTs;
    return true;
  }

  void Restart() {
    avcodec_flush_buffers(codec_);
    damaged_ = false;
    sentEnd_ = AV_NOPTS_VALUE;
    DropConversion();  // what it held belongs to the place left
    pending_.clear();
    ended_ = false;
  }

  void DropConversion() {
    swr_free(&swr_);
    av_channel_layout_uninit(&inLayout_);
  }

  // How far a frame's time stamp may stand from where the samples before it end without
  // being a gap or an overlap: its rounding to the stream's time base (ASF's, WMA's, is a
  // millisecond, 44 samples at 44.1 kHz), twice over, and never less than 32 samples.
  std::int64_t Slack() const {
    const AVRational base = format_->streams[stream_]->time_base;
    return std::max<std::int64_t>(32, 2 * av_rescale_q_rnd(1, base, AVRational{1, rate_}, AV_ROUND_UP));
  }

  // Where the frame just decoded after a seek begins, from its time stamp `stamped`: as
  // it stands where the stamps count samples; where they are coarser (ASF's milliseconds),
  // on the grid of whole frames of the length just decoded, which is where a decoder of
  // frames of one length (WMA's) puts them, counted from the first.
  std::int64_t OnFrameGrid(std::int64_t stamped) const {
    const std::int64_t length = Given() - static_cast<std::int64_t>(position_);
    if (Slack() <= 32 || length <= 0) return stamped;
    const std::int64_t snapped = (stamped + length / 2) / length * length;
    return std::abs(snapped - stamped) <= Slack() ? snapped : stamped;
  }

  // Keeps the decoded audio on the file's own timeline: after a damaged stretch whose
  // frames were passed over, the next frame's time stamp says where it belongs, and the
  // gap is silence (ten seconds at most); a frame that overlaps what was given has its
  // overlap left out (the count returned).
  std::size_t Realign() {
    if (!aligning_ || !exactStamps_ || firstTs_ == AV_NOPTS_VALUE || frameTs_ == AV_NOPTS_VALUE) return 0;
    const std::int64_t at = SampleAt(frameTs_);
    const std::int64_t given = Given();
    // Rounding in a stamp's time base is no gap.
    if (std::abs(at - given) <= Slack()) return 0;
    if (at > given) {
      SilenceTo(at);
      return 0;
    }
    return static_cast<std::size_t>(given - at);
  }

  // Silence up to time stamp `end`, where the audio given so far stops short of it and
  // `end` is the stream's stated end: a whole file whose last blocks were damaged, not a
  // file cut short (which ends where its data does). Whether there was any.
  bool PadTo(std::int64_t end) {
    if (!exactStamps_ || firstTs_ == AV_NOPTS_VALUE || end == AV_NOPTS_VALUE) return false;
    const std::int64_t at = SampleAt(end);
    if (at + Slack() < static_cast<std::int64_t>(StatedFrames()) || at <= Given() + Slack()) return false;
    SilenceTo(at);
    return true;
  }

  // The sample frame a time stamp of the stream stands for, counted from the file's first.
  std::int64_t SampleAt(std::int64_t stamp) const {
    return av_rescale_q(stamp - firstTs_, format_->streams[stream_]->time_base, AVRational{1, rate_});
  }

  // The sample frame the next one decoded follows: what was read, and what waits.
  std::int64_t Given() const {
    return static_cast<std::int64_t>(position_ + pending_.size() / static_cast<std::size_t>(channels_));
  }

  // Silence from what was given up to sample frame `at`, ten seconds of it at most.
  void SilenceTo(std::int64_t at) {
    const std::int64_t gap = std::min<std::int64_t>(at - Given(), std::int64_t{rate_} * 10);
    pending_.resize(pending_.size() + static_cast<std::size_t>(gap) * static_cast<std::size_t>(channels_), 0.0f);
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

  // A conversion from this frame's rate, channels and sample format to the input's own,
  // set up afresh when they differ from the last frame's (what the old one still holds
  // given first). False when there is none: the stream is cut there.
  bool ConversionFor(const AVFrame& frame) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    if (swr_ != nullptr && format == inFormat_ && frame.sample_rate == inRate_ &&
        av_channel_layout_compare(&frame.ch_layout, &inLayout_) == 0) {
      return true;
    }
    if (swr_ != nullptr) Convert(nullptr, 0, false);
    DropConversion();
    const int channels = frame.ch_layout.nb_channels;
    if (channels <= 0 || channels > 64 || frame.sample_rate <= 0 || format <= AV_SAMPLE_FMT_NONE ||
        format >= AV_SAMPLE_FMT_NB) {
      return false;
    }
    AVChannelLayout in{};
    AVChannelLayout out{};
    // Layouts that name no channels are mixed as the usual layout of their count.
    if (channels != channels_ && frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&in, channels);
    } else if (av_channel_layout_copy(&in, &frame.ch_layout) < 0) {
      return false;
    }
    if (channels != channels_ && outLayout_.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&out, channels_);
    } else if (av_channel_layout_copy(&out, &outLayout_) < 0) {
      av_channel_layout_uninit(&in);
      return false;
    }
    bool made =
        swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_FLT, rate_, &in, format, frame.sample_rate, 0, nullptr) >= 0;
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    // Mono into several channels: the same in each, as a mono file plays.
    if (made && channels == 1 && channels_ > 1) {
      const std::vector<double> same(static_cast<std::size_t>(channels_), 1.0);
      made = swr_set_matrix(swr_, same.data(), 1) >= 0;
    }
    if (!made || swr_init(swr_) < 0 || av_channel_layout_copy(&inLayout_, &frame.ch_layout) < 0) {
      DropConversion();
      return false;
    }
    inFormat_ = format;
    inRate_ = frame.sample_rate;
    // Only a resampling or a mix of channels can take what was within full scale beyond it.
    reshapes_ = frame.sample_rate != rate_ || channels != channels_;
    return true;
  }

  // Converts `count` samples of `planes` (none: what the conversion holds) onto the end
  // of `pending_`, as silence when `silent`; the sample frames made.
  std::size_t Convert(const std::uint8_t** planes, int count, bool silent) {
    const int room = swr_get_out_samples(swr_, count);
    if (room <= 0) return 0;
    const auto ch = static_cast<std::size_t>(channels_);
    const std::size_t at = pending_.size();
    pending_.resize(at + static_cast<std::size_t>(room) * ch);
    auto* out = reinterpret_cast<std::uint8_t*>(pending_.data() + at);
    const int made = std::max(swr_convert(swr_, &out, room, planes, count), 0);
    pending_.resize(at + static_cast<std::size_t>(made) * ch);
    float* first = pending_.data() + at;
    if (silent) {
      std::fill_n(first, static_cast<std::size_t>(made) * ch, 0.0f);
    } else if (reshapes_) {
      BoundAll(first, static_cast<std::size_t>(made) * ch);  // a resampler's overshoot, a mix's sum
    }
    return static_cast<std::size_t>(made);
  }

  // Makes the decoded frame's own samples finite and within full scale, where its format
  // can hold any other (floating point). False when they cannot be reached.
  bool BoundFrame() {
    const auto format = static_cast<AVSampleFormat>(frame_->format);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    if (packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL) return true;
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int planes = planar ? frame_->ch_layout.nb_channels : 1;
    const auto count = static_cast<std::size_t>(frame_->nb_samples) *
                       static_cast<std::size_t>(planar ? 1 : frame_->ch_layout.nb_channels);
    bool bounded = true;
    for (int p = 0; p < planes && bounded; ++p) {
      bounded = packed == AV_SAMPLE_FMT_FLT
                    ? AllBounded(reinterpret_cast<const float*>(frame_->extended_data[p]), count)
                    : AllBounded(reinterpret_cast<const double*>(frame_->extended_data[p]), count);
    }
    if (bounded) return true;
    if (av_frame_make_writable(frame_) < 0) return false;
    for (int p = 0; p < planes; ++p) {
      if (packed == AV_SAMPLE_FMT_FLT) {
        BoundAll(reinterpret_cast<float*>(frame_->extended_data[p]), count);
      } else {
        BoundAll(reinterpret_cast<double*>(frame_->extended_data[p]), count);
      }
    }
    return true;
  }

  // Decodes until one frame has been added to `pending_`; false at the end.
  bool Fill() {
    if (!usable()) return false;
    while (!ended_) {
      const int received = avcodec_receive_frame(codec_, frame_);
      if (received == 0) {
        frameTs_ = frame_->best_effort_timestamp;
        if (!ConversionFor(*frame_)) {
          Say("changes to audio that cannot be converted at sample " + std::to_string(position_) + "; it is cut there");
          av_frame_unref(frame_);
          ended_ = true;
          break;
        }
        const std::size_t dropped = Realign();
        const std::size_t at = pending_.size();
        // A block its decoder found damaged (a checksum that does not match, an error
        // it concealed) plays as silence, never as the noise it decoded to.
        const bool damaged = (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame_->decode_error_flags != 0;
        const bool bounded = BoundFrame();
        const std::size_t made =
            Convert(const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples, damaged || !bounded);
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
        // What a resampling conversion still holds is the end of the audio; and blocks
        // passed over as damaged at the very end keep their place, as silence.
        const bool converted = swr_ != nullptr && Convert(nullptr, 0, false) > 0;
        const bool padded = damaged_ && PadTo(sentEnd_);
        if (converted || padded) return true;
        break;
      }
      if (received != AVERROR(EAGAIN)) damaged_ = true;
      // The decoder wants more: the next packet of the stream, passing over what it
      // cannot decode (damage) and going on.
      const int read = av_read_frame(format_.get(), packet_);
      if (read < 0) {
        avcodec_send_packet(codec_, nullptr);  // the end: what the decoder holds comes out
        continue;
      }
      if (packet_->stream_index == stream_) {
        if (packet_->pts != AV_NOPTS_VALUE && packet_->duration > 0) {
          sentEnd_ = std::max(sentEnd_, packet_->pts + packet_->duration);
        }
        if (avcodec_send_packet(codec_, packet_) < 0) damaged_ = true;
      }
      av_packet_unref(packet_);
    }
    return false;
  }

  std::string path_;
  bool certainOnly_;
  FileSource source_;
  std::unique_ptr<AVIOContext, IoClose> io_;
  std::unique_ptr<AVFormatContext, FormatClose> format_;
  int stream_ = -1;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  // The conversion, and the rate, channels and format it converts from.
  SwrContext* swr_ = nullptr;
  AVChannelLayout inLayout_{};
  AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
  int inRate_ = 0;
  bool reshapes_ = false;  // it resamples or mixes channels
  // What the input gives: the file's rate and channels when first opened.
  int rate_ = 0;
  int channels_ = 0;
  AVChannelLayout outLayout_{};
  bool shortSamples_ = false;
  std::vector<Place> places_;
  std::vector<float> pending_;  // decoded, not yet read
  std::uint64_t position_ = 0;  // the sample frame the next read gives
  std::uint64_t expected_ = 0;  // the sample frames the file held when opened
  std::int64_t firstTs_ = AV_NOPTS_VALUE;
  std::int64_t frameTs_ = AV_NOPTS_VALUE;
  bool ended_ = false;
  bool aligning_ = true;  // off while a seek finds where the decoding stands
  bool exactStamps_ = true;
  bool said_ = false;
  // Whether the decoder refused a packet or a frame since the last seek, and where the
  // last packet sent ends (in the stream's time stamps).
  bool damaged_ = false;
  std::int64_t sentEnd_ = AV_NOPTS_VALUE;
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
  std::unique_ptr<FfmpegInput> input = FfmpegInput::Open(path, certainOnly);  // never a pipe
  if (!input) return nullptr;
  // The stated length is checked against the data by decoding it through: never more
  // than a disc's worth, never more than the file holds.
  const std::uint64_t most = static_cast<std::uint64_t>(input->rate()) * (80 * 60 + 1);
  const std::uint64_t stated = input->StatedFrames();
  heldFrames = input->Count(stated, most);
  if (!input->usable()) return nullptr;  // gone while its length was counted
  // What decodes past an exact stated length, by less than a few codec frames, is the
  // encoder's padding, which FFmpeg leaves in at the end: no part of the track.
  constexpr std::uint64_t kMostPadding = 4096;
  if (input->LengthExact() && stated > 0 && heldFrames > stated && heldFrames - stated < kMostPadding) {
    heldFrames = stated;
  }
  input->Expect(heldFrames);
  return input;
}

}  // namespace host
