# Writes OUTPUT, an icon file (.ico) whose entries are the PNG files IMAGES (paths joined with "|"),
# in that order.
# A PNG-compressed entry is a valid icon image, so each PNG goes in as it is; its width and height
# come from its own header. The resource compiler makes icon resources of the file. Run by the build
# whenever an image changes.
cmake_minimum_required(VERSION 3.25)

# Appends `value` to the hexadecimal text in the variable `out` as `count` bytes, least
# significant first.
function(append_little_endian out value count)
  set(text "${${out}}")
  foreach(i RANGE 1 ${count})
    math(EXPR byte "${value} & 255" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR value "${value} >> 8")
    # 0x0 to 0xff, as two digits.
    string(SUBSTRING "${byte}" 2 -1 digits)
    string(LENGTH "${digits}" length)
    if(length EQUAL 1)
      set(digits "0${digits}")
    endif()
    string(APPEND text "${digits}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Eight hexadecimal digits (CMake's expressions have no counted repetition).
string(REPEAT "[0-9a-f]" 8 hex32)

string(REPLACE "|" ";" IMAGES "${IMAGES}")
list(LENGTH IMAGES count)
if(count EQUAL 0 OR count GREATER 255)
  message(FATAL_ERROR "pack_icon: give between 1 and 255 images, not ${count}")
endif()

# The directory: reserved, type 1 (icon), the number of entries; then 16 bytes an entry.
set(header "")
append_little_endian(header 0 2)
append_little_endian(header 1 2)
append_little_endian(header ${count} 2)
math(EXPR offset "6 + 16 * ${count}")
foreach(image IN LISTS IMAGES)
  # The signature, then the IHDR chunk's length and type, then its width and height (big-endian).
  file(READ "${image}" start LIMIT 24 HEX)
  if(NOT start MATCHES "^89504e470d0a1a0a0000000d49484452(${hex32})(${hex32})$")
    message(FATAL_ERROR "pack_icon: ${image} is not a PNG file")
  endif()
  math(EXPR width "0x${CMAKE_MATCH_1}")
  math(EXPR height "0x${CMAKE_MATCH_2}")
  if(width LESS 1 OR width GREATER 256 OR height LESS 1 OR height GREATER 256)
    message(FATAL_ERROR "pack_icon: ${image} is ${width} x ${height}; an icon is 1 to 256 square")
  endif()
  file(SIZE "${image}" size)
  # A width or height of 256 is written as 0.
  math(EXPR width "${width} & 255")
  math(EXPR height "${height} & 255")
  append_little_endian(header ${width} 1)
  append_little_endian(header ${height} 1)
  append_little_endian(header 0 1)  # no palette
  append_little_endian(header 0 1)  # reserved
  append_little_endian(header 1 2)  # colour planes
  append_little_endian(header 32 2)  # bits a pixel: RGBA
  append_little_endian(header ${size} 4)
  append_little_endian(header ${offset} 4)
  math(EXPR offset "${offset} + ${size}")
endforeach()

# The directory's bytes. string(ASCII) makes 1 to 255 but not 0, which a JSON string decodes to.
# Zero bytes survive string(APPEND) and file(WRITE) but not a function's PARENT_SCOPE, hence one
# loop here; the size check below fails the build should a CMake release drop them.
string(JSON zero_byte GET [=[["\u0000"]]=] 0)
set(bytes "")
string(LENGTH "${header}" digits)
math(EXPR last "${digits} - 2")
foreach(at RANGE 0 ${last} 2)
  string(SUBSTRING "${header}" ${at} 2 pair)
  math(EXPR byte "0x${pair}")
  if(byte EQUAL 0)
    string(APPEND bytes "${zero_byte}")
  else()
    string(ASCII ${byte} char)
    string(APPEND bytes "${char}")
  endif()
endforeach()
file(WRITE "${OUTPUT}.header" "${bytes}")

# The images follow the directory as they are.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E cat "${OUTPUT}.header" ${IMAGES}
  OUTPUT_FILE "${OUTPUT}.tmp"
  RESULT_VARIABLE result)
file(REMOVE "${OUTPUT}.header")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pack_icon: could not write ${OUTPUT}")
endif()
file(SIZE "${OUTPUT}.tmp" written)
if(NOT written EQUAL offset)
  message(FATAL_ERROR "pack_icon: ${OUTPUT} came out as ${written} bytes, not ${offset}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
