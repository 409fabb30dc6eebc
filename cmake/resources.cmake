# hu_resources(TARGET SCRIPT): compiles a module's resource script (format in
# tools/rc/script.h) with hu-rc into a source linked into TARGET, which
# registers the module's resources when it is loaded.
function(hu_resources target script)
  if(NOT TARGET ${target})
    return()
  endif()
  get_filename_component(abs ${script} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND hu-rc ${abs} ${out} ${out}.d
    DEPENDS hu-rc ${abs}
    DEPFILE ${out}.d
    COMMENT "Resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
