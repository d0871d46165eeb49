# Smoke run of the game client: its window under a display (a private Xvfb
# server through with_display.sh when there is none), the video start-up on
# Vulkan (lavapipe) and, on a machine without a Vulkan driver, on the null
# driver, a few frames and the whole teardown.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(ENV{XDG_DATA_HOME} ${WORK_DIR}/xdg)
set(log ${WORK_DIR}/xdg/Tovra/QDM/client/logs/log.txt)

find_program(XVFB_RUN xvfb-run)
if(NOT DEFINED ENV{DISPLAY} AND NOT XVFB_RUN)
  message("SKIPPED: no display: DISPLAY is unset and xvfb-run is not installed")
  return()
endif()

# In sanitizer builds the system's graphics libraries (SDL's X11 and D-Bus
# links, the Vulkan drivers) leak at exit, some from libraries already
# unloaded; the unit tests check our own code for leaks.
set(ENV{ASAN_OPTIONS} "detect_leaks=0:$ENV{ASAN_OPTIONS}")

set(lavapipe /usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
set(runs "")
if(EXISTS ${lavapipe})
  list(APPEND runs "${lavapipe}|Vulkan: llvmpipe")
endif()
list(APPEND runs "/nonexistent/qdm_icd.json|null")

foreach(run IN LISTS runs)
  string(REPLACE "|" ";" parts "${run}")
  list(GET parts 0 icd)
  list(GET parts 1 driver)
  set(ENV{VK_ICD_FILENAMES} ${icd})
  file(REMOVE ${log})
  execute_process(COMMAND ${WITH_DISPLAY} ${QDM_EXE} -frames 5
                  WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 100)
  if(EXISTS ${log})
    file(READ ${log} text)
  else()
    set(text "")
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "client run (${driver}) ended with ${rc}:\n${text}\n${out}\n${err}")
  endif()
  foreach(expected "--- Selected driver: ${driver}" "Entering MainLoop" "MainLoop finished after 5 frames")
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "client run did not log '${expected}':\n${text}\n${out}\n${err}")
    endif()
  endforeach()
endforeach()
