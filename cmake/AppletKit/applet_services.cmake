# An applet's own firmware services: the services of its phone that the kit's table lacks,
# declared by the author in a file of rows like the runtime's firmware_services.inc:
#
#   FW_SERVICE(fw_get_tick, 0x1F0)                              number, as in the kit's table
#   FW_CALL(uint32_t, fw_get_tick, ())                          result, name, parameters
#   FW_CALL(int, fw_unlink, (const char* path, uint32_t* error))
#   FW_SERVICE(fw_tick_base, 0x81F1)                            value form: bit 15 set
#   FW_CALL(const void*, fw_tick_base, ())
#
# add_applet(... SERVICES file) turns them into the header applet_services.h: the numbers as
# name_number, and each FW_CALL as an inline SWI exactly as firmware.h binds the kit's own
# services (up to four arguments, in r0-r3). The kit never supplies a number: one that is the
# kit's own, or a name the kit uses, is a configure-time error naming both.

# _applet_kit_services(NAME FILE OUT_DIR_VAR): writes OUT_DIR/applet_services.h.
function(_applet_kit_services name file out_var)
  get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "add_applet(${name} SERVICES ${file}): the file does not exist")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  set(where "add_applet(${name} SERVICES ${file})")

  # The kit's own table: name -> number, and entry number (bit 15 clear) -> name.
  file(STRINGS "${APPLETKIT_RUNTIME_DIR}/firmware_services.inc" kit_rows REGEX "^FW_SERVICE\\(")
  set(kit_names "")
  foreach(row IN LISTS kit_rows)
    if(row MATCHES "^FW_SERVICE\\(([A-Za-z_][A-Za-z0-9_]*),[ \t]*(0[xX][0-9A-Fa-f]+|[0-9]+)\\)")
      math(EXPR entry "${CMAKE_MATCH_2} & 0x7FFF" OUTPUT_FORMAT HEXADECIMAL)
      list(APPEND kit_names "${CMAKE_MATCH_1}")
      set(kit_number_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
      if(NOT DEFINED kit_entry_${entry})
        set(kit_entry_${entry} "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()

  # Rows may continue over lines: the file is read whole, comments dropped, and cut at each
  # row's macro name.
  file(READ "${file}" text)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REGEX REPLACE "(FW_SERVICE|FW_CALL)\\(" ";\\1(" rows "${text}")

  set(numbers "")
  set(bindings "")
  set(own_names "")
  foreach(row IN LISTS rows)
    string(STRIP "${row}" row)
    if(row STREQUAL "")
      continue()
    endif()
    if(row MATCHES "^FW_SERVICE\\( *([A-Za-z_][A-Za-z0-9_]*) *, *(0[xX][0-9A-Fa-f]+|[0-9]+) *\\)$")
      set(sname "${CMAKE_MATCH_1}")
      set(number "${CMAKE_MATCH_2}")
      math(EXPR entry "${number} & 0x7FFF" OUTPUT_FORMAT HEXADECIMAL)
      math(EXPR above "${number} >> 16")
      if(NOT above EQUAL 0 OR entry STREQUAL "0x0")
        message(FATAL_ERROR "${where}: ${sname} has the number ${number}; a service number lies between 0x1 and 0xFFFF")
      endif()
      if(sname IN_LIST kit_names)
        message(FATAL_ERROR "${where}: ${sname} (${number}) clashes with the kit's service ${sname} (${kit_number_${sname}})")
      endif()
      if(DEFINED kit_entry_${entry})
        set(kit "${kit_entry_${entry}}")
        message(FATAL_ERROR "${where}: ${sname} (${number}) clashes with the kit's service ${kit} (${kit_number_${kit}})")
      endif()
      if(sname IN_LIST own_names)
        message(FATAL_ERROR "${where}: ${sname} is declared twice")
      endif()
      # An entry's call form and value form may both be declared, each once.
      math(EXPR full "${number}" OUTPUT_FORMAT HEXADECIMAL)
      if(DEFINED own_number_${full})
        message(FATAL_ERROR "${where}: ${sname} (${number}) has the number of ${own_number_${full}} too")
      endif()
      set(own_number_${full} "${sname}")
      list(APPEND own_names "${sname}")
      string(APPEND numbers "  ${sname}_number = ${number},\n")
    elseif(row MATCHES "^FW_CALL\\( *([^,]+[^ ,]) *, *([A-Za-z_][A-Za-z0-9_]*) *, *\\((.*)\\) *\\)$")
      set(result "${CMAKE_MATCH_1}")
      set(cname "${CMAKE_MATCH_2}")
      set(params "${CMAKE_MATCH_3}")
      string(STRIP "${params}" params)
      if(params STREQUAL "void")
        set(params "")
      endif()
      set(call_args "")
      if(NOT params STREQUAL "")
        string(REPLACE "," ";" plist "${params}")
        list(LENGTH plist count)
        if(count GREATER 4)
          message(FATAL_ERROR "${where}: ${cname} takes ${count} arguments; the binding passes at most four (r0-r3)")
        endif()
        foreach(p IN LISTS plist)
          if(p MATCHES "[()]" OR NOT p MATCHES "[A-Za-z0-9_*& ]+[ *&]([A-Za-z_][A-Za-z0-9_]*) *$")
            message(FATAL_ERROR "${where}: ${cname}: the parameter '${p}' needs a type and a name "
                                "(a routine's type by a typedef)")
          endif()
          list(APPEND call_args "fw_swi::word(${CMAKE_MATCH_1})")
        endforeach()
      endif()
      list(JOIN call_args ", " call_args)
      set(cvar "own_call_${cname}")
      if(DEFINED ${cvar})
        message(FATAL_ERROR "${where}: ${cname} has two FW_CALL rows")
      endif()
      set(${cvar} 1)
      if(result STREQUAL "void")
        string(APPEND bindings "[[gnu::always_inline]] inline void ${cname}(${params}) {\n"
                               "  fw_swi::call<${cname}_number>(${call_args});\n}\n")
      else()
        string(APPEND bindings "[[gnu::always_inline]] inline ${result} ${cname}(${params}) {\n"
                               "  return fw_swi::as<${result}>(fw_swi::call<${cname}_number>(${call_args}));\n}\n")
      endif()
      list(APPEND call_names "${cname}")
    else()
      message(FATAL_ERROR "${where}: cannot read the row '${row}' (FW_SERVICE(name, number) or "
                          "FW_CALL(result, name, (parameters)))")
    endif()
  endforeach()
  foreach(cname IN LISTS call_names)
    if(NOT cname IN_LIST own_names)
      message(FATAL_ERROR "${where}: ${cname} has an FW_CALL row but no FW_SERVICE row with its number")
    endif()
  endforeach()
  if(own_names STREQUAL "")
    message(FATAL_ERROR "${where}: the file declares no service")
  endif()

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}_services")
  file(CONFIGURE OUTPUT "${dir}/applet_services.h" CONTENT
"// Generated by add_applet from ${file}: the binding of the services this applet's phone
// offers beyond the kit's table, issued inline as firmware.h issues the kit's own.
#pragma once

#include \"firmware.h\"

enum AppletServiceNumber : uint32_t {
${numbers}};

${bindings}" @ONLY)
  set(${out_var} "${dir}" PARENT_SCOPE)
endfunction()
