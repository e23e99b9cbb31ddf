# Run by cmake --install: the manual pages with @INSTALL_PREFIX@ replaced by the prefix of this
# install (not DESTDIR, which only stages it), escaped for troff, into PREFIX/share/man/man1.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
# A backslash is troff's escape; an unescaped hyphen may print as another dash, which a shell
# would not take; a double quote would end a quoted macro argument.
string(REPLACE "\\" "\\e" INSTALL_PREFIX "${prefix}")
string(REPLACE "-" "\\-" INSTALL_PREFIX "${INSTALL_PREFIX}")
string(REPLACE "\"" "\\(dq" INSTALL_PREFIX "${INSTALL_PREFIX}")
set(pages "")
foreach(page dsklog.1 dskutil.1)
  configure_file("${MAN_PAGES_SOURCE}/${page}" "${MAN_PAGES_CONFIGURED}/${page}" @ONLY)
  list(APPEND pages "${MAN_PAGES_CONFIGURED}/${page}")
endforeach()
file(INSTALL ${pages} DESTINATION "${CMAKE_INSTALL_PREFIX}/share/man/man1")
