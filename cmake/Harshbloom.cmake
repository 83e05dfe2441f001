# Shared helpers for the test, benchmark and fuzz folders.
if(HB_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# hb_test(<name> SOURCES <files...> LIBS <libs...> [LOCKS <resource locks...>]
#         [DISPLAY [SCREEN <WxHxD>]] [PROPERTIES <ctest properties...>])
# Builds one GoogleTest binary and registers its cases with CTest, with any
# further test properties given (a TIMEOUT, a RESOURCE_LOCK of one name).
# A case that needs several locks at once names them after LOCKS: a list
# does not survive as a value among PROPERTIES. With DISPLAY every case runs
# on an X server of its own (see hb_display_test). A test that takes long
# says so with a COST (about its seconds): a run without earlier timings (a
# new build folder, as in CI) starts it first. A test program that aborts or
# crashes prints the stack where it happened.
# Tests find their committed data through HB_TEST_DATA_DIR.
function(hb_test name)
  cmake_parse_arguments(T "DISPLAY" "SCREEN" "SOURCES;LIBS;LOCKS;PROPERTIES" ${ARGN})
  if("jack" IN_LIST T_LOCKS)
    # JACK servers are CTest's resource "jack", not a lock (see below).
    list(REMOVE_ITEM T_LOCKS jack)
    set(T_PROPERTIES ${HB_JACK_TEST_PROPERTIES} ${T_PROPERTIES})
  endif()
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/common/fatal_signal.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # Names of the program's own functions in the stack a crash prints.
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  target_compile_definitions(${name} PRIVATE
    HB_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set(environment "LC_ALL=C")
  if(T_DISPLAY)
    # CTest, and the listing of the cases, run the program through the
    # display's wrapper.
    _hb_display_command(wrapper "${T_SCREEN}")
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${wrapper}")
    add_dependencies(${name} hb_with_display)
    set(environment "${HB_DISPLAY_TEST_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${environment}" ${T_PROPERTIES})
  if(T_LOCKS)
    # Read by CTest after the list of the discovered cases.
    set(locks ${CMAKE_CURRENT_BINARY_DIR}/${name}_locks.cmake)
    file(WRITE ${locks} "if(DEFINED ${name}_TESTS)\n"
         "  set_tests_properties(\${${name}_TESTS} PROPERTIES RESOURCE_LOCK \"${T_LOCKS}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${locks})
  endif()
endfunction()

# Tests on a display. Each test that needs an X server gets one of its own
# from tests/common's hb_with_display: Xvfb picks a free display number
# itself, so these tests hold no lock and run side by side, with the tests
# of other runs on the machine too. Three ways in:
#   hb_display_test(<name> COMMAND <program> [args...] [SCREEN <WxHxD>]
#                   [PROPERTIES <ctest properties...>])
#     one CTest test: the whole program on one display;
#   hb_test(... DISPLAY [SCREEN <WxHxD>]): each case on a display of its own;
#   a harness that starts programs itself links hb_test_display and puts
#     OwnDisplayCommand() (tests/common/own_display.h) before their command.
# The screen is 1280x1024x24 unless SCREEN says otherwise. What the desktop's
# libraries keep at exit is theirs (the leak checker's suppressions).
set(HB_DISPLAY_TEST_ENVIRONMENT
  "LC_ALL=C;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")

function(_hb_display_command out screen)
  if(NOT screen)
    set(screen 1280x1024x24)
  endif()
  set(${out} "$<TARGET_FILE:hb_with_display>;--screen;${screen};--" PARENT_SCOPE)
endfunction()

function(hb_display_test name)
  cmake_parse_arguments(D "" "SCREEN" "COMMAND;PROPERTIES" ${ARGN})
  _hb_display_command(wrapper "${D_SCREEN}")
  add_test(NAME ${name} COMMAND ${wrapper} ${D_COMMAND})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${HB_DISPLAY_TEST_ENVIRONMENT}"
                       ${D_PROPERTIES})
endfunction()

# Tests that start JACK servers. JACK's registry holds eight servers for the
# whole /dev/shm (the JACK test programs take one of their own, other tests
# use the machine's), and other test runs on it take some: a test run lets
# HB_JACK_SLOTS of its tests hold a server at once, through CTest's resource
# "jack" (its slots are in the resource file written below, which CTest
# reads by itself, a ctest run by hand included). The properties:
#   HB_JACK_TEST_PROPERTIES: a test that keeps one server at a time (most);
#   HB_JACK_ALONE_PROPERTIES: every slot, for a test that fills JACK's
#     registry, keeps several servers at once or takes the registry's
#     entries back, so that no other test of the run has a server meanwhile.
# Either runs after the registry entries that killed servers left are taken
# back, and one that hangs in the server fails in time. A later TIMEOUT
# among a test's properties replaces this one. On a machine that other work
# keeps busy, -DHB_JACK_SLOTS=1 runs them one at a time.
set(HB_JACK_SLOTS 3 CACHE STRING "How many tests of a run may hold JACK servers at once")
set(HB_JACK_TEST_PROPERTIES RESOURCE_GROUPS jack:1 FIXTURES_REQUIRED jack_registry TIMEOUT 120)
set(HB_JACK_ALONE_PROPERTIES RESOURCE_GROUPS jack:${HB_JACK_SLOTS}
    FIXTURES_REQUIRED jack_registry TIMEOUT 120)
file(WRITE ${CMAKE_BINARY_DIR}/test_resources.json
  "{\"version\": {\"major\": 1, \"minor\": 0},\n"
  " \"local\": [{\"jack\": [{\"id\": \"servers\", \"slots\": ${HB_JACK_SLOTS}}]}]}\n")
file(WRITE ${CMAKE_BINARY_DIR}/test_resources.cmake
  "set(CTEST_RESOURCE_SPEC_FILE \"${CMAKE_BINARY_DIR}/test_resources.json\")\n")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_BINARY_DIR}/test_resources.cmake)

# hb_bench(<name> SOURCES <files...> LIBS <libs...>)
function(hb_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# hb_fuzz(<name> SOURCES <files...> LIBS <libs...> CORPUS <dir> [DISPLAY])
# The target defines LLVMFuzzerTestOneInput. With HB_FUZZ (clang) it becomes a
# libFuzzer binary; otherwise it is linked with a replay driver and CTest runs
# it over the committed seed corpus, so every test build (sanitizers included)
# replays the corpus; with DISPLAY on an X server of its own (see
# hb_display_test).
function(hb_fuzz name)
  cmake_parse_arguments(F "DISPLAY" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(HB_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  if(F_DISPLAY)
    hb_display_test(fuzz_replay.${name} COMMAND $<TARGET_FILE:${name}> ${F_CORPUS})
  else()
    add_test(NAME fuzz_replay.${name} COMMAND ${name} ${F_CORPUS})
    set_tests_properties(fuzz_replay.${name} PROPERTIES ENVIRONMENT "LC_ALL=C")
  endif()
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt.
macro(hb_add_subfolders)
  file(GLOB _hb_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _hb_children)
  foreach(_hb_child ${_hb_children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_hb_child}/CMakeLists.txt)
      add_subdirectory(${_hb_child})
    endif()
  endforeach()
endmacro()

# hb_editor_images()
# Programs of the current folder that build the effect with its editor find
# the editor's images where the program does: in resources/ beside them (a
# link to the source tree's folder, so it is never out of date).
function(hb_editor_images)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/resources ${CMAKE_CURRENT_BINARY_DIR}/resources SYMBOLIC)
endfunction()
