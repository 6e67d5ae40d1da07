# Shared rules for the kernel libraries: one static library per folder under kernel/, its public
# headers in include/, its sources in src/ (any depth) and its GoogleTest binary from tests/.

set(VEXLORA_WARNINGS -Wall -Wextra)

# Emscripten must never see /usr/include (it shadows its own libc), so the header-only libraries
# the kernel uses are reached through a folder that holds only links to them.
if(EMSCRIPTEN)
  set(VEXLORA_SHIM ${CMAKE_BINARY_DIR}/header-shim)
  file(MAKE_DIRECTORY ${VEXLORA_SHIM})
  foreach(dir boost nlohmann fmt fast_float tsl)
    if(NOT EXISTS ${VEXLORA_SHIM}/${dir})
      file(CREATE_LINK /usr/include/${dir} ${VEXLORA_SHIM}/${dir} SYMBOLIC)
    endif()
  endforeach()
endif()

# fmt's formatting engine, compiled once and linked by every kernel library and the host.
add_library(vexlora_fmt STATIC ${PROJECT_SOURCE_DIR}/kernel/support/fmt_format.cpp)
if(EMSCRIPTEN)
  target_include_directories(vexlora_fmt SYSTEM PUBLIC ${VEXLORA_SHIM})
  target_compile_options(vexlora_fmt PRIVATE -fwasm-exceptions)
endif()

add_library(vexlora_kernel_options INTERFACE)
target_link_libraries(vexlora_kernel_options INTERFACE vexlora_fmt)
target_compile_options(vexlora_kernel_options INTERFACE ${VEXLORA_WARNINGS})
if(EMSCRIPTEN)
  target_include_directories(vexlora_kernel_options SYSTEM INTERFACE ${VEXLORA_SHIM})
  # WebAssembly's own exception handling: with the JavaScript-based kind, every call made while a
  # local that needs destroying is alive goes out through a JavaScript trampoline, which made
  # reading a drawing and building its display list several times slower.
  target_compile_options(vexlora_kernel_options INTERFACE -fwasm-exceptions)
  target_link_options(vexlora_kernel_options INTERFACE -fwasm-exceptions)
endif()

# cad_kernel_library(<target> [DEPS <targets>...])
function(cad_kernel_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC vexlora_kernel_options ${ARG_DEPS})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${VEXLORA_UNITY}
                                               UNITY_BUILD_BATCH_SIZE ${VEXLORA_UNITY_BATCH})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE vexlora_kernel_options ${ARG_DEPS})
  endif()

  if(NOT EMSCRIPTEN AND VEXLORA_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    if(tests)
      add_executable(${target}_tests ${tests})
      target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                         ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_link_libraries(${target}_tests PRIVATE ${target} GTest::gtest GTest::gtest_main)
      # The test sources are large and instantiate much; their own code needs no more than -O1.
      target_compile_options(${target}_tests PRIVATE -O1)
      set_target_properties(${target}_tests PROPERTIES UNITY_BUILD ${VEXLORA_UNITY}
                                                       UNITY_BUILD_BATCH_SIZE ${VEXLORA_UNITY_BATCH})
      target_compile_definitions(${target}_tests PRIVATE
        VEXLORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VEXLORA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
      add_test(NAME ${target} COMMAND ${target}_tests --gtest_brief=1
               WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
  endif()
endfunction()

# cad_fuzz_harness(<name> <library>): the harness fuzz/<name>.cpp of the calling library. With
# VEXLORA_FUZZ (clang) it is a libFuzzer binary that searches; with VEXLORA_FUZZ_REPLAY (the
# sanitizer build) the same harness behind a plain driver that runs kept inputs once, which is what
# the test run needs and spares it a second sanitizer build of the kernel with another compiler.
function(cad_fuzz_harness name library)
  if(EMSCRIPTEN)
    return()
  endif()
  if(VEXLORA_FUZZ)
    add_executable(${name} fuzz/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${library})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  elseif(VEXLORA_FUZZ_REPLAY)
    add_executable(${name} fuzz/${name}.cpp
                           ${PROJECT_SOURCE_DIR}/kernel/fuzz-replay/replay_main.cpp)
    target_link_libraries(${name} PRIVATE ${library})
  endif()
endfunction()
