# Embeds every .glsl file below a folder as glsl::<path_with_underscores>, e.g.
# src/pipeline/mask.frag.glsl becomes glsl::pipeline_mask_frag. Sources and the
# declaring header "EmbeddedGlsl.h" land in the build tree. An optional third argument
# puts the sources in another folder (for a second, differently instrumented library)
# and leaves the header to the first call.
function(nox_embed_glsl out_sources root)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${root}/*.glsl")
  list(SORT files)
  set(gen_dir "${CMAKE_BINARY_DIR}/generated")
  set(src_dir "${gen_dir}/glsl")
  if(ARGC GREATER 2)
    set(src_dir "${ARGV2}")
  endif()
  set(header "// Generated: every embedded GLSL text of the plug-in.\n#pragma once\nnamespace glsl {\n")
  set(sources "")
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel "${root}" "${f}")
    string(REGEX REPLACE "\\.glsl$" "" sym "${rel}")
    string(REGEX REPLACE "[/.\\-]" "_" sym "${sym}")
    set(out "${src_dir}/${sym}.cpp")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -DINPUT=${f} -DOUTPUT=${out} -DSYMBOL=${sym}
              -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
      DEPENDS "${f}" "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
      COMMENT "Embedding ${rel}" VERBATIM)
    list(APPEND sources "${out}")
    string(APPEND header "extern const char ${sym}[];\n")
  endforeach()
  string(APPEND header "}  // namespace glsl\n")
  if(ARGC LESS 3)
    file(CONFIGURE OUTPUT "${gen_dir}/EmbeddedGlsl.h" CONTENT "${header}")
  endif()
  set(${out_sources} "${sources}" PARENT_SCOPE)
endfunction()
