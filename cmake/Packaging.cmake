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

set(ZORVEK_PACKAGE_MAINTAINER "Zorvek developers <zorvek@localhost>" CACHE STRING "The Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvek)
set(CPACK_PACKAGE_VENDOR Zorvek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime debug)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORVEK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME zorvek)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# Beside the libraries the program links (GTK, WebKitGTK, libcurl, SQLite, the PulseAudio client,
# ...): the GStreamer plug-ins through which the web view reaches the microphone, and the fonts
# for scripts and emoji that Debian's default fonts lack.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS
    "gstreamer1.0-pulseaudio, gstreamer1.0-plugins-base, fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji")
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
