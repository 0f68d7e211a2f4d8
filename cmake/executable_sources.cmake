# Adds `source` to every executable target of `dir` and the folders below it,
# once the whole project has been read: the sanitizer builds compile their
# run-time defaults into each program this way.
function(tv_add_to_executables dir source)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${source})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tv_add_to_executables(${sub} ${source})
  endforeach()
endfunction()
