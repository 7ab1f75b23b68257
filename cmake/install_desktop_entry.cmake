# Installs the menu entry with Exec naming the installed program by its absolute path, so that the
# entry starts this tree's program whatever PATH holds. Run at install time, when the prefix is
# known: install(SCRIPT) with PARLOWEN_DESKTOP_IN (the template) and PARLOWEN_BINDIR set before it.

set(program "${CMAKE_INSTALL_PREFIX}/${PARLOWEN_BINDIR}/parlowen")
if(program MATCHES "[\n\r]")
    message(FATAL_ERROR "A menu entry cannot name a program whose path holds a line break: ${program}")
endif()
# The entry's quoting: % is doubled; a path with a reserved character goes in double quotes, inside
# which ", `, $ and \ take a backslash; then the file's own string escape doubles every backslash.
string(REPLACE "%" "%%" exec "${program}")
if(exec MATCHES "[ \t\"'\\\\<>~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" PARLOWEN_DESKTOP_EXEC "${exec}")

set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/parlowen.desktop")
message(STATUS "Installing: ${destination}")
configure_file("${PARLOWEN_DESKTOP_IN}" "${destination}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}")
