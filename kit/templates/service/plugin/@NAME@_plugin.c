/* The simulator's model of the services in ../services.inc: phonesim loads this library with
 * --plugin (add_applet_test's PLUGINS does it for the scenario). Change a number here when you
 * change it there. File services go through the simulator's file area, so they stay inside the
 * drives, refuse "..", and count against --drive-quota as fw_write does.
 *
 * Arguments: seed=N starts fw_random's generator at N (default 1), so that runs repeat. */
#include <phonesim/plugin.h>
#include <stdlib.h>
#include <string.h>

const uint32_t phonesim_plugin_version = PHONESIM_PLUGIN_VERSION;

static const PhonesimHost* host;
static uint32_t random_state = 1;

/* fw_get_tick(): the firmware's tick counter (216 a second). */
static uint32_t get_tick(PhonesimCall* call, const PhonesimValue* args, void* context) {
  (void)args;
  (void)context;
  return (uint32_t)host->ticks(call);
}

/* fw_random(bound): a number below bound (xorshift32; 0 for a bound of 0). */
static uint32_t random_below(PhonesimCall* call, const PhonesimValue* args, void* context) {
  uint32_t x = random_state;
  (void)call;
  (void)context;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  random_state = x;
  return args[0].word ? x % args[0].word : 0;
}

/* Writes the outcome's code into the applet's error word, as the file services do. */
static uint32_t answer(PhonesimCall* call, int32_t result, uint32_t error, uint32_t error_word) {
  host->write(call, error_word, &error, sizeof error, "the error word");
  return (uint32_t)result;
}

/* fw_unlink(path, &error): 0, or -1 with the error code. */
static uint32_t unlink_file(PhonesimCall* call, const PhonesimValue* args, void* context) {
  uint32_t error = 0;
  const int32_t r = host->file_unlink(call, (const char*)args[0].bytes, &error);
  (void)context;
  return answer(call, r, error, args[1].word);
}

/* fw_rename(from, to, &error): 0, or -1 with the error code; replaces a file named `to`. */
static uint32_t rename_file(PhonesimCall* call, const PhonesimValue* args, void* context) {
  uint32_t error = 0;
  const int32_t r = host->file_rename(call, (const char*)args[0].bytes, (const char*)args[1].bytes, &error);
  (void)context;
  return answer(call, r, error, args[2].word);
}

/* fw_folder_entry(folder, index, name, &error): entry `index` of the folder, by name order, into
 * the 64-byte buffer `name`; 1 for a folder, 0 for a file, -1 past the last one. */
static uint32_t folder_entry(PhonesimCall* call, const PhonesimValue* args, void* context) {
  char name[64];
  uint32_t error = 0;
  const int32_t r = host->folder_entry(call, (const char*)args[0].bytes, args[1].word, name, sizeof name, &error);
  (void)context;
  if (r >= 0) host->write(call, args[2].word, name, (uint32_t)strlen(name) + 1, "the name buffer");
  return answer(call, r, error, args[3].word);
}

static const PhonesimArg bound_args[] = {{PHONESIM_ARG_WORD, "the bound", 0}};
static const PhonesimArg unlink_args[] = {{PHONESIM_ARG_TEXT, "the path", 0},
                                          {PHONESIM_ARG_RECORD_OUT, "the error word", 4}};
static const PhonesimArg rename_args[] = {{PHONESIM_ARG_TEXT, "the old path", 0},
                                          {PHONESIM_ARG_TEXT, "the new path", 0},
                                          {PHONESIM_ARG_RECORD_OUT, "the error word", 4}};
static const PhonesimArg folder_args[] = {{PHONESIM_ARG_TEXT, "the folder", 0},
                                          {PHONESIM_ARG_WORD, "the index", 0},
                                          {PHONESIM_ARG_RECORD_OUT, "the name buffer", 64},
                                          {PHONESIM_ARG_RECORD_OUT, "the error word", 4}};

#define ARGS(a) a, (uint32_t)(sizeof a / sizeof a[0])
/* The numbers are the placeholders of ../services.inc. */
static const PhonesimService services[] = {
    {0x1F0, "fw_get_tick", 1, NULL, 0, get_tick, NULL},
    {0x1F1, "fw_random", 1, ARGS(bound_args), random_below, NULL},
    {0x1F2, "fw_unlink", 1, ARGS(unlink_args), unlink_file, NULL},
    {0x1F3, "fw_rename", 1, ARGS(rename_args), rename_file, NULL},
    {0x1F4, "fw_folder_entry", 1, ARGS(folder_args), folder_entry, NULL},
};

int phonesim_plugin_install(const PhonesimHost* h, int argc, const char** argv) {
  size_t i;
  int a;
  host = h;
  for (a = 0; a < argc; ++a)
    if (strncmp(argv[a], "seed=", 5) == 0) random_state = (uint32_t)strtoul(argv[a] + 5, NULL, 0);
  if (random_state == 0) random_state = 1;
  for (i = 0; i < sizeof services / sizeof services[0]; ++i)
    if (h->register_service(h->plugin, &services[i]) != 0) return 1;
  return 0;
}
