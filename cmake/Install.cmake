# SPDX-License-Identifier: GPL-3.0-or-later
# Installation (`cmake --install <build> --prefix <prefix>`):
#   <prefix>/lib/calorvane/   the program folder: calorvane, Calorvane.ini, Glyphora/ and the
#                             reference server (each installed by its own folder's rules)
#   <prefix>/bin/calorvane    a launcher that starts the program inside that folder
#   <prefix>/bin/calorvane-server   a link to the server in the program folder
#   <prefix>/share/applications/org.calorvane.Calorvane.desktop
#   <prefix>/share/metainfo/org.calorvane.Calorvane.metainfo.xml
#   <prefix>/share/icons/hicolor/<size>x<size>/apps/org.calorvane.Calorvane.png, scalable/.../.svg
#   <prefix>/share/man/man1/calorvane.1, calorvane-server.1
# The program finds its catalogue and skins beside its own executable, so the
# folder stays together and the launcher only points into it.

# The one identifier of the program on the desktop: the desktop entry, the
# AppStream metadata and the icon are named after it.
set(CALORVANE_APP_ID "org.calorvane.Calorvane")

# The manual pages are written in scdoc's plain markup (packaging/man/) and
# turned into man(7) pages at build time. AUTO builds them when scdoc is there.
set(CALORVANE_MANPAGES "AUTO" CACHE STRING "Build and install the manual pages (ON, OFF or AUTO)")
set_property(CACHE CALORVANE_MANPAGES PROPERTY STRINGS AUTO ON OFF)

if(UNIX AND NOT APPLE)
  set(pkg "${CMAKE_CURRENT_LIST_DIR}/../packaging")
  install(PROGRAMS "${pkg}/calorvane" DESTINATION bin)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/calorvane-server\")
    file(CREATE_LINK ../lib/calorvane/calorvane-server
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/calorvane-server\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/calorvane-server\")")

  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES "${pkg}/icons/${CALORVANE_APP_ID}-${size}.png"
            DESTINATION "share/icons/hicolor/${size}x${size}/apps" RENAME "${CALORVANE_APP_ID}.png")
  endforeach()
  install(FILES "${pkg}/icons/${CALORVANE_APP_ID}.svg" DESTINATION "share/icons/hicolor/scalable/apps")
  install(FILES "${pkg}/${CALORVANE_APP_ID}.metainfo.xml" DESTINATION share/metainfo)

  # The desktop entry names the launcher by its absolute path, which is known
  # only when installing (--prefix may differ from the configured prefix).
  install(CODE "set(CALORVANE_DESKTOP_TEMPLATE \"${pkg}/calorvane.desktop.in\")
                set(CALORVANE_APP_ID \"${CALORVANE_APP_ID}\")")
  install(SCRIPT "${pkg}/InstallDesktopEntry.cmake")

  if(NOT CALORVANE_MANPAGES STREQUAL "OFF")
    find_program(CALORVANE_SCDOC scdoc)
    if(NOT CALORVANE_SCDOC AND CALORVANE_MANPAGES STREQUAL "ON")
      message(FATAL_ERROR "CALORVANE_MANPAGES=ON needs scdoc (Debian: apt install scdoc)")
    elseif(NOT CALORVANE_SCDOC)
      message(STATUS "scdoc not found: the manual pages are not built")
    else()
      set(pages "")
      foreach(page calorvane.1 calorvane-server.1)
        set(in "${pkg}/man/${page}.scd")
        set(out "${CMAKE_BINARY_DIR}/man/${page}")
        add_custom_command(OUTPUT "${out}"
          COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
          COMMAND ${CMAKE_COMMAND} -D "SCDOC=${CALORVANE_SCDOC}" -D "IN=${in}" -D "OUT=${out}"
                  -D "VERSION=${PROJECT_VERSION}"
                  -P "${pkg}/BuildManPage.cmake"
          DEPENDS "${in}" "${pkg}/BuildManPage.cmake"
          COMMENT "Building the manual page ${page}")
        list(APPEND pages "${out}")
        install(FILES "${out}" DESTINATION share/man/man1)
      endforeach()
      add_custom_target(manpages ALL DEPENDS ${pages})
    endif()
  endif()
endif()
