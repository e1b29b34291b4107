#include "sound_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace phonesim::window {

namespace {

constexpr sf_count_t kPieceFrames = 1024;
// A file shorter than a call's samples is begun again within the call, up to this many times.
constexpr int kMaxBeginsPerCall = 16;

// The file, open for reading, if it is a regular file within the size limit.
Result<int> open_regular(const std::filesystem::path& file) {
  // Without waiting: opening a FIFO for reading would wait for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Error{std::string("cannot be read: ") + std::strerror(errno)};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{"not a file"};
  }
  if (uintmax_t(st.st_size) > SoundStream::kMaxFileBytes) {
    ::close(fd);
    return Error{"larger than " + std::to_string(SoundStream::kMaxFileBytes >> 20) + " MiB, too large for the window"};
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

Result<std::unique_ptr<SoundStream>> SoundStream::open(const std::filesystem::path& path, DeviceFormat device) {
  Result<int> fd = open_regular(path);
  if (!fd) return Error{fd.error()};
  SF_INFO info{};
  SNDFILE* file = sf_open_fd(*fd, SFM_READ, &info, SF_TRUE);  // closes fd, also when it fails
  if (!file) return Error{std::string("cannot be decoded: ") + sf_strerror(nullptr)};
  auto refuse = [&](const std::string& why) -> Result<std::unique_ptr<SoundStream>> {
    sf_close(file);
    return Error{why};
  };
  if (info.channels < 1 || info.channels > kMaxChannels)
    return refuse("has " + std::to_string(info.channels) + " channels; the window plays 1 to " +
                  std::to_string(kMaxChannels));
  if (info.samplerate < kMinRate || info.samplerate > kMaxRate)
    return refuse("has a sample rate of " + std::to_string(info.samplerate) + " Hz; the window plays " +
                  std::to_string(kMinRate) + " to " + std::to_string(kMaxRate));
  if (info.frames == 0) return refuse("holds no sound");
  SDL_AudioStream* converter = SDL_NewAudioStream(AUDIO_S16SYS, Uint8(info.channels), info.samplerate, AUDIO_S16SYS,
                                                  Uint8(device.channels), device.rate);
  if (!converter) return refuse(std::string("cannot be converted: ") + SDL_GetError());
  std::unique_ptr<SoundStream> s(new SoundStream(file, converter, info.channels, device.channels));
  s->piece_.resize(size_t(kPieceFrames) * size_t(info.channels));
  return s;
}

SoundStream::~SoundStream() {
  SDL_FreeAudioStream(converter_);
  sf_close(file_);
}

bool SoundStream::decode_piece() {
  const sf_count_t got = sf_readf_short(file_, piece_.data(), kPieceFrames);
  if (got <= 0) return false;
  frames_since_start_ += uint64_t(got);
  return SDL_AudioStreamPut(converter_, piece_.data(), int(got * channels_ * int(sizeof(int16_t)))) == 0;
}

void SoundStream::read(int16_t* out, size_t frames) {
  const size_t frame_bytes = size_t(device_channels_) * sizeof(int16_t);
  uint8_t* at = reinterpret_cast<uint8_t*>(out);
  size_t left = frames * frame_bytes;
  int begun_again = 0;
  while (left > 0 && !exhausted_) {
    const int got = SDL_AudioStreamGet(converter_, at, int(left));
    if (got < 0) break;
    if (got > 0) {
      at += got;
      left -= size_t(got);
      continue;
    }
    if (decode_piece()) continue;
    // The end of the file: from its start again. The converter keeps what it holds, so the
    // loop joins without a gap. A pass that gave nothing has nothing to give.
    if (frames_since_start_ == 0 || sf_seek(file_, 0, SEEK_SET) != 0) {
      exhausted_ = true;
      break;
    }
    frames_since_start_ = 0;
    if (++begun_again == kMaxBeginsPerCall) break;
  }
  std::memset(at, 0, left);
}

}  // namespace phonesim::window
