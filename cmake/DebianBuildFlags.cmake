# Building as a Debian package is built: with the compiler and linker flags dpkg-buildflags
# gives (fortified string and memory functions, stack protector, format checks, relro),
# with bind-now added, so that every symbol is resolved at start-up and the whole
# relocation table can be made read-only. Plain developer builds leave it off.
option(QAL_DEBIAN_BUILD_FLAGS "Build with the flags of dpkg-buildflags and -z now, as for the packages" OFF)

if(QAL_DEBIAN_BUILD_FLAGS)
  if(QAL_SANITIZE)
    message(FATAL_ERROR "QAL_DEBIAN_BUILD_FLAGS and QAL_SANITIZE exclude each other: "
                        "the package build is an optimised one, the sanitizer build is not.")
  endif()
  find_program(QAL_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  # Asked from the source folder, so that -ffile-prefix-map maps the source folder to ".".
  function(qal_debian_flag variable out)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${QAL_DPKG_BUILDFLAGS} --get ${variable}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(${out} "${value}" PARENT_SCOPE)
  endfunction()
  qal_debian_flag(CPPFLAGS cppflags)
  qal_debian_flag(CFLAGS cflags)
  qal_debian_flag(CXXFLAGS cxxflags)
  qal_debian_flag(LDFLAGS ldflags)
  # On every compile and link, beside the build type's own flags (-O2 -g either way).
  string(APPEND CMAKE_C_FLAGS " ${cppflags} ${cflags}")
  string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${ldflags}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${ldflags}")
  string(APPEND CMAKE_MODULE_LINKER_FLAGS " ${ldflags}")
  message(STATUS "Debian build flags: ${cppflags} ${cxxflags} ${ldflags}")
endif()
