# Runs Doxygen over qorv.h (any warning fails) and checks that the reference
# has a documented entry, on a family's page, for every public function and
# data object the header declares and for every public name the library
# exports (cs_*, CSINT and the data objects); that the tab the front page
# (doc/reference.md) points to is one of the HTML pages' tabs, that the
# pages have a search box, and that no page names the build or source tree.
cmake_policy(SET CMP0057 NEW)
if(NOT DOXYGEN)
  message(STATUS "skipped: doxygen is not installed")
  return()
endif()
# Pages of an earlier run would linger otherwise.
get_filename_component(docDir ${XML} DIRECTORY)
file(REMOVE_RECURSE ${XML} ${docDir}/html)
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE rc ERROR_VARIABLE warnings)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "doxygen failed:\n${warnings}")
endif()

# Names the header declares for hosts.
file(STRINGS ${HEADER} decls REGEX "^QORV_API ")
set(wanted)
foreach(decl ${decls})
  if(decl MATCHES "([A-Za-z_][A-Za-z0-9_]*)\\(")
    list(APPEND wanted ${CMAKE_MATCH_1})
  elseif(decl MATCHES "([A-Za-z_][A-Za-z0-9_]*)[^A-Za-z0-9_]*$")
    list(APPEND wanted ${CMAKE_MATCH_1})
  endif()
endforeach()

# Public names the library exports must be declared too.
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] (cs_[A-Za-z0-9_]+|CSINT|errExt[A-Za-z]+|Strings)(@|\n)" exported "${out}")
foreach(entry ${exported})
  string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] ([A-Za-z0-9_]+).*" "\\1" name "${entry}")
  if(NOT name IN_LIST wanted)
    message(FATAL_ERROR "${name} is exported but not declared in qorv.h")
  endif()
endforeach()

# Documented members of the family pages (group__*.xml).
file(GLOB pages ${XML}/group__*.xml)
set(documented)
foreach(page ${pages})
  file(READ ${page} xml)
  # List separators, and brackets (which would hide them), out of the text.
  string(REGEX REPLACE "[];[]" "," xml "${xml}")
  string(REPLACE "<memberdef " ";<memberdef " xml "${xml}")
  foreach(member ${xml})
    if(member MATCHES "^<memberdef .*<name>([A-Za-z0-9_]+)</name>.*<briefdescription>[ \n]*<para>")
      list(APPEND documented ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
list(LENGTH pages nbPages)

set(missing)
foreach(name ${wanted})
  if(NOT name IN_LIST documented)
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "no documented entry in the API reference for: ${missing}")
endif()

# The HTML pages. Tab names differ between Doxygen versions ("Modules",
# later "Topics"): the front page must name one these pages have.
set(html ${docDir}/html)
get_filename_component(buildDir ${docDir} DIRECTORY)
get_filename_component(sourceDir ${HEADER} DIRECTORY)
get_filename_component(sourceDir ${sourceDir} DIRECTORY)
file(READ ${sourceDir}/doc/reference.md front)
string(REGEX MATCHALL "\\(see \\*\\*[^*]+\\*\\*\\)" pointers "${front}")
if(NOT pointers)
  message(FATAL_ERROR "doc/reference.md points to no tab (\"(see **Tab**)\")")
endif()
file(READ ${html}/menudata.js menu)
# The top-level tabs: the submenus (innermost first) out of the menu.
set(previous)
while(NOT menu STREQUAL previous)
  set(previous "${menu}")
  string(REGEX REPLACE ",children:\\[[^][]*\\]" "" menu "${menu}")
endwhile()
string(REGEX MATCHALL "{text:\"[^\"]+\"" tabs "${menu}")
string(REGEX REPLACE "{text:\"([^\"]+)\"" "\\1" tabs "${tabs}")
foreach(pointer ${pointers})
  string(REGEX REPLACE "^\\(see \\*\\*(.*)\\*\\*\\)$" "\\1" tab "${pointer}")
  if(NOT tab IN_LIST tabs)
    message(FATAL_ERROR "doc/reference.md points to the tab '${tab}'; the pages' tabs are: ${tabs}")
  endif()
endforeach()

file(READ ${html}/index.html index)
if(NOT EXISTS ${html}/search/searchdata.js OR NOT index MATCHES "SearchBox\\(")
  message(FATAL_ERROR "the API reference has no search box (SEARCHENGINE in doc/Doxyfile.in)")
endif()

file(GLOB_RECURSE pageFiles ${html}/*.html ${html}/*.js)
foreach(page ${pageFiles})
  file(READ ${page} text)
  foreach(tree ${buildDir} ${sourceDir})
    # Doxygen also spells a path with '_' for '/' in anchors of Markdown pages.
    string(REPLACE "/" "_" mangled "${tree}")
    foreach(spelling "${tree}" "${mangled}")
      string(FIND "${text}" "${spelling}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${page} names ${tree}")
      endif()
    endforeach()
  endforeach()
endforeach()

list(LENGTH wanted count)
message(STATUS "${count} public names documented on ${nbPages} family pages; front page, search box and paths checked")
