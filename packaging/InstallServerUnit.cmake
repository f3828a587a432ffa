# Run by `cmake --install`: writes <prefix>/lib/systemd/system/calorvane-server.service
# from its template, with ExecStart naming the installed server.
set(server "${CMAKE_INSTALL_PREFIX}/lib/calorvane/calorvane-server")
# systemd reads % as a specifier and a quoted word's \ and " as escapes.
string(REPLACE "\\" "\\\\" server "${server}")
string(REPLACE "\"" "\\\"" server "${server}")
string(REPLACE "%" "%%" server "${server}")
set(CALORVANE_SERVER_EXEC "\"${server}\"")
set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
file(MAKE_DIRECTORY "${dir}")
message(STATUS "Installing: ${dir}/calorvane-server.service")
configure_file("${CALORVANE_UNIT_TEMPLATE}" "${dir}/calorvane-server.service" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${dir}/calorvane-server.service")
