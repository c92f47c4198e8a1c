# Compiles web/ (the pages) and icons/ into one GResource bundle, served to
# the web views from memory. The list of files is read at configure time;
# CONFIGURE_DEPENDS makes a new or removed file re-run the configuration.
function(vantle_embedded_resources target)
  set(web_dir ${CMAKE_SOURCE_DIR}/web)
  set(icon_dir ${CMAKE_SOURCE_DIR}/icons)
  file(GLOB_RECURSE web_files CONFIGURE_DEPENDS RELATIVE ${web_dir} ${web_dir}/*)
  # Tests and notes of the pages stay out of the program.
  list(FILTER web_files EXCLUDE REGEX "(^|/)(node_modules|tests?)/|\\.test\\.m?js$|\\.md$|(^|/)\\.|package(-lock)?\\.json$")
  list(SORT web_files)

  set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n")
  string(APPEND xml "  <gresource prefix=\"/app/web\">\n")
  set(inputs "")
  foreach(file IN LISTS web_files)
    string(APPEND xml "    <file>${file}</file>\n")
    list(APPEND inputs ${web_dir}/${file})
  endforeach()
  string(APPEND xml "  </gresource>\n  <gresource prefix=\"/app/icons\">\n")
  if(EXISTS ${icon_dir}/vantle.png)
    string(APPEND xml "    <file>vantle.png</file>\n")
    list(APPEND inputs ${icon_dir}/vantle.png)
  endif()
  string(APPEND xml "  </gresource>\n</gresources>\n")

  set(xml_file ${CMAKE_BINARY_DIR}/generated/vantle.gresource.xml)
  set(source_file ${CMAKE_BINARY_DIR}/generated/vantle_resources.c)
  file(CONFIGURE OUTPUT ${xml_file} CONTENT "${xml}")

  find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
  add_custom_command(
    OUTPUT ${source_file}
    COMMAND ${GLIB_COMPILE_RESOURCES} --target=${source_file} --generate-source
            --c-name vantle --sourcedir=${web_dir} --sourcedir=${icon_dir} ${xml_file}
    DEPENDS ${xml_file} ${inputs}
    COMMENT "Embedding web pages and icons"
    VERBATIM)
  # Generated C: compiled as C so the accessor keeps its unmangled name.
  # An object library: the bundle registers itself from a constructor, so no
  # symbol of it is referenced and a static archive member would be dropped.
  add_library(${target} OBJECT ${source_file})
  set_source_files_properties(${source_file} PROPERTIES LANGUAGE C COMPILE_OPTIONS "-w")
  target_link_libraries(${target} PRIVATE PkgConfig::GIO)
endfunction()
