# Installing the program and packaging it for Debian.
#
# Three components, one Debian package each:
#   program  -> qal4410          the program, its command, desktop entry, icons, manual
#                                page, AppStream metainfo and Debian docs
#   capture  -> qal4410-capture  the command-line recorder and the converter test, their
#                                commands and manual pages: no toolkit, so a headless
#                                logger installs no Qt or fonts
#   simcard  -> qal4410-simcard  the simulated card, in the folder the program searches
#
# Layout under the prefix:
#   lib/qal4410/qal4410                          the program                      program
#   lib/qal4410/qal4410-capture                  the recorder                     capture
#   lib/qal4410/libadcard.so                     the simulated card               simcard
#   bin/qal4410 -> ../lib/qal4410/qal4410        how users start it               program
#   bin/qal4410-capture -> ../lib/qal4410/...    and the recorder                 capture
#   lib/qal4410/qal4410-test                     the converter test               capture
#   bin/qal4410-test -> ../lib/qal4410/...       and its command                  capture
#   share/applications/<id>.desktop              the desktop entry                program
#   share/metainfo/<id>.metainfo.xml             AppStream metainfo               program
#   share/icons/hicolor/scalable/apps/qal4410.svg and <n>x<n>/apps/qal4410.png
#   share/man/man1/qal4410.1.gz                  the manual page                  program
#   share/man/man1/qal4410-capture.1.gz          the recorder's                   capture
#   share/man/man1/qal4410-test.1.gz             the converter test's             capture
#   share/doc/<package>/copyright, changelog.gz  in each package
#
# The program and its card library share a folder of their own, as in the build tree.
# A real card's driver is packaged to put its libadcard.so at that same path: it
# Provides, Conflicts with and Replaces qal4410-driver, as qal4410-simcard does, so apt
# removes the one driver package when the other is installed, and dpkg never lets one
# overwrite the other's library (README, "Installing").
#
# The program's RUNPATH is $ORIGIN in both places: the loader resolves $ORIGIN through
# the bin/ link to that folder. The RUNPATH must hold no empty entry: the loader reads
# one as the current working folder, which the program never searches.
include(GNUInstallDirs)

set(QAL_PRIVATE_LIBDIR "lib/qal4410")
# The AppStream id, which is also the desktop entry's file name.
set(QAL_APP_ID "org.qal4410.qal4410")
# Where the published project keeps its files: the AppStream screenshots are the README's
# pictures under this address. The project has no public home yet; the reserved .invalid
# name says so plainly instead of pointing at somebody else's server.
set(QAL_PUBLIC_URL "https://qal4410.invalid" CACHE STRING
    "Address of the published project; AppStream screenshots are <address>/docs/*.png")

# The release: the newest entry of the Debian changelog, which must be the project's.
set(QAL_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QAL_CHANGELOG})
file(STRINGS ${QAL_CHANGELOG} changelog_head LIMIT_COUNT 1)
file(STRINGS ${QAL_CHANGELOG} changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^qal4410 \\(([^)]+)\\) "
   OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the newest entry must be for version "
                      "${PROJECT_VERSION}, the project's; it reads: ${changelog_head}")
endif()
string(REGEX REPLACE "^ -- .*>  " "" QAL_RELEASE_DATE_RFC2822 "${changelog_trailer}")
execute_process(COMMAND date -u -d "${QAL_RELEASE_DATE_RFC2822}" +%s
                OUTPUT_VARIABLE QAL_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND date -u -d "@${QAL_RELEASE_EPOCH}" +%Y-%m-%d
                OUTPUT_VARIABLE QAL_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# The program is linked once with the RUNPATH both places use (the same $ORIGIN as its
# BUILD_RPATH), so installing copies it unchanged. Were CMake to rewrite the RUNPATH at
# install, it would first pad the build tree's one with empty entries.
set_target_properties(qal4410 PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS qal4410 RUNTIME DESTINATION ${QAL_PRIVATE_LIBDIR} COMPONENT program)
if(QAL_INSTALL_SIMCARD)
  install(TARGETS adcard LIBRARY DESTINATION ${QAL_PRIVATE_LIBDIR} COMPONENT simcard)
endif()
# A relative link made once in the build tree; install copies it as a link.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${QAL_PRIVATE_LIBDIR}/qal4410 ${CMAKE_BINARY_DIR}/packaging/qal4410
     SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/qal4410 DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT program)

# Desktop entry and AppStream metainfo, under the one id.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${QAL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
configure_file(${CMAKE_SOURCE_DIR}/packaging/${QAL_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${QAL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QAL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)

# The icon: one SVG source, and PNG renderings of it made at build time for the themes'
# fixed-size folders and for the window's own icon (ui/).
find_program(QAL_RSVG_CONVERT rsvg-convert REQUIRED)
set(QAL_ICON_SVG ${CMAKE_SOURCE_DIR}/packaging/qal4410.svg)
set(QAL_ICON_SIZES 16 32 48 64 128 256)
set(icon_pngs "")
foreach(size IN LISTS QAL_ICON_SIZES)
  set(png ${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}/qal4410.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}
    COMMAND ${QAL_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${QAL_ICON_SVG}
    DEPENDS ${QAL_ICON_SVG}
    COMMENT "Rendering the icon at ${size} px")
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT program)
endforeach()
add_custom_target(qal_icons ALL DEPENDS ${icon_pngs})
add_dependencies(qal4410 qal_icons)
install(FILES ${QAL_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT program)

# Manual pages, written once in scdoc (man/).
add_subdirectory(man)

# Each package's copyright and changelog, as Debian keeps them: the changelog compressed
# with the name and time left out, so that two builds of one source give the same file.
set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${QAL_CHANGELOG} ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${QAL_CHANGELOG}
  COMMENT "Compressing the changelog")
add_custom_target(qal_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qal4410 COMPONENT program)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qal4410-capture COMPONENT capture)
if(QAL_INSTALL_SIMCARD)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${changelog_gz}
                ${CMAKE_SOURCE_DIR}/simcard/README.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qal4410-simcard COMPONENT simcard)
endif()

# Stripped as Debian strips: after CMake's own strip, the compiler's version notes go
# too. Deferred to the end of the top folder, so that it follows every install rule and
# handles every binary the installation has copied, whichever folder installed it.
function(qal_install_debian_strip)
  string(CONFIGURE [[
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        set(installed "$ENV{DESTDIR}${installed}")
        if(NOT IS_SYMLINK "${installed}" AND EXISTS "${installed}")
          file(READ "${installed}" magic LIMIT 4 HEX)
          if(magic STREQUAL "7f454c46")
            execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment
                                    --remove-section=.note "${installed}"
                            COMMAND_ERROR_IS_FATAL ANY)
          endif()
        endif()
      endforeach()
    endif()
  ]] strip_code @ONLY)
  install(CODE "${strip_code}" ALL_COMPONENTS)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qal_install_debian_strip)

# Debian packages: cpack -G DEB in the build folder gives qal4410_<version>_<arch>.deb,
# qal4410-capture_<version>_<arch>.deb and qal4410-simcard_<version>_<arch>.deb. Packages
# for users are built with -DQAL_DEBIAN_BUILD_FLAGS=ON (README, "Installing").
set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program capture)
if(QAL_INSTALL_SIMCARD)
  list(APPEND CPACK_COMPONENTS_ALL simcard)
endif()
set(CPACK_PACKAGE_NAME "qal4410")
set(CPACK_PACKAGE_VENDOR "QAL4410 sample maintainers")
set(CPACK_PACKAGE_CONTACT "QAL4410 sample maintainers <maintainers@qal4410.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debug information stays in the build tree; the packages carry stripped binaries.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME "qal4410")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
    "test and programming sample for the QAL4410 acquisition card
A one-window program that identifies a QAL4410 multi-channel acquisition
card, acquires its 32 analog channels continuously into a ring of blocks,
shows live voltages and block averages, and reads and writes the card's
digital inputs and outputs. Its source is written to be read as a sample
of how to program the card.
.
It runs on the card's driver library: the simulated card of
qal4410-simcard, or a real card's driver from a package that provides
qal4410-driver.")
# The window draws its captions with these two fonts; without them every Chinese
# caption is a row of empty boxes. The toolkit's own translations give its file
# dialogs and buttons the window's language. FFTW and libdeflate are opened when a
# spectrum or a session is first made, not linked, so dpkg-shlibdeps can't see them.
# dpkg-shlibdeps adds the linked libraries to this list.
set(QAL_OPENED_LIBRARIES "libfftw3-double3, libdeflate0")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
    "fonts-wqy-microhei, fonts-arphic-uming, qt6-translations-l10n, ${QAL_OPENED_LIBRARIES}, qal4410-simcard | qal4410-driver")
# The libraries come from dpkg-shlibdeps on the program. The card library is opened
# with dlopen, never linked, so no binary needs it to be resolved.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
# The recorder is the window's companion, but a package of its own.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "qal4410-capture")

set(CPACK_DEBIAN_CAPTURE_PACKAGE_NAME "qal4410-capture")
set(CPACK_DEBIAN_CAPTURE_DESCRIPTION
    "command-line recorder for the QAL4410 acquisition card
Records the 32 analog channels of a QAL4410 card to CSV or to sigrok
session files that sigrok-cli and PulseView open, until a limit or an
interrupt. It drives the card as the qal4410 program does and needs no
toolkit, so it suits a logger without a display. Nothing at the output's
path is touched until the recording is finished, scans reach the file
within a second, and lost blocks keep the time axis true.
.
qal4410-test measures each channel's converter figures from a record of
the card or a recording: noise in volts and LSB, SNR, SINAD, THD, SFDR,
ENOB and crosstalk, as a table, JSON or an HTML page, with limits for a
pass/fail test.
.
It runs on the card's driver library: the simulated card of
qal4410-simcard, or a real card's driver from a package that provides
qal4410-driver.")
# A driver, FFTW and libdeflate, which the converter test and session files open when
# first needed, and the C++ runtime and zlib dpkg-shlibdeps finds: no Qt, no fonts.
set(CPACK_DEBIAN_CAPTURE_PACKAGE_DEPENDS "${QAL_OPENED_LIBRARIES}, qal4410-simcard | qal4410-driver")
set(CPACK_DEBIAN_CAPTURE_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_SIMCARD_PACKAGE_NAME "qal4410-simcard")
set(CPACK_DEBIAN_SIMCARD_DESCRIPTION
    "simulated QAL4410 acquisition card for the qal4410 program
A library with the exact C interface of the QAL4410 card's driver, put
where the qal4410 program looks for the driver. It acquires blocks at the
card's pace, delivers signals a user recognises, loops its digital outputs
back to its inputs, and refuses what a card would refuse; environment
variables select another resolution, refusals, a faster pace or a trace
of every driver call.
.
A real card's driver package takes its place: both provide
qal4410-driver, and each conflicts with and replaces the other.")
# One driver at a time: every driver package provides qal4410-driver and conflicts with
# and replaces it, so installing one with apt removes the other, and dpkg never lets one
# overwrite the other's libadcard.so.
set(CPACK_DEBIAN_SIMCARD_PACKAGE_PROVIDES "qal4410-driver")
set(CPACK_DEBIAN_SIMCARD_PACKAGE_CONFLICTS "qal4410-driver")
# Up to 1.0.0 the program's own package carried libadcard.so; taking the file over from
# it is an upgrade, not a conflict, and the old package must not stay beside this one.
set(CPACK_DEBIAN_SIMCARD_PACKAGE_REPLACES "qal4410-driver, qal4410 (<< 1.1.0)")
set(CPACK_DEBIAN_SIMCARD_PACKAGE_BREAKS "qal4410 (<< 1.1.0)")
set(CPACK_DEBIAN_SIMCARD_PACKAGE_ENHANCES "qal4410")
# Its libraries come from dpkg-shlibdeps too, run by packaging/CPackProjectConfig.cmake:
# CPack's own run would also give the package ldconfig calls, which a library in a
# private folder has no use for.
set(CPACK_DEBIAN_SIMCARD_PACKAGE_SHLIBDEPS OFF)
if(QAL_INSTALL_SIMCARD)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/packaging/simcard-library.txt
       CONTENT "$<TARGET_FILE:adcard>")
  set(CPACK_QAL_SIMCARD_LIBRARY_FILE ${CMAKE_BINARY_DIR}/packaging/simcard-library.txt)
endif()
set(CPACK_QAL_DEBIAN_BUILD_FLAGS ${QAL_DEBIAN_BUILD_FLAGS})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/CPackProjectConfig.cmake)
include(CPack)
