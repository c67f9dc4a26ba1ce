#version 410 core
// Bad-pixel pass 2: the sum of the absolute residuals of the five positions x - 2 .. x + 2 of
// the row, whatever their colour (positions outside the frame count 0).

in vec2 v_texcoord;

uniform isampler2D u_residual_image;  // GL_R32I signed residuals

layout(location = 0) out uint fragSum;

void main() {
    ivec2 size = textureSize(u_residual_image, 0);
    ivec2 p = ivec2(gl_FragCoord.xy);
    uint sum = 0u;
    for (int dx = -2; dx <= 2; ++dx) {
        int x = p.x + dx;
        if (x < 0 || x >= size.x) continue;
        sum += uint(abs(texelFetch(u_residual_image, ivec2(x, p.y), 0).r));
    }
    fragSum = sum;
}
