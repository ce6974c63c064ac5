# What ships names no folder of the build machine, run by ctest as `cmake -P`:
# neither the launcher nor its PDB holds the absolute path of the source or the
# build folder, with either separator, in 8-bit or UTF-16 text.
# Variables: FILES (the shipped files), FOLDERS (the absolute folders).

foreach(folder IN LISTS FOLDERS)
  string(REPLACE "/" "\\" backslashed "${folder}")
  foreach(form IN ITEMS "${folder}" "${backslashed}")
    string(HEX "${form}" narrow)
    # UTF-16: the folders are ASCII, each byte followed by a zero byte.
    string(REGEX REPLACE "(..)" "\\100" wide "${narrow}")
    list(APPEND patterns ${narrow} ${wide})
    list(APPEND names "'${form}'" "'${form}' in UTF-16")
  endforeach()
endforeach()

foreach(file IN LISTS FILES)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "missing: ${file}")
  endif()
  file(READ ${file} content HEX)
  foreach(pattern name IN ZIP_LISTS patterns names)
    string(FIND "${content}" "${pattern}" at)
    if(NOT at EQUAL -1)
      math(EXPR offset "${at} / 2")
      message(SEND_ERROR "${file} holds ${name} at offset ${offset}")
    endif()
  endforeach()
endforeach()
