# The person model's weights are embedded into the plug-in, which stays one file. The
# file comes from scripts/setup.sh (npm package @mediapipe/pose, Apache-2.0) and lives
# in a cache outside the sources; NOX_PERSON_MODEL names another copy.
set(NOX_PERSON_MODEL_SHA256 f17bfbecadb61c3be1baa8b8d851cc6619c870a87167b32848ad20db306b9d61)
if(DEFINED ENV{NOX_MODEL_CACHE})
  set(nox_model_cache "$ENV{NOX_MODEL_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(nox_model_cache "$ENV{XDG_CACHE_HOME}/nox-tessel")
else()
  set(nox_model_cache "$ENV{HOME}/.cache/nox-tessel")
endif()
set(NOX_PERSON_MODEL "${nox_model_cache}/pose_landmark_lite.tflite" CACHE FILEPATH
  "The person model (pose_landmark_lite.tflite) embedded into the plug-in")

if(NOT EXISTS "${NOX_PERSON_MODEL}")
  message(FATAL_ERROR "The person model ${NOX_PERSON_MODEL} is missing: run bash scripts/setup.sh")
endif()
file(SHA256 "${NOX_PERSON_MODEL}" nox_model_sum)
if(NOT nox_model_sum STREQUAL NOX_PERSON_MODEL_SHA256)
  message(FATAL_ERROR "The person model ${NOX_PERSON_MODEL} has the wrong sha256: run bash scripts/setup.sh")
endif()

# The assembler includes the bytes (.incbin) so no 20 MB initialiser is generated; the
# sum in the definitions makes a changed model a changed object for ccache too.
# Source properties hold in the folder that sets them: a folder that compiles the
# plug-in's sources again (the fuzzer's) calls nox_person_model_source() too.
set(nox_model_source "${PROJECT_SOURCE_DIR}/src/person/PersonModelBytes.cpp")
function(nox_person_model_source)
  set_property(SOURCE "${nox_model_source}" APPEND PROPERTY COMPILE_DEFINITIONS
    "NOX_PERSON_MODEL_PATH=\"${NOX_PERSON_MODEL}\"" "NOX_PERSON_MODEL_SHA256=\"${NOX_PERSON_MODEL_SHA256}\"")
  set_property(SOURCE "${nox_model_source}" APPEND PROPERTY OBJECT_DEPENDS "${NOX_PERSON_MODEL}")
endfunction()
nox_person_model_source()
