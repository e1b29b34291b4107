// One playback's sound as the speakers take it: the file is decoded a piece at a time as the
// device asks for samples (libsndfile: wav, flac, ogg, opus, mp3, aiff, ...), converted to the
// device's rate and channels (SDL's audio stream), and begun again at its end, since a
// playback plays until it is stopped. Nothing of the file is held decoded beyond the piece in
// hand, so its memory is the same for a second of sound as for hours, and a small file that
// decodes to gigabytes costs no more than any other: it is heard, in real time, as it is.
//
// Work per call is bounded: decoding stops once the call's samples are there, and a file is
// begun again at most once a call; what a file cannot give in that (a file that holds no sound,
// or one mostly of bytes no decoder takes) is silence.
#pragma once

#include <sndfile.h>

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "result.h"

namespace phonesim::window {

// The device's samples: 16-bit, native byte order, interleaved.
struct DeviceFormat {
  int rate = 44100;
  int channels = 2;
};

class SoundStream {
 public:
  // Files larger than this are not opened; the phone's melodies are far smaller.
  static constexpr uintmax_t kMaxFileBytes = 16u << 20;
  // What SDL converts from: 1 to 8 channels; rates of telephone to studio sound.
  static constexpr int kMaxChannels = 8, kMinRate = 1000, kMaxRate = 384000;

  // Opens a regular file (without waiting on a FIFO) and reads its header; a file that is not
  // one of the formats, or outside the limits above, is refused with the reason.
  static Result<std::unique_ptr<SoundStream>> open(const std::filesystem::path& file, DeviceFormat device);
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  // Writes the next `frames` frames of sound to `out` (frames x the device's channels samples).
  void read(int16_t* out, size_t frames);
  // A whole pass through the file gave no sound: it is silent from then on.
  bool exhausted() const { return exhausted_; }

 private:
  SoundStream(SNDFILE* file, SDL_AudioStream* converter, int channels, int device_channels)
      : file_(file), converter_(converter), channels_(channels), device_channels_(device_channels) {}
  // Decodes one piece into the converter; false at the end of the file or on an error.
  bool decode_piece();

  SNDFILE* file_;
  SDL_AudioStream* converter_;
  int channels_, device_channels_;
  std::vector<int16_t> piece_;
  uint64_t frames_since_start_ = 0;  // decoded since the file was last begun
  bool exhausted_ = false;
};

}  // namespace phonesim::window
