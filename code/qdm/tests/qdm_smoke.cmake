# Smoke run of the game executable: a headless dedicated server on the
# embedded defaults, in an empty folder, for a few frames.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
# The per-user folder (sandbox, logs) stays inside the test's folder.
set(ENV{XDG_DATA_HOME} ${WORK_DIR}/xdg)

execute_process(COMMAND ${QDM_EXE} -version
                WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE version_rc OUTPUT_VARIABLE version_out ERROR_VARIABLE version_err
                TIMEOUT 60)
if(NOT version_rc EQUAL 0 OR NOT version_out MATCHES "^0\\.1\\.DEV\\.5294963/5294963")
  message(FATAL_ERROR "-version: exit ${version_rc}, output '${version_out}' ${version_err}")
endif()

execute_process(COMMAND ${QDM_EXE} -dedicated -frames 5
                WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 100)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "headless run ended with ${rc}:\n${out}\n${err}")
endif()
foreach(expected "Start-up step 49/49: qdmInit" "Entering MainLoop" "Current frame: 5"
                 "MainLoop finished after 5 frames")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "headless run did not log '${expected}':\n${out}\n${err}")
  endif()
endforeach()

# A failing step: named at level critical, non-zero exit code. Twelve engine
# workers are more than the frame's per-worker tasks; the server's engine
# table reports itself, and the module start-up list its step gsInit.
execute_process(COMMAND ${QDM_EXE} -dedicated -frames 5 -startup -set /Config/CONFIG/Threads/EngineWorkersCount 12
                WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 100)
if(rc EQUAL 0)
  message(FATAL_ERROR "a failing start-up step ended with exit code 0:\n${out}")
endif()
if(NOT out MATCHES "crt +fatal errors +gsInitServer" OR NOT out MATCHES "crt +fatal errors +gsInit\n")
  message(FATAL_ERROR "the failing steps were not named at level critical:\n${out}\n${err}")
endif()
string(FIND "${out}" "Entering MainLoop" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the main loop ran after a failed start-up:\n${out}")
endif()
