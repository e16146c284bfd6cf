# The rooms of the service and the shell, checked from their #include lines. Each piece is a set of
# rooms (folders); a file may include only the rooms its room looks down on, and the few libraries
# with a room of their own only from that room. Everything else points one way, so a component can
# be read, tested and replaced without the rooms above it.
#
# The service (service/src/<room>/…; main.cc at the top is the room "main"):
#
#   room        may include (besides itself and the shared core/include/tidora/)
#   core        -
#   net         core
#   secrets     core
#   browser     core
#   store       core
#   ledger      core store
#   reddit      core net secrets
#   discord     core net secrets
#   signin      core net browser
#   inventory   core net store reddit
#   verify      core net store ledger reddit inventory
#   actions     core net store ledger reddit inventory verify
#   http        core net store ledger reddit discord signin inventory verify actions
#   app         every room: it builds the components and hands each its options
#   main        app
#
#   library             only from
#   <httplib.h>         http
#   <sqlite3.h>         store
#   <curl/…>            net
#   <libsecret/…>       secrets
#   <minizip/…>         inventory
#   "sandbox.h"         app (the demo's in-process sandbox)
#
#   Two more rules of the service's rooms:
#   - A room's tables are named in SQL only by that room (and by store/migrations.cc, where the
#     schema grows step by step); every other room reads them through the room's functions.
#       tables                                                  room
#       ledger_runs ledger_items ledger_drafts ledger_draft_items  ledger
#       verify_runs verify_items changed_items                  verify
#   - Only app/ builds a component (a class listed in app/components_fwd.h): the others are
#     handed theirs.
#
# The shell (shell/src/…, shell/test_support/…):
#
#   room          where                        may include (besides itself and tidora/)
#   core          src/*                        platform
#   platform      src/platform/*               -
#   webkitgtk     src/platform/webkitgtk/*     platform
#   test_support  test_support/*               platform core
#
#   GTK, GDK, WebKit and JavaScriptCore headers only from webkitgtk, in tests too: the decisions
#   outside the backend are tested without a display.
#
# Test files (*_test.cc) may reach across rooms, except for the shell's toolkit rule. A folder that
# is not in the table fails the check until it is given its place here.
#
# Run by CTest as `cmake -DPIECE=service|shell -DROOT=<the piece's folder> -P check_rooms.cmake`;
# fails naming each offending line.

cmake_minimum_required(VERSION 3.25)

set(service_rooms core net secrets browser store ledger reddit discord signin inventory verify actions http app main)
set(service_may_core "")
set(service_may_net core)
set(service_may_secrets core)
set(service_may_browser core)
set(service_may_store core)
set(service_may_ledger core store)
set(service_may_reddit core net secrets)
set(service_may_discord core net secrets)
set(service_may_signin core net browser)
set(service_may_inventory core net store reddit)
set(service_may_verify core net store ledger reddit inventory)
set(service_may_actions core net store ledger reddit inventory verify)
set(service_may_http core net store ledger reddit discord signin inventory verify actions)
set(service_may_app ${service_rooms})
set(service_may_main app)
set(service_library_httplib "^<httplib\\.h>" http)
set(service_library_sqlite "^<sqlite3\\.h>" store)
set(service_library_curl "^<curl/" net)
set(service_library_libsecret "^<libsecret/" secrets)
set(service_library_minizip "^<minizip/" inventory)
set(service_library_sandbox "^\"sandbox\\.h\"" app)
set(service_libraries httplib sqlite curl libsecret minizip sandbox)
set(service_tables_ledger ledger_runs ledger_items ledger_drafts ledger_draft_items)
set(service_tables_verify verify_runs verify_items changed_items)
set(service_table_owners ledger verify)
set(service_schema_file src/store/migrations.cc)

set(shell_rooms core platform webkitgtk test_support)
set(shell_may_core platform)
set(shell_may_platform "")
set(shell_may_webkitgtk platform)
set(shell_may_test_support platform core)
set(shell_toolkit "^<(gtk|gdk|gdk-pixbuf|webkit2|webkit|JavaScriptCore|jsc)/")

if(NOT PIECE OR NOT ROOT)
  message(FATAL_ERROR "check_rooms.cmake: pass -DPIECE=service|shell and -DROOT=<the piece's folder>")
endif()

# The room of a file, by its path below ROOT.
function(room_of_file piece path out)
  if(piece STREQUAL "service")
    if(path MATCHES "^src/([^/]+)/")
      set(room "${CMAKE_MATCH_1}")
    else()
      string(REGEX REPLACE "^src/([^/.]+).*$" "\\1" room "${path}")
    endif()
  elseif(path MATCHES "^src/platform/webkitgtk/")
    set(room webkitgtk)
  elseif(path MATCHES "^src/platform/")
    set(room platform)
  elseif(path MATCHES "^test_support/")
    set(room test_support)
  else()
    set(room core)
  endif()
  set(${out} "${room}" PARENT_SCOPE)
endfunction()

# The room an #include "…" names: a folder of the piece, "shared" for core/include/tidora/, or
# empty for a header from outside the piece (a library's).
function(room_of_include piece target out)
  set(room "")
  if(target MATCHES "^tidora/")
    set(room shared)
  elseif(piece STREQUAL "service")
    if(target MATCHES "^([^/]+)/" AND IS_DIRECTORY "${ROOT}/src/${CMAKE_MATCH_1}")
      set(room "${CMAKE_MATCH_1}")
    endif()
  elseif(target MATCHES "^platform/webkitgtk/")
    set(room webkitgtk)
  elseif(target MATCHES "^platform/")
    set(room platform)
  elseif(EXISTS "${ROOT}/src/${target}")
    set(room core)
  elseif(EXISTS "${ROOT}/test_support/${target}")
    set(room test_support)
  endif()
  set(${out} "${room}" PARENT_SCOPE)
endfunction()

if(PIECE STREQUAL "service")
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/src/*.h" "${ROOT}/src/*.cc")
elseif(PIECE STREQUAL "shell")
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/src/*.h" "${ROOT}/src/*.cc" "${ROOT}/test_support/*.h"
       "${ROOT}/test_support/*.cc")
else()
  message(FATAL_ERROR "check_rooms.cmake: PIECE must be service or shell, not ${PIECE}")
endif()
if(NOT sources)
  message(FATAL_ERROR "check_rooms.cmake: no source files found under ${ROOT}")
endif()

# The components only app/ builds, read from its list.
set(service_components "")
if(PIECE STREQUAL "service" AND EXISTS "${ROOT}/src/app/components_fwd.h")
  file(STRINGS "${ROOT}/src/app/components_fwd.h" declarations REGEX "^class [A-Za-z0-9_]+;")
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE "^class ([A-Za-z0-9_]+);.*$" "\\1" component "${declaration}")
    list(APPEND service_components "${component}")
  endforeach()
endif()
list(JOIN service_components "|" service_component_names)

set(offences "")
set(checked 0)
foreach(source IN LISTS sources)
  room_of_file(${PIECE} "${source}" room)
  if(NOT room IN_LIST ${PIECE}_rooms)
    string(APPEND offences "\n  ${source}: the room \"${room}\" is not in the table of check_rooms.cmake")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  set(is_test FALSE)
  if(source MATCHES "_test\\.cc$")
    set(is_test TRUE)
  endif()
  if(PIECE STREQUAL "service" AND NOT is_test)
    foreach(owner IN LISTS service_table_owners)
      if(room STREQUAL owner OR source STREQUAL service_schema_file)
        continue()
      endif()
      list(JOIN service_tables_${owner} "|" tables)
      set(naming "(FROM|JOIN|INTO|UPDATE|TABLE)[ \t]+(${tables})([^A-Za-z0-9_]|$)")
      file(STRINGS "${ROOT}/${source}" uses REGEX "${naming}")
      foreach(use IN LISTS uses)
        string(REGEX MATCH "${naming}" found "${use}")
        string(REGEX MATCH "(${tables})" table "${found}")
        string(APPEND offences "\n  ${source}: the table ${table} (${owner}/'s, named in SQL only there)")
      endforeach()
    endforeach()
    if(service_component_names AND NOT room STREQUAL "app")
      set(building "(make_unique|make_shared)<([a-z_]+::)*(${service_component_names})>|new ([a-z_]+::)*(${service_component_names})[({]")
      file(STRINGS "${ROOT}/${source}" builds REGEX "${building}")
      foreach(build IN LISTS builds)
        string(REGEX MATCH "${building}" found "${build}")
        string(APPEND offences "\n  ${source}: ${found} (only app/ builds a component)")
      endforeach()
    endif()
  endif()
  file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" target "${line}")
    if(PIECE STREQUAL "shell")
      if(target MATCHES "${shell_toolkit}" AND NOT room STREQUAL "webkitgtk")
        string(APPEND offences "\n  ${source}: ${line} (the toolkit, outside platform/webkitgtk/)")
      endif()
    else()
      foreach(library IN LISTS service_libraries)
        list(GET service_library_${library} 0 pattern)
        list(GET service_library_${library} 1 owner)
        if(target MATCHES "${pattern}" AND NOT room STREQUAL owner AND NOT is_test)
          string(APPEND offences "\n  ${source}: ${line} (only ${owner}/ includes it)")
        endif()
      endforeach()
    endif()
    if(is_test OR NOT target MATCHES "^\"([^\"]+)\"")
      continue()
    endif()
    room_of_include(${PIECE} "${CMAKE_MATCH_1}" to)
    if(to STREQUAL "" OR to STREQUAL "shared" OR to STREQUAL room)
      continue()
    endif()
    if(NOT to IN_LIST ${PIECE}_may_${room})
      string(APPEND offences "\n  ${source}: ${line} (${room} may not include ${to})")
    endif()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "Lines that run against the rooms of the ${PIECE}:${offences}")
endif()
message(STATUS "${checked} files of the ${PIECE} include only the rooms below their own")
