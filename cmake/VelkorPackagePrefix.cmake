# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). The Debian packages install under
# /usr, but the folders inside the prefix were chosen when the build was configured: only a build
# configured for /usr has the multiarch library folder (lib/x86_64-linux-gnu) Debian wants. A
# package from another build would put the library where no multiarch system looks for it.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_VELKOR_INSTALL_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(FATAL_ERROR
    "the Debian packages are made from a build configured with "
    "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX}; this one installs into "
    "${CPACK_VELKOR_INSTALL_PREFIX} (library folder ${CPACK_VELKOR_LIBDIR})")
endif()
