# Build helpers shared by every folder: one place for warnings, floating-point and sanitizer flags.

# Applies the project's compile and link options to one target.
function(kvx_apply_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off)
  if(KVX_FUZZ)
    # Coverage for libFuzzer in every library; the fuzz executables add the fuzzer's main.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                             -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(KVX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# kvx_add_library(name [EXCLUDE file...] [DEPS lib...])
# A folder's library: every .cpp of the folder except tests (*_test.cpp), benchmarks and the
# files named after EXCLUDE (program mains). Headers are included as "folder/header.h".
function(kvx_add_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  kvx_apply_options(${name})
endfunction()

# kvx_add_program(name SOURCES file... DEPS lib...)
# A calculator: built into <build>/bin, installed into <prefix>/bin.
function(kvx_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  kvx_apply_options(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

# kvx_add_tests(prefix DEPS lib...)
# One test executable per *_test.cpp of the folder, linked with the test support in testkit/.
# Every test sees:
#   KVX_SOURCE_DIR  the source tree (fixtures are found through it, never the current directory)
#   KVX_BIN_DIR     the folder holding the calculators' executables (end-to-end tests)
function(kvx_add_tests prefix)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(t ${prefix}_${stem})
    add_executable(${t} ${src})
    target_link_libraries(${t} PRIVATE ${ARG_DEPS} testkit GTest::gtest GTest::gtest_main
                                       Threads::Threads)
    target_compile_definitions(${t} PRIVATE KVX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                            KVX_BIN_DIR="${PROJECT_BINARY_DIR}/bin")
    kvx_apply_options(${t})
    # A test passes only when GoogleTest itself says so: code under test that stops the
    # process (the program stop exits with code 0) must not pass for a test that never ended.
    gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300
                                    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\.")
  endforeach()
endfunction()
