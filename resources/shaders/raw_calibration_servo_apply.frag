#version 410 core
// Applies a frame's RAW calibration sidecar to one Bayer sample (GRBG channels: 0 G1, 1 R, 2 B,
// 3 G2): quadratic fixed-pattern-noise correction per column and half-field, the half-field servo
// rows, white clipping, then the shared TPDF dither and rounding half to even.

in vec2 v_texcoord;

uniform usampler2D u_raw_image;         // GL_R16UI samples
uniform sampler2D u_correction_rows;    // (width / 2) x 1: (G1/G2, R/B) per column pair
uniform sampler2D u_fpn_coefficients;   // width x 24: row 8 k + 4 f + c holds coefficient k
uniform vec4 u_fpn_mu;                  // per channel
uniform int u_fpn_enabled;
uniform sampler2D u_dither;             // (width / 2) x (height / 2), one value per 2x2 cell
uniform float u_white_level;
uniform float u_saturation_protect;
uniform int u_servo_enabled;
uniform ivec4 u_first_corrected_channel_row;

layout(location = 0) out uint fragValue;

void main() {
    ivec2 size = textureSize(u_raw_image, 0);
    ivec2 p = ivec2(gl_FragCoord.xy);
    float v = float(texelFetch(u_raw_image, p, 0).r);
    int c = (p.x & 1) + 2 * (p.y & 1);
    int r = p.y / 2;
    int halfRows = size.y / 4;
    int f = r < halfRows ? 0 : 1;
    float white = u_white_level;

    float value = v;
    if (u_fpn_enabled != 0) {
        float c0 = texelFetch(u_fpn_coefficients, ivec2(p.x, 4 * f + c), 0).r;
        float c1 = texelFetch(u_fpn_coefficients, ivec2(p.x, 8 + 4 * f + c), 0).r;
        float c2 = texelFetch(u_fpn_coefficients, ivec2(p.x, 16 + 4 * f + c), 0).r;
        float mu = u_fpn_mu[c];
        float x = v - (c0 + mu);
        value = mu + ((c1 + 1.0) + c2 * x) * x;
    }
    if (v >= white) value = white;

    int first = u_first_corrected_channel_row[c];
    bool servoRow = (c >= 2 && r == first) || (r >= halfRows && r >= first);
    if (u_servo_enabled != 0 && servoRow && value < u_saturation_protect) {
        vec2 rows = texelFetch(u_correction_rows, ivec2(p.x / 2, 0), 0).rg;
        float correction = (c == 0 || c == 3) ? rows.x : rows.y;
        // G1 and R (even rows) are lowered, B and G2 (odd rows) raised.
        float s = c < 2 ? 1.0 : -1.0;
        value = clamp(value - s * correction, 0.0, white);
    }

    float whiteCode = floor(white);
    if (v >= white) {
        fragValue = uint(whiteCode);
        return;
    }
    float dithered = value + texelFetch(u_dither, p / 2, 0).r;
    fragValue = uint(clamp(roundEven(dithered), 0.0, whiteCode));
}
