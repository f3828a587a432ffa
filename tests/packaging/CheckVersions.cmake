# SPDX-License-Identifier: GPL-3.0-or-later
# The metadata has a release entry for VERSION, and the newest entry of the
# Debian changelog is VERSION.
file(READ "${METAINFO}" metainfo)
if(NOT metainfo MATCHES "<release version=\"${VERSION}\"")
  message(FATAL_ERROR "${METAINFO} has no <release version=\"${VERSION}\">: add the release entry")
endif()
file(STRINGS "${CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^calorvane \\(([^)]+)\\)")
  message(FATAL_ERROR "${CHANGELOG} does not start with an entry: ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} is at ${CMAKE_MATCH_1}, the project at ${VERSION}: add a changelog entry")
endif()
