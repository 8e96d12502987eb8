# Installing and packaging the program.
#
# `cmake --install` puts the program in bin/ stripped, and its debug information apart under
# lib/debug/.build-id/ (where gdb looks for it by the build id), as Debian does, and the notices of
# what it embeds in share/doc/zorvek/copyright. The two are the components "runtime" and "debug";
# `cpack -G DEB` makes one package of each: zorvek, whose dependencies are the run-time libraries
# (found by dpkg-shlibdeps) and the packages the program needs beside them, and zorvek-dbgsym.

install(TARGETS zorvek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

configure_file(${CMAKE_CURRENT_LIST_DIR}/strip_program.cmake.in ${CMAKE_BINARY_DIR}/strip_program.cmake @ONLY)
install(SCRIPT ${CMAKE_BINARY_DIR}/strip_program.cmake COMPONENT runtime)
configure_file(${CMAKE_CURRENT_LIST_DIR}/install_debug_info.cmake.in ${CMAKE_BINARY_DIR}/install_debug_info.cmake.in @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/install_debug_info.cmake INPUT ${CMAKE_BINARY_DIR}/install_debug_info.cmake.in)
install(SCRIPT ${CMAKE_BINARY_DIR}/install_debug_info.cmake COMPONENT debug)

# The notices: the machine-readable copyright file the web UI's build writes from its bundle.
install(FILES ${ZORVEK_NOTICES} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# Who answers for the packages: their Maintainer field and the signature of their changelog. The
# default names no one who could answer (".invalid" is reserved for that): whoever publishes the
# packages sets their own, e.g. -DZORVEK_PACKAGE_MAINTAINER="Jane Doe <jane@example.org>".
set(maintainer_default "Zorvek developers <packages@zorvek.invalid>")
set(ZORVEK_PACKAGE_MAINTAINER "${maintainer_default}" CACHE STRING "The Maintainer of the Debian packages, as \"Name <address>\"")
# Build folders configured before kept the earlier default, an address on localhost.
if(ZORVEK_PACKAGE_MAINTAINER STREQUAL "Zorvek developers <zorvek@localhost>")
  set_property(CACHE ZORVEK_PACKAGE_MAINTAINER PROPERTY VALUE "${maintainer_default}")
endif()
if(NOT ZORVEK_PACKAGE_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$")
  message(FATAL_ERROR "ZORVEK_PACKAGE_MAINTAINER must read \"Name <user@host.domain>\", not \"${ZORVEK_PACKAGE_MAINTAINER}\"")
endif()

# The packages' changelog, made from the version: one entry, dated the day the version was
# released (the AppStream metainfo's release date), signed by the maintainer. It belongs to the
# packages only: a plain `cmake --install` leaves it out.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/com.zorvek.desktop.metainfo.xml.in release_line REGEX "<release version=")
if(NOT release_line MATCHES "date=\"([0-9]+-[0-9]+-[0-9]+)\"")
  message(FATAL_ERROR "The metainfo names no release date")
endif()
execute_process(COMMAND date --utc --rfc-email --date ${CMAKE_MATCH_1} OUTPUT_VARIABLE release_date
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/com.zorvek.desktop.metainfo.xml.in)
set(ZORVEK_PACKAGE_RELEASE 1)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian.in ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
set(changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND sh -c "gzip -9 -n -c changelog.Debian > changelog.Debian.gz"
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/debian
  VERBATIM)
add_custom_target(zorvek_package_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime EXCLUDE_FROM_ALL)
# What lintian reports that does not apply to these packages, each with its reason.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zorvek.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME zorvek COMPONENT runtime EXCLUDE_FROM_ALL)
# The debug symbols' documentation is the program's (as in Debian's own -dbgsym packages).
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc\")
              file(CREATE_LINK zorvek \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc/zorvek-dbgsym\" SYMBOLIC)"
        COMPONENT debug EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvek)
set(CPACK_PACKAGE_VENDOR Zorvek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime debug)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZORVEK_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORVEK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Both packages are built from zorvek's sources (lintian then knows the debug package's
# documentation link points to a package of the same sources).
set(CPACK_DEBIAN_PACKAGE_SOURCE zorvek)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME zorvek)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# Beside the libraries the program links (GTK, WebKitGTK, libcurl, SQLite, the PulseAudio client,
# ...): the GStreamer plug-in through which the web view reaches the microphone. GStreamer's base
# plug-ins come with WebKitGTK's own package.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "gstreamer1.0-pulseaudio")
# The sound server that system audio and the microphone go through, PulseAudio or PipeWire's
# PulseAudio service (a desktop has one; the program runs without, with no audio). And the fonts
# for the scripts and emoji that Debian's default fonts lack (≈140 MiB): apt installs them too
# unless told not to, and a machine with other such fonts may do without them.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji")
# Each description's first line is the package's summary.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "desktop AI assistant for questions about the screen and what is being said
A small bar at the top of the screen answers questions about what is on
the screen or what is being said: it takes screenshots of the whole
monitor or of an area, listens to the computer's audio output and
transcribes speech, and sends the question to the language-model
service the user chooses, described by a curl command template.
A dashboard holds the conversation history, the system prompts, the
providers, the keyboard shortcuts and the settings.")

set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME zorvek-dbgsym)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "zorvek (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(CPACK_DEBIAN_DEBUG_DESCRIPTION "debug symbols for zorvek
The debug information of the zorvek program, found by gdb through the
program's build id.")

include(CPack)
