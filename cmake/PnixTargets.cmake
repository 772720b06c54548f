# Helpers shared by every folder's CMakeLists.txt.

set_property(GLOBAL PROPERTY PNIX_ENGINE_TARGETS "")

# pnix_engine_library(name SOURCES ... DEPENDS ...): a static engine library. Engine
# libraries must never link or include Qt; pnix_check_engine_layers() enforces it.
function(pnix_engine_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY PNIX_ENGINE_TARGETS ${name})
endfunction()

# pnix_tests(folder LIBS ...): one test binary `<folder>_tests` from the folder's *_test.cpp files.
function(pnix_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT PNIX_TESTS)
    return()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT test_sources)
    return()
  endif()
  set(exe ${folder}_tests)
  add_executable(${exe} ${test_sources})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # A hung test fails after two minutes instead of holding the suite for ctest's default 25.
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "PNIX_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT 120)
endfunction()

# Fails the configure step when an engine library links Qt, directly or through a dependency.
function(pnix_check_engine_layers)
  get_property(engine GLOBAL PROPERTY PNIX_ENGINE_TARGETS)
  foreach(target IN LISTS engine)
    set(pending ${target})
    set(seen "")
    while(pending)
      list(POP_FRONT pending current)
      if(current IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${current})
      if(current MATCHES "^Qt")
        message(FATAL_ERROR "Engine library ${target} links ${current}; engine code must not use Qt.")
      endif()
      if(TARGET ${current})
        get_target_property(deps ${current} INTERFACE_LINK_LIBRARIES)
        if(deps)
          list(APPEND pending ${deps})
        endif()
      endif()
    endwhile()
  endforeach()
endfunction()
