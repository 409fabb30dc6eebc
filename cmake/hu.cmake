# Helpers shared by every folder: one call per library, program or test.
#
#   hu_library(NAME SOURCES ... [LIBS ...] [CE_NAME file])
#   hu_program(NAME SOURCES ... [LIBS ...] [CE_NAME file])
#   hu_test(NAME SOURCES ... [LIBS ...] [TIMEOUT s] [COST s] [GROUPS label s filter ...])
#   hu_benchmark(NAME SOURCES ... [LIBS ...])
#   hu_simulator(NAME SOURCES ... [LIBS ...] [DEVHOST])
#
# CE_NAME is the file name the unit launcher installs the target under in
# "\NAND Flash\APP\" (for example "Conductor.exe"); a program of the device's
# platform names its place in "\Windows\" (CE_NAME "\\Windows\\tclaunch.exe").
# The pairs are written to ${CMAKE_BINARY_DIR}/unit-manifest.txt.

set_property(GLOBAL PROPERTY HU_MANIFEST "")
set_property(GLOBAL PROPERTY HU_SIM_MANIFEST "")

function(_hu_manifest target ce_name)
  if(ce_name)
    set_property(GLOBAL APPEND PROPERTY HU_MANIFEST "${ce_name}|$<TARGET_FILE:${target}>")
  endif()
endfunction()

function(hu_library name)
  cmake_parse_arguments(A "STATIC" "CE_NAME" "SOURCES;LIBS" ${ARGN})
  if(A_STATIC)
    add_library(${name} STATIC ${A_SOURCES})
  else()
    add_library(${name} SHARED ${A_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  _hu_manifest(${name} "${A_CE_NAME}")
endfunction()

function(hu_program name)
  cmake_parse_arguments(A "" "CE_NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  _hu_manifest(${name} "${A_CE_NAME}")
endfunction()

function(hu_test name)
  if(NOT HU_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT;COST" "SOURCES;LIBS;DEPENDS;GROUPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} platform_power_cut GTest::gtest GTest::gtest_main Threads::Threads)
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  math(EXPR A_TIMEOUT "${A_TIMEOUT} * ${HU_TEST_TIMEOUT_SCALE}")
  # GROUPS label seconds filter ...: one ctest test per group of cases
  # (name.label), so that a long binary runs on several jobs; the filter "*"
  # takes every case no other group names, so that no case is left out.
  # The seconds (on a quiet machine; COST for the whole binary) let ctest
  # start long tests first where it has no times of its own yet.
  set(tests "")
  set(costs "")
  if(A_GROUPS)
    set(taken "")
    set(filters "")
    set(rest_label "")
    set(groups ${A_GROUPS})
    while(groups)
      list(POP_FRONT groups label cost filter)
      if(filter STREQUAL "*")
        set(rest_label ${label})
        set(rest_cost ${cost})
        continue()
      endif()
      add_test(NAME ${name}.${label} COMMAND ${name} --gtest_filter=${filter})
      list(APPEND tests ${name}.${label})
      list(APPEND costs ${cost})
      string(APPEND taken ":${filter}")
      list(APPEND filters "${filter}")
    endwhile()
    if(NOT rest_label)
      message(FATAL_ERROR "hu_test(${name}): GROUPS needs one group \"*\" for the cases no other group names")
    endif()
    string(SUBSTRING "${taken}" 1 -1 taken)
    add_test(NAME ${name}.${rest_label} COMMAND ${name} --gtest_filter=-${taken})
    list(JOIN filters "|" filters)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> "-DFILTERS=${filters}"
              -P ${PROJECT_SOURCE_DIR}/cmake/check_test_groups.cmake
      VERBATIM)
    list(APPEND tests ${name}.${rest_label})
    list(APPEND costs ${rest_cost})
  else()
    add_test(NAME ${name} COMMAND ${name})
    list(APPEND tests ${name})
    list(APPEND costs "${A_COST}")
  endif()
  foreach(test cost IN ZIP_LISTS tests costs)
    set_tests_properties(${test} PROPERTIES TIMEOUT ${A_TIMEOUT}
      ENVIRONMENT "HU_BUILD_DIR=${CMAKE_BINARY_DIR}")
    if(cost)
      set_tests_properties(${test} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()

function(hu_benchmark name)
  if(NOT HU_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
endfunction()

# A simulator library. A unit's simulator host loads it: hu-sim (it defines
# extern "C" void HuRegisterSimulators()) or, with DEVHOST, the device host
# (extern "C" int HuDevhostPlugin(), for peripherals mapped by drivers).
# The lines "hu-sim|file" or "devhost|file" go to
# ${CMAKE_BINARY_DIR}/sim-manifest.txt, which the launcher reads.
#
# DRIVER XXXn (with DEVHOST): the library is also the stream driver of device
# XXXn:, which the launcher then names in the unit's configuration
# ("driver.XXXn=file") so that programs of the unit can open it.
#
# MMIO BASE (hex): the library also simulates the register window at BASE
# inside each process that maps it (extern "C" bool HuAttachMmio(uint64_t));
# the unit's configuration says "mmio.BASE=file".
function(hu_simulator name)
  cmake_parse_arguments(A "DEVHOST" "DRIVER;MMIO" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  if(A_DEVHOST)
    set_property(GLOBAL APPEND PROPERTY HU_SIM_MANIFEST "devhost|$<TARGET_FILE:${name}>")
  else()
    set_property(GLOBAL APPEND PROPERTY HU_SIM_MANIFEST "hu-sim|$<TARGET_FILE:${name}>")
  endif()
  if(A_DRIVER)
    set_property(GLOBAL APPEND PROPERTY HU_SIM_MANIFEST "driver.${A_DRIVER}|$<TARGET_FILE:${name}>")
  endif()
  if(A_MMIO)
    set_property(GLOBAL APPEND PROPERTY HU_SIM_MANIFEST "mmio.${A_MMIO}|$<TARGET_FILE:${name}>")
  endif()
endfunction()

# A libFuzzer target (fuzz/<name>_fuzz.cpp beside the parser it feeds),
# built only with -DHU_FUZZ=ON; scripts/fuzz.sh runs every *_fuzz target.
function(hu_fuzz name)
  if(NOT HU_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# The targets named *_fuzz of `dir` and the folders below it, into `out`:
# declared by hu_fuzz, by add_executable, in loops alike.
function(hu_fuzz_targets_of dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found "")
  foreach(t ${targets})
    if(t MATCHES "_fuzz$")
      list(APPEND found ${t})
    endif()
  endforeach()
  foreach(sub ${subdirs})
    hu_fuzz_targets_of(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# fuzz-targets.txt: every libFuzzer target of the build, one a line, as
# scripts/fuzz.sh takes the names it is given.
function(hu_write_fuzz_targets)
  hu_fuzz_targets_of(${CMAKE_SOURCE_DIR} targets)
  list(SORT targets)
  list(JOIN targets "\n" content)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${content}\n")
endfunction()

function(hu_write_manifest)
  get_property(entries GLOBAL PROPERTY HU_MANIFEST)
  list(JOIN entries "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/unit-manifest.txt CONTENT "${content}\n")
  get_property(sims GLOBAL PROPERTY HU_SIM_MANIFEST)
  list(JOIN sims "\n" sim_content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/sim-manifest.txt CONTENT "${sim_content}\n")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/resources.cmake)
