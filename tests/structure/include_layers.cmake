# Checks the include structure of src/: every folder of src/ is one layer, and an include
# "folder/file.h" from another folder is an edge between layers. Fails when
#   - the edges form a cycle (a folder reaches itself through its includes),
#   - host (the host's services) includes anything of the project,
#   - platform (the virtual PC) includes anything of the program or the front ends (host, below
#     it, aside),
#   - anything but the front ends includes frontend,
#   - record or report (which run without the virtual PC) includes platform,
#   - notes (the level notes' protocol) is more than headers or includes anything of src/,
#   - the record (record), the recorder (recorder) or the report (report) includes a folder of the
#     program (they stand beside the drill, below the front ends, and know it only by its notes),
#     or anything but the front ends, the recorder and the report includes record, or anything
#     but the front ends includes recorder or report,
#   - with LINKS_FILE (kb_links_<folder> for each folder that is a library kb_<folder>): a
#     folder's library does not link the library of a folder it includes, or links one it does
#     not include.
# Run as: cmake -DSOURCE_DIR=<the src folder> [-DLINKS_FILE=<file>] -P include_layers.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR must name the src folder (got '${SOURCE_DIR}')")
endif()

file(GLOB kb_entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(kb_folders "")
foreach(kb_entry IN LISTS kb_entries)
  if(IS_DIRECTORY "${SOURCE_DIR}/${kb_entry}")
    list(APPEND kb_folders "${kb_entry}")
  endif()
endforeach()
list(SORT kb_folders)

# Edges: kb_edges_<from> lists the folders <from> includes; kb_why_<from>_<to> names the first
# file and include that made the edge.
foreach(kb_from IN LISTS kb_folders)
  set(kb_edges_${kb_from} "")
  file(GLOB_RECURSE kb_files RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${kb_from}/*.h" "${SOURCE_DIR}/${kb_from}/*.hpp"
       "${SOURCE_DIR}/${kb_from}/*.c" "${SOURCE_DIR}/${kb_from}/*.cpp")
  list(SORT kb_files)
  foreach(kb_file IN LISTS kb_files)
    file(STRINGS "${SOURCE_DIR}/${kb_file}" kb_lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/")
    foreach(kb_line IN LISTS kb_lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" kb_to "${kb_line}")
      if(kb_to STREQUAL kb_from OR NOT kb_to IN_LIST kb_folders)
        continue()
      endif()
      if(NOT kb_to IN_LIST kb_edges_${kb_from})
        list(APPEND kb_edges_${kb_from} "${kb_to}")
        string(STRIP "${kb_line}" kb_line)
        set(kb_why_${kb_from}_${kb_to} "src/${kb_file}: ${kb_line}")
      endif()
    endforeach()
  endforeach()
endforeach()

set(kb_faults "")

# The host's services are the lowest layer; the virtual PC knows nothing of the program but the
# host below it; the front ends sit on top of everything.
foreach(kb_to IN LISTS kb_edges_host)
  list(APPEND kb_faults "host includes ${kb_to} (${kb_why_host_${kb_to}})")
endforeach()
foreach(kb_to IN LISTS kb_edges_platform)
  if(NOT kb_to STREQUAL "host")
    list(APPEND kb_faults "platform includes ${kb_to} (${kb_why_platform_${kb_to}})")
  endif()
endforeach()
# The record and the report run without the virtual PC; only the recorder observes its trace.
foreach(kb_from IN ITEMS record report)
  if("platform" IN_LIST kb_edges_${kb_from})
    list(APPEND kb_faults "${kb_from} includes platform (${kb_why_${kb_from}_platform})")
  endif()
endforeach()
foreach(kb_from IN LISTS kb_folders)
  if(NOT kb_from STREQUAL "frontend" AND "frontend" IN_LIST kb_edges_${kb_from})
    list(APPEND kb_faults "${kb_from} includes frontend (${kb_why_${kb_from}_frontend})")
  endif()
endforeach()

# The notes are headers that the drill and the record share, so they include nothing of src/;
# the record and the report know the drill only by its notes.
if("notes" IN_LIST kb_folders)
  file(GLOB kb_note_sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/notes/*.c"
       "${SOURCE_DIR}/notes/*.cpp")
  foreach(kb_file IN LISTS kb_note_sources)
    list(APPEND kb_faults "notes holds headers only (src/${kb_file})")
  endforeach()
  foreach(kb_to IN LISTS kb_edges_notes)
    list(APPEND kb_faults "notes includes ${kb_to} (${kb_why_notes_${kb_to}})")
  endforeach()
endif()
# The program's folders: shell and what it reaches through its includes, but the virtual PC and
# the notes.
set(kb_program "")
if("shell" IN_LIST kb_folders)
  set(kb_program shell)
  set(kb_queue shell)
  while(kb_queue)
    list(POP_FRONT kb_queue kb_node)
    foreach(kb_next IN LISTS kb_edges_${kb_node})
      if(NOT kb_next IN_LIST kb_program AND NOT kb_next MATCHES "^(platform|notes)$")
        list(APPEND kb_program "${kb_next}")
        list(APPEND kb_queue "${kb_next}")
      endif()
    endforeach()
  endwhile()
endif()
foreach(kb_from IN ITEMS record recorder report)
  foreach(kb_to IN LISTS kb_edges_${kb_from})
    if(kb_to IN_LIST kb_program)
      list(APPEND kb_faults
           "${kb_from} includes ${kb_to}, a part of the program (${kb_why_${kb_from}_${kb_to}})")
    endif()
  endforeach()
endforeach()
# ... and the program knows nothing of them: only the front ends and the report read the record.
foreach(kb_from IN LISTS kb_folders)
  if(NOT kb_from MATCHES "^(frontend|recorder|report)$" AND "record" IN_LIST kb_edges_${kb_from})
    list(APPEND kb_faults "${kb_from} includes record (${kb_why_${kb_from}_record})")
  endif()
  if(NOT kb_from STREQUAL "frontend" AND "recorder" IN_LIST kb_edges_${kb_from})
    list(APPEND kb_faults "${kb_from} includes recorder (${kb_why_${kb_from}_recorder})")
  endif()
  if(NOT kb_from STREQUAL "frontend" AND "report" IN_LIST kb_edges_${kb_from})
    list(APPEND kb_faults "${kb_from} includes report (${kb_why_${kb_from}_report})")
  endif()
endforeach()

# Link dependencies: exactly the libraries of the folders included.
if(LINKS_FILE)
  include("${LINKS_FILE}")
  foreach(kb_from IN LISTS kb_folders)
    if(NOT DEFINED kb_links_${kb_from})
      continue()
    endif()
    foreach(kb_to IN LISTS kb_edges_${kb_from})
      if(DEFINED kb_links_${kb_to} AND NOT "kb_${kb_to}" IN_LIST kb_links_${kb_from})
        list(APPEND kb_faults
             "kb_${kb_from} does not link kb_${kb_to} (${kb_why_${kb_from}_${kb_to}})")
      endif()
    endforeach()
    foreach(kb_lib IN LISTS kb_links_${kb_from})
      string(REGEX REPLACE "^kb_" "" kb_to "${kb_lib}")
      if(kb_to IN_LIST kb_folders AND NOT kb_to IN_LIST kb_edges_${kb_from})
        list(APPEND kb_faults "kb_${kb_from} links ${kb_lib} but includes nothing of src/${kb_to}")
      endif()
    endforeach()
  endforeach()
endif()

# Cycles: a breadth-first search from each folder along its edges; reaching the folder again
# closes a cycle, which is reported once, with the include behind each of its edges.
set(kb_reported "")
foreach(kb_start IN LISTS kb_folders)
  if(kb_start IN_LIST kb_reported)
    continue()
  endif()
  set(kb_queue ${kb_edges_${kb_start}})
  set(kb_seen ${kb_edges_${kb_start}})
  foreach(kb_next IN LISTS kb_edges_${kb_start})
    set(kb_parent_${kb_next} "${kb_start}")
  endforeach()
  set(kb_closed FALSE)
  while(kb_queue AND NOT kb_closed)
    list(POP_FRONT kb_queue kb_node)
    if(kb_node STREQUAL kb_start)
      set(kb_closed TRUE)
      break()
    endif()
    foreach(kb_next IN LISTS kb_edges_${kb_node})
      if(NOT kb_next IN_LIST kb_seen)
        list(APPEND kb_seen "${kb_next}")
        list(APPEND kb_queue "${kb_next}")
        set(kb_parent_${kb_next} "${kb_node}")
      endif()
    endforeach()
  endwhile()
  if(kb_closed)
    # Walk the parents back from the start to the start.
    set(kb_path "${kb_start}")
    set(kb_node "${kb_start}")
    set(kb_steps "")
    while(TRUE)
      set(kb_prev "${kb_parent_${kb_node}}")
      list(PREPEND kb_path "${kb_prev}")
      list(PREPEND kb_steps "  ${kb_why_${kb_prev}_${kb_node}}")
      list(APPEND kb_reported "${kb_prev}")
      set(kb_node "${kb_prev}")
      if(kb_node STREQUAL kb_start)
        break()
      endif()
    endwhile()
    list(JOIN kb_path " -> " kb_path_text)
    list(JOIN kb_steps "\n" kb_steps_text)
    list(APPEND kb_faults "include cycle ${kb_path_text}:\n${kb_steps_text}")
  endif()
  foreach(kb_node IN LISTS kb_folders)
    unset(kb_parent_${kb_node})
  endforeach()
endforeach()

# The layers found, for the log of a passing run.
foreach(kb_from IN LISTS kb_folders)
  list(JOIN kb_edges_${kb_from} " " kb_to_text)
  message(STATUS "${kb_from}: ${kb_to_text}")
endforeach()

if(kb_faults)
  list(JOIN kb_faults "\n" kb_text)
  message(FATAL_ERROR "The include structure of src/ has faults:\n${kb_text}")
endif()
