# Outside libraries, found at configure time. A missing one stops the
# configure with the Debian package that brings it (scripts/deps.sh installs
# them all), instead of an error deep in the build.
find_package(PkgConfig REQUIRED)

# glassmag_require(<prefix> <debian package> <pkg-config modules...>): an
# imported target PkgConfig::<prefix>.
function(glassmag_require prefix package)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${ARGN})
  if(NOT ${prefix}_FOUND)
    message(FATAL_ERROR "glassmag needs ${ARGN} to build: install it with\n"
                        "  sudo apt-get install ${package}\n"
                        "(scripts/deps.sh run installs everything the build needs)")
  endif()
endfunction()

# glassmag_require_config(<package> <debian package>): a CMake config package.
macro(glassmag_require_config name package)
  find_package(${name} CONFIG QUIET)
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "glassmag needs ${name} to build: install it with\n"
                        "  sudo apt-get install ${package}\n"
                        "(scripts/deps.sh run installs everything the build needs)")
  endif()
endmacro()
