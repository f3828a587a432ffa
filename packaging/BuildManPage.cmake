# SPDX-License-Identifier: GPL-3.0-or-later
# Run at build time: turns one scdoc source (IN) into a man(7) page (OUT),
# with @VERSION@ replaced by the program's version. SCDOC is the scdoc program.
file(READ "${IN}" text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
file(WRITE "${OUT}.scd" "${text}")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${OUT}.scd" OUTPUT_FILE "${OUT}.tmp"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
file(REMOVE "${OUT}.scd")
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}.tmp")
  message(FATAL_ERROR "scdoc refused ${IN}: ${err}")
endif()
file(RENAME "${OUT}.tmp" "${OUT}")
