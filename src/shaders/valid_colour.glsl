// Valid premultiplied colour (0 <= rgb <= a <= 1, finite), from anything. Last word on
// every effect's output, on the framework's own blends after it, and on what the
// passes that hand colour to the host leave there: hosts show rgb above alpha as bright
// fringes and propagate NaN into their own compositing. It is also the first word on
// the host's picture: a host with a float pipeline may hand over NaN, infinities,
// values far outside [0, 1] and colour above its alpha, and every pass that reads that
// picture reads it through this, so none of it reaches a field, a pass's history or the
// frame buffer. Valid colour passes unchanged, bit for bit. A texel with a NaN or an
// infinity in any channel says nothing about its others: it becomes transparent black.
// Composed before the text that uses it.
vec4 safePM(vec4 c)
{
    if (any(isnan(c)) || any(isinf(c))) return vec4(0.0);
    c = clamp(c, 0.0, 1.0);
    return vec4(min(c.rgb, vec3(c.a)), c.a);
}
