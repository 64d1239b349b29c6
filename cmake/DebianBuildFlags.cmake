# A package is built with the flags Debian builds its own packages with
# (dpkg-buildflags), every hardening feature on: the stack protector, the
# checked string and memory functions, and a read-only relocation table
# bound at start. Off by default: the checked functions would slip past the
# tests' preloaded library that makes the system fail.
option(VIRKO_DEBIAN_BUILDFLAGS "Compile and link with Debian's flags (dpkg-buildflags, hardening=+all), as the package is" OFF)
if(VIRKO_DEBIAN_BUILDFLAGS)
  find_program(VIRKO_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(var CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${VIRKO_DPKG_BUILDFLAGS} --get ${var}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(VIRKO_DEB_${var} UNIX_COMMAND "${value}")
  endforeach()
  add_compile_options(${VIRKO_DEB_CPPFLAGS} ${VIRKO_DEB_CXXFLAGS})
  add_link_options(${VIRKO_DEB_LDFLAGS})
  message(STATUS "Debian's build flags: ${VIRKO_DEB_CPPFLAGS} ${VIRKO_DEB_CXXFLAGS} | ${VIRKO_DEB_LDFLAGS}")
endif()
