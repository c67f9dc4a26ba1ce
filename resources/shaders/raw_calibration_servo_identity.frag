#version 410 core
// Copies every RAW sample unchanged: qualifies the integer pass chain of the servo pass.

in vec2 v_texcoord;

uniform usampler2D u_raw_image;

layout(location = 0) out uint fragValue;

void main() {
    fragValue = texelFetch(u_raw_image, ivec2(gl_FragCoord.xy), 0).r;
}
