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
# sample tables through ZT_SAMPLES_DIR and the built deliverables through
# ZT_BIN_DIR, and see the shared test scaffolding (testing/support).
function(zt_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zt_test_support GTest::gtest GTest::gtest_main)
  # A test's own code runs briefly and is mostly GoogleTest's macros, which
  # build in three quarters of the time at -O1; the code under test comes
  # optimised from its library. Test files each keep their own helpers and
  # fixtures in an anonymous namespace under the same names, so they are
  # built one by one, not merged into unity sources as the libraries are.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_compile_definitions(${name} PRIVATE
    ZT_SAMPLES_DIR="${ZT_SAMPLES_DIR}" ZT_BIN_DIR="${ZT_BIN_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# zt_compile_apart(LIBRARY SOURCES ...)
# Sources of LIBRARY that a sanitizer test compiles into itself: they stay out
# of the library's unity sources, so that a test linking the library does not
# also pull in the library's copy of them beside its own.
function(zt_compile_apart library)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${library}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# zt_load_at_run_time(PREFIX LIBRARY_FILE [MIN_VERSION VERSION])
# A library of the system that the code loads when it first needs it
# (plat::TDynLib::LoadInstalled) rather than links: PREFIX_SONAME is the name
# the loader binds it by, PREFIX_RUNTIME_FILE the file of that name. No binary
# names it among its libraries, so the package names it itself (packaging/),
# at MIN_VERSION or later when the code binds functions that came with it.
function(zt_load_at_run_time prefix file)
  cmake_parse_arguments(ARG "" "MIN_VERSION" "" ${ARGN})
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump
    COMMAND_ERROR_IS_FATAL ANY)
  if(NOT dump MATCHES "SONAME +([^\n]+)")
    message(FATAL_ERROR "${file} has no shared-object name")
  endif()
  get_filename_component(folder ${file} DIRECTORY)
  set(${prefix}_SONAME ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${prefix}_RUNTIME_FILE ${folder}/${CMAKE_MATCH_1} PARENT_SCOPE)
  set_property(GLOBAL APPEND PROPERTY ZT_LOADED_AT_RUN_TIME ${folder}/${CMAKE_MATCH_1})
  # "-" keeps the two lists in step where no minimum is named.
  if(NOT ARG_MIN_VERSION)
    set(ARG_MIN_VERSION -)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZT_LOADED_AT_RUN_TIME_MIN ${ARG_MIN_VERSION})
endfunction()
