#version 410 core
// Full-screen quad shared by every pass: position and texture coordinate, moved by u_transform.
// It also hands the ISP pass its per-frame values as flat outputs (passes that do not read them
// drop them when they link): a software rasteriser reads a flat input once per block of pixels,
// a uniform once per pixel.
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texcoord;

uniform mat4 u_transform;
uniform vec4 u_black_level;
uniform vec4 u_wb_gains;
uniform int u_bayer_pattern;
uniform float u_exposure_gain;
uniform float u_gamma;
uniform float u_white_level;
uniform float u_lightness;
uniform float u_contrast;
uniform float u_saturation;
uniform float u_ccm[9];

out vec2 v_texcoord;
flat out vec4 v_black_level;
flat out vec4 v_wb_gains;
flat out vec4 v_develop;   // exposure gain, gamma, white level, Bayer pattern
flat out vec3 v_look;      // lightness, contrast, saturation
flat out vec3 v_ccm_r;     // rows of the colour matrix, fixed point / 4096
flat out vec3 v_ccm_g;
flat out vec3 v_ccm_b;

void main() {
    v_texcoord = a_texcoord;
    v_black_level = u_black_level;
    v_wb_gains = u_wb_gains;
    v_develop = vec4(u_exposure_gain, u_gamma, u_white_level, float(u_bayer_pattern));
    v_look = vec3(u_lightness, u_contrast, u_saturation);
    v_ccm_r = vec3(u_ccm[0], u_ccm[1], u_ccm[2]);
    v_ccm_g = vec3(u_ccm[3], u_ccm[4], u_ccm[5]);
    v_ccm_b = vec3(u_ccm[6], u_ccm[7], u_ccm[8]);
    gl_Position = u_transform * vec4(a_position, 0.0, 1.0);
}
