
vec2 fxUV;
vec2 fxUV0;
uniform sampler2D revealField;
uniform sampler2D inertiaField;
uniform float fxInertiaPre;
// 1 where a key finds the subject in the picture (its cover is then the mask field's),
// 0 where the picture's alpha is the subject.
uniform float fxSubjectKeyed;
