# Fails when a source under src/ includes a header of a layer above its own. The layers, from
# the bottom: lib (knows nothing of schools), then orm and datasource (the model and the import
# sources), then core (start-up, settings, renderer, web front). An include may point down or
# sideways, never up.
#
# Project headers are named from src/ in double quotes ("orm/db.h"). A relative name
# ("../../orm/db.h", or "db.h" beside the file) is resolved against the including file's folder
# and judged by where it lands. Two forms are refused outright, whatever they point at: a project
# header in angle brackets (<orm/db.h>), which hides it among the system's, and a name starting
# with "src/", which only compiles where the whole tree is on the include path.
#
#   cmake -DSOURCE_DIR=<repository> -P check_layers.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(project_folders "lib|orm|datasource|core|src")

# The layer a path under src/ belongs to, as a number: higher sees lower.
function(layer_of path out)
  if(path MATCHES "^lib/")
    set(${out} 0 PARENT_SCOPE)
  elseif(path MATCHES "^(orm|datasource)/")
    set(${out} 1 PARENT_SCOPE)
  elseif(path MATCHES "^core/")
    set(${out} 2 PARENT_SCOPE)
  else()
    set(${out} -1 PARENT_SCOPE)
  endif()
endfunction()

# The path under src/ that the quoted include `name` of the file `source` (itself under src/)
# names: resolved against the file's folder when it is relative or found there.
function(resolve source name out)
  get_filename_component(folder ${SOURCE_DIR}/src/${source} DIRECTORY)
  if(name MATCHES "^\\.\\.?/" OR EXISTS ${folder}/${name})
    get_filename_component(absolute ${folder}/${name} ABSOLUTE)
    file(RELATIVE_PATH name ${SOURCE_DIR}/src ${absolute})
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src
  ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.inc)
set(failures "")
foreach(source IN LISTS sources)
  layer_of(${source} own)
  file(STRINGS ${SOURCE_DIR}/src/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*" "\\1\\2" named "${line}")
    string(SUBSTRING "${named}" 0 1 quote)
    string(SUBSTRING "${named}" 1 -1 name)
    if(quote STREQUAL "<")
      if(name MATCHES "^(${project_folders})/")
        string(APPEND failures "  src/${source} includes <${name}>: a project header in angle brackets\n")
      endif()
      continue()
    endif()
    if(name MATCHES "^src/")
      string(APPEND failures "  src/${source} includes \"${name}\": name it from src/, without \"src/\"\n")
      continue()
    endif()
    resolve(${source} ${name} target)
    layer_of(${target} theirs)
    if(theirs GREATER own)
      string(APPEND failures "  src/${source} includes \"${name}\" (${target}), a layer above\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR
    "Includes that point up a layer (core -> orm/datasource -> lib) or name a project header in a refused form:\n${failures}")
endif()
