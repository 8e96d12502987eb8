# The hardening Debian builds its packages with, for every target of this build: the program parses
# replies from the network and messages from pages. It applies to every build type, so that the
# tests run the code that is installed; _FORTIFY_SOURCE only where the build type optimises, since
# its checks are compiled in by the optimiser (glibc warns without it).
#
#   -fstack-protector-strong     a canary in every function with arrays or addresses of locals
#   -fstack-clash-protection     large or variable stack allocations probe each page they skip
#   -D_FORTIFY_SOURCE=2          copies and formats into buffers of known size are checked
#   -Wformat -Werror=format-security   a format that is not a literal and has no arguments fails
#   PIE, -z relro, -z now        the program is loaded at a random address, and its relocations
#                                are resolved at start and made read-only
#
# The fuzz targets (tests/fuzz/clang) are a project of their own, built with the sanitizers.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong;-fstack-clash-protection;-Wformat;-Werror=format-security>")
# The sanitizers intercept the plain C library functions, not their checked variants: a sanitizer
# build leaves fortification out rather than hide accesses from the sanitizer.
if(NOT ZORVEK_TSAN)
  # -U first: a compiler that defines it already (as some distributions' do) is not redefined.
  add_compile_options(
    "$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
