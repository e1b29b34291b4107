/*
 * phonesim plugins: answering firmware services that the kit does not know.
 *
 * An applet may call services of its phone model that phonesim has no model of (a tick counter,
 * deleting a file, ...). A plugin is a host shared library that answers them: phonesim loads it
 * with `--plugin LIB.so[,ARG...]`, checks `phonesim_plugin_version`, and calls
 * `phonesim_plugin_install` once, before the phone starts, with the host's calls and the ARGs.
 * The install registers services; phonesim answers each call of a registered number by the
 * plugin's routine, after reading and checking the arguments by the kinds the plugin declared.
 *
 * Every guest-facing host call keeps the simulator's checks: a bad address stops the run with a
 * fault naming the service and the plugin, files stay inside their drive's folder and under the
 * run's quota. The plugin runs in phonesim's process: it is trusted like any library.
 *
 *     #include <phonesim/plugin.h>
 *     const uint32_t phonesim_plugin_version = PHONESIM_PLUGIN_VERSION;
 *     static const PhonesimHost* host;
 *
 *     static uint32_t get_tick(PhonesimCall* call, const PhonesimValue* args, void* context) {
 *       (void)args;
 *       (void)context;
 *       return (uint32_t)host->ticks(call);
 *     }
 *     int phonesim_plugin_install(const PhonesimHost* h, int argc, const char** argv) {
 *       static const PhonesimService tick = {0x1F0, "fw_get_tick", 1, NULL, 0, get_tick, NULL};
 *       (void)argc;
 *       (void)argv;
 *       host = h;
 *       return h->register_service(h->plugin, &tick);
 *     }
 *
 * This header compiles as C99 and as C++.
 */
#ifndef PHONESIM_PLUGIN_H
#define PHONESIM_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever a host call or a record of this header changes; phonesim refuses a plugin
 * built for another version. */
#define PHONESIM_PLUGIN_VERSION 1

#if defined(__GNUC__)
#define PHONESIM_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define PHONESIM_PLUGIN_EXPORT
#endif

/* How phonesim reads and checks an argument before the service's routine runs. A bad one
 * (an address that cannot be read or written, a text without its terminator in reach) stops
 * the run naming the service, the argument's label and the plugin; the routine is not run. */
typedef enum PhonesimArgKind {
  PHONESIM_ARG_WORD = 0,       /* an unsigned 32-bit number */
  PHONESIM_ARG_SIGNED = 1,     /* a signed 32-bit number */
  PHONESIM_ARG_RECORD = 2,     /* the address of `size` bytes the service reads: read before */
  PHONESIM_ARG_RECORD_OUT = 3, /* the address of `size` bytes the service fills: checked writable */
  PHONESIM_ARG_TEXT = 4,       /* a zero-terminated 8-bit text of at most `size` bytes (0: 255) */
  PHONESIM_ARG_WIDE = 5,       /* a wide string (WideString header and body) the service reads */
  PHONESIM_ARG_ROUTINE = 6     /* the address of guest code */
} PhonesimArgKind;

typedef struct PhonesimArg {
  PhonesimArgKind kind;
  const char* label; /* as faults and the trace name it: "the path" */
  uint32_t size;     /* RECORD, RECORD_OUT: the record's bytes; TEXT: the longest text */
} PhonesimArg;

/* An argument as the routine receives it. */
typedef struct PhonesimValue {
  uint32_t word;     /* the raw argument: the number, or the guest address */
  const void* bytes; /* RECORD: a copy of its bytes; TEXT: the text, zero-terminated;
                        WIDE: its UTF-16 units; otherwise NULL. Valid during the call. */
  uint32_t size;     /* RECORD: bytes; TEXT: bytes without the terminator; WIDE: units */
} PhonesimValue;

/* One call in progress; handed to the routine and passed back to the host calls. */
typedef struct PhonesimCall PhonesimCall;
/* The plugin as phonesim knows it; passed back to the install-time host calls. */
typedef struct PhonesimPlugin PhonesimPlugin;
/* Where a plugin reports what it holds for the applets (see register_resources). */
typedef struct PhonesimResources PhonesimResources;

/* A service's routine: its result goes to r0 (when the service returns one). */
typedef uint32_t (*PhonesimServiceFn)(PhonesimCall* call, const PhonesimValue* args, void* context);

typedef struct PhonesimService {
  uint32_t number;        /* the SWI number, below 0x8000 (the value form is not served) */
  const char* name;       /* "fw_get_tick": as the applet's table names it */
  int returns;            /* 0: r0 keeps what the caller had there */
  const PhonesimArg* args;
  uint32_t argc;          /* at most 8 */
  PhonesimServiceFn call;
  void* context;          /* handed back to `call` */
} PhonesimService;

/* Reports what the plugin holds now, by `add_resource`; called whenever phonesim lists what the
 * phone holds (`expect clean`, the summary at the end, the status lines). */
typedef void (*PhonesimResourcesFn)(PhonesimResources* out, void* context);

/* File calls answer as the firmware's file services do: -1 on failure with an error code in
 * *error (the codes of docs/firmware.md: 1 not found, 2 path refused, 4 read-only drive,
 * 12 disk full, ...), otherwise 0 (or a handle, a byte count) with *error 0. */
typedef struct PhonesimHost {
  uint32_t version; /* PHONESIM_PLUGIN_VERSION of the phonesim that loaded the plugin */
  PhonesimPlugin* plugin;

  /* --- during phonesim_plugin_install only; 0 on success, -1 refused (told on stderr) --- */
  int (*register_service)(PhonesimPlugin* plugin, const PhonesimService* service);
  int (*register_resources)(PhonesimPlugin* plugin, PhonesimResourcesFn report, void* context);
  /* Adds one item: `one`/`many` name its kind ("tick counter", "tick counters"), `id` tells
   * it from the others, `description` as `expect clean` lists it; `leftover` 0 for a state
   * that is only shown, not something to give back. */
  void (*add_resource)(PhonesimResources* out, const char* one, const char* many, uint32_t id,
                       const char* description, int leftover);

  /* --- during a service call; a failed check stops the run and returns 0 (or -1) --- */
  int (*read)(PhonesimCall* call, uint32_t address, void* out, uint32_t size, const char* what);
  int (*write)(PhonesimCall* call, uint32_t address, const void* data, uint32_t size, const char* what);
  /* Reads a zero-terminated text into out (capacity bytes, terminator included); returns its
   * length, or -1 after a fault. A text longer than capacity - 1 is a fault too. */
  int32_t (*read_text)(PhonesimCall* call, uint32_t address, char* out, uint32_t capacity, const char* what);
  /* Stops the run: the service is given something it cannot work with. */
  void (*fault)(PhonesimCall* call, const char* what);
  /* Firmware ticks since the run began (216 a second). */
  uint64_t (*ticks)(PhonesimCall* call);
  /* As fw_start_timer: the callback runs once after `delay` ticks (at least 1). */
  int (*start_timer)(PhonesimCall* call, uint32_t timer_record, uint32_t delay, uint32_t callback);
  /* A block of the guest heap on the calling applet's account; 0 when the heap is full. */
  uint32_t (*alloc)(PhonesimCall* call, uint32_t bytes);
  /* The call's note in the trace, a warning of the run, an event on the timeline. */
  void (*note)(PhonesimCall* call, const char* text);
  void (*warn)(PhonesimCall* call, const char* text);
  void (*timeline_event)(PhonesimCall* call, uint32_t value, const char* text);

  /* The firmware's file area; paths are the phone's ("4:\\notes\\a.txt"), buffers guest
   * addresses as fw_read and fw_write take them. */
  int32_t (*file_open)(PhonesimCall* call, const char* path, uint32_t flags, uint32_t* error);
  int32_t (*file_read)(PhonesimCall* call, int32_t handle, uint32_t buffer, uint32_t bytes, uint32_t* error);
  int32_t (*file_write)(PhonesimCall* call, int32_t handle, uint32_t buffer, uint32_t bytes, uint32_t* error);
  int32_t (*file_close)(PhonesimCall* call, int32_t handle, uint32_t* error);
  int32_t (*file_unlink)(PhonesimCall* call, const char* path, uint32_t* error);
  int32_t (*file_rename)(PhonesimCall* call, const char* from, const char* to, uint32_t* error);
  /* Entry `index` (from 0, sorted by name) of a folder: its name into out (capacity bytes,
   * terminator included); returns 1 for a folder, 0 for a file, -1 when there is none (error 1)
   * or the path fails. */
  int32_t (*folder_entry)(PhonesimCall* call, const char* folder, uint32_t index, char* out,
                          uint32_t capacity, uint32_t* error);
} PhonesimHost;

/* What the plugin defines; these declarations export them, even from a library built with
 * -fvisibility=hidden. The install returns 0, or anything else to refuse the run (the plugin
 * says why on stderr). */
PHONESIM_PLUGIN_EXPORT extern const uint32_t phonesim_plugin_version;
PHONESIM_PLUGIN_EXPORT int phonesim_plugin_install(const PhonesimHost* host, int argc, const char** argv);

#ifdef __cplusplus
}
#endif

#endif /* PHONESIM_PLUGIN_H */
