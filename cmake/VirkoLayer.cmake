# virko_layer(TARGET FOLDER <name> SOURCES ... HEADERS ... DEPENDS ...)
#
# One static library per folder of src/. Its headers are included as
# "<folder>/<Header>.h" (or "<folder>/<subfolder>/<Header>.h"), and only the library itself and the targets that link
# it can find them: each layer gets an include folder of its own, holding one
# forwarding header per listed header. So a layer can reach only the layers it
# depends on, and a header that is not listed cannot be reached from outside.
function(virko_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "FOLDER" "SOURCES;HEADERS;DEPENDS")
  set(inc ${CMAKE_BINARY_DIR}/layers/${L_FOLDER})
  set(forwards)
  foreach(h IN LISTS L_HEADERS)
    set(fwd ${inc}/${L_FOLDER}/${h})
    file(CONFIGURE OUTPUT ${fwd} CONTENT "#include \"${CMAKE_CURRENT_SOURCE_DIR}/${h}\"\n" @ONLY)
    list(APPEND forwards ${fwd})
  endforeach()
  # A header taken off the list must not stay reachable through an old forwarder.
  file(GLOB_RECURSE stale ${inc}/${L_FOLDER}/*.h)
  foreach(f IN LISTS stale)
    if(NOT f IN_LIST forwards)
      file(REMOVE ${f})
    endif()
  endforeach()
  add_library(${target} STATIC ${L_SOURCES} ${L_HEADERS})
  # Position-independent, so that a shared module (the Python one) can link the layers.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PUBLIC ${inc})
  target_link_libraries(${target} PUBLIC ${L_DEPENDS})
endfunction()
