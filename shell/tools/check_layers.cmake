# The shell's layering, checked from its includes: everything outside src/platform/webkitgtk/
# (the core, app.cc, main.cc, the platform interface, the test support) is written against the host
# interface alone, so it includes no GTK, GDK, WebKit or JavaScriptCore header and nothing of the
# backend folder. Run by CTest as `cmake -DSHELL_DIR=… -P check_layers.cmake`; fails naming each
# offending line.
if(NOT SHELL_DIR)
  message(FATAL_ERROR "check_layers.cmake: pass -DSHELL_DIR=<the shell's source folder>")
endif()

file(GLOB_RECURSE sources RELATIVE "${SHELL_DIR}"
     "${SHELL_DIR}/src/*.h" "${SHELL_DIR}/src/*.cc"
     "${SHELL_DIR}/test_support/*.h" "${SHELL_DIR}/test_support/*.cc")
set(checked 0)
set(offences "")
foreach(source IN LISTS sources)
  if(source MATCHES "^src/platform/webkitgtk/")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${SHELL_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "[<\"](gtk|gdk|gdk-pixbuf|webkit2|webkit|JavaScriptCore|jsc)/"
       OR line MATCHES "[<\"]platform/webkitgtk/")
      string(APPEND offences "\n  ${source}: ${line}")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "check_layers.cmake: no source files found under ${SHELL_DIR}")
endif()
if(offences)
  message(FATAL_ERROR "GTK-free shell files include the toolkit or the backend:${offences}")
endif()
message(STATUS "${checked} GTK-free shell files include neither the toolkit nor the backend")
