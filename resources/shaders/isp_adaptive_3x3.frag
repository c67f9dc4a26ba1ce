#version 410 core
// Develops one output pixel from the RAW Bayer texture: black level and white balance, adaptive
// 3x3 demosaic, highlight repair, colour matrix, exposure, display transfer, lightness, contrast
// and saturation. Output: display-encoded RGB in 0..1.
//
// Written for software rasterisers as much as for GPUs: both sides of every branch are evaluated
// there, so the steps are straight-line selects, the samples come from two gathers and two
// nearest-filtered reads (the sampler clamps to the edge; integer texel fetches cost twice as
// much), and a look adjustment that is off can be compiled out: the strategy defines
// ISP_SKIP_LIGHTNESS, ISP_SKIP_CONTRAST or ISP_SKIP_SATURATION for a zero control. Without
// them the shader decides at run time, with the same result. ISP_REDUCED_GRID develops only the
// pixels a reduced picture reads (RawISPProcessorGL::processReduced); ISP_BINNED develops a
// picture u_bin_factor times smaller, each pixel from the whole block of samples it covers
// (ISP_BINNED_BY_TWO: the same for a factor of 2, straight-line); ISP_QUAD_INPUT develops a quad
// of a binned mosaic per output pixel (RawISPProcessorGL::processSmallMosaic).

uniform usampler2D u_raw_image;   // GL_R16UI Bayer samples, nearest filtering, clamped to edge
uniform float u_max_raw_value;   // declared for the strategy; not used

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
#ifdef ISP_BINNED
uniform int u_bin_factor;  // even: each block holds (u_bin_factor / 2)^2 whole quads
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

#ifdef ISP_BINNED
// The share of quad i (from -1 to quads = u_bin_factor / 2; 0 .. quads - 1 lie inside the block)
// in a colour's mean over the block, along one direction, for the colour's sample at offset o in
// its quad. Plain: the samples inside the block (the greens of both offsets together are centred
// on it). Centred: that window moved by half a sample spacing towards the block's centre, the
// sample beyond the edge taking a quarter share and the last one inside three quarters, so that
// red and blue stand where green does.
vec2 quadShares(int i, int o, int quads) {
    float inside = 1.0 / float(quads);
    float plain = i >= 0 && i < quads ? inside : 0.0;
    float first = o == 0 ? 0.75 : 0.25;  // for quad 0 (o = 0) or quad -1 (o = 1)
    float last = o == 0 ? 0.25 : 0.75;   // for quad quads (o = 0) or quad quads - 1 (o = 1)
    int firstQuad = o == 0 ? 0 : -1;
    int lastQuad = o == 0 ? quads : quads - 1;
    float centred = i == firstQuad ? first * inside
                    : i == lastQuad ? last * inside
                    : i > firstQuad && i < lastQuad ? inside : 0.0;
    return vec2(plain, centred);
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
    int redTap = int(v_develop.w);
#ifdef ISP_BINNED
#ifdef ISP_BINNED_BY_TWO
    // A block of one quad: the shares of the general case below with the samples it weighs by
    // zero left out. Green is the mean of the quad's two greens; red and blue each take their own
    // sample (9/16) and the three nearest of their colour towards the block's centre (3/16, 3/16,
    // 1/16), one gather and six reads in place of nine gathers. (u_bin_factor is 2 here; reading
    // it keeps the uniform that marks a shader with a binned form.)
    ivec2 origin = ivec2(gl_FragCoord.xy) * u_bin_factor;
    vec2 texel = 1.0 / vec2(size);
    vec4 own = linearBlock(vec4(ivec4(textureGather(u_raw_image, vec2(clamp(origin, ivec2(0), size - 2) + 1) * texel).wzxy)),
                           false, false);
    vec4 redPick = vec4(equal(ivec4(0, 1, 2, 3), ivec4(redTap)));
    vec4 bluePick = vec4(equal(ivec4(0, 1, 2, 3), ivec4(3 - redTap)));
    ivec2 redOffset = ivec2(redTap & 1, redTap >> 1);
    ivec2 blueOffset = 1 - redOffset;
    // Towards the centre: the next quad for a sample at offset 0 in its quad, the previous for 1.
    ivec2 redStep = 2 - 4 * redOffset;
    ivec2 blueStep = -redStep;
    vec2 texelCentre = vec2(0.5) * texel;
    vec3 redNear = vec3(
        texture(u_raw_image, vec2(clamp(origin + ivec2(redStep.x, 0), ivec2(0), size - 2) + redOffset) * texel + texelCentre).r,
        texture(u_raw_image, vec2(clamp(origin + ivec2(0, redStep.y), ivec2(0), size - 2) + redOffset) * texel + texelCentre).r,
        texture(u_raw_image, vec2(clamp(origin + redStep, ivec2(0), size - 2) + redOffset) * texel + texelCentre).r);
    vec3 blueNear = vec3(
        texture(u_raw_image, vec2(clamp(origin + ivec2(blueStep.x, 0), ivec2(0), size - 2) + blueOffset) * texel + texelCentre).r,
        texture(u_raw_image, vec2(clamp(origin + ivec2(0, blueStep.y), ivec2(0), size - 2) + blueOffset) * texel + texelCentre).r,
        texture(u_raw_image, vec2(clamp(origin + blueStep, ivec2(0), size - 2) + blueOffset) * texel + texelCentre).r);
    vec2 sides = linearOnTap(redNear.xy, redTap);
    float red = 0.5625 * dot(own, redPick) + 0.1875 * (sides.x + sides.y) + 0.0625 * linearOnTap(redNear.zz, redTap).x;
    sides = linearOnTap(blueNear.xy, 3 - redTap);
    float blue = 0.5625 * dot(own, bluePick) + 0.1875 * (sides.x + sides.y) + 0.0625 * linearOnTap(blueNear.zz, 3 - redTap).x;
    vec3 colour = vec3(red, 0.5 * (dot(own, vec4(1.0)) - dot(own, redPick) - dot(own, bluePick)), blue);
#else
    // Each colour is its mean over the u_bin_factor x u_bin_factor block this pixel covers (an
    // area reduction of the mosaic, no demosaic), from its black-subtracted, white-balanced
    // samples; red and blue are centred on the block (quadShares), so that colours do not fringe.
    ivec2 origin = ivec2(gl_FragCoord.xy) * u_bin_factor;
    vec2 texel = 1.0 / vec2(size);
    int quads = u_bin_factor / 2;
    vec4 centredTaps = vec4(equal(ivec4(0, 1, 2, 3), ivec4(redTap))) +
                       vec4(equal(ivec4(0, 1, 2, 3), ivec4(3 - redTap)));
    vec4 taps = vec4(0.0);
    for (int j = -1; j <= quads; ++j) {
        vec2 y0 = quadShares(j, 0, quads), y1 = quadShares(j, 1, quads);
        for (int i = -1; i <= quads; ++i) {
            vec2 x0 = quadShares(i, 0, quads), x1 = quadShares(i, 1, quads);
            // Taps in row order: (0, 0), (1, 0), (0, 1), (1, 1) within the quad.
            vec4 plain = vec4(x0.x * y0.x, x1.x * y0.x, x0.x * y1.x, x1.x * y1.x);
            vec4 centred = vec4(x0.y * y0.y, x1.y * y0.y, x0.y * y1.y, x1.y * y1.y);
            vec4 shares = mix(plain, centred, centredTaps);
            // The gather at a quad's centre returns its four samples; the frame's edge quads
            // stand in for those beyond it.
            ivec2 quad = clamp(origin + 2 * ivec2(i, j), ivec2(0), size - 2);
            vec2 centre = vec2(quad + 1) * texel;
            vec4 samples = linearBlock(vec4(ivec4(textureGather(u_raw_image, centre).wzxy)), false, false);
            taps += samples * shares;
        }
    }
    float red = dot(taps, vec4(equal(ivec4(0, 1, 2, 3), ivec4(redTap))));
    float blue = dot(taps, vec4(equal(ivec4(0, 1, 2, 3), ivec4(3 - redTap))));
    vec3 colour = vec3(red, 0.5 * (dot(taps, vec4(1.0)) - red - blue), blue);
#endif
#else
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

    // Gathers return (x0,y1) (x1,y1) (x1,y0) (x0,y0) of their 2x2 footprint.
    uvec4 topLeft = textureGather(u_raw_image, corner);                           // x-1..x, y-1..y
    uvec4 bottomRight = textureGatherOffset(u_raw_image, corner, ivec2(1, 1));    // x..x+1, y..y+1
    vec2 diagonals = vec2(ivec2(texture(u_raw_image, corner + vec2(1.5, -0.5) * texel).r,
                                texture(u_raw_image, corner + vec2(-0.5, 1.5) * texel).r));

    bool oddX = (p.x & 1) != 0;
    bool oddY = (p.y & 1) != 0;
    vec4 a = linearBlock(vec4(ivec4(topLeft.wzxy)), !oddX, !oddY);
    vec4 b = linearBlock(vec4(ivec4(bottomRight.wzxy)), oddX, oddY);
    diagonals = linearOnTap(diagonals, (oddX ? 0 : 1) + (oddY ? 0 : 2));

    float upLeft = a.x, up = a.y, left = a.z, centre = a.w;
    float right = b.y, down = b.z, downRight = b.w;
    float upRight = diagonals.x, downLeft = diagonals.y;
    // Outside the frame a sample repeats the edge sample, with that sample's own tap.
    if (p.x == 0) {
        left = centre;
        upLeft = up;
        downLeft = down;
    }
    if (p.x == size.x - 1) {
        right = centre;
        upRight = up;
        downRight = down;
    }
    if (p.y == 0) {
        up = centre;
        upLeft = left;
        upRight = right;
    }
    if (p.y == size.y - 1) {
        down = centre;
        downLeft = left;
        downRight = right;
    }

    // Demosaic. Green at a red or blue site: vertical and horizontal means, weighted towards the
    // direction with the smaller gradient; the opposite colour along the flatter diagonal; at a
    // green site the cross-axis means.
    int tap = (p.x & 1) + 2 * (p.y & 1);
    float vertical = (up + down) * 0.5;
    float horizontal = (left + right) * 0.5;
    float dv = abs(up - down);
    float dh = abs(left - right);
    float green = mix(vertical, horizontal, dv / (dh + dv + 0.000001));
    float d1 = abs(upLeft - downRight);
    float d2 = abs(upRight - downLeft);
    float opposite = mix((upRight + downLeft) * 0.5, (upLeft + downRight) * 0.5,
                         d2 / (d1 + d2 + 0.000001));
    vec3 colour = tap == redTap           ? vec3(centre, green, opposite)
                  : tap == 3 - redTap     ? vec3(opposite, green, centre)
                  : (tap ^ 1) == redTap   ? vec3(horizontal, centre, vertical)
                                          : vec3(vertical, centre, horizontal);
#endif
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
