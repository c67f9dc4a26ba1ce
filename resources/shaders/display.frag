#version 410 core
// Draws the developed texture, or its false-colour exposure zones when u_false_color is 1.
in vec2 v_texcoord;

uniform sampler2D u_texture;
uniform int u_false_color;
uniform float u_gamma = 2.2;

out vec4 fragColor;

float displayToLinear(float v) {
    v = clamp(v, 0.0, 1.0);
    if (abs(u_gamma - 2.2) < 0.2) {
        return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
    }
    return pow(v, u_gamma);
}

float rec709(float x) {
    x = clamp(x, 0.0, 1.0);
    return x < 0.018 ? 4.5 * x : 1.099 * pow(x, 0.45) - 0.099;
}

vec3 falseColor(vec3 c) {
    vec3 ire = vec3(rec709(displayToLinear(c.r)), rec709(displayToLinear(c.g)),
                    rec709(displayToLinear(c.b)));
    float y = clamp(dot(ire, vec3(0.2126, 0.7152, 0.0722)), 0.0, 1.0);
    float peak = clamp(max(ire.r, max(ire.g, ire.b)), 0.0, 1.0);
    if (peak >= 0.99) return vec3(1.0, 0.0, 0.0);
    if (peak >= 0.97) return vec3(1.0, 1.0, 0.0);
    if (y < 0.025) return vec3(179.0, 0.0, 255.0) / 255.0;
    if (y < 0.04) return vec3(0.0, 0.0, 1.0);
    if (y >= 0.38 && y < 0.42) return vec3(0.0, 1.0, 0.0);
    if (y >= 0.52 && y < 0.56) return vec3(255.0, 179.0, 179.0) / 255.0;
    return vec3(clamp(dot(c, vec3(0.2126, 0.7152, 0.0722)), 0.0, 1.0));
}

void main() {
    vec4 texel = texture(u_texture, v_texcoord);
    vec3 rgb = u_false_color == 1 ? falseColor(texel.rgb) : texel.rgb;
    fragColor = vec4(rgb, texel.a);
}
