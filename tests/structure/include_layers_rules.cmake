# The include check itself, on small source trees made in WORK_DIR: each tree of faults must fail
# the check naming its fault, and the sound tree must pass.
# Run as: cmake -DCHECK=<include_layers.cmake> -DWORK_DIR=<a folder of the test's own> -P this
cmake_minimum_required(VERSION 3.25)

if(NOT CHECK OR NOT WORK_DIR)
  message(FATAL_ERROR "CHECK and WORK_DIR must be given")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")

# A tree of src/: each argument "FOLDER/FILE:INCLUDED" is a file including one header.
function(kb_make_tree name)
  foreach(kb_spec IN LISTS ARGN)
    string(REPLACE ":" ";" kb_parts "${kb_spec}")
    list(GET kb_parts 0 kb_file)
    list(GET kb_parts 1 kb_include)
    file(APPEND "${WORK_DIR}/${name}/${kb_file}" "#include \"${kb_include}\"\n")
  endforeach()
endfunction()

# The layers of the project as they stand, the sound tree every other one changes by one file.
set(kb_sound
    "host/safe_write.cpp:host/safe_write.h" "platform/dos_disk.cpp:host/safe_write.h"
    "gfx/modex.cpp:platform/pc.h" "report/laporan.cpp:host/command_line.h"
    "frontend/main.cpp:report/report.h" "frontend/loop.cpp:platform/machine.h"
    "record/schema.cpp:host/user_folders.h" "recorder/recorder.cpp:record/schema.h"
    "recorder/events.cpp:platform/trace_events.h" "report/read.cpp:record/schema.h"
    "frontend/run.cpp:recorder/recorder.h")

set(kb_cases
    "sound|"
    "host_up|host/clock.cpp:platform/pc.h|host includes platform"
    "platform_up|platform/vga.cpp:gfx/modex.h|platform includes gfx"
    "report_on_pc|report/report.cpp:platform/machine.h|report includes platform"
    "record_on_pc|record/csv.cpp:platform/trace_events.h|record includes platform"
    "report_recorder|report/report.cpp:recorder/recorder.h|report includes recorder"
    "below_frontend|gfx/draw.cpp:frontend/frame_loop.h|gfx includes frontend"
    "cycle|host/x.cpp:report/report.h|host includes report")
set(kb_failed "")
foreach(kb_case IN LISTS kb_cases)
  string(REPLACE "|" ";" kb_fields "${kb_case}")
  list(GET kb_fields 0 kb_name)
  list(GET kb_fields 1 kb_extra)
  kb_make_tree(${kb_name} ${kb_sound} ${kb_extra})
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR}/${kb_name} -P ${CHECK}
                  RESULT_VARIABLE kb_status OUTPUT_VARIABLE kb_out ERROR_VARIABLE kb_err)
  list(LENGTH kb_fields kb_count)
  if(kb_count LESS 3)
    if(NOT kb_status EQUAL 0)
      list(APPEND kb_failed "${kb_name}: the sound tree fails the check:\n${kb_err}")
    endif()
  else()
    list(GET kb_fields 2 kb_fault)
    if(kb_status EQUAL 0)
      list(APPEND kb_failed "${kb_name}: passes the check, expected \"${kb_fault}\"")
    elseif(NOT kb_err MATCHES "${kb_fault}")
      list(APPEND kb_failed "${kb_name}: fails without \"${kb_fault}\":\n${kb_err}")
    endif()
  endif()
endforeach()
if(kb_failed)
  list(JOIN kb_failed "\n" kb_text)
  message(FATAL_ERROR "${kb_text}")
endif()
