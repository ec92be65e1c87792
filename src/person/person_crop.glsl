// Shared by the crop, follow and mask passes (composed after the version line). The
// crop is a square of the source picture held in one RGBA32F texel: (centre x, centre y,
// side) in source pixels, GL's way up (y from the bottom row), and in .w the search
// state: >= 0 while a person is followed, -1 - k while candidate k is being looked at.
uniform sampler2D uCropState;
uniform vec2 uSourceSize;  // the source picture's size in pixels

vec4 CropState() { return texelFetch(uCropState, ivec2(0, 0), 0); }

// The crop's lower-left corner and side, in source pixels.
vec3 CropSquare(vec4 state) { return vec3(state.xy - 0.5 * state.z, state.z); }
