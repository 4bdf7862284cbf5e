# Installing the program and packaging it for Debian.
#
# Layout under the prefix:
#   lib/qal4410/qal4410                          the program
#   lib/qal4410/libadcard.so                     the simulated card (QAL_INSTALL_SIMCARD)
#   bin/qal4410 -> ../lib/qal4410/qal4410        how users start it
#   share/applications/qal4410.desktop           the desktop entry
#   share/icons/hicolor/scalable/apps/qal4410.svg
#
# The program and its card library share a folder of their own, as in the build tree,
# so the program's RUNPATH is $ORIGIN in both places: the loader resolves $ORIGIN through
# the bin/ link to that folder. The RUNPATH must hold no empty entry: the loader reads
# one as the current working folder, which the program never searches.
# A real card's driver takes the simulated one's place by being put in lib/qal4410/
# instead, or by being named with LD_LIBRARY_PATH, which the loader searches first.
include(GNUInstallDirs)

set(QAL_PRIVATE_LIBDIR "lib/qal4410")

# The program is linked once with the RUNPATH both places use (the same $ORIGIN as its
# BUILD_RPATH), so installing copies it unchanged. Were CMake to rewrite the RUNPATH at
# install, it would first pad the build tree's one with empty entries.
set_target_properties(qal4410 PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS qal4410 RUNTIME DESTINATION ${QAL_PRIVATE_LIBDIR})
if(QAL_INSTALL_SIMCARD)
  install(TARGETS adcard LIBRARY DESTINATION ${QAL_PRIVATE_LIBDIR})
endif()
# A relative link made once in the build tree; install copies it as a link.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${QAL_PRIVATE_LIBDIR}/qal4410 ${CMAKE_BINARY_DIR}/packaging/qal4410
     SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/qal4410 DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qal4410.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qal4410.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian package: cpack -G DEB in the build folder gives qal4410_<version>_<arch>.deb.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "qal4410")
set(CPACK_PACKAGE_VENDOR "QAL4410 sample maintainers")
set(CPACK_PACKAGE_CONTACT "QAL4410 sample maintainers <maintainers@qal4410.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Test and programming sample for the QAL4410 acquisition card")
set(CPACK_PACKAGE_DESCRIPTION
    "A one-window program that identifies a QAL4410 multi-channel acquisition card, \
acquires its analog channels continuously into a ring of blocks, shows live voltages \
and block averages, and reads and writes its digital inputs and outputs. It ships with \
a simulated card library, so it runs without the card.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debug information stays in the build tree; the package carries stripped binaries.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Dependencies are worked out from the binaries by dpkg-shlibdeps. The card library is
# opened with dlopen, never linked, so no binary needs it to be resolved.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
