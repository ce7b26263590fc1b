# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS).
#
# CMake's DEB generator gives a package with a library below /usr/lib a postinst and a postrm
# that call ldconfig. Debian runs ldconfig through dpkg's trigger instead, which libvelkor1
# activates (packaging/triggers), once per dpkg run however many libraries it installs; a
# maintainer script calling it as well is an error there. Where the two scripts are exactly the
# generator's, they are dropped and the package is built again from its unpacked tree; a script
# that does anything else is left alone.
find_program(VELKOR_DPKG_DEB dpkg-deb REQUIRED)

# The generator's scripts: `ldconfig` under one test of the script's first argument.
set(ldconfig_script "^#!/bin/sh\n+set -e\n+if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then\n\tldconfig\nfi\n*$")

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(name "${deb}" NAME_WE)
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/velkor-unpacked/${name}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  execute_process(COMMAND "${VELKOR_DPKG_DEB}" --raw-extract "${deb}" "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb could not unpack ${deb}")
  endif()

  set(dropped FALSE)
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(EXISTS "${path}")
      file(READ "${path}" text)
      if(text MATCHES "${ldconfig_script}")
        file(REMOVE "${path}")
        set(dropped TRUE)
      endif()
    endif()
  endforeach()

  if(dropped)
    execute_process(COMMAND "${VELKOR_DPKG_DEB}" --root-owner-group --build "${tree}" "${deb}"
                    OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-deb could not build ${deb} again")
    endif()
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
