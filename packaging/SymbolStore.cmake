# Install-time script: puts programs and their PDB files into a symbol store,
# the layout Windows debuggers and symbol servers read:
#
#   <store>/<name>.exe/<time stamp><image size>/<name>.exe   (%08X, then %x)
#   <store>/<name>.pdb/<GUID><age>/<name>.pdb                (GUID %08X%04X%04X and
#                                                             eight %02X, then age %x)
#
# Both keys come from the program's own headers: the file header's time stamp,
# the optional header's image size, and the CodeView record (RSDS) of its
# debug directory. A program without that record (a gcc build) goes into the
# store without a PDB.
# Variables: STORE_PROGRAMS (paths of the built programs), STORE_DESTINATION
# (the store's folder below the install prefix, empty for the prefix itself),
# STORE_NOTICES (the third-party notices, placed at the store's top).

# Reads `size` bytes of `file` as upper-case hex, in file order; `offset` may
# be a sum ("${nt} + 8").
function(store_read_hex file offset size out)
  math(EXPR offset "${offset}")
  file(READ ${file} hex OFFSET ${offset} LIMIT ${size} HEX)
  string(LENGTH "${hex}" length)
  math(EXPR expected "${size} * 2")
  if(NOT length EQUAL expected)
    message(FATAL_ERROR "${file}: cannot read ${size} bytes at ${offset}")
  endif()
  string(TOUPPER "${hex}" hex)
  set(${out} ${hex} PARENT_SCOPE)
endfunction()

# A little-endian number of `size` bytes as upper-case hex, most significant
# digit first, with its leading zeros.
function(store_read_le_hex file offset size out)
  store_read_hex(${file} "${offset}" ${size} hex)
  set(reversed "")
  math(EXPR last "${size} - 1")
  foreach(i RANGE ${last})
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    string(PREPEND reversed "${byte}")
  endforeach()
  set(${out} ${reversed} PARENT_SCOPE)
endfunction()

function(store_read_number file offset size out)
  store_read_le_hex(${file} "${offset}" ${size} hex)
  math(EXPR value "0x${hex}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# %x of a number: lower-case hex without leading zeros.
function(store_short_hex value out)
  math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(TOLOWER "${hex}" hex)
  set(${out} ${hex} PARENT_SCOPE)
endfunction()

# The store keys of one program; pdb_key stays empty without a CodeView record.
function(store_keys program exe_key_out pdb_key_out)
  store_read_hex(${program} 0 2 magic)
  store_read_number(${program} 60 4 nt)
  store_read_hex(${program} ${nt} 4 signature)
  store_read_number(${program} "${nt} + 24" 2 optional_magic)
  if(NOT magic STREQUAL "4D5A" OR NOT signature STREQUAL "50450000" OR NOT optional_magic EQUAL 267)  # PE32
    message(FATAL_ERROR "${program} is not a 32-bit Windows program")
  endif()
  store_read_number(${program} "${nt} + 6" 2 section_count)
  store_read_le_hex(${program} "${nt} + 8" 4 time_stamp)
  store_read_number(${program} "${nt} + 20" 2 optional_size)
  store_read_number(${program} "${nt} + 24 + 56" 4 image_size)
  store_short_hex(${image_size} image_size)
  set(${exe_key_out} "${time_stamp}${image_size}" PARENT_SCOPE)
  set(${pdb_key_out} "" PARENT_SCOPE)

  # The debug directory (data directory 6) holds entries of 28 bytes; each
  # names its record's file offset, so no section lookup is needed for it.
  store_read_number(${program} "${nt} + 24 + 96 + 6 * 8" 4 debug_rva)
  store_read_number(${program} "${nt} + 24 + 96 + 6 * 8 + 4" 4 debug_size)
  if(debug_size EQUAL 0)
    return()
  endif()
  # The directory itself is found by its address, through the section table.
  math(EXPR sections "${nt} + 24 + ${optional_size}")
  set(debug_offset "")
  math(EXPR last "${section_count} - 1")
  foreach(i RANGE ${last})
    math(EXPR header "${sections} + ${i} * 40")
    store_read_number(${program} "${header} + 12" 4 address)
    store_read_number(${program} "${header} + 16" 4 raw_size)
    store_read_number(${program} "${header} + 20" 4 raw_offset)
    math(EXPR end "${address} + ${raw_size}")
    if(debug_rva GREATER_EQUAL address AND debug_rva LESS end)
      math(EXPR debug_offset "${debug_rva} - ${address} + ${raw_offset}")
    endif()
  endforeach()
  if(debug_offset STREQUAL "")
    message(FATAL_ERROR "${program}: the debug directory lies in no section")
  endif()
  math(EXPR entries "${debug_size} / 28 - 1")
  foreach(i RANGE ${entries})
    math(EXPR entry "${debug_offset} + ${i} * 28")
    store_read_number(${program} "${entry} + 12" 4 type)
    store_read_number(${program} "${entry} + 24" 4 record)
    if(NOT type EQUAL 2)  # IMAGE_DEBUG_TYPE_CODEVIEW
      continue()
    endif()
    store_read_hex(${program} ${record} 4 record_magic)
    if(NOT record_magic STREQUAL "52534453")  # "RSDS"
      continue()
    endif()
    store_read_le_hex(${program} "${record} + 4" 4 data1)
    store_read_le_hex(${program} "${record} + 8" 2 data2)
    store_read_le_hex(${program} "${record} + 10" 2 data3)
    store_read_hex(${program} "${record} + 12" 8 data4)
    store_read_number(${program} "${record} + 20" 4 age)
    store_short_hex(${age} age)
    set(${pdb_key_out} "${data1}${data2}${data3}${data4}${age}" PARENT_SCOPE)
  endforeach()
endfunction()

set(store "${CMAKE_INSTALL_PREFIX}")
if(STORE_DESTINATION)
  string(APPEND store "/${STORE_DESTINATION}")
endif()
foreach(program IN LISTS STORE_PROGRAMS)
  get_filename_component(name ${program} NAME)
  get_filename_component(base ${program} NAME_WLE)
  get_filename_component(folder ${program} DIRECTORY)
  store_keys(${program} exe_key pdb_key)
  file(INSTALL ${program} DESTINATION "${store}/${name}/${exe_key}")
  if(pdb_key)
    file(INSTALL ${folder}/${base}.pdb DESTINATION "${store}/${base}.pdb/${pdb_key}")
  endif()
endforeach()
if(STORE_NOTICES)
  file(INSTALL ${STORE_NOTICES} DESTINATION "${store}" RENAME Vandrel-ThirdPartyNotices.txt)
endif()
