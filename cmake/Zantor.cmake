# Helpers shared by every module's CMakeLists.

# zt_add_deliverable(NAME [VERSION_SCRIPT file] SOURCES ...)
# A shared library of the system: built as NAME.so in the output folder, its
# exports limited by an optional linker version script.
function(zt_add_deliverable name)
  cmake_parse_arguments(ARG "" "VERSION_SCRIPT" "SOURCES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  # In the fuzz build the sanitizer runtimes live in the executable only.
  if(NOT ZT_BUILD_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  if(ARG_VERSION_SCRIPT)
    target_link_options(${name} PRIVATE
      -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_VERSION_SCRIPT})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_VERSION_SCRIPT})
  endif()
endfunction()

# zt_add_test(NAME SOURCES ... [LIBS ...])
# A GoogleTest executable registered with CTest. Tests run offscreen, find the
# shared sample tables through ZT_SAMPLES_DIR and the built deliverables through
# ZT_BIN_DIR, and see the shared test scaffolding (testing/support).
function(zt_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zt_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZT_SAMPLES_DIR="${ZT_SAMPLES_DIR}" ZT_BIN_DIR="${ZT_BIN_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
