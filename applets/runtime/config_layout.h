/*
 * The layout of a settings item, as an applet's image and its settings file hold it and as an
 * editor reads it: a 44-byte header (kind, display name, range), then the value. All values
 * little-endian. Included by the runtime's config_items.h and by the host's bcfg and its tests,
 * so that the layout is told once.
 *
 *   header: 0 type (32-bit), 4 name (32 bytes, zero-terminated, zero-filled),
 *           36 min, 40 max (signed 32-bit); the value starts at 44
 *   kind 1  number     a 32-bit signed value, meant to lie in min..max
 *   kind 2  path       a text field of max + 1 bytes, zero-terminated, zero-filled
 *   kind 4  text       the same
 *   kind 5  choice     a 32-bit index, then max choice texts of 32 bytes each
 *   kind 11 on/off     a 32-bit value, 0 off, anything else on; min 0, max 2
 */
#pragma once

#include <stdint.h>

// Item kinds, by the type code in an item header.
enum CfgItemType : uint32_t {
  kCfgNumber = 1,
  kCfgPath = 2,
  kCfgText = 4,
  kCfgChoice = 5,
  kCfgOnOff = 11,
};

constexpr uint32_t kCfgTypeAt = 0;
constexpr uint32_t kCfgNameAt = 4;
constexpr uint32_t kCfgNameBytes = 32;
constexpr uint32_t kCfgMinAt = 36;
constexpr uint32_t kCfgMaxAt = 40;
constexpr uint32_t kCfgHeaderBytes = 44;  // the value follows the header
constexpr uint32_t kCfgChoiceBytes = 32;  // each text of a choice, after its 32-bit index
