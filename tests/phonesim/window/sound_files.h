// Sound files made in the tests, byte by byte: PCM WAV, and FLAC whose frames are silence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_files {

using Bytes = std::vector<uint8_t>;

inline void put_le(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A PCM WAV file: its header and `data` as the samples.
inline Bytes wav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
  Bytes b{'R', 'I', 'F', 'F'};
  put_le(b, uint32_t(36 + data.size()), 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_le(b, 16, 4);
  put_le(b, 1, 2);  // PCM
  put_le(b, channels, 2);
  put_le(b, rate, 4);
  put_le(b, rate * channels * bits / 8, 4);
  put_le(b, uint32_t(channels * bits / 8), 2);
  put_le(b, bits, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put_le(b, uint32_t(data.size()), 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// MSB-first bits, as FLAC writes them.
class Bits {
 public:
  void put(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (fill_ == 0) bytes.push_back(0);
      bytes.back() |= uint8_t(((v >> i) & 1) << (7 - fill_));
      fill_ = (fill_ + 1) % 8;
    }
  }
  void align() { fill_ = 0; }
  Bytes bytes;

 private:
  int fill_ = 0;
};

inline uint8_t crc8(const Bytes& b, size_t from) {
  uint8_t crc = 0;
  for (size_t i = from; i < b.size(); ++i) {
    crc ^= b[i];
    for (int k = 0; k < 8; ++k) crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}
inline uint16_t crc16(const Bytes& b, size_t from) {
  uint16_t crc = 0;
  for (size_t i = from; i < b.size(); ++i) {
    crc ^= uint16_t(b[i] << 8);
    for (int k = 0; k < 8; ++k) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
  }
  return crc;
}

// A FLAC stream of `frames` frames of 65535 samples each, every one a constant subframe of
// silence: about 12 bytes a frame for a second and more of sound at 2000 Hz, so that a few
// kilobytes hold hours, gigabytes once resampled for the device.
inline Bytes silence_flac(uint32_t frames) {
  constexpr uint32_t kBlock = 65535, kRate = 2000;
  Bits s;
  for (char c : std::string("fLaC")) s.put(uint8_t(c), 8);
  s.put(1, 1);  // the last metadata block
  s.put(0, 7);  // STREAMINFO
  s.put(34, 24);
  s.put(kBlock, 16);
  s.put(kBlock, 16);
  s.put(0, 24);
  s.put(0, 24);
  s.put(kRate, 20);
  s.put(0, 3);   // one channel
  s.put(15, 5);  // 16 bits a sample
  s.put(uint64_t(frames) * kBlock, 36);
  for (int i = 0; i < 16; ++i) s.put(0, 8);  // no MD5
  for (uint32_t n = 0; n < frames; ++n) {
    const size_t start = s.bytes.size();
    s.put(0x3FFE, 14);  // sync
    s.put(0, 1);
    s.put(0, 1);  // fixed block size: the header numbers frames
    s.put(7, 4);  // block size - 1 in 16 bits after the header
    s.put(0, 4);  // rate from STREAMINFO
    s.put(0, 4);  // one channel
    s.put(0, 3);  // sample size from STREAMINFO
    s.put(0, 1);
    if (n < 0x80) {
      s.put(n, 8);
    } else {
      s.put(0xC0 | (n >> 6), 8);
      s.put(0x80 | (n & 0x3F), 8);
    }
    s.put(kBlock - 1, 16);
    s.put(crc8(s.bytes, start), 8);
    s.put(0, 8);   // subframe: padding bit, CONSTANT, no wasted bits
    s.put(0, 16);  // the constant
    s.align();
    const uint16_t crc = crc16(s.bytes, start);
    s.put(crc, 16);
  }
  return s.bytes;
}

}  // namespace sound_files
