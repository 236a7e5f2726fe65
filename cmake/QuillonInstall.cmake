# Included from the top-level CMakeLists.txt once both shared libraries exist: how they are versioned, installed,
# found by other projects (pkg-config and a CMake package) and packaged (CPack, a Debian package).
#
#   cmake --install build --prefix <dir>
#     <dir>/lib/libQuillon.Waveprim.so -> .so.8 -> .so.8.0.1 (SONAME libQuillon.Waveprim.so.8), the same for Elemfun
#     <dir>/include/quillon/          the public headers and the generated status.h, waveprim_ops.h, elemfun_ops.h
#     <dir>/lib/pkgconfig/            quillon-waveprim.pc, quillon-elemfun.pc
#     <dir>/lib/cmake/Quillon/        find_package(Quillon 8): targets Quillon::Waveprim, Quillon::Elemfun
#     <dir>/share/doc/quillon/        guide.md and reference/ (index.md, one page per subsystem)
#   cpack -G DEB (in the build tree)  the same files under /usr in one .deb
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The shared objects take their version from the library's own version record (what tulsGetLibVersion reports), so
# the file names and the SONAME can never drift from it; the project version must agree with it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frame/frame_level.cpp)
file(STRINGS ${CMAKE_SOURCE_DIR}/frame/frame_level.cpp quillon_version_line
     REGEX "return VersionRecord\\{[0-9]+, *[0-9]+, *[0-9]+,")
if(NOT quillon_version_line MATCHES "VersionRecord\\{([0-9]+), *([0-9]+), *([0-9]+),")
  message(FATAL_ERROR "no version record found in frame/frame_level.cpp")
endif()
set(QUILLON_SOVERSION ${CMAKE_MATCH_1})
set(QUILLON_LIB_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
if(NOT QUILLON_LIB_VERSION VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "the project version (${PROJECT_VERSION}) differs from the version record (${QUILLON_LIB_VERSION})")
endif()

set_target_properties(QuillonWaveprim PROPERTIES
  VERSION ${QUILLON_LIB_VERSION} SOVERSION ${QUILLON_SOVERSION} EXPORT_NAME Waveprim)
set_target_properties(QuillonElemfun PROPERTIES
  VERSION ${QUILLON_LIB_VERSION} SOVERSION ${QUILLON_SOVERSION} EXPORT_NAME Elemfun)

set(QUILLON_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quillon)
set(QUILLON_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS QuillonWaveprim QuillonElemfun EXPORT QuillonTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/quillon DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(FILES
  ${CMAKE_BINARY_DIR}/generated/include/quillon/status.h
  ${CMAKE_BINARY_DIR}/generated/include/quillon/waveprim_ops.h
  ${CMAKE_BINARY_DIR}/generated/include/quillon/elemfun_ops.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quillon)

# The user documentation: the guide and the reference generated from the surface lists.
set(QUILLON_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillon)
install(FILES ${CMAKE_SOURCE_DIR}/docs/guide.md DESTINATION ${QUILLON_DOC_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/reference DESTINATION ${QUILLON_DOC_DIR} FILES_MATCHING PATTERN "*.md")

# CMake package: the targets file is written relative to its own place, so an installed tree can be moved.
install(EXPORT QuillonTargets NAMESPACE Quillon:: FILE QuillonTargets.cmake DESTINATION ${QUILLON_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuillonConfig.cmake.in
  ${CMAKE_BINARY_DIR}/install/QuillonConfig.cmake INSTALL_DESTINATION ${QUILLON_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/QuillonConfigVersion.cmake
  VERSION ${QUILLON_LIB_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/QuillonConfig.cmake ${CMAKE_BINARY_DIR}/install/QuillonConfigVersion.cmake
  DESTINATION ${QUILLON_CMAKE_DIR})

# pkg-config: the prefix is found from the .pc file's own place (${pcfiledir}), so the files hold no absolute path
# and serve a prefix given only at install time (cmake --install --prefix) or a moved tree alike.
# (An absolute CMAKE_INSTALL_LIBDIR or INCLUDEDIR is written as it is.)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(QUILLON_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH pc_to_prefix /${QUILLON_PKGCONFIG_DIR} /)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(QUILLON_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
    set(QUILLON_PC_${dir} ${CMAKE_INSTALL_${dir}})
  else()
    set(QUILLON_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
foreach(lib waveprim elemfun)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/quillon-${lib}.pc.in ${CMAKE_BINARY_DIR}/install/quillon-${lib}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/install/quillon-${lib}.pc DESTINATION ${QUILLON_PKGCONFIG_DIR})
endforeach()

# The Debian package: everything above under /usr. Its dependencies are read off the shared objects by
# dpkg-shlibdeps (libc, libgcc, libstdc++ as the objects need them); the package declares its own shared objects
# (shlibs) and asks for an ldconfig run.
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR "Quillon")
set(CPACK_PACKAGE_CONTACT "Quillon developers <quillon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Quillon vector primitives: signal processing (Waveprim) and vector math (Elemfun) for x86-64")
set(CPACK_PACKAGE_VERSION ${QUILLON_LIB_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_GENERATOR DEB)
include(CPack)

# The install check: install into a temporary prefix, build and run the example host from there through pkg-config
# and find_package, read the SONAMEs and exported symbols, make the .deb. Not in the sanitizer build: its shared
# objects need the sanitizer runtimes loaded first, and they are not what gets installed.
if(QUILLON_TESTS AND NOT QUILLON_SANITIZE)
  add_test(NAME InstallAndLink
    COMMAND ${CMAKE_COMMAND} -E env CMAKE_COMMAND=${CMAKE_COMMAND} CPACK_COMMAND=${CMAKE_CPACK_COMMAND}
            ${CMAKE_SOURCE_DIR}/tools/check_install.sh --build ${CMAKE_BINARY_DIR} --cc ${CMAKE_C_COMPILER}
            --version ${QUILLON_LIB_VERSION} --libdir ${CMAKE_INSTALL_LIBDIR} --generator ${CMAKE_GENERATOR} --deb)
  set_tests_properties(InstallAndLink PROPERTIES TIMEOUT 300)
endif()

# Every program printed in the README and the guide (a ```c block; fragments are marked ```c fragment) is built as
# C99 and as C++17 with warnings as errors against a temporary install and run. Not in the sanitizer build, for the
# reason above. The two checks install from the same build tree, so they do not run at the same time.
if(QUILLON_TESTS AND NOT QUILLON_SANITIZE)
  add_test(NAME DocPrograms
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/check_doc_programs.py --build ${CMAKE_BINARY_DIR}
            --cc ${CMAKE_C_COMPILER} --cxx ${CMAKE_CXX_COMPILER} --cmake ${CMAKE_COMMAND} --libdir ${CMAKE_INSTALL_LIBDIR}
            ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/guide.md)
  set_tests_properties(InstallAndLink DocPrograms PROPERTIES RESOURCE_LOCK quillon_install)
endif()
