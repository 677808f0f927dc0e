# One static library per source folder. DEPS are the only libraries the folder may use, so the
# link lines are the dependency graph.
function(zelvio_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(zelvio_${name} STATIC ${ARG_SOURCES})
  add_library(zelvio::${name} ALIAS zelvio_${name})
  target_include_directories(zelvio_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(zelvio_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(zelvio_${name} PROPERTIES UNITY_BUILD ${ZELVIO_UNITY_BUILD})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/zelvio_qml_module.cmake)

# The test's own code, not the libraries it tests, at the least optimisation the build allows: it compiles a
# third to a half faster and debugs better. Fortified calls need the optimiser (cmake/hardening.cmake).
function(zelvio_test_compile_options target)
  if(ZELVIO_FORTIFY_LEVEL)
    target_compile_options(${target} PRIVATE -Og)
  else()
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# A test program or script registered with CTest under LABEL.
#   KIND gtest (the default), qttest (QTEST_MAIN in SOURCES), quick (QUICK_TEST_MAIN in SOURCES) or
#   script (SCRIPT, relative to the calling folder, run with ARGS).
#   TARGET names the executable when it is not the test's name; when that target exists already (one program
#   for several tests, which its ARGS tell apart), SOURCES and DEPS are added to it.
#   LAUNCHER is a command it runs under; by default ZELVIO_TEST_SESSION, a private D-Bus session with
#   its own unlocked keyring, HOME and XDG directories (so its own vault), which no other test shares.
#   TIMEOUT and ENVIRONMENT become test properties, as does any pair in PROPERTIES.
# Test programs see tests/ through zelvio::test_support ("support/temp_dir.h").
# What every gtest program and its precompiled headers are compiled with (tests/CMakeLists.txt).
set(ZELVIO_TEST_PCH_OPTIONS -fPIC -pthread)
set(ZELVIO_TEST_SESSION ${PROJECT_SOURCE_DIR}/scripts/test-session.sh --fresh)
function(zelvio_test name)
  cmake_parse_arguments(ARG "" "KIND;LABEL;TARGET;SCRIPT;TIMEOUT"
    "SOURCES;DEPS;ARGS;LAUNCHER;ENVIRONMENT;PROPERTIES" ${ARGN})
  if(NOT ARG_KIND)
    set(ARG_KIND gtest)
  endif()
  if(NOT ARG_TARGET)
    set(ARG_TARGET ${name})
  endif()
  if(NOT ARG_LAUNCHER)
    set(ARG_LAUNCHER ${ZELVIO_TEST_SESSION})
  endif()

  if(ARG_KIND STREQUAL "script")
    cmake_path(ABSOLUTE_PATH ARG_SCRIPT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} ${ARG_SCRIPT} ${ARG_ARGS})
  else()
    if(ARG_KIND STREQUAL "gtest")
      set(framework GTest::gtest GTest::gtest_main)
    elseif(ARG_KIND STREQUAL "qttest")
      set(framework Qt6::Test)
    elseif(ARG_KIND STREQUAL "quick")
      set(framework Qt6::QuickTest)
    else()
      message(FATAL_ERROR "zelvio_test(${name}): unknown KIND ${ARG_KIND}")
    endif()
    if(TARGET ${ARG_TARGET})
      target_sources(${ARG_TARGET} PRIVATE ${ARG_SOURCES})
    else()
      add_executable(${ARG_TARGET} ${ARG_SOURCES})
    endif()
    target_link_libraries(${ARG_TARGET} PRIVATE ${ARG_DEPS} zelvio::test_support ${framework})
    zelvio_test_compile_options(${ARG_TARGET})
    if(ARG_KIND STREQUAL "gtest")
      # No Qt meta-objects in a gtest program: no moc pass, no empty mocs file to compile.
      set_target_properties(${ARG_TARGET} PROPERTIES AUTOMOC OFF)
      if(TARGET zelvio_test_headers)  # compiled like the precompiled headers (tests/CMakeLists.txt)
        target_compile_options(${ARG_TARGET} PRIVATE ${ZELVIO_TEST_PCH_OPTIONS})
        target_precompile_headers(${ARG_TARGET} REUSE_FROM zelvio_test_headers)
      endif()
    endif()
    add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${ARG_TARGET}> ${ARG_ARGS})
  endif()

  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}")
  foreach(property TIMEOUT ENVIRONMENT)
    if(DEFINED ARG_${property})
      set_tests_properties(${name} PROPERTIES ${property} "${ARG_${property}}")
    endif()
  endforeach()
  if(ARG_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()
