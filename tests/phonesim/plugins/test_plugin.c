/* A plugin for the simulator's tests, in C: services that exercise each host call, and
 * install-time arguments that make it misbehave ("clash", "twice", "fail", "late").
 * Built three more times: without its version (-DTEST_PLUGIN_NO_VERSION), for another API
 * version (-DTEST_PLUGIN_VERSION=...), and with its entry point misnamed (-DTEST_PLUGIN_NO_ENTRY). */
#include <phonesim/plugin.h>
#include <stddef.h>
#include <string.h>

#ifndef TEST_PLUGIN_NO_VERSION
#ifndef TEST_PLUGIN_VERSION
/* With no version given, the plugin declares the version of the header it is built against. */
#define TEST_PLUGIN_VERSION PHONESIM_PLUGIN_VERSION
#endif
/* The exported version word; builds with TEST_PLUGIN_NO_VERSION leave it out entirely. */
const uint32_t phonesim_plugin_version = TEST_PLUGIN_VERSION;
#endif

/* Set by the install and used by every service, so no service may run before the install has
   stored it. */
static const PhonesimHost* host;
/* Items held by fw_test_hold, at most four; release moves the last item into the freed slot, so
   their order is not kept. */
static uint32_t held[4];
static uint32_t held_count;

static uint32_t tick(PhonesimCall* call, const PhonesimValue* args, void* context) {
  (void)args;
  (void)context;
  host->note(call, "ticks asked");
  return (uint32_t)host->ticks(call);
}

/* The pair record's two words, added. */
static uint32_t sum(PhonesimCall* call, const PhonesimValue* args, void* context) {
  uint32_t pair[2];
  (void)call;
  (void)context;
  /* The record's eight bytes are copied into words rather than read in place, so their alignment
     does not matter; the sum wraps modulo 2^32. */
  memcpy(pair, args[0].bytes, sizeof pair);
  return pair[0] + pair[1];
}

/* The host writes the error word under a name it uses in reports; the result goes back as a word,
   so -1 becomes 0xFFFFFFFF. */
static uint32_t answer(PhonesimCall* call, int32_t result, uint32_t error, uint32_t error_at) {
  host->write(call, error_at, &error, sizeof error, "the error word");
  return (uint32_t)result;
}

static uint32_t unlink_file(PhonesimCall* call, const PhonesimValue* args, void* context) {
  uint32_t error = 0;
  const int32_t r = host->file_unlink(call, (const char*)args[0].bytes, &error);
  (void)context;
  /* args[1].word is the guest address of the error word, declared as a 4-byte out record. */
  return answer(call, r, error, args[1].word);
}

static uint32_t rename_file(PhonesimCall* call, const PhonesimValue* args, void* context) {
  uint32_t error = 0;
  const int32_t r = host->file_rename(call, (const char*)args[0].bytes, (const char*)args[1].bytes, &error);
  (void)context;
  return answer(call, r, error, args[2].word);
}

/* Writes `count` bytes of 0x5A at an address given as a plain word: the host call checks it. */
static uint32_t fill(PhonesimCall* call, const PhonesimValue* args, void* context) {
  unsigned char bytes[64];
  /* At most 64 bytes: a count of 100 writes 64 and answers 64. */
  uint32_t n = args[1].word < sizeof bytes ? args[1].word : sizeof bytes;
  (void)context;
  memset(bytes, 0x5A, sizeof bytes);
  /* The host's write answers 0 on success; any other answer makes the service return 0. */
  return host->write(call, args[0].word, bytes, n, "the fill buffer") == 0 ? n : 0;
}

/* Creates the file and writes the guest's buffer into it through the file area. */
static uint32_t save(PhonesimCall* call, const PhonesimValue* args, void* context) {
  uint32_t error = 0, ignored = 0;
  /* A negative handle skips the write and close, and the open's result and error are answered. */
  int32_t h = host->file_open(call, (const char*)args[0].bytes, 0x8000 | 0x200 | 0x100 | 1, &error);
  int32_t r = h;
  (void)context;
  if (h >= 0) {
    r = host->file_write(call, h, args[1].word, args[2].word, &error);
    /* The file is closed even after a failed write; the close's error then goes to ignored, so the
       write's error is the one reported. */
    host->file_close(call, h, error ? &ignored : &error);
  }
  return answer(call, r, error, args[3].word);
}

static uint32_t hold(PhonesimCall* call, const PhonesimValue* args, void* context) {
  (void)context;
  /* With four items already held, the call faults instead of overwriting one. */
  if (held_count == sizeof held / sizeof held[0]) {
    host->fault(call, "holds four items at most");
    return 0;
  }
  held[held_count++] = args[0].word;
  host->timeline_event(call, args[0].word, "held");
  return 0;
}

static uint32_t release(PhonesimCall* call, const PhonesimValue* args, void* context) {
  uint32_t i;
  (void)context;
  for (i = 0; i < held_count; ++i)
    if (held[i] == args[0].word) {
      /* With duplicates, only the first match is removed. */
      held[i] = held[--held_count];
      return 0;
    }
  host->warn(call, "released an item it did not hold");
  return (uint32_t)-1;
}

static void report(PhonesimResources* out, void* context) {
  uint32_t i;
  (void)context;
  for (i = 0; i < held_count; ++i) host->add_resource(out, "test item held", "test items held", held[i], "a test item", 1);
}

/* Entry args[1] of folder args[0], its name into the guest's buffer args[2] (32 bytes). */
static uint32_t folder(PhonesimCall* call, const PhonesimValue* args, void* context) {
  char name[32];
  uint32_t error = 0;
  const int32_t r = host->folder_entry(call, (const char*)args[0].bytes, args[1].word, name, sizeof name, &error);
  (void)context;
  /* The name and its terminator reach the guest only when folder_entry succeeds; the declared
     32-byte buffer matches name. */
  if (r >= 0) host->write(call, args[2].word, name, (uint32_t)strlen(name) + 1, "the name buffer");
  return (uint32_t)r;
}

static uint32_t shout(PhonesimCall* call, const PhonesimValue* args, void* context) {
  (void)context;
  return host->alloc(call, args[0].word);
}

/* Starts the applet's timer record as fw_start_timer does. */
static uint32_t later(PhonesimCall* call, const PhonesimValue* args, void* context) {
  (void)context;
  /* Record, delay and callback go straight to the host's start_timer. */
  return (uint32_t)host->start_timer(call, args[0].word, args[1].word, args[2].word);
}

/* The sizes are record lengths in bytes: 8 for the pair, 4 for an error word, 32 for the folder
   name, 16 for the timer record. */
static const PhonesimArg pair_arg[] = {{PHONESIM_ARG_RECORD, "the pair", 8}};
static const PhonesimArg unlink_args[] = {{PHONESIM_ARG_TEXT, "the path", 0},
                                          {PHONESIM_ARG_RECORD_OUT, "the error word", 4}};
static const PhonesimArg rename_args[] = {{PHONESIM_ARG_TEXT, "the old path", 0},
                                          {PHONESIM_ARG_TEXT, "the new path", 0},
                                          {PHONESIM_ARG_RECORD_OUT, "the error word", 4}};
static const PhonesimArg fill_args[] = {{PHONESIM_ARG_WORD, "the buffer", 0}, {PHONESIM_ARG_WORD, "the count", 0}};
static const PhonesimArg save_args[] = {{PHONESIM_ARG_TEXT, "the path", 0},
                                        {PHONESIM_ARG_WORD, "the buffer", 0},
                                        {PHONESIM_ARG_WORD, "the count", 0},
                                        {PHONESIM_ARG_RECORD_OUT, "the error word", 4}};
static const PhonesimArg id_arg[] = {{PHONESIM_ARG_WORD, "the item", 0}};
static const PhonesimArg folder_args[] = {{PHONESIM_ARG_TEXT, "the folder", 0},
                                          {PHONESIM_ARG_WORD, "the index", 0},
                                          {PHONESIM_ARG_RECORD_OUT, "the name buffer", 32}};
static const PhonesimArg size_arg[] = {{PHONESIM_ARG_WORD, "the byte count", 0}};
static const PhonesimArg later_args[] = {{PHONESIM_ARG_RECORD_OUT, "the timer record", 16},
                                         {PHONESIM_ARG_WORD, "the delay", 0},
                                         {PHONESIM_ARG_ROUTINE, "the callback", 0}};

/* Expands to an argument table and its element count, filling two fields of a service entry. */
#define ARGS(a) a, (uint32_t)(sizeof a / sizeof a[0])
static const PhonesimService services[] = {
    {0x1F0, "fw_test_tick", 1, NULL, 0, tick, NULL},
    {0x1F1, "fw_test_sum", 1, ARGS(pair_arg), sum, NULL},
    {0x1F2, "fw_test_unlink", 1, ARGS(unlink_args), unlink_file, NULL},
    {0x1F3, "fw_test_rename", 1, ARGS(rename_args), rename_file, NULL},
    {0x1F4, "fw_test_fill", 1, ARGS(fill_args), fill, NULL},
    {0x1F5, "fw_test_save", 1, ARGS(save_args), save, NULL},
    {0x1F6, "fw_test_hold", 0, ARGS(id_arg), hold, NULL},
    {0x1F7, "fw_test_release", 1, ARGS(id_arg), release, NULL},
    {0x1F8, "fw_test_folder", 1, ARGS(folder_args), folder, NULL},
    {0x1F9, "fw_test_alloc", 1, ARGS(size_arg), shout, NULL},
    {0x1FA, "fw_test_later", 1, ARGS(later_args), later, NULL},
};

/* Without its entry point, the install goes by a mistyped name. */
#ifdef TEST_PLUGIN_NO_ENTRY
#define phonesim_plugin_install phonesim_plugin_setup
#endif
int phonesim_plugin_install(const PhonesimHost* h, int argc, const char** argv) {
  size_t i;
  int a;
  host = h;
  /* Cleared here so that a second install starts with nothing held. */
  held_count = 0;
  for (i = 0; i < sizeof services / sizeof services[0]; ++i)
    if (h->register_service(h->plugin, &services[i]) != 0) return 1;
  h->register_resources(h->plugin, report, NULL);
  /* Arguments are read after the normal registrations, so they act on an installed plugin; ones it
     does not know are skipped. */
  for (a = 0; a < argc; ++a) {
    if (strcmp(argv[a], "clash") == 0) {
      /* Asks for service number 0x14 under another name; a refusal ends the install with 1. */
      static const PhonesimService alloc_again = {0x14, "fw_my_alloc", 1, NULL, 0, tick, NULL};
      if (h->register_service(h->plugin, &alloc_again) != 0) return 1;
    } else if (strcmp(argv[a], "twice") == 0) {
      static const PhonesimService tick_again = {0x1F0, "fw_test_tick_again", 1, NULL, 0, tick, NULL};
      if (h->register_service(h->plugin, &tick_again) != 0) return 1;
    } else if (strcmp(argv[a], "fail") == 0) {
      /* Fails only after every service and the resource report are registered. */
      return 7;
    }
  }
  return 0;
}
