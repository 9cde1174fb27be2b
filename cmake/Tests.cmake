# add_gtest(<name> LABELS <label>... SOURCES <file>... [LIBS <lib>...] [ENV <VAR=value>] [TIMEOUT <s>])
# One GoogleTest binary; every test in it becomes a CTest test carrying the labels.
function(add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT;ENV" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_ENV)
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS PROPERTIES ${props})
  # A list of labels does not survive the PROPERTIES of gtest_discover_tests (only the first
  # label arrived, and the pairs after it were shifted), so the labels are set by a script that
  # CTest reads after the discovered tests.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_script}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()
