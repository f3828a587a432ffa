# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install`: writes calorvane-server.service into CALORVANE_SYSTEMD_UNIT_DIR
# (<prefix>/lib/systemd/system by default)
# from its template, with ExecStart naming the installed server and the
# server's folder among the few the service can see.
set(server "${CMAKE_INSTALL_PREFIX}/lib/calorvane/calorvane-server")
get_filename_component(serverDir "${server}" DIRECTORY)
# systemd reads % as a specifier and a quoted word's \ and " as escapes.
function(unit_word out path)
  string(REPLACE "\\" "\\\\" path "${path}")
  string(REPLACE "\"" "\\\"" path "${path}")
  string(REPLACE "%" "%%" path "${path}")
  set(${out} "\"${path}\"" PARENT_SCOPE)
endfunction()
unit_word(CALORVANE_SERVER_EXEC "${server}")
unit_word(CALORVANE_SERVER_DIR "${serverDir}")
if(IS_ABSOLUTE "${CALORVANE_SYSTEMD_UNIT_DIR}")
  set(dir "$ENV{DESTDIR}${CALORVANE_SYSTEMD_UNIT_DIR}")
else()
  set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${CALORVANE_SYSTEMD_UNIT_DIR}")
endif()
file(MAKE_DIRECTORY "${dir}")
message(STATUS "Installing: ${dir}/calorvane-server.service")
configure_file("${CALORVANE_UNIT_TEMPLATE}" "${dir}/calorvane-server.service" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${dir}/calorvane-server.service")
