# Helpers that give every module directory the same shape:
#   <dir>/*.cpp (recursively, except tests/ and bench/)  -> static library <name>
#   <dir>/tests/*.cpp                                    -> <name>_tests, discovered by ctest
#   <dir>/bench/*.cpp                                    -> <name>_bench, built but never run by ctest
#   <dir>/fuzz/*.cpp (QDM_FUZZ builds only)              -> fuzz_<name>_<file>, one libFuzzer target
#                                                           each, seeded from tests/data/fuzz/<file>/
#
# Sources are globbed with CONFIGURE_DEPENDS so that adding a file needs no edit here.

# qdm_module(<name> [DEPS <targets>...] [TEST_DEPS <targets>...] [BENCH_DEPS <targets>...]
#            [EXCLUDE <subdirs>...])
function(qdm_module name)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS;BENCH_DEPS;EXCLUDE" ${ARGN})

  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(lib_srcs "")
  foreach(s IN LISTS srcs)
    set(skip OFF)
    if(s MATCHES "(^|/)(tests|bench|fuzz)/")
      set(skip ON)
    endif()
    foreach(ex IN LISTS M_EXCLUDE)
      if(s MATCHES "^${ex}/")
        set(skip ON)
      endif()
    endforeach()
    if(NOT skip)
      list(APPEND lib_srcs ${CMAKE_CURRENT_SOURCE_DIR}/${s})
    endif()
  endforeach()

  add_library(${name} STATIC ${lib_srcs})
  target_include_directories(${name} PUBLIC ${QDM_INCLUDE_ROOTS})
  target_link_libraries(${name} PUBLIC ${M_DEPS} Threads::Threads)

  if(QDM_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(test_srcs)
      add_executable(${name}_tests ${test_srcs})
      target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} qdm_testing GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(${name}_tests PRIVATE
        QDM_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
      gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
                           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                           PROPERTIES TIMEOUT 300)
    endif()
  endif()

  if(QDM_FUZZ AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
    file(GLOB fuzz_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
    foreach(f IN LISTS fuzz_srcs)
      get_filename_component(stem ${f} NAME_WE)
      set(target fuzz_${name}_${stem})
      add_executable(${target} ${f})
      target_link_libraries(${target} PRIVATE ${name} ${M_TEST_DEPS})
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
      # fuzz.sh reads this list: the program and its seed corpus.
      file(APPEND ${CMAKE_BINARY_DIR}/fuzz_targets.txt
           "${CMAKE_CURRENT_BINARY_DIR}/${target} ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/fuzz/${stem}\n")
    endforeach()
  endif()

  if(QDM_BUILD_BENCH AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench)
    file(GLOB bench_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
    if(bench_srcs)
      add_executable(${name}_bench ${bench_srcs})
      target_link_libraries(${name}_bench PRIVATE ${name} ${M_BENCH_DEPS} benchmark::benchmark benchmark::benchmark_main)
    endif()
  endif()
endfunction()
