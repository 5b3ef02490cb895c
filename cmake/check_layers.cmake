# Fails when a source under src/ includes a header of a layer above its own. The layers, from
# the bottom: lib (knows nothing of schools), then orm and datasource (the model and the import
# sources), then core (start-up, settings, renderer, web front). An include may point down or
# sideways, never up.
#
#   cmake -DSOURCE_DIR=<repository> -P check_layers.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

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

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src
  ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.inc)
set(failures "")
foreach(source IN LISTS sources)
  layer_of(${source} own)
  file(STRINGS ${SOURCE_DIR}/src/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    layer_of(${target} theirs)
    if(theirs GREATER own)
      string(APPEND failures "  src/${source} includes \"${target}\"\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR
    "Includes that point up a layer (core -> orm/datasource -> lib):\n${failures}")
endif()
