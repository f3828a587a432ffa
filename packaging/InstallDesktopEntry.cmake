# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install`: writes <prefix>/share/applications/<CALORVANE_APP_ID>.desktop
# from its template, with Exec naming the installed launcher.
set(launcher "${CMAKE_INSTALL_PREFIX}/bin/calorvane")
# A quoted Exec argument escapes \ " ` $ with a backslash, the entry's string
# rules then double every backslash, and % is written %%.
set(exec "${launcher}")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(CALORVANE_DESKTOP_EXEC "\"${exec}\"")
set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
file(MAKE_DIRECTORY "${dir}")
message(STATUS "Installing: ${dir}/${CALORVANE_APP_ID}.desktop")
configure_file("${CALORVANE_DESKTOP_TEMPLATE}" "${dir}/${CALORVANE_APP_ID}.desktop" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${dir}/${CALORVANE_APP_ID}.desktop")
