#version 410 core
// Bad-pixel pass 1: the signed residual of each sample against the median of the nine
// same-colour samples around it (two pixels apart, the centre included); 0 within two pixels of
// the border.

in vec2 v_texcoord;

uniform usampler2D u_raw_image;  // GL_R16UI Bayer samples

layout(location = 0) out int fragResidual;

void order(inout int a, inout int b) {
    int low = min(a, b);
    b = max(a, b);
    a = low;
}

int at(ivec2 p) { return int(texelFetch(u_raw_image, p, 0).r); }

void main() {
    ivec2 size = textureSize(u_raw_image, 0);
    ivec2 p = ivec2(gl_FragCoord.xy);
    if (p.x < 2 || p.y < 2 || p.x >= size.x - 2 || p.y >= size.y - 2) {
        fragResidual = 0;
        return;
    }
    int p0 = at(p + ivec2(-2, -2)), p1 = at(p + ivec2(0, -2)), p2 = at(p + ivec2(2, -2));
    int p3 = at(p + ivec2(-2, 0)), p4 = at(p), p5 = at(p + ivec2(2, 0));
    int p6 = at(p + ivec2(-2, 2)), p7 = at(p + ivec2(0, 2)), p8 = at(p + ivec2(2, 2));
    int centre = p4;
    // Median of nine by a fixed exchange network.
    order(p1, p2); order(p4, p5); order(p7, p8);
    order(p0, p1); order(p3, p4); order(p6, p7);
    order(p1, p2); order(p4, p5); order(p7, p8);
    order(p0, p3); order(p5, p8); order(p4, p7);
    order(p3, p6); order(p1, p4); order(p2, p5);
    order(p4, p7); order(p4, p2); order(p6, p4);
    order(p4, p2);
    fragResidual = centre - p4;
}
