# Read by cpack for each package generator, once the build is done.

if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_QAL_DEBIAN_BUILD_FLAGS)
  message(WARNING "This build is not configured with -DQAL_DEBIAN_BUILD_FLAGS=ON: its "
                  "packages lack Debian's hardening. scripts/package.sh builds them as "
                  "users get them.")
endif()

# The simulated card's package gets the libraries it needs from dpkg-shlibdeps, as CPack
# would work them out, but without CPack's ldconfig calls: the library lives in the
# program's private folder, not in a folder ldconfig indexes.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_QAL_SIMCARD_LIBRARY_FILE)
  file(READ "${CPACK_QAL_SIMCARD_LIBRARY_FILE}" library)
  # dpkg-shlibdeps wants a debian/control to read; an empty one does.
  set(work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/simcard-shlibdeps")
  file(MAKE_DIRECTORY "${work}/debian")
  file(WRITE "${work}/debian/control" "")
  execute_process(COMMAND dpkg-shlibdeps -O "-e${library}"
                  WORKING_DIRECTORY "${work}"
                  OUTPUT_VARIABLE substvars ERROR_VARIABLE errors
                  RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT substvars MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps on ${library} failed: ${errors}")
  endif()
  # libzip is opened when a session is replayed, not linked, so dpkg-shlibdeps can't see it.
  set(CPACK_DEBIAN_SIMCARD_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, libzip4")
endif()
