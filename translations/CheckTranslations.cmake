# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DLRELEASE=<lrelease> -DTS_FILES=<a.ts;b.ts> -DWORK_DIR=<dir>
#       [-DLUPDATE=<lupdate> -DSOURCES=<folder> -DLUPDATE_OPTIONS=<options>] -P CheckTranslations.cmake
# Fails when a translation is not finished: lrelease reports an unfinished
# entry or an untranslated source text, or the file keeps entries whose
# source text is gone from the program (obsolete or vanished). With LUPDATE,
# a copy of each file is first brought up to date with the sources, so that a
# text added to the program without a translation is found too.
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failed "")
foreach(ts ${TS_FILES})
  get_filename_component(name "${ts}" NAME_WE)
  if(LUPDATE)
    file(COPY "${ts}" DESTINATION "${WORK_DIR}/fresh")
    set(ts "${WORK_DIR}/fresh/${name}.ts")
    execute_process(COMMAND "${LUPDATE}" ${LUPDATE_OPTIONS} -extensions cpp,h "${SOURCES}" -ts "${ts}"
                    OUTPUT_VARIABLE update ERROR_VARIABLE update RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      list(APPEND failed "${name}: lupdate failed:\n${update}")
      continue()
    endif()
  endif()
  execute_process(COMMAND "${LRELEASE}" "${ts}" -qm "${WORK_DIR}/${name}.qm"
                  OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND failed "${name}: lrelease failed:\n${report}")
    continue()
  endif()
  if(NOT report MATCHES "Generated [0-9]+ translation\\(s\\) \\(([0-9]+) finished and ([0-9]+) unfinished\\)")
    list(APPEND failed "${name}: lrelease's report not understood:\n${report}")
    continue()
  endif()
  if(NOT CMAKE_MATCH_2 EQUAL 0)
    list(APPEND failed "${name}: ${CMAKE_MATCH_2} unfinished translation(s)")
  endif()
  if(report MATCHES "Ignored ([0-9]+) untranslated")
    list(APPEND failed "${name}: ${CMAKE_MATCH_1} untranslated source text(s)")
  endif()
  file(STRINGS "${ts}" stale REGEX "type=\"(obsolete|vanished)\"")
  list(LENGTH stale count)
  if(count GREATER 0)
    list(APPEND failed "${name}: ${count} obsolete entr(ies); run the update_translations target and translate or drop them")
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n" message)
  message(FATAL_ERROR "${message}")
endif()
