// memprobe: an invisible process that makes one memory mistake of the kind named by the
// parameter of message 4000, the way an applet author might: a write one byte past a block,
// a read after the block was freed, a buffer handed to a service that is too small for what
// the service writes, a recursion that runs off the stack. Message 4000 with parameter 0 does
// the same work without a mistake. Every mistake stops the run under the memory checker; the
// test of the checker names each case by its number here.
#include "csm.h"

namespace {

constexpr int16_t kMsgMistake = 4000;
constexpr uint32_t kRecordSize = sizeof(CsmRecord);

enum Mistake : uint32_t {
  kNone = 0,
  kWriteOnePastTheEnd = 1,
  kWriteOneBeforeTheStart = 2,
  kReadPastTheEnd = 3,
  kWriteAfterFree = 4,
  kReadAfterFree = 5,
  kDoubleFree = 6,
  kInteriorFree = 7,
  kReadIntoSmallBlock = 8,
  kPrintIntoSmallBlock = 9,
  kRecursionOffTheStack = 10,
  kWordPastTheEnd = 11,
};

volatile uint32_t sink;  // what the reads read, so that they are not left out
volatile uint32_t deepest;  // 0: no bound, as far as the compiler can tell

// Each call keeps a frame the compiler cannot fold away, and calls itself until the stack ends.
[[gnu::noinline]] uint32_t recurse(uint32_t depth) {
  volatile uint8_t frame[256];
  frame[depth % sizeof frame] = uint8_t(depth);
  if (depth + 1 == deepest) return frame[0];
  return recurse(depth + 1) + frame[0];
}

void make(uint32_t mistake) {
  uint8_t* block = static_cast<uint8_t*>(fw_alloc(64));
  if (!block) return;
  uint32_t error = 0;
  switch (mistake) {
    case kNone:
      for (int i = 0; i < 64; ++i) block[i] = uint8_t(i);
      sink = block[63];
      fw_free(block);
      return;
    case kWriteOnePastTheEnd: block[64] = 1; break;
    case kWriteOneBeforeTheStart: block[-1] = 1; break;
    case kReadPastTheEnd: sink = block[70]; break;
    case kWordPastTheEnd: reinterpret_cast<volatile uint32_t*>(block)[17] = 7; break;
    case kWriteAfterFree:
      fw_free(block);
      block[8] = 1;
      return;
    case kReadAfterFree:
      fw_free(block);
      sink = block[0];
      return;
    case kDoubleFree:
      fw_free(block);
      fw_free(block);
      return;
    case kInteriorFree: fw_free(block + 8); return;
    case kReadIntoSmallBlock: {
      const int file = fw_open("0:\\probe.bin", 0, 0, &error);
      if (file >= 0) fw_read(file, block, 200, &error);
      fw_close(file, &error);
      break;
    }
    case kPrintIntoSmallBlock: {
      // A wide string whose body is the 64-byte block: room for 31 characters, not for the text.
      WideString* text = fw_alloc_ws(100);
      if (!text) break;
      text->body = reinterpret_cast<uint16_t*>(block);
      fw_wsprintf(text, "%d and %d and %d and %d", 123456789, 234567890, 345678901, 456789012);
      return;
    }
    case kRecursionOffTheStack: sink = recurse(0); break;
  }
  fw_free(block);
}

}  // namespace

CSM_SELF_UNLOAD_ROUTINE(Killer)

extern "C" {

MAIN_CSM(kRecordSize);

int maincsm_onmessage(CsmRecord*, const FwMessage* msg) {
  if (msg->code == kMsgMistake) make(msg->param);
  return 0;
}

void maincsm_oncreate(CsmRecord*) {}

void maincsm_onclose(CsmRecord*) { csm_close(Killer); }

}  // extern "C"

int main() {
  fw_wsprintf(csm_name(MAINCSM), "memprobe");
  create_process_at_root<kRecordSize>(MAINCSM);
  return 0;
}
