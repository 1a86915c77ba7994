# Included by CTest (a test include file of bm_add_test): lists the cases of
# the GoogleTest program `program` and registers them as CTest tests, a test
# suite's cases in one process each, a suite of more than `group` cases split
# into groups of about equal size. The process start (sanitizer runtime, Qt)
# costs far more than most cases, so a process per case spent most of the
# test run starting processes. A failure names its case in the output
# (--output-on-failure).
#
# Names: "Suite.*" for a suite run whole, "Suite.*#2" for its second group.
# Cases of a suite whose name ends in "OpenGL" (or "OpenGL/N") get
# `openGLEnvironment` and the label OpenGL, the others `environment`.
#
# Set before the include: program, group, timeout, environment,
# openGLEnvironment.
execute_process(COMMAND "${program}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE listingErrors RESULT_VARIABLE listed TIMEOUT 120)
if(NOT listed EQUAL 0)
  # A test that fails the way the listing did, so that the run shows it.
  get_filename_component(programName "${program}" NAME)
  add_test("${programName}.list" "${program}" --gtest_list_tests)
  return()
endif()

# Parameter comments ("  # GetParam() = ...") may hold any character, list
# separators too: gone before the listing is split into lines.
string(REGEX REPLACE "  +#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

# A test of the cases the GoogleTest filter names, with the suite's
# environment and labels.
macro(bm_register_group test filter)
  add_test("${test}" "${program}" "--gtest_filter=${filter}")
  set_tests_properties("${test}" PROPERTIES ENVIRONMENT "${suiteEnvironment}" LABELS "${labels}" TIMEOUT ${timeout})
endmacro()

function(bm_register_suite suite cases)
  list(LENGTH cases count)
  if(count EQUAL 0)
    return()
  endif()
  if(suite MATCHES "OpenGL(/[0-9]+)?$")
    set(suiteEnvironment "${openGLEnvironment}")
    set(labels OpenGL)
  else()
    set(suiteEnvironment "${environment}")
    set(labels "")
  endif()
  math(EXPR groups "(${count} + ${group} - 1) / ${group}")
  if(groups EQUAL 1)
    bm_register_group("${suite}.*" "${suite}.*")
    return()
  endif()
  # Groups of about equal size, in the program's order.
  math(EXPR size "(${count} + ${groups} - 1) / ${groups}")
  set(index 0)
  set(number 1)
  while(index LESS count)
    list(SUBLIST cases ${index} ${size} part)
    list(JOIN part ":" filter)
    bm_register_group("${suite}.*#${number}" "${filter}")
    math(EXPR index "${index} + ${size}")
    math(EXPR number "${number} + 1")
  endwhile()
endfunction()

set(suite "")
set(cases "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.$")
    bm_register_suite("${suite}" "${cases}")
    set(suite "${CMAKE_MATCH_1}")
    set(cases "")
  elseif(line MATCHES "^  +([^ ]+)$" AND NOT suite STREQUAL "")
    list(APPEND cases "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
bm_register_suite("${suite}" "${cases}")
