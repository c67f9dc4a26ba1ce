#version 410 core
// Reference copy for the golden test (isp_shader_golden_test.cpp): this development shader as it
// was before its rewrite for software rasterisers, evaluated per pixel with texel fetches and
// uniforms. The shipped shader must develop the same pictures.
// Develops one output pixel from the RAW Bayer texture: black level and white balance, an
// adaptive-ratio AMaZE-style demosaic, highlight repair, colour matrix, exposure, display
// transfer, lightness, contrast and saturation. Output: display-encoded RGB in 0..1.

in vec2 v_texcoord;

uniform usampler2D u_raw_image;   // GL_R16UI Bayer samples
uniform vec4 u_black_level;       // per tap: (x & 1) + 2 (y & 1)
uniform vec4 u_wb_gains;          // per tap, already scaled to the white-black span
uniform int u_bayer_pattern;      // red tap = pattern, blue tap = 3 - pattern
uniform float u_exposure;
uniform float u_gamma;
uniform float u_lightness;
uniform float u_contrast;
uniform float u_saturation;
uniform float u_white_level;
uniform float u_ccm[9];           // row order, fixed point / 4096

out vec4 fragColor;

ivec2 g_size;

int tapOf(ivec2 p) {
    return (p.x & 1) + 2 * (p.y & 1);
}

// Black-subtracted, white-balanced sample; outside the frame the edge is repeated.
float linearSample(ivec2 p) {
    p = clamp(p, ivec2(0), g_size - 1);
    int tap = tapOf(p);
    float value = float(texelFetch(u_raw_image, p, 0).r);
    return max(value - u_black_level[tap], 0.0) * u_wb_gains[tap];
}

bool isRedSite(ivec2 p) { return tapOf(p) == u_bayer_pattern; }
bool isBlueSite(ivec2 p) { return tapOf(p) == 3 - u_bayer_pattern; }

// The 3x3 neighbourhood of a sample, each read once.
struct Neighbourhood {
    float centre, up, down, left, right, upLeft, upRight, downLeft, downRight;
};

Neighbourhood gather(ivec2 p) {
    Neighbourhood n;
    n.centre = linearSample(p);
    n.up = linearSample(p + ivec2(0, -1));
    n.down = linearSample(p + ivec2(0, 1));
    n.left = linearSample(p + ivec2(-1, 0));
    n.right = linearSample(p + ivec2(1, 0));
    n.upLeft = linearSample(p + ivec2(-1, -1));
    n.upRight = linearSample(p + ivec2(1, -1));
    n.downLeft = linearSample(p + ivec2(-1, 1));
    n.downRight = linearSample(p + ivec2(1, 1));
    return n;
}

// Red and blue at a site: diagonal pairs at red and blue sites (oriented along the flatter
// diagonal), cross-axis means at green sites.
vec3 completeColour(ivec2 p, Neighbourhood n, float green) {
    if (isRedSite(p) || isBlueSite(p)) {
        float d1 = abs(n.upLeft - n.downRight);
        float d2 = abs(n.upRight - n.downLeft);
        float opposite = mix((n.upRight + n.downLeft) * 0.5, (n.upLeft + n.downRight) * 0.5,
                             d2 / (d1 + d2 + 0.000001));
        return isRedSite(p) ? vec3(n.centre, green, opposite) : vec3(opposite, green, n.centre);
    }
    float horizontal = (n.left + n.right) * 0.5;
    float vertical = (n.up + n.down) * 0.5;
    if (isRedSite(p + ivec2(1, 0))) return vec3(horizontal, n.centre, vertical);
    return vec3(vertical, n.centre, horizontal);
}

// Green estimate along one direction from the neighbour at distance 1 (a) and at distance 2 (b):
// the colour ratio where it is plausible, else a colour-difference correction.
float directionalGreen(float c, float a, float b) {
    float q = 2.0 * a / (c + b + 0.001);
    return abs(1.0 - q) < 0.75 ? c * q : a + (c - b) * 0.5;
}

// Green at a red or blue site (adaptive-ratio variant of AMaZE): ratio-corrected estimates per
// direction, blended by first and second order gradients.
float greenAtColourSite(ivec2 p, Neighbourhood n) {
    float c = n.centre;
    float l2 = linearSample(p + ivec2(-2, 0));
    float r2 = linearSample(p + ivec2(2, 0));
    float u2 = linearSample(p + ivec2(0, -2));
    float d2 = linearSample(p + ivec2(0, 2));
    float dh = abs(n.left - n.right) + abs(2.0 * c - l2 - r2);
    float dv = abs(n.up - n.down) + abs(2.0 * c - u2 - d2);
    float vertical = (directionalGreen(c, n.up, u2) + directionalGreen(c, n.down, d2)) * 0.5;
    float horizontal = (directionalGreen(c, n.left, l2) + directionalGreen(c, n.right, r2)) * 0.5;
    return mix(vertical, horizontal, dv / (dh + dv + 0.000001));
}

float srgbEncode(float x) {
    return x <= 0.0031308 ? 12.92 * x : 1.055 * pow(x, 1.0 / 2.4) - 0.055;
}

// Monotone cubic through (0,0), toe, shoulder and (1,1).
float lightnessCurve(float v, float lightness) {
    v = clamp(v, 0.0, 1.0);
    float L = lightness > 0.0 ? lightness * 0.575 : lightness * 0.626;
    vec2 toe;
    vec2 shoulder;
    if (L > 0.0) {
        toe = vec2(0.1, 0.1 + L / 150.0);
        shoulder = vec2(0.7, min(1.0, 0.7 + L / 300.0));
    } else {
        toe = vec2(max(0.0, 0.1 - L / 150.0), 0.1);
        shoulder = vec2(0.7 - L / 300.0, 0.7);
    }
    float xs[4] = float[4](0.0, toe.x, min(1.0, shoulder.x), 1.0);
    float ys[4] = float[4](0.0, clamp(toe.y, 0.0, 1.0), clamp(shoulder.y, 0.0, 1.0), 1.0);
    float h0 = max(xs[1] - xs[0], 0.000001);
    float h1 = max(xs[2] - xs[1], 0.000001);
    float h2 = max(xs[3] - xs[2], 0.000001);
    float d0 = (ys[1] - ys[0]) / h0;
    float d1 = (ys[2] - ys[1]) / h1;
    float d2 = (ys[3] - ys[2]) / h2;
    float m[4] = float[4](d0, (d0 + d1) * 0.5, (d1 + d2) * 0.5, d2);
    if (d0 * d1 < 0.0 || abs(d0) < 0.000001 || abs(d1) < 0.000001) m[1] = 0.0;
    if (d1 * d2 < 0.0 || abs(d1) < 0.000001 || abs(d2) < 0.000001) m[2] = 0.0;
    int s = v >= xs[2] ? 2 : (v >= xs[1] ? 1 : 0);
    float h = s == 0 ? h0 : (s == 1 ? h1 : h2);
    float t = (v - xs[s]) / h;
    float t2 = t * t;
    float t3 = t2 * t;
    float result = (2.0 * t3 - 3.0 * t2 + 1.0) * ys[s] + (t3 - 2.0 * t2 + t) * h * m[s] +
                   (-2.0 * t3 + 3.0 * t2) * ys[s + 1] + (t3 - t2) * h * m[s + 1];
    return clamp(result, 0.0, 1.0);
}

float contrastCurve(float v, float contrast) {
    v = clamp(v, 0.0, 1.0);
    float n = min(abs(contrast) / 100.0, 1.0);
    float gain = max(0.05, 1.0 + sign(contrast) * n * n * 0.9);
    float pivot = contrast > 0.0 ? 0.62 : 0.60;
    return clamp((v - pivot) * gain + pivot, 0.0, 1.0);
}

vec3 rgbToHsv(vec3 c) {
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-10;
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}

vec3 hsvToRgbSmooth(vec3 hsv) {
    vec3 ramp = clamp(abs(mod(hsv.x * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
    ramp = ramp * ramp * (3.0 - 2.0 * ramp);
    return hsv.z * mix(vec3(1.0), ramp, hsv.y);
}

void main() {
    g_size = textureSize(u_raw_image, 0);
    ivec2 p = ivec2(v_texcoord * vec2(g_size));
    p.y = g_size.y - 1 - p.y;
    p = clamp(p, ivec2(0), g_size - 1);

    // Demosaic.
    Neighbourhood n = gather(p);
    float green = (isRedSite(p) || isBlueSite(p)) ? greenAtColourSite(p, n) : n.centre;
    vec3 colour = max(completeColour(p, n, green), vec3(0.0));

    // Highlight magenta suppression: pull red and blue that run away from green near clipping.
    float wl = u_white_level;
    if (colour.g > 0.45 * wl) {
        float h = smoothstep(0.45 * wl, 0.80 * wl, colour.g);
        if (colour.r > 1.25 * colour.g) {
            colour.r = mix(colour.r, colour.g, smoothstep(1.25, 1.9, colour.r / colour.g) * h * 0.70);
        }
        if (colour.b > 1.25 * colour.g) {
            colour.b = mix(colour.b, colour.g, smoothstep(1.25, 1.9, colour.b / colour.g) * h * 0.70);
        }
    }

    // Highlight chroma constraint: bright, strongly magenta or red pixels move towards neutral.
    float white = max(1.0, wl);
    float peak = max(colour.r, max(colour.g, colour.b)) / white;
    float floorValue = min(colour.r, min(colour.g, colour.b));
    float magentaBias = (0.5 * (colour.r + colour.b) - colour.g) / white;
    float redBias = (colour.r - max(colour.g, colour.b)) / white;
    float weight = smoothstep(0.40, 0.80, peak) *
                   smoothstep(0.02, 0.14, peak - floorValue / white) *
                   max(smoothstep(0.01, 0.08, magentaBias), smoothstep(0.02, 0.10, redBias));
    if (weight > 0.0) {
        float rb = 0.5 * (colour.r + colour.b);
        float neutral = max(colour.g, max(rb, floorValue));
        vec3 target = vec3(mix(colour.r, neutral, 0.55), max(colour.g, mix(colour.g, rb, 0.88)),
                           mix(colour.b, neutral, 0.45));
        colour = mix(colour, target, min(0.90, weight));
    }

    // Colour matrix.
    colour = vec3(u_ccm[0] * colour.r + u_ccm[1] * colour.g + u_ccm[2] * colour.b,
                  u_ccm[3] * colour.r + u_ccm[4] * colour.g + u_ccm[5] * colour.b,
                  u_ccm[6] * colour.r + u_ccm[7] * colour.g + u_ccm[8] * colour.b) / 4096.0;
    vec3 linear = max(colour, vec3(0.0)) / white;

    // Magenta safety net before exposure.
    float linearPeak = max(linear.r, max(linear.g, linear.b));
    if (linearPeak > 0.45) {
        float m = max(0.5 * (linear.r + linear.b) - linear.g, 0.0);
        if (m > 0.025 * linearPeak) {
            float w = 0.22 * smoothstep(0.45, 0.80, linearPeak) *
                      smoothstep(0.025, 0.13, m / linearPeak);
            float luma = dot(linear, vec3(0.2126, 0.7152, 0.0722));
            linear = mix(linear, vec3(luma), w);
        }
    }

    linear *= exp2(u_exposure);

    // Display transfer.
    float g = max(0.001, u_gamma);
    vec3 x = max(linear, vec3(0.0));
    vec3 display;
    if (abs(g - 2.2) < 0.2) {
        display = vec3(srgbEncode(x.r), srgbEncode(x.g), srgbEncode(x.b));
    } else {
        display = pow(x, vec3(1.0 / g));
    }

    if (abs(u_lightness) >= 0.000001) {
        display = vec3(lightnessCurve(display.r, u_lightness), lightnessCurve(display.g, u_lightness),
                       lightnessCurve(display.b, u_lightness));
    }
    if (abs(u_contrast) >= 0.000001) {
        display = vec3(contrastCurve(display.r, u_contrast), contrastCurve(display.g, u_contrast),
                       contrastCurve(display.b, u_contrast));
    }
    if (abs(u_saturation) >= 0.000001) {
        vec3 hsv = rgbToHsv(clamp(display, 0.0, 1.0));
        float scale = 1.0 + 0.35 * u_saturation / 100.0;
        hsv.y = clamp(hsv.y * max(0.0, scale), 0.0, 1.0);
        display = hsvToRgbSmooth(hsv);
    }

    fragColor = vec4(clamp(display, 0.0, 1.0), 1.0);
}
