# SPDX-License-Identifier: GPL-3.0-or-later
# Fails the build when a source of a plain C++ library (the core, the sky)
# includes a Qt header.
# Called with -DSOURCES=<list separated by ;>.
foreach(src IN LISTS SOURCES)
  file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q|qt)")
  if(lines)
    message(FATAL_ERROR "${src} includes Qt, which a plain C++ library must not: ${lines}")
  endif()
endforeach()
