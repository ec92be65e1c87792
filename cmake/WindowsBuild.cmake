# Windows (MinGW-w64) side of the build: the plug-in DLL links GLEW statically and
# carries the C and C++ runtimes inside, so a host needs nothing but the DLL itself.
#
# NOX_WINDOWS_GLEW_ROOT names a GLEW tree built for MinGW (include/GL/glew.h and
# lib/libglew32.a), as scripts/windows.sh leaves it.
set(NOX_WINDOWS_GLEW_ROOT "" CACHE PATH "GLEW built for MinGW-w64 (include/ and lib/libglew32.a)")

find_path(NOX_GLEW_INCLUDE_DIR GL/glew.h
  HINTS "${NOX_WINDOWS_GLEW_ROOT}/include" NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_library(NOX_GLEW_LIBRARY NAMES libglew32.a glew32
  HINTS "${NOX_WINDOWS_GLEW_ROOT}/lib" NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# opengl32.dll exports OpenGL 1.1 and the wgl functions; everything newer is loaded by
# GLEW through wglGetProcAddress once a context is current.
add_library(OpenGL::OpenGL INTERFACE IMPORTED)
set_target_properties(OpenGL::OpenGL PROPERTIES INTERFACE_LINK_LIBRARIES opengl32)

add_library(GLEW::GLEW STATIC IMPORTED)
set_target_properties(GLEW::GLEW PROPERTIES
  IMPORTED_LOCATION "${NOX_GLEW_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${NOX_GLEW_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS GLEW_STATIC
  INTERFACE_LINK_LIBRARIES OpenGL::OpenGL)

# windows.h otherwise defines min and max as macros, which breaks std::min and std::max.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)

# No libgcc_s, libstdc++ or libwinpthread DLL beside the plug-in: hosts load it from
# their own plug-in folders, where such DLLs would not be found.
add_link_options(-static-libgcc -static-libstdc++ -static)

# The loadable DLL: exactly the two entry points marked __declspec(dllexport) leave it,
# nothing is exported automatically.
function(nox_windows_module target)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll")
  target_link_options(${target} PRIVATE -Wl,--exclude-all-symbols)
  # The static runtimes bring their own debug sections; a release plug-in ships without.
  target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
endfunction()
