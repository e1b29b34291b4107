// Loading a settings block from its file, or writing the block's defaults out as that file.
#include "config_items.h"
#include "firmware.h"

namespace {

constexpr uint32_t kOpenRead = kFwOpenRead | kFwOpenBinary;
constexpr uint32_t kOpenWriteCreate = kFwOpenReadWrite | kFwOpenCreate | kFwOpenTruncate;
constexpr uint32_t kModeReadWrite = kFwModeReadWrite;
constexpr uint32_t kHeaderBytes = sizeof(CfgItemHeader);

// Bytes of an item's value after its header, or 0 for a kind this runtime does not know.
uint32_t value_bytes(const CfgItemHeader& h) {
  switch (h.type) {
    case kCfgNumber:
    case kCfgOnOff:
      return 4;
    case kCfgPath:
    case kCfgText:
      return uint32_t(h.max) + 1;
    case kCfgChoice:
      return 4 + uint32_t(h.max) * kCfgChoiceBytes;
  }
  return 0;
}

bool same_bytes(const char* a, const char* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Whether the file's bytes describe the same items as the block: the same headers, and the
// same choice texts. A file of another layout (an older build of the applet, another applet's
// file under the same name) would otherwise be read value by value at the wrong places.
bool same_layout(const char* block, const char* file, uint32_t bytes) {
  uint32_t at = 0;
  while (bytes - at >= kHeaderBytes) {
    if (!same_bytes(block + at, file + at, kHeaderBytes)) return false;
    const CfgItemHeader& h = *reinterpret_cast<const CfgItemHeader*>(block + at);
    const uint32_t value = value_bytes(h);
    // The block's own chain ends here (its builders made it whole, so only a block not built
    // from items gets here); what follows is values as far as the applet is concerned.
    if (value == 0 || value > bytes - at - kHeaderBytes) return true;
    if (h.type == kCfgChoice) {
      const uint32_t texts = at + kHeaderBytes + 4;
      if (!same_bytes(block + texts, file + texts, value - 4)) return false;
    }
    at += kHeaderBytes + value;
  }
  return true;
}

// One path: 0 when the file was loaded or written, -1 when the next path should be tried.
int load_or_create(void* block, uint32_t bytes, const char* path) {
  uint32_t error;  // the firmware's; nobody reads it
  char* buffer = static_cast<char*>(fw_alloc(bytes));
  if (!buffer) return -1;
  int handle = fw_open(path, kOpenRead, 0, &error);
  if (handle != -1) {
    const int got = fw_read(handle, buffer, int(bytes), &error);
    fw_close(handle, &error);
    // A read that failed outright may be a passing fault on a file that holds the user's
    // settings: it is left alone. Only a file that delivered too little, or one of another
    // layout, is replaced.
    if (got < 0) {
      fw_free(buffer);
      return -1;
    }
    if (uint32_t(got) == bytes && same_layout(static_cast<const char*>(block), buffer, bytes)) {
      // The block changes only here, by one copy of a whole file's worth.
      fw_memcpy(block, buffer, bytes);
      fw_free(buffer);
      return 0;
    }
  }
  handle = fw_open(path, kOpenWriteCreate, kModeReadWrite, &error);
  if (handle == -1) {
    fw_free(buffer);
    return -1;
  }
  const int put = fw_write(handle, block, int(bytes), &error);
  fw_close(handle, &error);
  fw_free(buffer);
  return put == int(bytes) ? 0 : -1;
}

}  // namespace

extern "C" int cfg_load_or_create_block(void* block, uint32_t bytes, const char* const* paths, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (load_or_create(block, bytes, paths[i]) == 0) return int(i);
  return -1;
}

extern "C" int cfg_save_block(const void* block, uint32_t bytes, const char* path) {
  uint32_t error;
  int handle = fw_open(path, kOpenWriteCreate, kModeReadWrite, &error);
  if (handle == -1) return kCfgSaveNoFile;
  const int put = fw_write(handle, block, int(bytes), &error);
  fw_close(handle, &error);
  if (put != int(bytes)) return kCfgSaveShortWrite;
  char* buffer = static_cast<char*>(fw_alloc(bytes));
  if (!buffer) return kCfgSaveNoMemory;
  int result = kCfgSaveDiffers;
  handle = fw_open(path, kOpenRead, 0, &error);
  if (handle != -1) {
    const int got = fw_read(handle, buffer, int(bytes), &error);
    fw_close(handle, &error);
    if (got == int(bytes) && same_bytes(static_cast<const char*>(block), buffer, bytes)) result = kCfgSaved;
  }
  fw_free(buffer);
  return result;
}
