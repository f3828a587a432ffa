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

# cv_test(NAME <name> SOURCES <files...> DEPS <targets...> [QT] [E2E] [LABELS <labels...>])
# One GoogleTest executable; its cases are registered with CTest one by one.
# QT gives it a main that makes a QApplication (offscreen unless told otherwise).
# E2E marks cases that run real processes (see cv_e2e_properties). Every case is
# labelled: "unit" unless LABELS or E2E say otherwise (E2E adds "e2e" to LABELS),
# so that "ctest -L unit" (scripts/test --quick) is the quick edit-test loop.
function(cv_test)
  cmake_parse_arguments(T "QT;E2E" "NAME" "SOURCES;DEPS;LABELS" ${ARGN})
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
  set(extra "")
  if(T_E2E)
    cv_e2e_properties(extra)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 TEST_LIST ${T_NAME}_cases
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${extra})
  set(labels ${T_LABELS})
  if(T_E2E)
    list(APPEND labels e2e)
  elseif(NOT labels)
    set(labels unit)
  endif()
  cv_labels(${T_NAME} ${labels})
endfunction()

# cv_labels(<target> <labels...>)
# Labels the cases that gtest_discover_tests finds in <target> (called right
# after it, with TEST_LIST <target>_cases): a list value does not pass through
# its PROPERTIES, so the labels are set by a script of their own that ctest
# reads after the discovered cases.
function(cv_labels target)
  set(labels "${ARGN}")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${script}"
    "if(${target}_cases)\n"
    "  set_tests_properties(\${${target}_cases} PROPERTIES LABELS \"${labels}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# cv_e2e_properties(<variable> [DESKTOP])
# The CTest properties of a case that runs real processes: the program, the
# reference server, X servers, window managers, tray hosts. Such a case is
# labelled "e2e" ("ctest -L e2e"), and "desktop" when it runs a desktop (window
# managers and tray hosts on a private X server; see cv_e2e_labels). A desktop
# case runs half a dozen processes and polls the X server with tools, so it
# claims three cores: with -j N at most N/3 of them run at once, and with -j 2
# (a small CI machine) each runs with nothing beside it. The other cases mostly
# wait for a server or a program and take one. Their waits allow for the
# machine and the sanitizers (tests/support/Wait.h), and so does the time limit.
function(cv_e2e_properties var)
  cmake_parse_arguments(P "DESKTOP" "PROCESSORS" "" ${ARGN})
  if(CALORVANE_SANITIZE)
    set(limit 600)
  else()
    set(limit 300)
  endif()
  set(props "")
  if(P_DESKTOP)
    set(props PROCESSORS 3)
  elseif(P_PROCESSORS)
    set(props PROCESSORS ${P_PROCESSORS})
  endif()
  # (gtest_discover_tests itself tells ctest a skipped case from its output)
  list(APPEND props TIMEOUT ${limit})
  set(${var} ${props} PARENT_SCOPE)
endfunction()

# cv_e2e_labels(<target> [DESKTOP])
# Labels the cases of an end-to-end target "e2e", and "e2e" and "desktop" with
# DESKTOP (window managers and tray hosts on a private X server).
function(cv_e2e_labels target)
  cmake_parse_arguments(L "DESKTOP" "" "" ${ARGN})
  if(L_DESKTOP)
    cv_labels(${target} e2e desktop)
  else()
    cv_labels(${target} e2e)
  endif()
endfunction()

# cv_e2e_tests(NAME <name> SOURCES <files...> [DESKTOP] [PROCESSORS <n>] [DEPS <targets...>]
#              [PROGRAMS <targets...>] [DEFINITIONS <definitions...>])
# The end-to-end fixture's executable (tests/e2e: Child, EndToEnd and, with
# DESKTOP, the Desktop fixture) with the test files in SOURCES; every case is
# registered with the properties of cv_e2e_properties. PROGRAMS are built
# first (the program and the reference server always are). Every desktop test
# is registered through this function with DESKTOP, so that all of them share
# one way of running; PROCESSORS gives the cases of a target that is no desktop
# target the cores each claims (a desktop case claims three).
function(cv_e2e_tests)
  cmake_parse_arguments(E "DESKTOP" "NAME;PROCESSORS" "SOURCES;DEPS;PROGRAMS;DEFINITIONS" ${ARGN})
  set(e2e "${CMAKE_SOURCE_DIR}/tests/e2e")
  set(srcs "${e2e}/Child.cpp" "${e2e}/EndToEnd.cpp")
  if(E_DESKTOP)
    list(APPEND srcs "${e2e}/Desktop.cpp")
  endif()
  add_executable(${E_NAME} ${srcs} ${E_SOURCES})
  # The desktop fixture asks the X server itself who owns a selection.
  if(E_DESKTOP AND CV_XCB_LIBRARY AND CV_XCB_INCLUDE)
    target_link_libraries(${E_NAME} PRIVATE ${CV_XCB_LIBRARY})
    target_include_directories(${E_NAME} PRIVATE ${CV_XCB_INCLUDE})
    target_compile_definitions(${E_NAME} PRIVATE CV_HAVE_XCB)
  endif()
  set_target_properties(${E_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${E_NAME} PRIVATE cv_test_main cv_test_support cv_platform Qt6::Gui ${E_DEPS})
  add_dependencies(${E_NAME} calorvane calorvane-server ${E_PROGRAMS})
  if(TARGET skins)
    add_dependencies(${E_NAME} skins)
  endif()
  target_compile_definitions(${E_NAME} PRIVATE
    CV_PROGRAM_PATH="$<TARGET_FILE:calorvane>"
    CV_SERVER_PATH="$<TARGET_FILE:calorvane-server>"
    CV_BUILD_DIR="${CMAKE_BINARY_DIR}"
    CV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CV_CMAKE_COMMAND="${CMAKE_COMMAND}"
    CV_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/support/lsan.supp"
    ${E_DEFINITIONS})
  set(desktop "")
  if(E_DESKTOP)
    set(desktop DESKTOP)
  endif()
  set(processors "")
  if(E_PROCESSORS)
    set(processors PROCESSORS ${E_PROCESSORS})
  endif()
  cv_e2e_properties(props ${desktop} ${processors})
  gtest_discover_tests(${E_NAME} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_LIST ${E_NAME}_cases
    PROPERTIES ${props})
  cv_e2e_labels(${E_NAME} ${desktop})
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
