# SPDX-License-Identifier: GPL-3.0-or-later
# Installation (`cmake --install <build> --prefix <prefix>`):
#   <prefix>/lib/calorvane/   the program folder: calorvane, Calorvane.ini, Glyphora/ and the
#                             reference server (each installed by its own folder's rules)
#   <prefix>/bin/calorvane    a launcher that starts the program inside that folder
#   <prefix>/share/applications/calorvane.desktop
#   <prefix>/share/icons/hicolor/<size>x<size>/apps/calorvane.png
# The program finds its catalogue and skins beside its own executable, so the
# folder stays together and the launcher only points into it.
if(UNIX AND NOT APPLE)
  install(PROGRAMS "${CMAKE_CURRENT_LIST_DIR}/../packaging/calorvane" DESTINATION bin)
  foreach(size 48 128 256)
    install(FILES "${CMAKE_CURRENT_LIST_DIR}/../packaging/icons/calorvane-${size}.png"
            DESTINATION "share/icons/hicolor/${size}x${size}/apps" RENAME calorvane.png)
  endforeach()
  # The desktop entry names the launcher by its absolute path, which is known
  # only when installing (--prefix may differ from the configured prefix).
  install(CODE "set(CALORVANE_DESKTOP_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/../packaging/calorvane.desktop.in\")")
  install(SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../packaging/InstallDesktopEntry.cmake")
endif()
