# Run after a test binary whose cases hu_test splits into groups is linked:
#   cmake -DEXE=path -DFILTERS="f1|f2|..." -P check_test_groups.cmake
# Fails when a group takes no case (a case renamed under it) or when two
# groups take the same case (it would run twice); the group "*" takes the
# rest, so every case runs once.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" filters "${FILTERS}")
set(seen "")
foreach(filter IN LISTS filters)
  execute_process(COMMAND ${EXE} --gtest_list_tests --gtest_filter=${filter}
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc})")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  set(suite "")
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ].*\\.)$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ]+)")
      set(test "${suite}${CMAKE_MATCH_1}")
      if(test IN_LIST seen)
        message(FATAL_ERROR "${EXE}: ${test} is in two groups (the second: ${filter})")
      endif()
      list(APPEND seen "${test}")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${EXE}: the group ${filter} takes no case")
  endif()
endforeach()
