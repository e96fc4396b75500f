# Run by ctest for each test program: lists the program's test suites (again
# whenever the program or this file is newer than the list) and adds one test
# per suite. A suite's tests share one process; gtest's output still names
# each test that fails.
if(NOT EXISTS "${CORVANE_TEST_EXE}")
  get_filename_component(corvane_missing "${CORVANE_TEST_EXE}" NAME)
  add_test(${corvane_missing}_NOT_BUILT ${corvane_missing}_NOT_BUILT)
  return()
endif()

if(NOT EXISTS "${CORVANE_TEST_FILE}"
   OR NOT "${CORVANE_TEST_FILE}" IS_NEWER_THAN "${CORVANE_TEST_EXE}"
   OR NOT "${CORVANE_TEST_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  execute_process(
    COMMAND "${CORVANE_TEST_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${CORVANE_TEST_DIR}"
    OUTPUT_VARIABLE corvane_listed ERROR_VARIABLE corvane_errors RESULT_VARIABLE corvane_rc
    TIMEOUT 60)
  if(NOT corvane_rc EQUAL 0)
    message(FATAL_ERROR "${CORVANE_TEST_EXE} --gtest_list_tests failed (${corvane_rc}):\n${corvane_errors}")
  endif()
  get_filename_component(corvane_prog "${CORVANE_TEST_EXE}" NAME)
  string(REPLACE ";" "\\;" corvane_listed "${corvane_listed}")
  string(REPLACE "\n" ";" corvane_lines "${corvane_listed}")
  set(corvane_suites "")
  foreach(corvane_line IN LISTS corvane_lines)
    if(corvane_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(corvane_suite "${CMAKE_MATCH_1}")
      list(APPEND corvane_suites "${corvane_suite}")
      set(corvane_count_${corvane_suite} 0)
    elseif(corvane_line MATCHES "^  [^ ]" AND DEFINED corvane_suite)
      math(EXPR corvane_count_${corvane_suite} "${corvane_count_${corvane_suite}} + 1")
    endif()
  endforeach()
  set(corvane_script "")
  foreach(corvane_suite IN LISTS corvane_suites)
    set(corvane_n ${corvane_count_${corvane_suite}})
    # Five minutes a test, as when each test had a process of its own, up to
    # ctest's own limit.
    math(EXPR corvane_timeout "${corvane_n} * 300")
    if(corvane_timeout GREATER 1500)
      set(corvane_timeout 1500)
    endif()
    set(corvane_test "${corvane_prog}.${corvane_suite}")
    if(corvane_suite MATCHES "^WindowManager")
      # Stacking and activation: on a display of their own with a window
      # manager, started and ended by the wrapper.
      string(APPEND corvane_script
        "add_test([==[${corvane_test}]==] sh [==[${CMAKE_CURRENT_LIST_DIR}/support/underwm.sh]==] "
        "[==[${CORVANE_TEST_EXE}]==] [==[--gtest_filter=${corvane_suite}.*]==])\n"
        "set_tests_properties([==[${corvane_test}]==] PROPERTIES WORKING_DIRECTORY [==[${CORVANE_TEST_DIR}]==] "
        "TIMEOUT ${corvane_timeout} COST ${corvane_n})\n")
      continue()
    endif()
    # Larger suites start first on a run without measured costs.
    string(APPEND corvane_script
      "add_test([==[${corvane_test}]==] [==[${CORVANE_TEST_EXE}]==] [==[--gtest_filter=${corvane_suite}.*]==])\n"
      "set_tests_properties([==[${corvane_test}]==] PROPERTIES WORKING_DIRECTORY [==[${CORVANE_TEST_DIR}]==] "
      "ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${corvane_timeout} COST ${corvane_n})\n")
  endforeach()
  file(WRITE "${CORVANE_TEST_FILE}" "${corvane_script}")
endif()
include("${CORVANE_TEST_FILE}")
