#version 410 core
// Bad-pixel pass 3: a sample whose residual exceeds (threshold / 5 + 1) times the mean absolute
// residual of the other 24 positions of its 5 x 5 box is replaced by the rounded-up mean of the
// most similar same-colour pair around it (horizontal, vertical, diagonal, anti-diagonal; the
// earlier pair wins a tie). Four pixels of border are never changed.

in vec2 v_texcoord;

uniform usampler2D u_raw_image;             // GL_R16UI Bayer samples
uniform isampler2D u_residual_image;        // GL_R32I signed residuals
uniform usampler2D u_horizontal_sum_image;  // GL_R32UI five-wide sums of |residual|
uniform int u_threshold;                    // 20 .. 200
uniform int u_detect_hot;
uniform int u_detect_dead;

layout(location = 0) out uint fragValue;

uint raw(ivec2 p) { return texelFetch(u_raw_image, p, 0).r; }

void main() {
    ivec2 size = textureSize(u_raw_image, 0);
    ivec2 p = ivec2(gl_FragCoord.xy);
    uint value = raw(p);
    fragValue = value;
    if (p.x < 4 || p.y < 4 || p.x >= size.x - 4 || p.y >= size.y - 4) return;
    int r = texelFetch(u_residual_image, p, 0).r;
    bool candidate = (r > 0 && u_detect_hot != 0) || (r < 0 && u_detect_dead != 0);
    if (!candidate) return;
    uint own = uint(abs(r));
    uint box = 0u;
    for (int dy = -2; dy <= 2; ++dy) box += texelFetch(u_horizontal_sum_image, p + ivec2(0, dy), 0).r;
    uint surrounding = box - own;
    if (!(120u * own > uint(u_threshold + 5) * surrounding)) return;

    const ivec2 steps[4] = ivec2[4](ivec2(2, 0), ivec2(0, 2), ivec2(2, 2), ivec2(2, -2));
    int bestSum = 0;
    int bestDifference = 0;
    for (int i = 0; i < 4; ++i) {
        int a = int(raw(p - steps[i]));
        int b = int(raw(p + steps[i]));
        int difference = abs(a - b);
        if (i == 0 || difference < bestDifference) {
            bestDifference = difference;
            bestSum = a + b;
        }
    }
    fragValue = uint((bestSum + 1) / 2);
}
