# SPDX-License-Identifier: GPL-3.0-or-later
# kt90_without_qt(target sources...): the target's sources are checked for a
# Qt include before it is compiled (check_no_qt.cmake), and a Qt library
# linked into it fails the configuration.
function(kt90_without_qt target)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE paths)
  add_custom_target(${target}_no_qt
    COMMAND ${CMAKE_COMMAND} "-DSOURCES=${paths}" -P ${PROJECT_SOURCE_DIR}/cmake/check_no_qt.cmake
    COMMENT "Checking that ${target} includes no Qt header"
    VERBATIM)
  add_dependencies(${target} ${target}_no_qt)
  # (A deferred call's arguments are read when it runs: the name goes in now.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _kt90_check_no_qt_links [[${target}]])")
endfunction()

# A Qt target linked in would bring Qt include paths with it.
function(_kt90_check_no_qt_links target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(libs AND libs MATCHES "Qt")
    message(FATAL_ERROR "${target} links Qt (${libs}); it must stay plain C++")
  endif()
endfunction()
