# SPDX-License-Identifier: GPL-3.0-or-later
# cv_layer(NAME <layer> [DEPS <targets...>])
# A layer is every .cpp file in src/<layer>/ (and its subfolders) built as the
# static library cv_<layer>. Headers are included as "<layer>/File.h".
function(cv_layer)
  cmake_parse_arguments(L "" "NAME" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(ex ${L_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    set(stub "${CMAKE_BINARY_DIR}/generated/stub_${L_NAME}.cpp")
    file(WRITE "${stub}" "// layer ${L_NAME} has no sources yet\n")
    set(srcs "${stub}")
  endif()
  add_library(cv_${L_NAME} STATIC ${srcs})
  target_include_directories(cv_${L_NAME} PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_BINARY_DIR}/generated")
  target_link_libraries(cv_${L_NAME} PUBLIC ${L_DEPS})
endfunction()

# cv_test(NAME <name> SOURCES <files...> DEPS <targets...> [QT])
# One GoogleTest executable; its cases are registered with CTest one by one.
# QT gives it a main that makes a QApplication (offscreen unless told otherwise).
function(cv_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;DEPS" ${ARGN})
  # A source that is not there yet (a test still being written) is skipped with
  # a warning rather than stopping the whole tree from configuring.
  set(present "")
  foreach(src ${T_SOURCES})
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(EXISTS "${abs}")
      list(APPEND present "${abs}")
    else()
      message(WARNING "${T_NAME}: ${src} does not exist; skipped")
    endif()
  endforeach()
  if(NOT present)
    return()
  endif()
  add_executable(${T_NAME} ${present})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE cv_test_main_qt)
  else()
    target_link_libraries(${T_NAME} PRIVATE cv_test_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE cv_test_support ${T_DEPS})
  # The build's program folder (catalogue, skins, helper programs) for tests
  # that copy from it.
  target_compile_definitions(${T_NAME} PRIVATE CALORVANE_BUILD_PROGRAM_DIR="${CALORVANE_PROGRAM_DIR}")
  if(TARGET skins)
    add_dependencies(${T_NAME} skins)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# cv_fuzz(NAME <name> SOURCES <files...> DEPS <targets...> [CORPUS <dir>])
# A libFuzzer target (build with clang and -DCALORVANE_FUZZ=ON). Its starting corpus
# is the folder CORPUS (default: corpus/ beside the sources). The target
# fuzz_<name> is listed in the file fuzz-targets.txt of the build tree, one
# "binary corpus" pair a line, for scripts/fuzz to run.
function(cv_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/corpus")
  endif()
  add_executable(fuzz_${F_NAME} ${F_SOURCES})
  set_target_properties(fuzz_${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  target_compile_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_DEPS})
  file(APPEND "${CMAKE_BINARY_DIR}/fuzz-targets.txt" "${CMAKE_BINARY_DIR}/fuzz/fuzz_${F_NAME} ${F_CORPUS}\n")
endfunction()
