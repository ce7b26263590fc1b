# `cpack -G DEB` in a Release build configured with -DCMAKE_INSTALL_PREFIX=/usr: one Debian
# package per install component, the layout of a C++ library in Debian.
#   libvelkor1     the shared library (component library)
#   libvelkor-dev  headers, the linker's link, the CMake package, velkor.pc (development)
#   velkor         the three programs, their manual pages, the examples and docs (programs)
# Files are libvelkor1_1.0.0_amd64.deb and so on.
#
# The runtime dependencies are read from the binaries by dpkg-shlibdeps: the library links LuaJIT
# and LuaSocket in statically and needs only the C and C++ runtimes; velkor-host adds cairo,
# fontconfig and tinyobjloader, Rovanta xxHash. velkor-host opens the library with the dynamic
# loader, which dpkg-shlibdeps cannot see, so that dependency is written here.
set(VELKOR_PACKAGE_MAINTAINER "Velkor maintainers <maintainers@users.noreply.c-seed-c2718277.example>"
    CACHE STRING "Maintainer field of the Debian packages")

set(VELKOR_RUNTIME_PACKAGE libvelkor${PROJECT_VERSION_MAJOR})

set(CPACK_PACKAGE_NAME velkor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velkor")
set(CPACK_PACKAGE_CONTACT "${VELKOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development programs)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE velkor)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELKOR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shlibs file: a program linked against libvelkor.so.1 needs this version or a later one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${VELKOR_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# dpkg runs ldconfig once for all the packages of a run that activate its trigger.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "soft-body vehicle physics library
libvelkor simulates vehicles as nodes joined by spring-damper beams,
stepped at 0.0005 s on worker threads, and builds and scripts them in an
embedded, sandboxed Lua runtime. A host loads the library, binds its three
exports and gives it a log sink, a file system and a game engine.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvelkor-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${VELKOR_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "soft-body vehicle physics library - development files
libvelkor simulates vehicles as nodes joined by spring-damper beams,
stepped at 0.0005 s on worker threads, and builds and scripts them in an
embedded, sandboxed Lua runtime.
.
This package holds what a host program is built with: the public headers
(C++11), the link to the library, the CMake package (find_package(Velkor)
gives Velkor::velkor and Velkor::headers) and the pkg-config file velkor.pc.")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME velkor)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${VELKOR_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")
# The debug pictures of velkor-host write their labels in this face; without it fontconfig picks
# another one.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "soft-body vehicle physics - reference host, UI sub-process and launcher
libvelkor simulates vehicles as nodes joined by spring-damper beams,
stepped at 0.0005 s on worker threads, and builds and scripts them in an
embedded, sandboxed Lua runtime.
.
This package holds velkor-host, the reference host that runs the library on
a data folder without a game and writes debug pictures and meshes, with
example scenes (a soft-body cart, a soft box, a folding flap, mechanisms);
Velkor.ui, the sub-process program of the game's HTML interface; Rovanta,
the game's launcher, which also lists installed files with their hashes.")

# Checks at cpack time that this build installs where the packages need it, and drops the
# ldconfig calls CMake's generator writes (see the two files).
set(CPACK_VELKOR_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_VELKOR_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/VelkorPackagePrefix.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/VelkorPackageScripts.cmake)

include(CPack)

# Each package's doc folder holds the copyright and the changelog; velkor's holds them with the
# README in every install, the libraries' folders exist only in their packages.
foreach(component IN ITEMS library development)
  string(TOUPPER ${component} upper)
  install(FILES ${VELKOR_PACKAGING_DIR}/copyright ${VELKOR_CHANGELOG_GZ}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
