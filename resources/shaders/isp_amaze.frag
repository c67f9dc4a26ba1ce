#version 410 core
// Develops one output pixel from the RAW Bayer texture: black level and white balance, an
// adaptive-ratio AMaZE-style demosaic, highlight repair, colour matrix, exposure, display
// transfer, lightness, contrast and saturation. Output: display-encoded RGB in 0..1.
//
// Written for software rasterisers as much as for GPUs: both sides of every branch are evaluated
// there, so the steps are straight-line selects, the samples come from four gathers and one
// nearest-filtered read (the sampler clamps to the edge; integer texel fetches cost twice as
// much), and a look adjustment that is off can be compiled out: the strategy defines
// ISP_SKIP_LIGHTNESS, ISP_SKIP_CONTRAST or ISP_SKIP_SATURATION for a zero control. Without
// them the shader decides at run time, with the same result. ISP_REDUCED_GRID develops only the
// pixels a reduced picture reads (RawISPProcessorGL::processReduced); ISP_QUAD_INPUT develops a
// quad of a binned mosaic per output pixel (RawISPProcessorGL::processSmallMosaic).

uniform usampler2D u_raw_image;   // GL_R16UI Bayer samples, nearest filtering, clamped to edge

// The per-frame values arrive as flat inputs from display.vert, which reads them from the
// strategy's uniforms u_black_level, u_wb_gains, u_exposure_gain (2^exposure), u_gamma,
// u_white_level, u_bayer_pattern, u_lightness, u_contrast, u_saturation and u_ccm.
flat in vec4 v_black_level;       // per tap: (x & 1) + 2 (y & 1)
flat in vec4 v_wb_gains;          // per tap, already scaled to the white-black span
flat in vec4 v_develop;           // exposure gain, gamma, white level, Bayer pattern
flat in vec3 v_look;              // lightness, contrast, saturation
flat in vec3 v_ccm_r;             // colour matrix rows, fixed point / 4096
flat in vec3 v_ccm_g;
flat in vec3 v_ccm_b;

#ifdef ISP_REDUCED_GRID
uniform vec4 u_grid_scale;  // source size / reduced size in x and y
#endif

out vec4 fragColor;

// Black-subtracted, white-balanced samples of a 2x2 block given in row order (top left, top
// right, bottom left, bottom right) whose top-left sample sits on an odd column (oddX) and an
// odd row (oddY). The block holds one sample of every tap: they are put in tap order so that
// levels and gains apply lane by lane, then back.
vec4 linearBlock(vec4 block, bool oddX, bool oddY) {
    block = oddX ? block.yxwz : block;
    block = oddY ? block.zwxy : block;
    block = max(block - v_black_level, 0.0) * v_wb_gains;
    block = oddY ? block.zwxy : block;
    return oddX ? block.yxwz : block;
}

// Black-subtracted, white-balanced samples that all sit on the given tap.
vec2 linearOnTap(vec2 samples, int tap) {
    vec4 pick = vec4(equal(ivec4(0, 1, 2, 3), ivec4(tap)));
    return max(samples - dot(v_black_level, pick), 0.0) * dot(v_wb_gains, pick);
}

// Green estimate along one direction from the neighbour at distance 1 (a) and at distance 2 (b):
// the colour ratio where it is plausible, else a colour-difference correction.
float directionalGreen(float c, float a, float b) {
    float q = 2.0 * a / (c + b + 0.001);
    return abs(1.0 - q) < 0.75 ? c * q : a + (c - b) * 0.5;
}

#ifndef ISP_SKIP_LIGHTNESS
// Monotone cubic through (0,0), toe, shoulder and (1,1): knots and tangents per frame.
struct LightnessCurve {
    float x1, x2, y1, y2, h0, h1, h2, m0, m1, m2, m3;
};

LightnessCurve lightnessCurveFor(float lightness) {
    float L = lightness > 0.0 ? lightness * 0.575 : lightness * 0.626;
    vec2 toe = L > 0.0 ? vec2(0.1, 0.1 + L / 150.0) : vec2(max(0.0, 0.1 - L / 150.0), 0.1);
    vec2 shoulder = L > 0.0 ? vec2(0.7, min(1.0, 0.7 + L / 300.0)) : vec2(0.7 - L / 300.0, 0.7);
    LightnessCurve c;
    c.x1 = toe.x;
    c.x2 = min(1.0, shoulder.x);
    c.y1 = clamp(toe.y, 0.0, 1.0);
    c.y2 = clamp(shoulder.y, 0.0, 1.0);
    c.h0 = max(c.x1 - 0.0, 0.000001);
    c.h1 = max(c.x2 - c.x1, 0.000001);
    c.h2 = max(1.0 - c.x2, 0.000001);
    float d0 = (c.y1 - 0.0) / c.h0;
    float d1 = (c.y2 - c.y1) / c.h1;
    float d2 = (1.0 - c.y2) / c.h2;
    c.m0 = d0;
    c.m1 = (d0 * d1 < 0.0 || abs(d0) < 0.000001 || abs(d1) < 0.000001) ? 0.0 : (d0 + d1) * 0.5;
    c.m2 = (d1 * d2 < 0.0 || abs(d1) < 0.000001 || abs(d2) < 0.000001) ? 0.0 : (d1 + d2) * 0.5;
    c.m3 = d2;
    return c;
}

vec3 applyLightness(vec3 v, LightnessCurve c) {
    v = clamp(v, 0.0, 1.0);
    bvec3 upper = greaterThanEqual(v, vec3(c.x2));
    bvec3 middle = greaterThanEqual(v, vec3(c.x1));
    vec3 x0 = mix(mix(vec3(0.0), vec3(c.x1), middle), vec3(c.x2), upper);
    vec3 y0 = mix(mix(vec3(0.0), vec3(c.y1), middle), vec3(c.y2), upper);
    vec3 y1 = mix(mix(vec3(c.y1), vec3(c.y2), middle), vec3(1.0), upper);
    vec3 m0 = mix(mix(vec3(c.m0), vec3(c.m1), middle), vec3(c.m2), upper);
    vec3 m1 = mix(mix(vec3(c.m1), vec3(c.m2), middle), vec3(c.m3), upper);
    vec3 h = mix(mix(vec3(c.h0), vec3(c.h1), middle), vec3(c.h2), upper);
    vec3 t = (v - x0) / h;
    vec3 t2 = t * t;
    vec3 t3 = t2 * t;
    vec3 result = (2.0 * t3 - 3.0 * t2 + 1.0) * y0 + (t3 - 2.0 * t2 + t) * h * m0 +
                  (-2.0 * t3 + 3.0 * t2) * y1 + (t3 - t2) * h * m1;
    return clamp(result, 0.0, 1.0);
}
#endif

#ifndef ISP_SKIP_CONTRAST
vec3 applyContrast(vec3 v, float contrast) {
    v = clamp(v, 0.0, 1.0);
    float n = min(abs(contrast) / 100.0, 1.0);
    float gain = max(0.05, 1.0 + sign(contrast) * n * n * 0.9);
    float pivot = contrast > 0.0 ? 0.62 : 0.60;
    return clamp((v - pivot) * gain + pivot, 0.0, 1.0);
}
#endif

#ifndef ISP_SKIP_SATURATION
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

vec3 applySaturation(vec3 display, float saturation) {
    vec3 hsv = rgbToHsv(clamp(display, 0.0, 1.0));
    float scale = 1.0 + 0.35 * saturation / 100.0;
    hsv.y = clamp(hsv.y * max(0.0, scale), 0.0, 1.0);
    return hsvToRgbSmooth(hsv);
}
#endif

void main() {
#ifdef ISP_QUAD_INPUT
    // Output pixel p is the quad at (2p.x, 2p.y) of a reduced mosaic (binned by whole quads), its
    // four samples taken as they are: red and blue from their taps, green the mean of the two
    // green taps. No interpolation, so every output pixel is the mean of the source area it
    // stands for.
    // One gather at the quad's centre returns (x0,y1) (x1,y1) (x1,y0) (x0,y0); .wzxy is tap order.
    vec2 centre = (2.0 * floor(gl_FragCoord.xy) + 1.0) / vec2(textureSize(u_raw_image, 0));
    vec4 taps = vec4(ivec4(textureGather(u_raw_image, centre).wzxy));
    taps = max(taps - v_black_level, 0.0) * v_wb_gains;
    int redTap = int(v_develop.w);
    vec4 pick = vec4(equal(ivec4(0, 1, 2, 3), ivec4(redTap)));
    vec4 pickBlue = vec4(equal(ivec4(0, 1, 2, 3), ivec4(3 - redTap)));
    float red = dot(taps, pick);
    float blue = dot(taps, pickBlue);
    vec3 colour = vec3(red, (taps.x + taps.y + taps.z + taps.w - red - blue) * 0.5, blue);
#else
    ivec2 size = textureSize(u_raw_image, 0);
#ifdef ISP_REDUCED_GRID
    // Grid pixel (x, y) develops the source pixel a linear-filtered reduction by u_grid_scale
    // reads for reduced pixel (x / 2, y / 2): the left or right column and the upper or lower
    // row of its footprint, clamped to the frame.
    ivec2 q = ivec2(gl_FragCoord.xy);
    vec2 footprint = floor((vec2(q >> 1) + 0.5) * u_grid_scale.xy - 0.5);
    ivec2 p = clamp(ivec2(footprint) + (q & 1), ivec2(0), size - 1);
#else
    // The pass covers the texture exactly: output row j is developed from RAW row j.
    ivec2 p = ivec2(gl_FragCoord.xy);
#endif
    vec2 texel = 1.0 / vec2(size);
    vec2 corner = vec2(p) * texel;  // the corner between (x-1, y-1) and (x, y)

    // Four gathers around the centre, each a 2x2 footprint returned as (x0,y1) (x1,y1) (x1,y0)
    // (x0,y0), reach every sample within two steps along the axes and one diagonally.
    uvec4 westBlock = textureGatherOffset(u_raw_image, corner, ivec2(-1, 0));   // x-2..x-1, y-1..y
    uvec4 northBlock = textureGatherOffset(u_raw_image, corner, ivec2(1, -1));  // x..x+1, y-2..y-1
    uvec4 eastBlock = textureGatherOffset(u_raw_image, corner, ivec2(2, 1));    // x+1..x+2, y..y+1
    uvec4 southBlock = textureGatherOffset(u_raw_image, corner, ivec2(0, 2));   // x-1..x, y+1..y+2
    vec2 centreSample = vec2(float(int(texture(u_raw_image, corner + 0.5 * texel).r)), 0.0);

    bool oddX = (p.x & 1) != 0;
    bool oddY = (p.y & 1) != 0;
    vec4 west = linearBlock(vec4(ivec4(westBlock.wzxy)), oddX, !oddY);
    vec4 north = linearBlock(vec4(ivec4(northBlock.wzxy)), oddX, oddY);
    vec4 east = linearBlock(vec4(ivec4(eastBlock.wzxy)), !oddX, oddY);
    vec4 south = linearBlock(vec4(ivec4(southBlock.wzxy)), !oddX, !oddY);
    float centre = linearOnTap(centreSample, (p.x & 1) + 2 * (p.y & 1)).x;

    float upLeft = west.y, left2 = west.z, left = west.w;
    float up2 = north.x, up = north.z, upRight = north.w;
    float right = east.x, right2 = east.y, downRight = east.z;
    float downLeft = south.x, down = south.y, down2 = south.w;
    // Outside the frame a sample repeats the edge sample, with that sample's own tap.
    if (p.x == 0) {
        left = centre;
        left2 = centre;
        upLeft = up;
        downLeft = down;
    }
    if (p.x == 1) left2 = left;
    if (p.x == size.x - 1) {
        right = centre;
        right2 = centre;
        upRight = up;
        downRight = down;
    }
    if (p.x == size.x - 2) right2 = right;
    if (p.y == 0) {
        up = centre;
        up2 = centre;
        upLeft = left;
        upRight = right;
    }
    if (p.y == 1) up2 = up;
    if (p.y == size.y - 1) {
        down = centre;
        down2 = centre;
        downLeft = left;
        downRight = right;
    }
    if (p.y == size.y - 2) down2 = down;

    // Demosaic. Green at a red or blue site: ratio-corrected estimates per direction, blended by
    // first and second order gradients; the opposite colour along the flatter diagonal; at a
    // green site the cross-axis means.
    int tap = (p.x & 1) + 2 * (p.y & 1);
    int redTap = int(v_develop.w);
    float vertical = (up + down) * 0.5;
    float horizontal = (left + right) * 0.5;
    float dh = abs(left - right) + abs(2.0 * centre - left2 - right2);
    float dv = abs(up - down) + abs(2.0 * centre - up2 - down2);
    float green = mix((directionalGreen(centre, up, up2) + directionalGreen(centre, down, down2)) * 0.5,
                      (directionalGreen(centre, left, left2) + directionalGreen(centre, right, right2)) * 0.5,
                      dv / (dh + dv + 0.000001));
    float d1 = abs(upLeft - downRight);
    float d2 = abs(upRight - downLeft);
    float opposite = mix((upRight + downLeft) * 0.5, (upLeft + downRight) * 0.5,
                         d2 / (d1 + d2 + 0.000001));
    vec3 colour = tap == redTap           ? vec3(centre, green, opposite)
                  : tap == 3 - redTap     ? vec3(opposite, green, centre)
                  : (tap ^ 1) == redTap   ? vec3(horizontal, centre, vertical)
                                          : vec3(vertical, centre, horizontal);
#endif
    colour = max(colour, vec3(0.0));

    // Highlight magenta suppression: pull red and blue that run away from green near clipping.
    float wl = v_develop.z;
    float h = smoothstep(0.45 * wl, 0.80 * wl, colour.g);
    vec2 pulled = mix(colour.rb, vec2(colour.g), smoothstep(1.25, 1.9, colour.rb / colour.g) * h * 0.70);
    bvec2 runaway = greaterThan(colour.rb, vec2(1.25 * colour.g));
    colour.rb = colour.g > 0.45 * wl ? mix(colour.rb, pulled, runaway) : colour.rb;

    // Highlight chroma constraint: bright, strongly magenta or red pixels move towards neutral.
    float white = max(1.0, wl);
    float peak = max(colour.r, max(colour.g, colour.b)) / white;
    float floorValue = min(colour.r, min(colour.g, colour.b));
    float magentaBias = (0.5 * (colour.r + colour.b) - colour.g) / white;
    float redBias = (colour.r - max(colour.g, colour.b)) / white;
    float weight = smoothstep(0.40, 0.80, peak) *
                   smoothstep(0.02, 0.14, peak - floorValue / white) *
                   max(smoothstep(0.01, 0.08, magentaBias), smoothstep(0.02, 0.10, redBias));
    float rb = 0.5 * (colour.r + colour.b);
    float neutral = max(colour.g, max(rb, floorValue));
    vec3 target = vec3(mix(colour.r, neutral, 0.55), max(colour.g, mix(colour.g, rb, 0.88)),
                       mix(colour.b, neutral, 0.45));
    colour = weight > 0.0 ? mix(colour, target, min(0.90, weight)) : colour;

    // Colour matrix.
    colour = vec3(v_ccm_r.x * colour.r + v_ccm_r.y * colour.g + v_ccm_r.z * colour.b,
                  v_ccm_g.x * colour.r + v_ccm_g.y * colour.g + v_ccm_g.z * colour.b,
                  v_ccm_b.x * colour.r + v_ccm_b.y * colour.g + v_ccm_b.z * colour.b) / 4096.0;
    vec3 linear = max(colour, vec3(0.0)) / white;

    // Magenta safety net before exposure.
    float linearPeak = max(linear.r, max(linear.g, linear.b));
    float m = max(0.5 * (linear.r + linear.b) - linear.g, 0.0);
    float w = 0.22 * smoothstep(0.45, 0.80, linearPeak) * smoothstep(0.025, 0.13, m / linearPeak);
    float luma = dot(linear, vec3(0.2126, 0.7152, 0.0722));
    linear = linearPeak > 0.45 && m > 0.025 * linearPeak ? mix(linear, vec3(luma), w) : linear;

    linear *= v_develop.x;

    // Display transfer: the sRGB curve near gamma 2.2, else a pure power; one power either way.
    float g = max(0.001, v_develop.y);
    bool srgb = abs(g - 2.2) < 0.2;
    vec3 x = max(linear, vec3(0.0));
    vec3 powered = pow(x, vec3(srgb ? 1.0 / 2.4 : 1.0 / g));
    vec3 display = srgb ? mix(1.055 * powered - 0.055, 12.92 * x, lessThanEqual(x, vec3(0.0031308)))
                        : powered;

#ifndef ISP_SKIP_LIGHTNESS
    if (abs(v_look.x) >= 0.000001) display = applyLightness(display, lightnessCurveFor(v_look.x));
#endif
#ifndef ISP_SKIP_CONTRAST
    if (abs(v_look.y) >= 0.000001) display = applyContrast(display, v_look.y);
#endif
#ifndef ISP_SKIP_SATURATION
    if (abs(v_look.z) >= 0.000001) display = applySaturation(display, v_look.z);
#endif

    fragColor = vec4(clamp(display, 0.0, 1.0), 1.0);
}
