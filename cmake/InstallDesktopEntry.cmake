# Run by the install script (see Install.cmake): writes the launcher entry
# with Exec set to the installed program and installs it. Reads
# VANTLE_ENTRY_TEMPLATE, VANTLE_ENTRY_SCRATCH, VANTLE_ENTRY_BINDIR and
# VANTLE_ENTRY_DATADIR, and the install script's CMAKE_INSTALL_PREFIX.

function(vantle_install_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# One Exec argument as the Desktop Entry format wants it: quoted when it
# holds anything beyond plain path characters (with ", `, $ and \ escaped
# inside the quotes), "%" doubled, then every backslash doubled once more as
# the escaping of a string value.
function(vantle_exec_argument out argument)
  set(value "${argument}")
  if(value MATCHES "[^A-Za-z0-9_./+,@:=-]")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "`" "\\`" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    set(value "\"${value}\"")
  endif()
  string(REPLACE "%" "%%" value "${value}")
  string(REPLACE "\\" "\\\\" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

vantle_install_path(program_dir "${VANTLE_ENTRY_BINDIR}")
vantle_install_path(data_dir "${VANTLE_ENTRY_DATADIR}")
set(program "${program_dir}/vantle")
string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127
       control_characters)
if(program MATCHES "[${control_characters}]")
  message(FATAL_ERROR "The install prefix holds a control character; no desktop entry can start ${program}")
endif()
vantle_exec_argument(VANTLE_EXEC "${program}")

# A private folder per run: an install and a packaging run may overlap.
string(RANDOM LENGTH 12 run_id)
set(scratch "${VANTLE_ENTRY_SCRATCH}/desktop-entry-${run_id}")
configure_file("${VANTLE_ENTRY_TEMPLATE}" "${scratch}/app.vantle.desktop" @ONLY)
file(INSTALL "${scratch}/app.vantle.desktop" DESTINATION "${data_dir}/applications")
file(REMOVE_RECURSE "${scratch}")
