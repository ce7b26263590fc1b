# What `cmake --install` puts under the prefix, in three components (one Debian package each,
# cmake/VelkorPackage.cmake):
#   library      the shared library with its SONAME, nothing else
#   development  the public headers, the link the linker reads, and the files another project
#                finds the library by (a CMake package and velkor.pc)
#   programs     the three programs with their manual pages, the example scenes, the README,
#                docs/ and the copyright and changelog
# Test and benchmark targets are not installed.
#
# Every installed path is relative to the prefix, so an installed tree can be moved as a whole
# (`cmake --install --prefix`, a package's own prefix, or a copied folder) and still be found.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  message(FATAL_ERROR "CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_BINDIR must be relative to the prefix, "
                      "so the installed tree can be moved")
endif()

# The soname carries the major version: an engine interface that changes its slots is a new one.
set_target_properties(velkor PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                                        EXPORT_NAME velkor)

# The public header alone, for a host that loads the library with the dynamic loader and only
# needs its types; Velkor::velkor adds the library to link.
add_library(velkor_headers INTERFACE)
set_target_properties(velkor_headers PROPERTIES EXPORT_NAME headers)
target_include_directories(velkor_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(velkor_headers INTERFACE cxx_std_11)
target_link_libraries(velkor PUBLIC velkor_headers)

install(TARGETS velkor velkor_headers EXPORT VelkorTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/velkor/velkor.h ${PROJECT_SOURCE_DIR}/include/velkor/host.h
              ${PROJECT_SOURCE_DIR}/include/velkor/types.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velkor COMPONENT development)

# The host looks for the library beside itself, then through the loader's path; installed, the
# library sits in the library folder next to the program folder. The build's program carries the
# same path (it finds the build's library beside itself first): a build path padded for a later
# rewrite would be empty entries, which the loader reads as the working directory.
file(RELATIVE_PATH VELKOR_BIN_TO_LIB "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
set_target_properties(velkor-host PROPERTIES INSTALL_RPATH "$ORIGIN/${VELKOR_BIN_TO_LIB}" BUILD_WITH_INSTALL_RPATH ON)
# The host opens the library by its SONAME, the name the runtime package holds; the bare
# libvelkor.so is the linker's link and comes only with the development files.
target_compile_definitions(velkor-host PRIVATE VELKOR_LIBRARY_NAME="$<TARGET_SONAME_FILE_NAME:velkor>")
install(TARGETS velkor-host velkor_ui rovanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velkor/examples
        COMPONENT programs)
set(VELKOR_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/velkor)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${VELKOR_DOC_DIR} COMPONENT programs)
# The README links to docs/: the pages go beside it, so the links hold in the installed tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${VELKOR_DOC_DIR}/docs COMPONENT programs)

# Manual pages and the changelog are installed compressed, as `gzip -9n` leaves them: the
# strongest compression and no name or time in the header, so the same text gives the same
# bytes on every build.
find_program(VELKOR_GZIP gzip REQUIRED)
set(VELKOR_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VELKOR_COMPRESSED_DIR ${PROJECT_BINARY_DIR}/package/compressed)
# velkor_compressed(<source> <name> <var>): <source> as <name>.gz in the build, its path in <var>.
function(velkor_compressed source name var)
  set(copy "${VELKOR_COMPRESSED_DIR}/${name}")
  add_custom_command(OUTPUT "${copy}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${copy}"
    COMMAND "${VELKOR_GZIP}" -9nf "${copy}"
    DEPENDS "${source}" VERBATIM)
  set(${var} "${copy}.gz" PARENT_SCOPE)
endfunction()

set(VELKOR_MAN_PAGES)
foreach(program velkor-host Velkor.ui Rovanta)
  velkor_compressed(${VELKOR_PACKAGING_DIR}/man/${program}.1 ${program}.1 page)
  list(APPEND VELKOR_MAN_PAGES ${page})
endforeach()
install(FILES ${VELKOR_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
velkor_compressed(${VELKOR_PACKAGING_DIR}/changelog changelog VELKOR_CHANGELOG_GZ)
install(FILES ${VELKOR_PACKAGING_DIR}/copyright ${VELKOR_CHANGELOG_GZ} DESTINATION ${VELKOR_DOC_DIR}
        COMPONENT programs)
add_custom_target(velkor_compressed_docs ALL DEPENDS ${VELKOR_MAN_PAGES} ${VELKOR_CHANGELOG_GZ})

# find_package(Velkor): Velkor::velkor and Velkor::headers.
set(VELKOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velkor)
install(EXPORT VelkorTargets NAMESPACE Velkor:: DESTINATION ${VELKOR_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VelkorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/VelkorConfig.cmake INSTALL_DESTINATION ${VELKOR_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VelkorConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/VelkorConfig.cmake
              ${PROJECT_BINARY_DIR}/package/VelkorConfigVersion.cmake
        DESTINATION ${VELKOR_CMAKE_DIR} COMPONENT development)

# velkor.pc names its prefix from where it lies (${pcfiledir}), not from where it was installed;
# under /usr it names /usr itself. The system prefix is never moved, and pkg-config leaves out the
# system's own folders (and puts a sysroot in front) only where they are named plainly.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(VELKOR_PC_PREFIX /usr)
else()
  file(RELATIVE_PATH VELKOR_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" VELKOR_PC_TO_PREFIX "${VELKOR_PC_TO_PREFIX}")
  set(VELKOR_PC_PREFIX "\${pcfiledir}/${VELKOR_PC_TO_PREFIX}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/velkor.pc.in ${PROJECT_BINARY_DIR}/package/velkor.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/velkor.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
