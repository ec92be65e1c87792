// How much of a pixel the subject covers where a key finds it: the mask field's r, the
// mask every body feature reads, with its edge drawn about as sharp as the picture's
// (a fifth of the field's own transition). Where the subject is given as alpha, the
// picture's alpha is the cover instead.
float fxSubjectCover(float mask) { return smoothstep(0.4, 0.6, mask); }
