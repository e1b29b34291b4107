# Writes what a test guest's assembly takes from a header, so that each is stated once:
#   -DSERVICES=firmware_services.inc -DOUTPUT=FILE  `.equ fw_name, NUMBER` for every firmware
#       service of the runtime's table, for `svc #fw_name`
#   -DSYMBOLS=NAME_symbols.h -DOUTPUT=FILE  the guest's symbol table: `symbols:`, then one
#       `.word` a symbol in the order of the header's `enum Symbol`, which the tests index by.
#       A name the guest does not define fails its link.
if(DEFINED SERVICES)
  file(STRINGS "${SERVICES}" lines REGEX "^FW_SERVICE\\(")
  set(text "@ Generated from ${SERVICES}; do not edit.\n")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^FW_SERVICE\\(([a-z0-9_]+), *(0x[0-9A-Fa-f]+)\\)")
      message(FATAL_ERROR "${SERVICES}: cannot read '${line}'")
    endif()
    string(APPEND text "  .equ ${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}\n")
  endforeach()
elseif(DEFINED SYMBOLS)
  file(READ "${SYMBOLS}" header)
  string(REGEX REPLACE "//[^\n]*" "" header "${header}")
  if(NOT header MATCHES "enum Symbol {([^}]*)}")
    message(FATAL_ERROR "${SYMBOLS}: no enum Symbol")
  endif()
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" names "${CMAKE_MATCH_1}")
  list(POP_BACK names last)
  if(NOT last STREQUAL "kSymbolCount")
    message(FATAL_ERROR "${SYMBOLS}: enum Symbol must end with kSymbolCount, not ${last}")
  endif()
  set(text "@ Generated from ${SYMBOLS}; do not edit.\nsymbols:\n")
  foreach(name IN LISTS names)
    string(APPEND text "  .word ${name}\n")
  endforeach()
else()
  message(FATAL_ERROR "as_tables.cmake: give SERVICES or SYMBOLS")
endif()
file(WRITE "${OUTPUT}" "${text}")
